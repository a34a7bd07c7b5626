#pragma once
// Fills the windows' driver services (windows/WindowServices.h) at load.
namespace pvpad {

void InstallDriverWindowServices();

}  // namespace pvpad
