#pragma once
// The document viewer: the configured colour pad (kinds 11, 12, 14, 15),
// borrowed from the HID input factory and kept open outside a capture to show
// document pages, switch display buttons and run dialog scripts.
//
// Everything touching the viewer holds DeviceLock. The viewer is never
// opened while a capture starts or runs (the capture would lose its pad).
// A closed viewer's use goes back to the factory after DeviceLock is let go:
// freeing the pad stops its poll thread, whose host callback may be waiting
// for DeviceLock.
#include <cstdint>
#include <functional>
#include <string>

#include "PVPad.h"
#include "devices/display/LcdHl.h"
#include "devices/hid/HidInputFactory.h"
#include "devices/hid/HidInputVGTinzelMBase.h"

namespace pvpad {

// The document viewer's use of the factory's colour pad, kept in the globals
// (DriverGlobals::globDocViewer) under DeviceLock.
struct TDocViewerUse : THidInputUse<THidInputVGTinzelMBase> {
  explicit TDocViewerUse(const THidInputUse<THidInputVGTinzelMBase>& use) : THidInputUse<THidInputVGTinzelMBase>(use) {}
};

class THidInputVGTinzelMBase;

// The pad object of the settings (the registry's when UseRegistry), applied
// with setPadSettings; `use` receives the factory's object. Settings is cut
// to `maxLength` characters.
bool OpenVGTinzel(bool UseRegistry, std::string& Settings, std::size_t maxLength);
bool OpenDocViewer();
// True when a viewer was open; SetStandBy sends its pad to stand-by first.
bool CloseDocViewer(bool SetStandBy);
// Opens the viewer and shows the image as a page; a null image closes the
// viewer (stand-by) and answers vdrError.
TViewDocResult TryViewDocument(const PVBitmap* Image, bool ShowSignButton, bool SetViewMode);
// Id 38: the viewer's display button; codes above 255 send nothing.
void DocViewerEnableLcdButton(uint32_t ButtonCode, uint32_t Enable);
// Under DeviceLock: the call's answer on the open viewer, false without one.
bool WithDocViewer(const std::function<bool(THidInputVGTinzelMBase&)>& call);
// The capture start: the viewer's use goes back, its pad left as it is.
void ReleaseDocViewer();

// Opens the viewer again, once, when it was open: at Reopen or on the way out.
class TDocViewerReopen {
 public:
  explicit TDocViewerReopen(bool wasOpen) : FWasOpen(wasOpen) {}
  ~TDocViewerReopen() { Reopen(); }
  TDocViewerReopen(const TDocViewerReopen&) = delete;
  TDocViewerReopen& operator=(const TDocViewerReopen&) = delete;
  void Reopen() noexcept;

 private:
  bool FWasOpen;
};

}  // namespace pvpad
