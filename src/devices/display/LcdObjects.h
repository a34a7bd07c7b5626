#pragma once
// The display objects the driver talks to: one low-level object (bytes to the
// pad's display) and one high-level object (what a capture shows), installed in
// pairs and never empty while the library is started: placeholders stand in
// when there is no display.
#include <memory>

namespace pvpad {

// What the display shows at capture start; one instance, globLCDHLData.
class TLCDHLData {
 public:
  TLCDHLData() = default;
  TLCDHLData(const TLCDHLData&) = delete;
  TLCDHLData& operator=(const TLCDHLData&) = delete;
  bool ShowDefaultPicture = true;
};

class TLCDBase {
 public:
  virtual ~TLCDBase() = default;
};

class TLCDHLBase {
 public:
  explicit TLCDHLBase(TLCDHLData* data) : LCDHLData(data) {}
  virtual ~TLCDHLBase() = default;
  TLCDHLData* LCDHLData;     // not owned
  TLCDBase* LCD = nullptr;   // not owned
  bool ClearScreenEnabled = true;
};

// Placeholders for "no display": they accept everything and do nothing.
class TLCDFake final : public TLCDBase {};
class TLCDHLFake final : public TLCDHLBase {
 public:
  using TLCDHLBase::TLCDHLBase;
};

// Frees the current low-level object and installs `lcd` (a placeholder when
// null); installs `lcdhl` (a placeholder when null) with its LCD set to the
// `lcd` argument itself, and only then frees the previous high-level object.
void InstallLCDObjects(std::unique_ptr<TLCDBase> lcd, std::unique_ptr<TLCDHLBase> lcdhl);

}  // namespace pvpad
