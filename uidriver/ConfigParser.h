#pragma once
// Reads a dialog configuration from its XML text (the vocabulary is in
// docs/dialogs.md). The text is always read as UTF-8, whatever it declares;
// a DOCTYPE is refused, so there are no entities beyond the five built-in ones.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "DialogModel.h"

namespace vgui {

struct TParseLimits {
  std::size_t maxBytes = 1u << 20;
  unsigned maxDepth = 8;
};

// What is wrong, with "line L, column C: " in front where the text has a place.
class TConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TConfiguration ParseConfiguration(std::string_view utf8, const TParseLimits& limits = {});

}  // namespace vgui
