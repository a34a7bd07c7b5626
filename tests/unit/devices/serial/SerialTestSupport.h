#pragma once
// Pad bytes from the virtual pad's encoder (not from the driver's decoder), and
// pseudo-terminals mapped to COM numbers through the registry.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>

#include "devices/serial/IdentityMask.h"
#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "serial/SerialFrames.h"

namespace pvpad::test {

// The pad side's bytes come from the virtual pad's encoder, which its own
// tests pin by hand-worked frames.
inline std::string Bytes(const virt::SerialFrame& f) { return std::string(f.begin(), f.end()); }

// Identity frames carry no checksum: a wrong one is sent, which the driver must ignore.
inline std::string IdentityFrame(const std::array<uint8_t, 5>& pid, uint8_t flag = virt::kIdentityFlag) {
  virt::SerialFrame f = virt::EncodeIdentityFrame(pid, kSerialIdentityMask, flag);
  f[11] = uint8_t((f[11] + 1) & 0x7F);
  return Bytes(f);
}

inline std::string FirmwareFrame() { return Bytes(virt::EncodeFirmwareFrame()); }

// A pen frame, masked with `pid`. 256-level pressure when `levels256`.
inline std::string PenFrame(int x, int y, int pressure, int timer, int line, const std::array<uint8_t, 5>& pid,
                            bool levels256 = false, uint8_t flag = 0x85) {
  virt::PenSample sample;
  sample.X = uint16_t(x);
  sample.Y = uint16_t(y);
  sample.Pressure = uint8_t(pressure);
  sample.Levels256 = levels256;
  sample.Timer = uint16_t(timer);
  sample.Line = uint8_t(line);
  return Bytes(virt::EncodePenFrame(sample, pid, flag));
}

inline uint8_t ToBcd(int v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

// Identity and clock block with the six clock bytes as given, checksum made.
inline std::string BlockBytes(const std::array<uint8_t, 5>& id, const std::array<uint8_t, 6>& clock) {
  std::string b(id.begin(), id.end());
  for (uint8_t c : clock) b.push_back(char(c));
  uint8_t sum = 0;
  for (size_t i = 2; i <= 10; ++i) sum = uint8_t(sum + uint8_t(b[i]));
  b.push_back(char(sum & 0x7F));
  return b;
}

// Identity and clock block (year: two digits); `noClock` sends six 0x7F.
inline std::string ClockBlock(const std::array<uint8_t, 5>& id, int s, int mi, int h, int d, int mo, int y,
                              bool noClock = false) {
  if (noClock) return Bytes(virt::EncodeClockBlock(id, std::nullopt));
  return Bytes(virt::EncodeClockBlock(id, virt::PadClock{2000 + y, mo, d, h, mi, s}));
}

// A pseudo-terminal whose slave is COM<number> for the test's registry.
class Pty {
 public:
  explicit Pty(int comNumber) : number_(comNumber) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = ptsname(master_);
    platform::Registry::WriteString(platform::Hive::CurrentUser, platform::kPortsKey, "COM" + std::to_string(number_),
                                    slave_);
    // The master reads raw: no echo or line handling on the slave side before the port sets it.
  }
  ~Pty() {
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, platform::kPortsKey, "COM" + std::to_string(number_));
    if (master_ >= 0) close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  bool Ok() const { return master_ >= 0 && !slave_.empty(); }
  const std::string& SlavePath() const { return slave_; }
  void Send(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += size_t(n);
    }
  }
  // What the port wrote, until `timeoutMs` passes without more.
  std::string Drain(int timeoutMs = 200) const {
    std::string out;
    char buf[256];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) break;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    return out;
  }

 private:
  int number_;
  int master_ = -1;
  std::string slave_;
};

}  // namespace pvpad::test
