// The first generation's report-02 handler with one known key: reports per
// second on one core, each decrypted by name ("AES") and its frames moved
// through the HID frame filter into the record, against the 1000 reports a
// second of USB full speed. The pad is the virtual first-generation pad of
// the pad-communication library, opened and switched to sign mode once.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MedianReporter.h"
#include "bindings/PvPadCom.h"
#include "capture/FrameFilter.h"
#include "devices/hid/HidInputVGV1.h"
#include "driver/HidV1Keys.h"
#include "driver/LibraryRoot.h"
#include "record/BioData.h"
#include "state/DriverGlobals.h"

namespace {

const std::string kKey("\x2b\x7e\x15\x16\x28\xae\xd2\xa6\xab\xf7\x15\x88\x09\xcf\x4f\x3c", 16);
pvpad::THidInputVGV1* g_pad = nullptr;

// 256 reports as the pad sends them, one per packet counter, both points in
// the sensor, bytes 2-17 AES-128-ECB under the key (libcrypto).
std::vector<std::array<uint8_t, 20>> EncryptedReports() {
  std::vector<std::array<uint8_t, 20>> reports(256);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (int n = 0; n < 256; ++n) {
    std::array<uint8_t, 20>& r = reports[std::size_t(n)];
    const uint16_t fields[8] = {1, uint16_t(400 + 7 * n), uint16_t(100 + n), 120, 1, uint16_t(403 + 7 * n),
                                uint16_t(102 + n), 124};
    r[0] = 2;
    r[1] = uint8_t(n);
    for (int i = 0; i < 8; ++i) {
      r[std::size_t(2 + 2 * i)] = uint8_t(fields[i]);
      r[std::size_t(3 + 2 * i)] = uint8_t(fields[i] >> 8);
    }
    r[18] = 0xF0;
    r[19] = 0xA5;
    int length = 0;
    uint8_t out[32];
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const uint8_t*>(kKey.data()), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out, &length, r.data() + 2, 16);
    std::copy(out, out + 16, r.begin() + 2);
  }
  EVP_CIPHER_CTX_free(ctx);
  return reports;
}

void NewRecordAndFilter(pvpad::DriverGlobals& g) {
  std::scoped_lock hold(*g.BioDataLock);
  g.globBioData->ClearFrames();
  pvpad::TDeviceParams params;
  params.Kind = pvpad::dkVireoGlyphV1;
  g.globFrameFilter = std::make_shared<pvpad::TFrameFilterHID>(params);
}

void BM_Report02ThroughTheHandler(benchmark::State& state) {
  pvpad::DriverGlobals& g = pvpad::Globals();
  const auto reports = EncryptedReports();
  NewRecordAndFilter(g);
  uint32_t n = 0;
  for (auto _ : state) {
    g_pad->OnInputReport(reports[n & 255].data(), 20);
    // A signature of some minutes, then a new one: record and filter stay a realistic size.
    if (++n % 100000 == 0) NewRecordAndFilter(g);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Report02ThroughTheHandler);

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pvpad-bench-hid-v1-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string pads = (folder / "pads.ini").string();
  std::ofstream(pads) << "[hid]\nkind = vireoGlyph V1\nserial = V1BENCH01\nrelease = 0x0100\n";
  setenv("PVPADCOM_VIRTUAL", pads.c_str(), 1);
  pvpad::TLibraryRoot root;
  pvpad::InstallLibraryRoot(&root);
  pvpad::DriverGlobals& g = pvpad::Globals();
  g.BioDataLock = std::make_unique<std::mutex>();
  g.globBioData = std::make_unique<pvpad::TBioData>();
  int rc = 0;
  try {
    pvpad::TPvPadCom padCom(pvpad::TLoggingCallBackProcedure{}, std::string(PVPAD_BENCH_LIB_DIR) + "/libpvPadCom.so");
    pvpad::THidV1KeyServices services = pvpad::DriverHidV1KeyServices();
    services.RetrieveKeys = [](const std::string&) { return std::vector<std::string>{kKey}; };
    pvpad::THidInputVGV1 pad("V1BENCH01", services, padCom, g);
    if (!pad.Open() || !pad.SetMode(pvpad::hmSign) || pad.CandidateCount() != 1)
      throw std::runtime_error("the virtual first-generation pad did not start");
    // The reports decrypt to frames at all (the filter holds the last 20 back).
    NewRecordAndFilter(g);
    const auto reports = EncryptedReports();
    for (int n = 0; n < 30; ++n) pad.OnInputReport(reports[std::size_t(n)].data(), 20);
    {
      std::scoped_lock hold(*g.BioDataLock);
      if (g.globBioData->InputFrames.empty()) throw std::runtime_error("the reports gave no frames");
    }
    g_pad = &pad;
    pvpad::bench::TMedianReporter reporter;
    pvpad::bench::RunBenchmarks(argc, argv, reporter);
    const double ns = reporter.CpuTime("BM_Report02ThroughTheHandler");
    if (ns > 0)
      pvpad::bench::PrintFigure("hid report-02 handler vs usb full speed", "%.0fx", 1e9 / ns / 1000.0, ">= 100x");
    pad.SetMode(pvpad::hmStandBy);
    pad.Close();
    g_pad = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_hid_v1: %s\n", e.what());
    rc = 1;
  }
  {
    std::scoped_lock hold(*g.BioDataLock);
    g.globFrameFilter.reset();
  }
  g.globBioData.reset();
  pvpad::InstallLibraryRoot(nullptr);
  std::filesystem::remove_all(folder);
  return rc;
}
