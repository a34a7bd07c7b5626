#pragma once
// Processor features the crypto code chooses its paths by. Tests force the
// portable paths through ForcePortable.
namespace pvpad::platform {

bool CpuHasShaExtensions();
bool CpuHasAesExtensions();
bool CpuHasSse41();
// true: every query above answers false until reset with false.
void ForcePortable(bool force);

}  // namespace pvpad::platform
