#pragma once
// The display objects the driver talks to: one low-level object (bytes to the
// pad's display) and one high-level object (what a capture shows), installed in
// pairs and never empty while the library is started: placeholders stand in
// when there is no display.
#include <cstdint>
#include <memory>
#include <string_view>

namespace pvpad {

// What the display shows at capture start; one instance, globLCDHLData.
class TLCDHLData {
 public:
  TLCDHLData() = default;
  TLCDHLData(const TLCDHLData&) = delete;
  TLCDHLData& operator=(const TLCDHLData&) = delete;
  bool ShowDefaultPicture = true;
};

class TBitmap;

// TODO(displays): the serial and HID display classes override these with the
// bytes and commands of their pads; until then every object draws nothing.
class TLCDBase {
 public:
  virtual ~TLCDBase() = default;
  // True for the "no display" stand-in.
  virtual bool IsPlaceholder() const { return false; }
  virtual void ClearScreen() {}
  virtual void DrawBitmap(int32_t /*x*/, int32_t /*y*/, const TBitmap& /*bitmap*/) {}
  virtual void TextOut(int32_t /*x*/, int32_t /*y*/, std::string_view /*text*/) {}
};

class TLCDHLBase {
 public:
  explicit TLCDHLBase(TLCDHLData* data) : LCDHLData(data) {}
  virtual ~TLCDHLBase() = default;
  // Clears the display and shows what a capture shows.
  virtual void Clear(bool /*defaultPicture*/, bool /*savedImage*/, bool /*savedText*/) {}
  virtual void LineOut(int32_t /*x1*/, int32_t /*y1*/, int32_t /*x2*/, int32_t /*y2*/) {}
  TLCDHLData* LCDHLData;     // not owned
  TLCDBase* LCD = nullptr;   // not owned
  bool ClearScreenEnabled = true;
};

// Placeholders for "no display": they accept everything and do nothing.
class TLCDFake final : public TLCDBase {
 public:
  bool IsPlaceholder() const override { return true; }
};
class TLCDHLFake final : public TLCDHLBase {
 public:
  using TLCDHLBase::TLCDHLBase;
};

// Frees the current low-level object and installs `lcd` (a placeholder when
// null); installs `lcdhl` (a placeholder when null) with its LCD set to the
// `lcd` argument itself, and only then frees the previous high-level object.
void InstallLCDObjects(std::unique_ptr<TLCDBase> lcd, std::unique_ptr<TLCDHLBase> lcdhl);

}  // namespace pvpad
