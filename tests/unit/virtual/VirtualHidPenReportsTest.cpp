// The virtual encrypted pads' pen reports: pinned by a hand-worked report,
// and their ink fragments decoded by the driver's own decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "TestEnvironment.h"

#include "InkRaster.h"
#include "PenPlayer.h"
#include "Report02Source.h"
#include "VirtualPadModels.h"
#include "record/SigDecompressor.h"
#include "script/StrokeScript.h"

namespace padcom {
namespace {

const TVirtualModel& V3() { return *FindVirtualModel(pvpad::dkVireoGlyphV3); }

std::vector<std::vector<uint8_t>> Reports(const std::string& script, const TVirtualModel& model, TInkRaster& raster,
                                          std::vector<uint8_t> dataKey = {}) {
  const auto parsed = pvpad::virt::ParseStrokeScript(script);
  EXPECT_TRUE(parsed.Ok());
  TPenReportSource source(parsed.Script, model, std::move(dataKey));
  std::vector<std::vector<uint8_t>> reports;
  uint8_t report[64];
  while (source.Next(raster, report)) reports.emplace_back(report, report + 64);
  return reports;
}

// Two points in report 0: (45, 90, 300) and (50, 95, 310) of stroke 1 on
// the 690 x 184 raster of the pen area 0..3098 x 0..825: pixels (10, 20) and
// (11, 21), stream positions 1390 (0x10) and 1391 (0x20) of band 2.
TEST(VirtualHidPenReports, AHandWorkedReport) {
  TInkRaster raster(V3().RasterWidth, V3().RasterHeight);
  const auto reports =
      Reports("units device\npen down\nmove 45 90 300 0\nmove 50 95 310 2\nsleep 10\npen up\n", V3(), raster);
  ASSERT_GE(reports.size(), 4u);
  std::vector<uint8_t> expected = {3, 0, 1, 0, 45, 0, 90, 0, 0x2C, 1, 1, 0, 50, 0, 95, 0, 0x36, 1,
                                   0, 0,  // fragment address 0
                                   42,    // its length: the 43rd byte has no room for a count
                                   0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 115, 0x10, 0x20};
  for (int i = 0; i < 14; ++i) expected.insert(expected.end(), {0, 255});
  expected.resize(64, 0);
  EXPECT_EQ(reports[0], expected);
  // Report 1 continues the stream behind it: 1392 + 14 x 255.
  EXPECT_EQ(reports[1][1], 1);
  EXPECT_EQ(reports[1][18] | (reports[1][19] << 8), 4962);
  // The pen lifts at 12 ms: report 3 (12 ms) has no pen data.
  for (int i = 2; i < 18; ++i) EXPECT_EQ(reports[3][size_t(i)], 0) << i;
}

// What the pad paints, the driver's decoder rebuilds from the fragments:
// for every model with an ink raster, a signature in normal units.
TEST(VirtualHidPenReports, FragmentsDecodeToThePadsRaster) {
  for (const TVirtualModel& model : kVirtualModels) {
    if (model.Family != TPadFamily::Encrypted) continue;
    TInkRaster raster(model.RasterWidth, model.RasterHeight);
    const auto reports = Reports(std::string(pvpad::virt::SampleSignatureText()), model, raster);
    pvpad::TSigDecompressor decoder(model.RasterWidth, model.RasterHeight);
    pvpad::TPadBitmap decoded(model.RasterWidth, model.RasterHeight);
    for (const auto& r : reports) {
      uint8_t field[pvpad::TSigDecompressor::kFieldSize];
      std::copy(r.begin() + 21, r.begin() + 64, field);
      decoder.ParseDataRLE(field, decoded, r[20], uint32_t(r[18] | (r[19] << 8)));
    }
    size_t inked = 0, differ = 0;
    for (int y = 0; y < model.RasterHeight; ++y)
      for (int x = 0; x < model.RasterWidth; ++x) {
        inked += raster.At(x, y) ? 1 : 0;
        differ += raster.At(x, y) != decoded.GetAt(x, y) ? 1 : 0;
      }
    EXPECT_GT(inked, 50u) << int(model.Kind);
    EXPECT_EQ(differ, 0u) << int(model.Kind);
  }
}

// After the script the reports go on until the asked number of raster
// cycles have begun since the last pen data; 0 ends them with the script.
TEST(VirtualHidPenReports, IdleCyclesAfterTheLastInk) {
  const auto parsed =
      pvpad::virt::ParseStrokeScript("units device\npen down\nmove 100 200 300 0\nmove 3000 900 300 40\npen up\n");
  ASSERT_TRUE(parsed.Ok());
  for (const uint32_t cycles : {0u, 1u, 2u, 5u}) {
    SCOPED_TRACE(cycles);
    TPenReportSource source(parsed.Script, V3());
    source.SetIdleCycles(cycles);
    TInkRaster raster(V3().RasterWidth, V3().RasterHeight);
    uint8_t report[64];
    uint32_t count = 0, startsSinceInk = 0, lastPen = 0;
    while (source.Next(raster, report)) {
      bool pen = false;
      for (int i = 2; i < 18; ++i) pen = pen || report[i] != 0;
      if (pen) startsSinceInk = 0, lastPen = count;
      if ((report[18] | report[19]) == 0) ++startsSinceInk;
      ++count;
    }
    EXPECT_EQ(startsSinceInk, cycles == 0 ? startsSinceInk : cycles);
    if (cycles == 0) EXPECT_LE(count * TPenReports::kReportMs, 40u + 2 * TPenReports::kReportMs);
    else EXPECT_GT(count, lastPen + 1);
  }
}

// A report is marked when its fragment is the first to carry some new ink.
TEST(VirtualHidPenReports, NewInkMarksTheReportThatFirstCarriesIt) {
  const auto parsed =
      pvpad::virt::ParseStrokeScript("units device\npen down\nmove 45 90 300 0\nmove 50 95 310 2\nsleep 10\npen up\n");
  ASSERT_TRUE(parsed.Ok());
  TPenReportSource source(parsed.Script, V3());
  TInkRaster raster(V3().RasterWidth, V3().RasterHeight);
  uint8_t report[64];
  std::vector<bool> marks;
  while (source.Next(raster, report)) marks.push_back(source.CarriedNewInk());
  ASSERT_GE(marks.size(), 3u);
  EXPECT_TRUE(marks[0]) << "report 0 carries stream positions 1390 and 1391";
  for (size_t i = 1; i < marks.size(); ++i) EXPECT_FALSE(marks[i]) << i << ": the same ink again";
}

// A column byte never stands in the field's last byte as a count, and a
// run of zeros stops at 255.
TEST(VirtualHidPenReports, FragmentEdgeCases) {
  TInkRaster raster(320, 16);
  for (int x = 0; x < 320; x += 2) raster.Set(x, 0);  // every other column inked
  uint32_t cursor = 0;
  uint8_t field[TInkRaster::kFragmentSize];
  // Alternating ink and one-column skips: 0x01, 0, 1, ... ; 43 bytes end on a column byte.
  EXPECT_EQ(raster.EncodeFragment(cursor, field), 43);
  EXPECT_EQ(field[0], 0x01);
  EXPECT_EQ(field[1], 0);
  EXPECT_EQ(field[2], 1);
  EXPECT_EQ(field[42], 0x01);
  EXPECT_EQ(cursor, 29u);
  TInkRaster empty(600, 8);
  cursor = 0;
  EXPECT_EQ(empty.EncodeFragment(cursor, field), 6);  // 255 + 255 + 90
  EXPECT_EQ(field[1], 255);
  EXPECT_EQ(field[5], 90);
  EXPECT_EQ(cursor, 0u) << "the cycle starts again";
}

// With a data key the samples of a report with pen data go out encrypted:
// `openssl enc -d` gives the plain report's bytes 2 to 17 back; empty
// reports and every raster fragment are as without a key.
TEST(VirtualHidPenReports, ADataKeyEncryptsTheSamplesOnly) {
  const std::string script = "units device\npen down\nmove 100 200 300 0\nmove 900 700 500 9\nsleep 10\npen up\n";
  std::vector<uint8_t> key(32);
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i * 37 + 5);
  TInkRaster plainRaster(V3().RasterWidth, V3().RasterHeight), keyRaster(V3().RasterWidth, V3().RasterHeight);
  const auto plain = Reports(script, V3(), plainRaster);
  const auto encrypted = Reports(script, V3(), keyRaster, key);
  ASSERT_EQ(plain.size(), encrypted.size());
  std::string keyHex;
  for (uint8_t b : key) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", b);
    keyHex += pair;
  }
  const std::string folder = pvpad::test::MakeTempFolder("padaes");
  size_t withPen = 0;
  for (size_t r = 0; r < plain.size(); ++r) {
    SCOPED_TRACE(r);
    const bool pen = std::any_of(plain[r].begin() + 2, plain[r].begin() + 18, [](uint8_t b) { return b != 0; });
    EXPECT_TRUE(std::equal(plain[r].begin(), plain[r].begin() + 2, encrypted[r].begin()));
    EXPECT_TRUE(std::equal(plain[r].begin() + 18, plain[r].end(), encrypted[r].begin() + 18));
    if (!pen) {
      EXPECT_EQ(encrypted[r], plain[r]);
      continue;
    }
    ++withPen;
    std::ofstream(folder + "/in.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(encrypted[r].data() + 2), 16);
    const std::string command = "openssl enc -d -aes-256-ecb -nopad -K " + keyHex + " -in " + folder +
                                "/in.bin -out " + folder + "/out.bin </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(folder + "/out.bin", std::ios::binary);
    const std::vector<uint8_t> block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(block, std::vector<uint8_t>(plain[r].begin() + 2, plain[r].begin() + 18));
    EXPECT_NE(std::vector<uint8_t>(encrypted[r].begin() + 2, encrypted[r].begin() + 18), block);
  }
  EXPECT_GE(withPen, 3u);
}

// A script's hold stops the pad once, before the first report whose later
// point (t + 2 ms) reaches the hold's time: reports 0 to 9 (0 to 36 ms) come
// before a hold at 40 ms, for both report sources.
TEST(VirtualHidPenReports, AHoldComesOnceBeforeTheReportThatReachesIt) {
  const auto parsed = pvpad::virt::ParseStrokeScript(
      "units device\npen down\nmove 100 100 100 0\nmove 200 200 200 40\nhold\nmove 300 300 300 20\npen up\n");
  ASSERT_TRUE(parsed.Ok());
  const TVirtualModel& v1 = *FindVirtualModel(pvpad::dkVireoGlyphV1);
  struct TSourceCase {
    const char* Name;
    std::unique_ptr<TPenReports> Source;
    const TVirtualModel& Model;
  };
  TSourceCase cases[] = {
      {"report 03", std::make_unique<TPenReportSource>(parsed.Script, V3()), V3()},
      {"report 02", std::make_unique<TReport02Source>(parsed.Script, v1, std::vector<uint8_t>{}), v1},
  };
  for (TSourceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TInkRaster raster(c.Model.RasterWidth, c.Model.RasterHeight);
    uint8_t report[TPenReports::kMaxReportSize];
    std::vector<int> holdsBefore;
    for (int i = 0; i < 1000; ++i) {
      if (c.Source->TakeHold()) holdsBefore.push_back(i);
      if (c.Source->Next(raster, report) == 0) break;
    }
    EXPECT_EQ(holdsBefore, std::vector<int>{10});
  }
}

}  // namespace
}  // namespace padcom
