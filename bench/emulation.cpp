// The emulation's frame encryption against OpenSSL's AES-256-ECB over the same
// bytes: 10 000 new frames a run (5 000 blocks), repeated, the median of the
// processor time. Our side also packs and unpacks the frames; the limit adds
// to OpenSSL's side what that costs at the least, one copy of the frames each way.
// The first figure compares unlike work and is only reported; the limit holds
// the target.
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "MedianReporter.h"
#include "security/encryptors/Emulation.h"

namespace {

constexpr size_t kBenchFrames = 10000;

pvpad::TFramesEx BenchFrames() {
  pvpad::TFramesEx frames;
  for (size_t i = 0; i < kBenchFrames; ++i)
    frames.push_back({uint32_t(1000 + i % 3000), uint32_t(2000 + i % 1500), uint32_t(i % 1024), uint32_t(i),
                      uint32_t(1 + i / 500), uint32_t(2 * i)});
  return frames;
}

void EmulationEncrypt(benchmark::State& state) {
  pvpad::TVGV3Emulation emulation;
  if (!emulation.GenerateAESKey()) {
    state.SkipWithError("no data key");
    return;
  }
  const pvpad::TFramesEx input = BenchFrames();
  pvpad::TFramesEx frames = input;
  for (auto _ : state) {
    // Every frame new again; the copy of the record is the caller's, untimed.
    state.PauseTiming();
    emulation.ClearBioData();
    frames = input;
    state.ResumeTiming();
    if (!emulation.EncryptBioData(frames)) state.SkipWithError("encryption failed");
    benchmark::DoNotOptimize(frames.data());
  }
}

void OpenSslEncrypt(benchmark::State& state) {
  std::vector<uint8_t> key(32, 0x5A), in(kBenchFrames * 8, 0x33), out(in.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), int(in.size()));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
}

void LimitEncrypt(benchmark::State& state) {
  std::vector<uint8_t> key(32, 0x5A), in(kBenchFrames * 8, 0x33), out(in.size() + 16);
  pvpad::TFramesEx frames = BenchFrames(), copy(frames.size());
  const size_t frameBytes = frames.size() * sizeof(pvpad::TDataFrameEx);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int n = 0;
    std::memcpy(copy.data(), frames.data(), frameBytes);
    benchmark::DoNotOptimize(copy.data());
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), int(in.size()));
    benchmark::DoNotOptimize(out.data());
    std::memcpy(frames.data(), copy.data(), frameBytes);
    benchmark::DoNotOptimize(frames.data());
  }
  EVP_CIPHER_CTX_free(ctx);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("emulation-encrypt/ours", EmulationEncrypt);
  benchmark::RegisterBenchmark("emulation-encrypt/openssl", OpenSslEncrypt);
  benchmark::RegisterBenchmark("emulation-encrypt/limit", LimitEncrypt);
  pvpad::bench::TMedianReporter reporter;
  pvpad::bench::RunBenchmarks(argc, argv, reporter);
  std::printf("\n");
  // Our speed over OpenSSL's: their time over ours.
  pvpad::bench::PrintFigure("EncryptBioData vs openssl aes-256-ecb", "%.2fx",
                            reporter.CpuRatio("emulation-encrypt/openssl", "emulation-encrypt/ours"), "reported");
  pvpad::bench::PrintFigure("EncryptBioData vs the limit (OpenSSL AES-256-ECB over the packed bytes plus one copy of "
                            "the frames in and out)",
                            "%.2fx", reporter.CpuRatio("emulation-encrypt/limit", "emulation-encrypt/ours"), ">= 0.8x");
  return 0;
}
