#pragma once
// Pad bytes built from the protocol (not from the driver's decoder), and
// pseudo-terminals mapped to COM numbers through the registry.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/Registry.h"
#include "platform/SerialPort.h"

namespace pvpad::test {

inline const std::array<uint8_t, 5> kMask{'P', 'v', 'P', 'a', 'd'};

// A frame with the flag and the eight data bytes as the wire carries them.
inline std::string Frame(uint8_t flag, std::array<uint8_t, 8> d, bool goodChecksum = true) {
  std::string f{char(0x55), char(0x00), char(flag)};
  uint8_t sum = flag;
  for (uint8_t b : d) {
    f.push_back(char(b));
    sum = uint8_t(sum + b);
  }
  f.push_back(char(goodChecksum ? (sum & 0x7F) : ((sum + 1) & 0x7F)));
  return f;
}

inline std::string IdentityFrame(const std::array<uint8_t, 5>& pid, uint8_t flag = 0xC6) {
  std::array<uint8_t, 8> d{};
  for (size_t k = 0; k < 5; ++k) d[k] = uint8_t(pid[k] ^ kMask[k]);
  return Frame(flag, d, false);  // identity frames carry no checksum
}

inline std::string FirmwareFrame() { return Frame(0xCC, {1, 2, 3, 4, 5, 6, 7, 8}); }

// The axis bytes for a coordinate 2049..4096 (x = 4096 - v, v with 2048 when bit 0x10 is clear).
inline std::pair<uint8_t, uint8_t> AxisBytes(int coord) {
  int v = 4096 - coord;
  uint8_t hi = 0;
  if (v >= 2048)
    v -= 2048;
  else
    hi = 0x10;
  return {uint8_t(v & 0x7F), uint8_t(hi | ((v >> 7) & 0x0F))};
}

// A pen frame, masked with `pid`. 256-level pressure when `levels256`.
inline std::string PenFrame(int x, int y, int pressure, int timer, int line, const std::array<uint8_t, 5>& pid,
                            bool levels256 = false, uint8_t flag = 0x85) {
  auto [d1, d2] = AxisBytes(x);
  auto [d3, d4] = AxisBytes(y);
  uint8_t d5 = uint8_t(pressure);
  if (levels256) {
    d4 |= 0x20;
    if (pressure & 1) d4 |= 0x40;
    d5 = uint8_t(pressure >> 1);
  }
  std::string f = Frame(flag, {d1, d2, d3, d4, d5, uint8_t(timer & 0x7F), uint8_t((timer >> 7) & 0x7F), uint8_t(line)});
  for (size_t k = 0; k < 5; ++k) f[3 + k] = char(uint8_t(f[3 + k]) ^ pid[k]);
  return f;
}

inline uint8_t ToBcd(int v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

// Identity and clock block; `noClock` sends six 0x7F.
inline std::string ClockBlock(const std::array<uint8_t, 5>& id, int s, int mi, int h, int d, int mo, int y,
                              bool noClock = false) {
  std::string b(id.begin(), id.end());
  const std::array<uint8_t, 6> clock = noClock ? std::array<uint8_t, 6>{0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}
                                               : std::array<uint8_t, 6>{ToBcd(s), ToBcd(mi), ToBcd(h), ToBcd(d),
                                                                        ToBcd(mo), ToBcd(y)};
  for (uint8_t c : clock) b.push_back(char(c));
  uint8_t sum = 0;
  for (size_t i = 2; i <= 10; ++i) sum = uint8_t(sum + uint8_t(b[i]));
  b.push_back(char(sum & 0x7F));
  return b;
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
