/*
 * Keeps the process-wide, mutex-guarded table of pen area, resolution and display rows, starting
 * from kDefaultPadDimensions, and answers dimension queries per kind. A kind reaches its row
 * through ModelRowOfKind, with version 1 choosing a separate row. Kinds without a row get the
 * union of all rows. The two Wacom kinds skip the table and ask a function pointer installed with
 * SetDigitizerDimensionSource. SetPadDimensions lets tablets and pads overwrite a row,
 * ResetPadDimensions restores the defaults, and the last two helpers convert a row to TSensorSize
 * and swap its axes.
 */
#include "model/PadDimension.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <type_traits>

#include "base/FileLog.h"
#include "platform/Codepage.h"
#include "platform/MessageBox.h"

namespace pvpad {

namespace {

// The live table; plain data, so it needs no destructor at unload.
struct TPadDimensionTable {
  std::mutex Lock;
  std::array<TPadDimension, kPadDimensionRows> Rows = kDefaultPadDimensions;
};
// The build fails if the table gains a destructor, so the static can outlive unload without work.
static_assert(std::is_trivially_destructible_v<TPadDimensionTable>);

TPadDimensionTable& Table() {
  static TPadDimensionTable table;
  return table;
}

// The pointer is atomic, so a source installed on one thread is seen by readers that never take
// the table lock.
std::atomic<TDigitizerDimensionSource> gDigitizerSource{nullptr};

// The row that a kind reads; -1 where the kind has none.
int RowOfKind(int kind, int32_t version) {
  const TKindRow* row = ModelRowOfKind(kind);
  if (!row) return -1;
  // Version 1 selects DimensionRowV1, and every other version selects DimensionRow.
  return version == 1 ? row->DimensionRowV1 : row->DimensionRow;
}

TPadDimension UnionOf(const std::array<TPadDimension, kPadDimensionRows>& rows) {
  // Seeding from the first row makes the min and max start from real data. With the default rows
  // the union is {0, 0, 4443, 3332}.
  TPadDimension u = rows[0];
  for (const TPadDimension& r : rows) {
    u.Size[0] = std::min(u.Size[0], r.Size[0]);
    u.Size[1] = std::min(u.Size[1], r.Size[1]);
    u.Size[2] = std::max(u.Size[2], r.Size[2]);
    u.Size[3] = std::max(u.Size[3], r.Size[3]);
  }
  u.HorizDPI = u.VertDPI = 1;
  u.LcdWidthPhysical = u.LcdHeightPhysical = u.LcdWidthLogical = u.LcdHeightLogical = 0;
  return u;
}

void LogDimension(const char* name, int value) {
  TFileLogBase& log = GetFileLog();
  if (log.Enabled())
    log.AddLine(std::string_view("GetPadDimensions: " + std::string(name) + " = " + std::to_string(value)));
}

}  // namespace

void SetDigitizerDimensionSource(TDigitizerDimensionSource source) { gDigitizerSource = source; }

TPadDimension UnionPadDimension() {
  TPadDimensionTable& t = Table();
  std::scoped_lock lock(t.Lock);
  return UnionOf(t.Rows);
}

void GetPadDimensions(int kind, int32_t version, TPadDimension& dimension) {
  TPadDimensionTable& t = Table();
  // These kinds call the source on every query without the table lock, and without a source they
  // read all zero.
  if (kind == dkWacomExternal || kind == dkWacomTabletPC) {
    const TDigitizerDimensionSource source = gDigitizerSource.load();
    const TDigitizerDimension d = source ? source() : TDigitizerDimension{};
    dimension = TPadDimension{};
    dimension.Size = {0, 0, d.MaxX, d.MaxY};
    dimension.HorizDPI = d.XDPI;
    dimension.VertDPI = d.YDPI;
    LogDimension("HorizDPI", dimension.HorizDPI);
    LogDimension("VertDPI", dimension.VertDPI);
    LogDimension("MaxX", dimension.Size[2]);
    LogDimension("MaxY", dimension.Size[3]);
    return;
  }
  std::scoped_lock lock(t.Lock);
  const int row = RowOfKind(kind, version);
  // The lock is held while the union is built too, so a concurrent SetPadDimensions cannot tear
  // it.
  dimension = row >= 0 ? t.Rows[row] : UnionOf(t.Rows);
}

void SetPadDimensions(int kind, int32_t /*version: rows do not depend on it*/, const TSensorSize& s) {
  // The serial pads' rows are fixed; only tablets and pads report their box.
  const TKindRow* kindRow = ModelRowOfKind(kind);
  // Unknown kinds and the serial and no-device families only get a warning box, and the table is
  // left unchanged.
  if (!kindRow || kindRow->Family == TFamilyId::NoDevice || kindRow->Family == TFamilyId::Serial) {
    platform::MessageRequest box;
    box.text = u"Incorrect usage of SetPadDimensions.";
    box.caption = u"Internal error";
    box.icon = platform::MessageIcon::Warning;
    platform::ShowMessage(box);
    return;
  }
  // The row is always picked as for version 1, whatever version the caller passed.
  int row = RowOfKind(kind, 1);
  // A kind without a row, or any Wintab kind, writes row 0.
  if (row < 0 || WintabKinds.Contains(kind)) row = 0;  // Wintab and the digitizers share row 0
  TPadDimensionTable& t = Table();
  std::scoped_lock lock(t.Lock);
  TPadDimension& r = t.Rows[row];
  r.Size = {s.MinX, s.MinY, s.MaxX, s.MaxY};
  r.HorizDPI = s.HorizDPI;
  r.VertDPI = s.VertDPI;
}

void ResetPadDimensions() {
  TPadDimensionTable& t = Table();
  std::scoped_lock lock(t.Lock);
  t.Rows = kDefaultPadDimensions;
}

void PadDimensionToSensorSize(const TPadDimension& d, TSensorSize& s) {
  // These casts keep values modulo 65536, so negative or larger coordinates wrap.
  s.MinX = static_cast<uint16_t>(d.Size[0]);
  s.MinY = static_cast<uint16_t>(d.Size[1]);
  s.MaxX = static_cast<uint16_t>(d.Size[2]);
  s.MaxY = static_cast<uint16_t>(d.Size[3]);
  s.HorizDPI = d.HorizDPI;
  s.VertDPI = d.VertDPI;
}

void SwapSensorAxes(TSensorSize& s) {
  std::swap(s.MinX, s.MinY);
  std::swap(s.MaxX, s.MaxY);
  // With a zero resolution the axes are still swapped, but the resolutions are left as they are,
  // which avoids dividing by zero.
  if (s.HorizDPI == 0 || s.VertDPI == 0) return;
  const double h = s.HorizDPI;
  const double v = s.VertDPI;
  // This works out to h*h/v, while HorizDPI stays as it is: 1092 and 1102 give about 1082.09,
  // stored as 1082.
  const double swapped = h * (1.0 / (v / h));
  // A 16-bit field: resolutions beyond it are kept at its top.
  s.VertDPI = static_cast<uint16_t>(std::min(swapped, 65535.0));
}

}  // namespace pvpad
