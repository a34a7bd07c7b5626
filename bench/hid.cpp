// The encrypted pads' pen-data handler: pen reports per second on one core
// (each adds two frames to the record under its lock) against the 1000
// reports a second of USB full speed; once as received, once with the
// real-time decryptor active (one AES block a report), prepared against the
// virtual pad of the pad-communication library with an RSA key made here.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "MedianReporter.h"
#include "PadComApi.h"
#include "bindings/PvPadCom.h"
#include "devices/hid/HidInputVGV3.h"
#include "driver/LibraryRoot.h"
#include "platform/DynamicLibrary.h"
#include "record/BioData.h"
#include "security/encryptors/OpenSsl.h"
#include "security/encryptors/RealTimeDecryption.h"
#include "state/DriverGlobals.h"

namespace {

// Set by main only after the decryptor is prepared and its output checked, and cleared while the
// pad still exists; the decrypting benchmark uses it without a null check.
pvpad::THidInputVGV3* g_decryptingPad = nullptr;
// The 256 encrypted reports, indexed with n & 255 so they repeat in a cycle.
std::vector<std::array<uint8_t, 64>> g_encrypted;

// Clears only when n is a multiple of 100000: n = 100000 clears, n = 100001 returns at once.
void ClearEvery100000(uint32_t n) {
  // A signature of some minutes, then a new one: the record stays a realistic size.
  if (n % 100000 != 0) return;
  pvpad::DriverGlobals& g = pvpad::Globals();
  // The record is cleared under BioDataLock, the same lock the handler holds while it adds frames.
  std::scoped_lock hold(*g.BioDataLock);
  g.globBioData->ClearFrames();
}

void BM_PenReportsThroughTheHandler(benchmark::State& state) {
  pvpad::DriverGlobals& g = pvpad::Globals();
  // Each benchmark starts from an empty record, so its frame count does not depend on earlier
  // runs.
  g.globBioData->ClearFrames();
  pvpad::TPvPadCom unloaded;
  // The pad is built on a default TPvPadCom and never opened; OnHIDData is called directly with
  // device 0.
  pvpad::THidInputVGV3 pad("123456789", unloaded);
  uint8_t report[64] = {3, 0, 1, 0, 100, 0, 200, 0, 44, 1, 1, 0, 104, 0, 203, 0, 54, 1, 0, 0, 2, 0x10, 0x20};
  uint32_t n = 0;
  for (auto _ : state) {
    // Bytes 1 and 4 change with n, so consecutive reports differ; the uint8_t casts wrap every 256
    // and every 256/3 steps.
    report[1] = uint8_t(n);
    report[4] = uint8_t(n * 3);
    pad.OnHIDData(0, 0, report, sizeof report);
    // The pre-increment means the first clear comes after 100000 reports, not on the first report.
    ClearEvery100000(++n);
  }
  // One item per iteration makes the reported rate reports per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PenReportsThroughTheHandler);

void BM_PenReportsDecryptedThroughTheHandler(benchmark::State& state) {
  pvpad::Globals().globBioData->ClearFrames();
  // The device number comes from the pad that main opened against the virtual pad.
  const uint32_t device = g_decryptingPad->Device();
  uint32_t n = 0;
  for (auto _ : state) {
    // n & 255 walks the 256 prepared reports, so their packet-counter byte repeats every 256
    // calls.
    g_decryptingPad->OnHIDData(device, 0, g_encrypted[n & 255].data(), 64);
    ClearEvery100000(++n);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PenReportsDecryptedThroughTheHandler);

// Writes the key as PEM into a memory BIO: the private part unencrypted (no cipher, no
// passphrase), the public part in SubjectPublicKeyInfo form.
std::string PemOf(EVP_PKEY* key, bool privatePart) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (privatePart)
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  else
    PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // BIO_get_mem_data only points into the BIO's buffer, so the text is copied before BIO_free.
  std::string pem(data, size_t(size));
  BIO_free(bio);
  return pem;
}

// 256 reports as the pad sends them, bytes 2-17 AES-256-ECB under the data key.
std::vector<std::array<uint8_t, 64>> EncryptedReports(const std::array<uint8_t, 32>& dataKey) {
  std::vector<std::array<uint8_t, 64>> reports(256);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (int n = 0; n < 256; ++n) {
    std::array<uint8_t, 64>& r = reports[std::size_t(n)];
    // For report n, the second field is 400 + 7n: n = 5 gives 435, the x value main checks after
    // decryption.
    const uint16_t fields[8] = {1, uint16_t(400 + 7 * n), uint16_t(100 + n), 120, 1, uint16_t(403 + 7 * n),
                                uint16_t(102 + n), 124};
    r = {};
    r[0] = 3;
    r[1] = uint8_t(n);
    for (int i = 0; i < 8; ++i) {
      // Little-endian: 435 = 0x01B3 is written as 0xB3 then 0x01.
      r[std::size_t(2 + 2 * i)] = uint8_t(fields[i]);
      r[std::size_t(3 + 2 * i)] = uint8_t(fields[i] >> 8);
    }
    int length = 0;
    uint8_t out[32];
    // ECB takes no IV; the context is set up again for each report under the same key.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, dataKey.data(), nullptr);
    // With padding off, one 16-byte block in gives exactly 16 bytes out of Update, so no Final
    // call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out, &length, r.data() + 2, 16);
    // Only bytes 2-17 are replaced by ciphertext; the report id and counter stay plain.
    std::copy(out, out + 16, r.begin() + 2);
  }
  EVP_CIPHER_CTX_free(ctx);
  return reports;
}

}  // namespace

int main(int argc, char** argv) {
  // The process id in the folder name keeps concurrent runs apart.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pvpad-bench-hid-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string pads = (folder / "pads.ini").string();
  std::ofstream(pads) << "[hid]\nkind = vireoGlyph V3\nserial = 123456789\n";
  // PVPADCOM_VIRTUAL points at the file before the pad-communication library is loaded below.
  setenv("PVPADCOM_VIRTUAL", pads.c_str(), 1);
  pvpad::TLibraryRoot root;
  pvpad::InstallLibraryRoot(&root);
  pvpad::DriverGlobals& g = pvpad::Globals();
  // The lock and the record exist before any handler call, since the handler and ClearEvery100000
  // use both.
  g.BioDataLock = std::make_unique<std::mutex>();
  g.globBioData = std::make_unique<pvpad::TBioData>();
  int rc = 0;
  // The key is made before the try block, so EVP_PKEY_free runs on both the success and the
  // failure path.
  EVP_PKEY* hostKey = EVP_RSA_gen(2048);
  try {
    if (hostKey == nullptr || !pvpad::InitOpenSsl()) throw std::runtime_error("no RSA key or no OpenSSL");
    const std::string library = std::string(PVPAD_BENCH_LIB_DIR) + "/libpvPadCom.so";
    pvpad::TPvPadCom padCom(pvpad::TLoggingCallBackProcedure{}, library);
    const auto control = pvpad::platform::DynamicLibrary::Open(library);
    auto find = reinterpret_cast<decltype(&PvVirtualFindDevice)>(control ? control->Symbol("PvVirtualFindDevice") : nullptr);
    auto setData = reinterpret_cast<decltype(&PvVirtualSetData)>(control ? control->Symbol("PvVirtualSetData") : nullptr);
    uint32_t device = 0;
    if (!find || !setData || find("123456789", &device) != 0) throw std::runtime_error("no virtual pad");
    std::array<uint8_t, 32> dataKey{};
    // Key bytes are i*41+3 modulo 256: 3, 44, 85, and so on.
    for (std::size_t i = 0; i < dataKey.size(); ++i) dataKey[i] = uint8_t(i * 41 + 3);
    const std::string publicKey = PemOf(hostKey, false), privateKey = PemOf(hostKey, true);
    // The virtual pad receives the data key and the host's public key before the decryptor is
    // prepared against it.
    setData(device, PVV_DATA_DATA_KEY, dataKey.data(), uint32_t(dataKey.size()));
    setData(device, PVV_DATA_PUBLIC_KEY1, reinterpret_cast<const uint8_t*>(publicKey.data()),
            uint32_t(publicKey.size()));
    pvpad::THidInputVGV3 pad("123456789", padCom);
    pvpad::TRealTimeDecryptor decryptor;
    // Open must succeed before PrepareDecryption; failure of either throws.
    if (!pad.Open() || !decryptor.PrepareDecryption(pad, privateKey))
      throw std::runtime_error("the decryptor was not prepared against the virtual pad");
    pad.SetPenDecryption(&decryptor);
    g_encrypted = EncryptedReports(dataKey);
    // The reports decrypt to the plain samples at all.
    pad.OnHIDData(pad.Device(), 0, g_encrypted[5].data(), 64);
    {
      std::scoped_lock hold(*g.BioDataLock);
      // One report gives two frames, and x = 435 is report 5's plain field, found only if the
      // decryptor recovered the data key.
      if (g.globBioData->InputFrames.size() != 2 || g.globBioData->InputFrames[0].x != 435)
        throw std::runtime_error("the reports did not decrypt");
    }
    g_decryptingPad = &pad;
    pvpad::bench::TMedianReporter reporter;
    pvpad::bench::RunBenchmarks(argc, argv, reporter);
    const double ns = reporter.CpuTime("BM_PenReportsThroughTheHandler");
    // ns per report becomes reports per second as 1e9/ns, then is divided by USB full speed's 1000
    // per second: 500 ns gives 2,000,000 per second, printed as 2000x.
    if (ns > 0)
      pvpad::bench::PrintFigure("hid pen-data handler vs usb full speed", "%.0fx", 1e9 / ns / 1000.0, ">= 1000x");
    const double decrypting = reporter.CpuTime("BM_PenReportsDecryptedThroughTheHandler");
    if (decrypting > 0)
      pvpad::bench::PrintFigure("hid pen-data handler decrypting vs usb full speed", "%.0fx",
                                1e9 / decrypting / 1000.0, ">= 1000x");
    g_decryptingPad = nullptr;
    // The decryptor is unhooked while it and the pad still exist, before both leave scope at the
    // end of the try block.
    pad.SetPenDecryption(nullptr);
    pad.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_hid: %s\n", e.what());
    rc = 1;
  }
  EVP_PKEY_free(hostKey);
  // The record is released and the root uninstalled on both paths; BioDataLock is left in place.
  g.globBioData.reset();
  pvpad::InstallLibraryRoot(nullptr);
  std::filesystem::remove_all(folder);
  return rc;
}
