#pragma once
// The configuration wizard's search phase over the pad search.
#include <memory>

#include "windows/WindowServices.h"

namespace pvpad {

// Starts a pad search for the request; its events reach the window thread.
// Freeing it stops the search and joins its threads.
std::unique_ptr<TWizardSearch> MakeWizardPadSearch(const TWizardSearchRequest& request, TWizardSearchEvents events);

}  // namespace pvpad
