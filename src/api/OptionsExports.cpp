// Driver options: the two option words, numbered values, strings and binary
// blocks, the last error, and the small device-information functions.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "api/EncryptedPadOptions.h"
#include "api/ExportState.h"
#include "api/ExportSupport.h"
#include "base/LanguageTexts.h"
#include "base/ResourceOverrides.h"
#include "bindings/PvPadCom.h"
#include "driver/ColourPads.h"
#include "driver/DocViewer.h"
#include "driver/OptionValues.h"
#include "driver/PadPublicKey.h"
#include "driver/ReadOut.h"
#include "model/DeviceKind.h"
#include "model/DeviceKindNames.h"
#include "model/DeviceNameOverride.h"
#include "model/PadDimension.h"
#include "model/ParamStrParser.h"
#include "model/VidsArray.h"
#include "security/encryptors/RootKeysProvider.h"
#include "platform/Version.h"
#include "security/keys/EncKey.h"

using pvpad::Exports;
using pvpad::TParamStrParser;
using pvpad::THostProc;
using pvpad::AddPadVendorId;

namespace {

using pvpad::TPadDimensionValue;

// A value as the unsigned 32-bit number the API's values are; a pointer that
// needs more bits is written whole.
std::string UnsignedValueText(intptr_t value) {
  // Values from INT32_MIN up to UINT32_MAX take the 32-bit form, so -1 prints as 4294967295 and 5
  // as 5. Anything wider, such as a 64-bit pointer above 4 GiB, falls to the full uintptr_t text.
  // On a 32-bit host every value takes the first branch.
  const int64_t v = int64_t(value);
  if (v >= INT32_MIN && v <= int64_t(UINT32_MAX)) return std::to_string(uint32_t(v));
  return std::to_string(uintptr_t(value));
}

void SetOptions(DriverGlobals& g, uint32_t w0, uint32_t w1) {
  // Fit-ink-to-bitmap and crop-to-ink exclude each other, and fit wins. A word holding both keeps
  // only the fit bit, so a later GetDriverLong reads the word without crop.
  if (w0 & PVPAD_OPT_FIT_INK_TO_BITMAP) w0 &= ~uint32_t(PVPAD_OPT_CROP_TO_INK);
  g.DriverOptions = w0;
  g.DriverOptions2 = int32_t(w1);
}

// The text of a driver string; starts the library.
std::string DriverStringText(uint32_t id) {
  InitializeDLL();
  auto& g = Globals();
  // Mode 1 is image capture. There the device-bound strings (name, serial, firmware, product
  // version) answer "n/a", while the key hash and document text are answered in any mode.
  const bool imageCapture = g.globSE.Mode == 1;
  switch (id) {
    case PVPAD_GET_STRING_DEVICE_NAME: {
      if (imageCapture) return "n/a";
      // Without a parsed parameter string the kind is 0, and DeviceKindDisplayName decides what
      // that shows.
      const unsigned kind =
          g.globPSP ? WithPSP(g, [](const TParamStrParser& psp) { return unsigned(psp.Params.Kind); }) : 0;
      return pvpad::DeviceKindDisplayName(kind);
    }
    case PVPAD_GET_STRING_SERIAL_NUMBER: {
      if (imageCapture) return "n/a";
      std::string serial;
      // A serial longer than a short string is cut at kShortStringMax by the read. A failed read
      // gives an empty string, not "n/a".
      return pvpad::ReadPadSerialNumber(kShortStringMax, serial) ? serial : std::string();
    }
    case PVPAD_GET_STRING_FIRMWARE_VERSION: return imageCapture ? "n/a" : pvpad::PadFirmwareText();
    case PVPAD_GET_STRING_PUBLIC_KEY_HASH: return pvpad::PadPublicKeyHash();
    case PVPAD_GET_STRING_PRODUCT_VERSION: return imageCapture ? "n/a" : pvpad::PadProductVersionText();
    case PVPAD_GET_STRING_DOCUMENT_TEXT: {
      // The text is copied out under ValueLock, the same lock SetDriverString writes it under, so
      // the caller never sees a half-written value.
      std::scoped_lock hold(g.ValueLock);
      return g.DocumentText;
    }
    default:
      // Unknown ids give an empty string, which both GetDriverString and GetDriverStringA pass on
      // unchanged.
      return {};  // reserved
  }
}


// Id 40: the handle stays valid until the next id-40 call.
void FreeSignInfoBackground(pvpad::DriverGlobals& g) {
  {
    // The driver's copy is cleared under ValueLock first. The export's copy follows under
    // BufferLock, so the two locks are held one after the other and never nested, as the leaf-lock
    // rule needs.
    std::scoped_lock hold(g.ValueLock);
    g.SignInfoBackground.reset();
  }
  auto& e = Exports();
  std::scoped_lock hold(e.BufferLock);
  e.SignInfoBackground = pvpad::TBitmap();
  // The handle keeps its address inside ExportState. A host still holding the earlier pointer
  // therefore reads an all-zero record rather than the freed bitmap's fields.
  e.SignInfoBackgroundHandle = PVBitmap{};
}

intptr_t SignInfoBackgroundHandle(pvpad::DriverGlobals& g) {
  pvpad::TBitmap bitmap;
  // The bitmap is loaded before BufferLock is taken, so the leaf lock is held only for the moves
  // below.
  const bool loaded = pvpad::LoadSignInfoBackground(g, bitmap);
  auto& e = Exports();
  std::scoped_lock hold(e.BufferLock);
  // The earlier background is replaced whether or not this load worked. A failed load leaves an
  // empty bitmap, a zeroed handle and the answer 0.
  e.SignInfoBackground = std::move(bitmap);
  e.SignInfoBackgroundHandle = PVBitmap{};
  if (!loaded) return 0;
  const pvpad::TBitmap& b = e.SignInfoBackground;
  // The record carries its own size, the width, height, stride, bits per pixel cut to 16 bits and
  // a pointer to row 0. That pointer points into e.SignInfoBackground, so it lives exactly as long
  // as that bitmap, until the next id-40 get or set.
  e.SignInfoBackgroundHandle = PVBitmap{sizeof(PVBitmap), b.Width(), b.Height(), b.Stride(),
                                        uint16_t(b.BitsPerPixel()), b.Row(0)};
  // The host receives the address of the record inside ExportState, not a copy.
  return reinterpret_cast<intptr_t>(&e.SignInfoBackgroundHandle);
}

}  // namespace

