// Driver options: the two option words, numbered values, strings and binary
// blocks, the last error, and the small device-information functions.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "api/ExportState.h"
#include "api/ExportSupport.h"
#include "base/LanguageTexts.h"
#include "bindings/PvPadCom.h"
#include "model/DeviceKindFilter.h"
#include "model/PadDimension.h"
#include "model/ParamStrParser.h"
#include "model/VidsArray.h"
#include "platform/Version.h"

using pvpad::Exports;
using pvpad::THostProc;
using pvpad::AddPadVendorId;

namespace {

constexpr uint32_t kCropToInk = 0x10000;
constexpr uint32_t kFitInkToBitmap = 0x8000;
constexpr uint32_t kLastOptionId = 55;

// A value as the unsigned 32-bit number the API's values are; a pointer that
// needs more bits is written whole.
std::string UnsignedValueText(intptr_t value) {
  const int64_t v = int64_t(value);
  if (v >= INT32_MIN && v <= int64_t(UINT32_MAX)) return std::to_string(uint32_t(v));
  return std::to_string(uintptr_t(value));
}

void SetOptions(DriverGlobals& g, uint32_t w0, uint32_t w1) {
  if (w0 & kFitInkToBitmap) w0 &= ~kCropToInk;
  g.DriverOptions = w0;
  g.DriverOptions2 = int32_t(w1);
}

// Display names of driver string 0, by device kind.
constexpr const char* kKindNames[] = {
    "no pad",
    "Pennavox signature device",
    "TabletPC",
    "Interlink",
    "Wintab",
    "Topaz",
    "Pennavox vireoGlyph V1",
    "Wintab (HID)",
    "TabletPC (HID)",
    "Pennavox vireoGlyph V3",
    "Pennavox vireoGlyph Pad Tinzel",
    "Pennavox vireoGlyph Pad Tinzel",
    "Pennavox vireoGlyph Pad Tinzel",
    "Pennavox vireoGlyph Pad Roamix",
    "Pennavox vireoGlyph Pad Purevon",
    "Pennavox vireoGlyph Pad Plushen",
    "Pennavox vireoGlyph Pad Vintor",
    "Pennavox vireoGlyph Pad Vitalix",
};

// The text of a driver string; starts the library.
std::string DriverStringText(uint32_t id) {
  InitializeDLL();
  auto& g = Globals();
  const bool imageCapture = g.globSE.Mode == 1;
  switch (id) {
    case 0: {
      if (imageCapture) return "n/a";
      const unsigned kind = g.globPSP ? unsigned(g.globPSP->Params.Kind) : 0;
      return kind < std::size(kKindNames) ? kKindNames[kind] : "";
    }
    case 1:
    case 6:
      // Serial number and firmware text need a pad.
      return imageCapture ? "n/a" : "";
    case 2:
      // The version a HID pad reports comes with the HID pads; without a pad
      // it is the configured version.
      if (imageCapture) return "n/a";
      return g.globPSP ? std::to_string(g.globPSP->Params.DeviceVersion) : "";
    case 4: {
      std::scoped_lock hold(g.ValueLock);
      return g.DocumentText;
    }
    default:
      return {};  // 3 reserved; 5 needs an encrypted pad
  }
}

}  // namespace

