/*
 * Answers the options' and the capture start's questions about the configured colour pad by
 * opening it through a scoped opener for a single call. WithColourPad wraps each use: without an
 * instance it returns false, and exceptions are logged under the caller's name and also become
 * false. GetDeviceFreeSpace caches the answer in the runtime parameters for each kind and unique
 * ID. LoadSignInfoBackground reads a resource from the pad, or else from the stored resources, and
 * decodes it into SignInfoBackground under ValueLock.
 */
#include "driver/ColourPads.h"

#include <cstdio>
#include <exception>
#include <string>

#include "base/Log.h"
#include "devices/display/DeviceResources.h"
#include "devices/display/RunLengthImage.h"
#include "devices/hid/HidOpenHelper.h"
#include "state/DriverGlobals.h"

namespace pvpad {

namespace {

constexpr const char* kSignInfoBackgroundFile = "SignInfoBg.img";

TDeviceParams ColourPadParams() { return ConfiguredPadParams(); }

// Runs `use` on the configured colour pad; false without one.
template <class F>
bool WithColourPad(const char* caller, F&& use) {
  try {
    THidOpenHelperVGTinzelMBase opener;
    if (!opener.Instance()) return false;
    use(*opener.Instance());
    return true;
  } catch (const std::exception& e) {
    Log(std::string(caller) + ": " + e.what());
    return false;
  }
}

}  // namespace

uint32_t GetDeviceFreeSpace() {
  auto& g = Globals();
  const TDeviceParams params = ColourPadParams();
  uint32_t result = 0;
  if (TinzelKinds.Contains(params.Kind) && g.globDeviceRuntimeParams) {
    TDeviceRuntimeParams& cached = g.globDeviceRuntimeParams->GetParams(params.Kind, params.UniqueID);
    result = cached.FreeRamSize;
    // A cached 0 counts as unknown, so the pad is asked again on each call until it gives a
    // nonzero answer; when the pad is not reached, 0 is stored.
    if (result == 0) {
      WithColourPad("GetDeviceFreeSpace", [&](THidInputVGTinzelMBase& pad) { result = pad.GetRamFreeSpace(); });
      cached.FreeRamSize = result;
    }
  }
  char line[64];
  std::snprintf(line, sizeof line, "GetDeviceFreeSpace: Result = %u", unsigned(result));
  Log(line);
  return result;
}

int32_t GetDeviceDisplayOrientation() {
  // This stays 0 when the pad is not reached or throws.
  int32_t degrees = 0;
  WithColourPad("GetDeviceDisplayOrientation",
                [&](THidInputVGTinzelMBase& pad) { degrees = pad.GetDisplayOrientation(); });
  return degrees;
}

bool ConfiguredPadWasOpened() {
  bool opened = false;
  WithColourPad("ConfiguredPadWasOpened", [&](THidInputVGTinzelMBase& pad) { opened = pad.WasOpened(); });
  return opened;
}

bool LoadSignInfoBackground(DriverGlobals& g, TBitmap& copy) {
  {
    std::scoped_lock hold(g.ValueLock);
    // The old background is freed first, so every false return below leaves none.
    g.SignInfoBackground.reset();
  }
  if (g.DriverOptions.load() & PVPAD_OPT_NO_SIGN_INFO_BACKGROUND) return false;
  const TDeviceParams params = ColourPadParams();
  if (!TinzelKinds.Contains(params.Kind)) return false;
  std::string data;
  bool read = false;
  const bool reached = WithColourPad("LoadSignInfoBackground", [&](THidInputVGTinzelMBase& pad) {
    read = pad.CachedReadResource(kSignInfoBackgroundFile, data);
  });
  // Without the pad, the copy its reading stored (filed under kind 11 for every model).
  if (!reached && g.globDeviceResources) {
    try {
      read = g.globDeviceResources->GetResource(dkVireoGlyphTinzelM, params.UniqueID, kSignInfoBackgroundFile, data);
    } catch (const std::exception& e) {
      Log(std::string("LoadSignInfoBackground: ") + e.what());
    }
  }
  // At least two bytes are required; the first one selects the decoding.
  if (!read || data.size() < 2) return false;
  TImgDecoder decoder;
  const bool transparent = static_cast<unsigned char>(data[0]) == 2;
  if (!decoder.Decode(data, transparent)) return false;
  TBitmap bitmap = CopyBitmapTo24Bit(decoder.Bitmap());
  // The caller gets its copy before the bitmap is moved into the shared slot.
  copy = bitmap;
  std::scoped_lock hold(g.ValueLock);
  g.SignInfoBackground = std::make_unique<TBitmap>(std::move(bitmap));
  return true;
}

bool ColourPadInUse(const TDeviceParams& params) {
  try {
    // This opener is built from the factory and the given parameters rather than from the
    // configured pad.
    THidOpenHelperVGTinzelMBase opener(RequiredFactory(), params);
    if (opener.Instance() && opener.Instance()->WasOpened()) return true;
  } catch (const std::exception& e) {
    Log(std::string("IsPadAllowed: ") + e.what());
  }
  return false;
}

bool ResetConfiguredPad() {
  // A plain HID opener is used here, not the colour-pad one.
  THidOpenHelperVG opener;
  if (!opener.Instance()) return false;
  opener.Instance()->Reset();
  return true;
}

}  // namespace pvpad