extern "C" {

// Both option words are replaced together; the fit/crop rule of SetOptions applies to the first.
void SetDriverOptions(uint32_t options, uint32_t options2) {
  Guarded("SetDriverOptions", [&] {
    InitializeDLL();
    SetOptions(Globals(), options, options2);
  });
}

void SetDriverLong(uint32_t id, intptr_t value) {
  Guarded("SetDriverLong", [&] {
    InitializeDLL();
    // Every call is logged, an id above PVPAD_LONG_LAST included, before such an id is ignored.
    Log("SetDriverLong(" + std::to_string(id) + ", " + UnsignedValueText(value) + ") called.");
    if (id > PVPAD_LONG_LAST) return;
    auto& g = Globals();
    switch (id) {
      // The first word goes through SetOptions, and the current second word is handed back in
      // unchanged.
      case PVPAD_LONG_OPTIONS: SetOptions(g, uint32_t(value), uint32_t(g.DriverOptions2.load())); break;
      case PVPAD_LONG_OPTIONS2: g.DriverOptions2 = int32_t(value); break;
      // Host function pointers arrive as integers and are stored as they come; the driver calls
      // them later.
      case PVPAD_LONG_BIG_BUTTON_HANDLER: g.BigButtonHandler = reinterpret_cast<THostProc>(value); break;
      case PVPAD_LONG_SMALL_BUTTON_HANDLER: g.SmallButtonHandler = reinterpret_cast<THostProc>(value); break;
      case PVPAD_LONG_SIGN_FINISHED_CALLBACK: g.SignFinishedCallback = reinterpret_cast<THostProc>(value); break;
      case PVPAD_LONG_SIGN_FINISHED_TIMEOUT: g.SignFinishedTimeout = int32_t(value); break;
      case PVPAD_LONG_FAST_SEARCH_TRIES: g.FastSearchTries = uint32_t(value); break;
      case PVPAD_LONG_WRITE_ONLY_1:
      case PVPAD_LONG_WRITE_ONLY_2:
      // The index is the id's distance from the first write-only id, so the three ids must stay
      // consecutive. These values have no read case, so GetDriverLong answers 0 for them.
      case PVPAD_LONG_WRITE_ONLY_3: g.WriteOnlyValues[id - PVPAD_LONG_WRITE_ONLY_1] = value; break;
      case PVPAD_LONG_USER_VALUE_1:
      case PVPAD_LONG_USER_VALUE_2:
      case PVPAD_LONG_USER_VALUE_3: g.UserValues[id - PVPAD_LONG_USER_VALUE_1] = value; break;
      case PVPAD_LONG_DEVICE_KIND_FILTER: pvpad::SetAllowedKindOption(g, value); break;
      // Any nonzero value turns the override on.
      case PVPAD_LONG_TABLET_ANGLE_OVERRIDE: g.TabletAngleOverride = value != 0; break;
      case PVPAD_LONG_TABLET_ANGLE: g.TabletAngle = int32_t(value); break;
      case PVPAD_LONG_CONFIG_PARENT_WINDOW: g.ConfigParentWindow = value; break;
      case PVPAD_LONG_CONFIG_DISABLE_PARENT: g.ConfigDisableParent = value != 0; break;
      case PVPAD_LONG_SIGNATURE_COLOR: pvpad::SetSignatureColorOption(g, uint32_t(value)); break;
      case PVPAD_LONG_LCD_BUTTON_CALLBACK: g.LcdButtonCallback = value; break;
      case PVPAD_LONG_LCD_BUTTON_USER_DATA: g.LcdButtonUserData = value; break;
      case PVPAD_LONG_LCD_BUTTON_CALLBACK2: g.LcdButtonCallback2 = value; break;
      case PVPAD_LONG_ADD_VENDOR_ID:
        // A vendor id outside 16 bits names no USB device.
        if (value > 0 && value <= 0xFFFF && AddPadVendorId(uint32_t(value)) && g.globPadCom)
          g.globPadCom->AddVendorId(uint32_t(value));
        break;
      case PVPAD_LONG_BRIGHTNESS: pvpad::SetPadBrightness(value); break;
      // Setting id 40 with any value only frees the background and handle that the last
      // GetDriverLong(40) made.
      case PVPAD_LONG_SIGN_INFO_BACKGROUND: FreeSignInfoBackground(g); break;
      case PVPAD_LONG_ROTATION_BUTTON:
      case PVPAD_LONG_BATTERY_GOOD:
      case PVPAD_LONG_DISPLAY_ROTATION:
      case PVPAD_LONG_PEN_DRAWING:
      // These five go to the pad through SetPadLong, which sends nothing when no pad of the family
      // is there.
      case PVPAD_LONG_STANDBY: pvpad::SetPadLong(id, value); break;
      case PVPAD_LONG_WRITE_ONLY_MODE:
        // Values outside 0..2 leave the current mode as it was.
        if (value >= 0 && value <= 2) g.WriteOnlyMode = int32_t(value);
        break;
      case PVPAD_LONG_DOC_VIEWER_BUTTON:
        // One value carries two 16-bit halves: the high half is the first argument and the low
        // half the second, so 0x00020001 passes 2 and 1.
        pvpad::DocViewerEnableLcdButton(uint32_t(value) >> 16, uint32_t(value) & 0xFFFFu);
        break;
      default: break;  // an id without a stored value sets nothing
    }
  });
}

intptr_t GetDriverLong(uint32_t id) {
  // Any exception makes the answer 0, the same as an unknown id.
  return Guarded("GetDriverLong", intptr_t{0}, [&]() -> intptr_t {
    InitializeDLL();
    Log("GetDriverLong(" + std::to_string(id) + ") called.");
    auto& g = Globals();
    switch (id) {
      case PVPAD_LONG_OPTIONS: return intptr_t(g.DriverOptions.load());
      case PVPAD_LONG_OPTIONS2: return g.DriverOptions2;
      case PVPAD_LONG_SIGN_FINISHED_TIMEOUT: return g.SignFinishedTimeout;
      // A 32-bit value: -1 reads -1 on a 64-bit host too.
      case PVPAD_LONG_FAST_SEARCH_TRIES: return intptr_t(int32_t(g.FastSearchTries.load()));
      case PVPAD_LONG_USER_VALUE_1:
      case PVPAD_LONG_USER_VALUE_2:
      // The three user values read back exactly as SetDriverLong stored them.
      case PVPAD_LONG_USER_VALUE_3: return g.UserValues[id - PVPAD_LONG_USER_VALUE_1];
      case PVPAD_LONG_SENSOR_MIN_X: return pvpad::PadDimensionOption(g, TPadDimensionValue::MinX);
      case PVPAD_LONG_SENSOR_MIN_Y: return pvpad::PadDimensionOption(g, TPadDimensionValue::MinY);
      case PVPAD_LONG_SENSOR_MAX_X: return pvpad::PadDimensionOption(g, TPadDimensionValue::MaxX);
      case PVPAD_LONG_SENSOR_MAX_Y: return pvpad::PadDimensionOption(g, TPadDimensionValue::MaxY);
      case PVPAD_LONG_SENSOR_DPI_X: return pvpad::PadDimensionOption(g, TPadDimensionValue::HorizDPI);
      case PVPAD_LONG_SENSOR_DPI_Y: return pvpad::PadDimensionOption(g, TPadDimensionValue::VertDPI);
      case PVPAD_LONG_LCD_WIDTH: return pvpad::PadDimensionOption(g, TPadDimensionValue::LcdWidth);
      case PVPAD_LONG_LCD_HEIGHT: return pvpad::PadDimensionOption(g, TPadDimensionValue::LcdHeight);
      case PVPAD_LONG_TABLET_ANGLE_OVERRIDE: return g.TabletAngleOverride ? 1 : 0;
      case PVPAD_LONG_TABLET_ANGLE: return g.TabletAngle;
      case PVPAD_LONG_CONFIG_PARENT_WINDOW: return g.ConfigParentWindow;
      case PVPAD_LONG_CONFIG_DISABLE_PARENT: return g.ConfigDisableParent ? 1 : 0;
      case PVPAD_LONG_SIGNATURE_COLOR: return intptr_t(g.SignatureColor.load());
      case PVPAD_LONG_DATA_READY: return pvpad::DataReadyOption(g);
      case PVPAD_LONG_SMOOTHED_POINTS: return pvpad::SmoothedPointsOption(g);
      case PVPAD_LONG_PAD_BITMAP_WIDTH: return pvpad::PadBitmapWidthOption(g);
      case PVPAD_LONG_PAD_BITMAP_HEIGHT: return pvpad::PadBitmapHeightOption(g);
      // The high and low halves of the library's own version, not the pad's.
      case PVPAD_LONG_VERSION_HIGH: return intptr_t(platform::LibraryVersion().Ms());
      case PVPAD_LONG_VERSION_LOW: return intptr_t(platform::LibraryVersion().Ls());
      case PVPAD_LONG_LCD_BUTTON_CALLBACK: return g.LcdButtonCallback;
      case PVPAD_LONG_LCD_BUTTON_USER_DATA: return g.LcdButtonUserData;
      case PVPAD_LONG_LCD_BUTTON_CALLBACK2: return g.LcdButtonCallback2;
      case PVPAD_LONG_UNREAD_FRAMES: return pvpad::UnreadFramesOption(g);
      case PVPAD_LONG_SIGN_MODE: return g.globSE.Mode;
      case PVPAD_LONG_HID_FRAMES_PER_SECOND: return g.HidFramesPerSecond;
      case PVPAD_LONG_HID_FRAMES_TOTAL: return g.HidFramesTotal;
      case PVPAD_LONG_HID_FRAMES_LOST: return g.HidFramesLost;
      case PVPAD_LONG_FRAME_COUNT: return pvpad::FrameCountOption(g);
      case PVPAD_LONG_DEVICE_STATUS:
      case PVPAD_LONG_BITMAP_PARAMS:
      // Status, bitmap parameters and status record come from the encrypted pad through a scoped
      // open, 0 without a pad.
      case PVPAD_LONG_PAD_STATUS: return pvpad::EncryptedPadLong(g, id);
      // The colour pads: in device capture only.
      case PVPAD_LONG_DISPLAY_ROTATION: return g.globSE.Mode == 0 ? pvpad::GetDeviceDisplayOrientation() : 0;
      // Outside device capture (mode 0) free space and pad-in-use both answer 0 without asking the
      // pad.
      case PVPAD_LONG_FREE_SPACE: return g.globSE.Mode == 0 ? intptr_t(pvpad::GetDeviceFreeSpace()) : 0;
      case PVPAD_LONG_PAD_IN_USE: return g.globSE.Mode == 0 && pvpad::ConfiguredPadWasOpened() ? 1 : 0;
      // Each read loads a fresh background and replaces the previous one. A pointer from an
      // earlier read then shows the new record, or zeros if this load failed.
      case PVPAD_LONG_SIGN_INFO_BACKGROUND: return SignInfoBackgroundHandle(g);
      default: return 0;  // an id without a stored value reads 0
    }
  });
}

int32_t SetDriverString(uint32_t id, const char* value) {
  // The answer is 0 for every id, reserved ones included, and for an exception too.
  return Guarded("SetDriverString", int32_t{0}, [&] {
    InitializeDLL();
    // A null value is treated as an empty string.
    const std::string text = value ? value : "";
    auto& g = Globals();
    switch (id) {
      case PVPAD_SET_STRING_DOCUMENT_TEXT: {
        std::scoped_lock hold(g.ValueLock);
        g.DocumentText = text;
        break;
      }
      case PVPAD_SET_STRING_ALLOWED_KEY_HASH: pvpad::SetAllowedKeyHashOption(g, text); break;
      case PVPAD_SET_STRING_RESOURCE_NAME: pvpad::ResourceOverrides().SetPendingName(text); break;
      case PVPAD_SET_STRING_DEVICE_NAME:
        // Only a full table is logged; any other result of adding the row passes silently.
        if (pvpad::AddNameRowFromText(text, pvpad::globDeviceNameOverride()) == pvpad::TNameRowResult::TableFull)
          Log("SetDriverString: device-name table full, \"" + Ansi(text) + "\" ignored.");
        break;
      case PVPAD_SET_STRING_LANGUAGE_TEXT: {
        // "name;value": a name before the first ";" sets that language variable.
        const size_t semicolon = text.find(';');
        // With "TXT_OK;Okay" the variable "TXT_OK" becomes "Okay", and any further ";" stays in
        // the value. Text without ";" or starting with ";" sets nothing. Both halves are turned
        // from the host's 8-bit code page into UTF-16.
        if (semicolon != std::string::npos && semicolon > 0)
          pvpad::SetLV(platform::AnsiToUtf16(text.substr(0, semicolon)),
                       platform::AnsiToUtf16(text.substr(semicolon + 1)));
        break;
      }
      default:
        break;  // reserved
    }
    return int32_t{0};
  });
}

void GetDriverString(uint32_t id, PVShortString result) {
  // The result is emptied before the guarded body, so an exception still leaves the caller a valid
  // empty string.
  ToShortString("", result);
  Guarded("GetDriverString", [&] { ToShortString(DriverStringText(id), result); });
}

const char* GetDriverStringA(uint32_t id) {
  // The pointer returned points into ExportState and stays readable until the next
  // GetDriverStringA call. On an exception the literal "" is returned instead.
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
    // Null data or a size of zero or less gives an empty block.
    if (data && size > 0) bytes.assign(static_cast<const char*>(data), size_t(size));
    auto& g = Globals();
    switch (id) {
      case PVPAD_BIN_RESOURCE:
        // Without a resource name nothing is stored.
        pvpad::ResourceOverrides().OverridePendingName(bytes.data(), uint32_t(bytes.size()));
        break;
      case PVPAD_BIN_DECRYPTION_KEY: {
        std::scoped_lock hold(g.ValueLock);
        // The host's private key: the one it replaces leaves no copy behind.
        pvpad::WipeBytes(g.DecryptionKeyData.data(), g.DecryptionKeyData.size());
        g.DecryptionKeyData = std::move(bytes);
        break;
      }
      case PVPAD_BIN_EMULATION_KEY: {
        std::scoped_lock hold(g.ValueLock);
        // The emulation key is replaced without wiping the old bytes.
        g.EmulationKeyData = std::move(bytes);
        break;
      }
      default:
        break;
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
    // Mode 1 keeps the Tinzel kind with version 0. Mode 0 takes the pad's kind and version from
    // the parsed settings, and without them answers zeros. Any other mode also answers zeros.
    int kind = pvpad::dkVireoGlyphTinzel, version = 0;  // an image capture measures as a Tinzel pad
    const uint8_t mode = g.globSE.Mode;
    if (mode == 0) {
      if (!g.globPSP) return;
      WithPSP(g, [&](const TParamStrParser& psp) {
        kind = psp.Params.Kind;
        version = psp.Params.DeviceVersion;
      });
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
    PVSystemTime read{};
    if (!pvpad::ReadPadClock(read)) return PVBool{0};
    // A null pointer still gets 1 when the pad answered; only the copy is skipped.
    if (time) *time = read;
    return PVBool{1};
  });
}

void SetDeviceClock(const PVShortString accessCode, const PVSystemTime* time) {
  Guarded("SetDeviceClock", [&] {
    InitializeDLL();
    if (!accessCode || !time) return;
    // The access code is a length-prefixed short string: byte 0 holds the length and the text
    // follows. For example {4,'a','b','c','d'} becomes "abcd".
    pvpad::WritePadClock(std::string(reinterpret_cast<const char*>(accessCode) + 1, accessCode[0]), *time);
  });
}

PVBool GetDeviceFirmwareVersion(int32_t reserved, THidInputVGEncryptedFirmwareVersion* version) {
  return Guarded("GetDeviceFirmwareVersion", PVBool{0}, [&] {
    InitializeDLL();
    // Only reserved = 0 with a target record is served; anything else answers 0 without asking the
    // pad.
    if (reserved != 0 || !version) return PVBool{0};
    THidInputVGEncryptedFirmwareVersion read{};
    if (!pvpad::ReadPadFirmwareVersion(read)) return PVBool{0};
    *version = read;
    return PVBool{1};
  });
}

PVBool OverrideKey(int32_t kind, const void* data, int32_t size, const char* password,
                   const char* alias) {
  return Guarded("OverrideKey", PVBool{0}, [&] {
    InitializeDLL();
    if (kind != PVPAD_KEY_ROOT_PUBLIC && kind != PVPAD_KEY_ROOT_PRIVATE) return PVBool{0};
    // No data or no size drops the override: the built-in root is used again.
    const uint32_t bytes = data && size > 0 ? uint32_t(size) : 0;
    auto& provider = pvpad::GetRootKeysProvider();
    if (kind == PVPAD_KEY_ROOT_PUBLIC) {
      provider.OverridePublicKey(data, bytes, password, alias);
    } else {
      provider.OverridePrivateKey(data, bytes, password, alias);
    }
    // Any valid kind answers 1, whatever the provider made of the key.
    return PVBool{1};
  });
}

}  // extern "C"