extern "C" {

void SetDriverOptions(uint32_t options, uint32_t options2) {
  Guarded("SetDriverOptions", [&] {
    InitializeDLL();
    SetOptions(Globals(), options, options2);
  });
}

void SetDriverLong(uint32_t id, intptr_t value) {
  Guarded("SetDriverLong", [&] {
    InitializeDLL();
    Log("SetDriverLong(" + std::to_string(id) + ", " + UnsignedValueText(value) + ") called.");
    if (id > kLastOptionId) return;
    auto& g = Globals();
    switch (id) {
      case 0: SetOptions(g, uint32_t(value), uint32_t(g.DriverOptions2.load())); break;
      case 1: g.DriverOptions2 = int32_t(value); break;
      case 2: g.BigButtonHandler = reinterpret_cast<THostProc>(value); break;
      case 3: g.SmallButtonHandler = reinterpret_cast<THostProc>(value); break;
      case 4: g.SignFinishedCallback = reinterpret_cast<THostProc>(value); break;
      case 5: g.SignFinishedTimeout = int32_t(value); break;
      case 6: g.FastSearchTries = uint32_t(value); break;
      case 22:
        if (g.globDeviceKindFilter) {
          if (value < 0)
            g.globDeviceKindFilter->Clear();
          else if (value <= 17)
            g.globDeviceKindFilter->AddDeviceKind(int(value));
        }
        break;
      case 26: g.TabletAngleOverride = value != 0; break;
      case 27: g.TabletAngle = int32_t(value); break;
      case 28: g.ConfigParentWindow = value; break;
      case 29: g.ConfigDisableParent = value != 0; break;
      case 31: g.SignatureColor = uint32_t(value); break;  // the palette follows with the smoothing
      case 36: g.LcdButtonCallback = value; break;
      case 37: g.LcdButtonUserData = value; break;
      case 45: g.LcdButtonCallback2 = value; break;
      case 46:
        // A vendor id outside 16 bits names no USB device.
        if (value > 0 && value <= 0xFFFF && AddPadVendorId(uint32_t(value)) && g.globPadCom)
          g.globPadCom->AddVendorId(uint32_t(value));
        break;
      default: break;  // the pad, filter and display values come with their families
    }
  });
}

intptr_t GetDriverLong(uint32_t id) {
  return Guarded("GetDriverLong", intptr_t{0}, [&]() -> intptr_t {
    InitializeDLL();
    Log("GetDriverLong(" + std::to_string(id) + ") called.");
    auto& g = Globals();
    switch (id) {
      case 0: return intptr_t(g.DriverOptions.load());
      case 1: return g.DriverOptions2;
      case 5: return g.SignFinishedTimeout;
      case 6: return intptr_t(g.FastSearchTries.load());
      case 26: return g.TabletAngleOverride ? 1 : 0;
      case 27: return g.TabletAngle;
      case 28: return g.ConfigParentWindow;
      case 29: return g.ConfigDisableParent ? 1 : 0;
      case 31: return intptr_t(g.SignatureColor.load());
      case 34: return intptr_t(platform::LibraryVersion().Ms());
      case 35: return intptr_t(platform::LibraryVersion().Ls());
      case 36: return g.LcdButtonCallback;
      case 37: return g.LcdButtonUserData;
      case 45: return g.LcdButtonCallback2;
      case 49: return g.globSE.Mode;
      case 50: return g.HidFramesPerSecond;
      case 51: return g.HidFramesTotal;
      case 52: return g.HidFramesLost;
      default: return 0;  // the pad, record and display values come with their families
    }
  });
}

int32_t SetDriverString(uint32_t id, const char* value) {
  return Guarded("SetDriverString", int32_t{0}, [&] {
    InitializeDLL();
    const std::string text = value ? value : "";
    auto& g = Globals();
    switch (id) {
      case 4: {
        std::scoped_lock hold(g.ValueLock);
        g.DocumentText = text;
        break;
      }
      case 5: {
        std::scoped_lock hold(g.ValueLock);
        if (text.empty())
          g.AllowedKeyHashes.clear();
        else
          g.AllowedKeyHashes.push_back(platform::AnsiUpperCase(text));
        break;
      }
      case 8: {
        // "name;value": a name before the first ";" sets that language variable.
        const size_t semicolon = text.find(';');
        if (semicolon != std::string::npos && semicolon > 0)
          pvpad::SetLV(platform::AnsiToUtf16(text.substr(0, semicolon)),
                       platform::AnsiToUtf16(text.substr(semicolon + 1)));
        break;
      }
      default:
        break;  // 3 reserved; 6 and 7 come with the resources and the model table
    }
    return int32_t{0};
  });
}

void GetDriverString(uint32_t id, PVShortString result) {
  ToShortString("", result);
  Guarded("GetDriverString", [&] { ToShortString(DriverStringText(id), result); });
}

const char* GetDriverStringA(uint32_t id) {
  return Guarded("GetDriverStringA", "", [&] {
    std::string text = DriverStringText(id);
    auto& state = Exports();
    std::scoped_lock hold(state.BufferLock);
    state.DriverStringA = std::move(text);
    return state.DriverStringA.c_str();
  });
}

void SetDriverBin(uint32_t id, const void* data, int32_t size) {
  Guarded("SetDriverBin", [&] {
    std::string bytes;
    if (data && size > 0) bytes.assign(static_cast<const char*>(data), size_t(size));
    auto& g = Globals();
    switch (id) {
      case 2: {
        std::scoped_lock hold(g.ValueLock);
        g.DecryptionKeyData = std::move(bytes);
        break;
      }
      default:
        break;  // 0 and 1 come with the emulation and the resource overrides
    }
  });
}

int32_t GetPVPadError(void) {
  return Guarded("GetPVPadError", int32_t{0}, [&] {
    InitializeDLL();
    return Globals().LastPadError.load();
  });
}

void GetSensorSize(TSensorSize* size) {
  Guarded("GetSensorSize", [&] {
    InitializeDLL();
    if (!size) return;
    *size = TSensorSize{};
    auto& g = Globals();
    int kind = 10, version = 0;  // an image capture measures as a Tinzel pad
    const uint8_t mode = g.globSE.Mode;
    if (mode == 0) {
      if (!g.globPSP) return;
      kind = g.globPSP->Params.Kind;
      version = g.globPSP->Params.DeviceVersion;
    } else if (mode != 1) {
      return;
    }
    pvpad::TPadDimension dimension;
    pvpad::GetPadDimensions(kind, version, dimension);
    pvpad::TSensorSize sensor;
    pvpad::PadDimensionToSensorSize(dimension, sensor);
    *size = TSensorSize{sensor.MinX, sensor.MinY, sensor.MaxX, sensor.MaxY, sensor.HorizDPI,
                        sensor.VertDPI};
  });
}

PVBool GetDeviceClock(PVSystemTime* time) {
  return Guarded("GetDeviceClock", PVBool{0}, [&] {
    InitializeDLL();
    (void)time;
    Log("GetDeviceClock: device cannot be opened.");
    return PVBool{0};
  });
}

void SetDeviceClock(const PVShortString accessCode, const PVSystemTime* time) {
  Guarded("SetDeviceClock", [&] {
    InitializeDLL();
    (void)accessCode;
    (void)time;  // no pad to set
  });
}

PVBool GetDeviceFirmwareVersion(int32_t reserved, THidInputVGEncryptedFirmwareVersion* version) {
  return Guarded("GetDeviceFirmwareVersion", PVBool{0}, [&] {
    InitializeDLL();
    (void)reserved;
    (void)version;  // needs an encrypted pad
    return PVBool{0};
  });
}

PVBool OverrideKey(int32_t kind, const void* data, int32_t size, const char* password,
                   const char* alias) {
  return Guarded("OverrideKey", PVBool{0}, [&] {
    InitializeDLL();
    (void)kind;
    (void)data;
    (void)size;
    (void)password;
    (void)alias;
    // The root-key provider comes with the device certificates; until then no
    // key is taken, and saying so is the honest answer.
    return PVBool{0};
  });
}

}  // extern "C"
