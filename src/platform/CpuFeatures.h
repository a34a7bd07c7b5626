#pragma once
// Processor features the crypto code chooses its paths by. Tests force the
// portable paths through ForcePortable.
namespace pvpad::platform {

// SHA and AES count only together with SSE4.1, which their paths also use.
bool CpuHasShaExtensions();
bool CpuHasAesExtensions();
bool CpuHasSse41();
// The wide multiply and the two carry chains of the big integers: BMI2 (mulx) and ADX (adcx, adox).
bool CpuHasMulxAdx();
// true: every query above answers false until reset with false.
void ForcePortable(bool force);

}  // namespace pvpad::platform
