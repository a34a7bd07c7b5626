/*
 * Builds the first generation's pen report 02 from a stroke script, with libcrypto's AES-ECB over
 * the sample block when a key is given. Next samples the script pen twice per report, packs both
 * points and the marker, then encrypts bytes 2-17 in place. The ink raster goes unused.
 */
#include "Report02Source.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace padcom {

namespace {

void ReportPut16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The key length picks AES-128, -192 or -256. Any other length gives null, which EncryptBlock
// turns into false.
const EVP_CIPHER* AesEcb(std::size_t keySize) {
  switch (keySize) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}

}  // namespace

TReport02Source::TReport02Source(const pvpad::virt::StrokeScript& script, const TVirtualModel& model,
                                 std::vector<uint8_t> key)
    : m_pen(script, model), m_key(std::move(key)) {}

// With padding off and exactly 16 bytes in, one update yields exactly one block, so no final call
// is needed; any other count counts as failure. The unique_ptr frees the context on every return.
bool TReport02Source::EncryptBlock(const std::vector<uint8_t>& key, uint8_t* block) {
  const EVP_CIPHER* cipher = AesEcb(key.size());
  if (cipher == nullptr) return false;
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                           &EVP_CIPHER_CTX_free);
  uint8_t out[32];
  int n = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 || EVP_EncryptUpdate(ctx.get(), out, &n, block, 16) != 1 ||
      n != 16)
    return false;
  std::copy(out, out + 16, block);
  return true;
}

std::size_t TReport02Source::Next(TInkRaster&, uint8_t* report) {
  const uint32_t t = m_report * kReportMs;
  // Reports end as soon as t passes the script's length, with no idle tail as report 03 has.
  if (t > m_pen.DurationMs()) return 0;
  std::fill(report, report + kReportSize, uint8_t{0});
  report[0] = m_key.empty() ? 1 : 2;
  // The counter byte wraps at 256 while m_report keeps counting.
  report[1] = uint8_t(m_report);
  for (uint32_t i = 0; i < 2; ++i) {
    const TScriptPen::TPoint p = m_pen.At(t + 2 * i);
    uint8_t* b = report + 2 + 8 * i;
    ReportPut16(b, p.Stroke);
    ReportPut16(b + 2, p.X);
    ReportPut16(b + 4, p.Y);
    ReportPut16(b + 6, p.Pressure);
  }
  ReportPut16(report + 18, kMarker);
  // A return of 0 ends the play.
  if (!m_key.empty() && !EncryptBlock(m_key, report + 2)) return 0;  // keys are checked where they are given
  ++m_report;
  return kReportSize;
}

}  // namespace padcom
