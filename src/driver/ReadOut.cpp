/*
 * Builds the image read-outs from the shared driver state. ReadHighResImage branches on the
 * capture mode in globSE.Mode: 0 paints the pad's smoothed signature, or the emulation's picture
 * for an emulated kind, and 1 uses the bitmap StartSignWithImage stored. Every encoded
 * high-resolution result passes through FinishHighResImage. Drawing and counting hold the smoothed
 * data's points lock, the host bitmap is read under ValueLock, and the biometric record is read
 * under BioDataLock. The option getters read the same shared smoothed data.
 */
#include "driver/ReadOut.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

#include "PVPad.h"
#include "base/Log.h"
#include "base/FileLog.h"
#include "base/ThreadSafe.h"
#include "model/DeviceKind.h"
#include "model/ParamStrParser.h"
#include "platform/ImageCodec.h"
#include "platform/Time.h"
#include "record/BitmapUtils.h"
#include "record/SignaturePalette.h"
#include "record/SmoothBitmap.h"
#include "record/SmoothData.h"
#include "security/encryptors/Emulation.h"

namespace pvpad {
namespace {

// Kind 0 stands for "no settings parsed yet"; otherwise the kind is read through WithPSP.
int ConfiguredKind(DriverGlobals& g) {
  return g.globPSP ? WithPSP(g, [](const TParamStrParser& psp) { return int(psp.Params.Kind); }) : 0;
}

// A pad without encryption whose security the host side emulates.
bool EmulatedKind(DriverGlobals& g) { return g.EmulateSecurity && !EncryptedPadKinds.Contains(ConfiguredKind(g)); }

// Checked before any drawing, so an unsupported type costs no work.
bool EncodableType(int32_t imageType) { return imageType == 0 || imageType == 1; }

}  // namespace

bool WaitForDeviceData(DriverGlobals& g) {
  if ((g.DriverOptions & PVPAD_OPT_WAIT_FOR_BITMAP) == 0) return true;
  const uint32_t start = platform::TickCount();
  for (;;) {
    // The flag is tested before the timeout, so data that turns ready on the last poll still
    // counts.
    if (g.globDataReady && g.globDataReady->Value()) return true;
    // Unsigned subtraction keeps the elapsed time right across a wrap: start 0xFFFFFFF0, now 0x10
    // gives 0x20, that is 32 ms.
    if (platform::TickCount() - start >= kDeviceDataWaitMs) return false;  // ticks wrap
    platform::Sleep(kDeviceDataPollMs);
  }
}

std::optional<std::string> ReadDeviceBitmap(DriverGlobals& g) {
  // Mode 1 is image capture, where no pad raster belongs to the signature.
  if (EmulatedKind(g) || g.globSE.Mode == 1) {
    Log("ReadDeviceBitmap: emulation is not supported.");
    return std::nullopt;
  }
  const std::shared_ptr<TSmoothData> data = g.SignatureSmoothData();
  if (!data || !WaitForDeviceData(g)) return std::nullopt;
  // A copy: the decoder keeps writing into the raster while the host reads.
  const std::vector<uint8_t> raw = data->RawPixels();
  return std::string(raw.begin(), raw.end());
}

TBitmap DrawSmoothedSignature(TSmoothData& data, int width, int height, bool relax) {
  // The lock spans both passes, so the decoder cannot add points between the data's own pass and
  // the painting.
  std::scoped_lock hold(data.PointsLock());
  data.DrawSmooth(relax, nullptr);
  TSmoothBitmap painter(width, height, GetSignaturePalette());
  painter.DrawSmooth(data, true, nullptr);
  // The painter is discarded on return, so its bitmap is moved out rather than copied.
  return std::move(painter.Bitmap());
}

std::optional<std::string> FinishHighResImage(TBitmap bitmap, uint32_t options, int32_t imageType) {
  if (!EncodableType(imageType) || bitmap.Empty()) return std::nullopt;
  // Whitening runs first, then fitting, then cropping, so the crop sees the fitted ink.
  WhitenBrightPixels(bitmap, kReadoutWhiteLevel);
  if (options & PVPAD_OPT_FIT_INK_TO_BITMAP) FitInkToBitmap(bitmap);
  if (options & PVPAD_OPT_CROP_TO_INK) CropBitmapToInk(bitmap);
  return platform::BitmapToStream(imageType, bitmap);
}

std::optional<std::string> ReadHighResImage(DriverGlobals& g, int32_t imageType) {
  const uint8_t mode = g.globSE.Mode;
  // Type -1 is only served under device capture and returns the raster unencoded.
  if (imageType == -1) {
    if (mode != 0) {
      Log("ReadHighResBitmap: typeOfPic = -1 when globSE.Mode is setImage.");
      return std::nullopt;
    }
    Log("ReadHighResBitmap: returning low-level bitmap.");
    return ReadDeviceBitmap(g);
  }
  std::optional<TBitmap> bitmap;
  if (mode == 0) {
    if (EmulatedKind(g)) {
      Log("ReadHighResBitmap: vireoGlyph encrypted device.");
      // No wait here: the emulation draws from the record, not from pad data.
      if (EncodableType(imageType)) bitmap = EmulatedHighResBitmap(g);
    } else if (const std::shared_ptr<TSmoothData> data = g.SignatureSmoothData(); !data) {
      Log("ReadHighResBitmap: globSignatureSmoothData is nil.");
    } else if (EncodableType(imageType) && WaitForDeviceData(g)) {
      // Drawn at the pad raster's own size without the relax pass.
      bitmap = DrawSmoothedSignature(*data, data->Width(), data->Height(), false);
    }
  } else if (mode == 1) {
    std::scoped_lock hold(g.ValueLock);
    // The copy under ValueLock lets the finish step alter pixels while StartSignWithImage may
    // replace the stored bitmap.
    if (g.SignImageBitmap) bitmap = *g.SignImageBitmap;  // the host's picture stays for the next read
  }
  // Any mode other than 0 or 1, or any failed branch above, ends here with none.
  if (!bitmap) return std::nullopt;
  return FinishHighResImage(std::move(*bitmap), g.DriverOptions, imageType);
}

std::optional<std::string> ReadPreviewImageData(DriverGlobals& g, int32_t imageType, int32_t width,
                                                int32_t height) {
  if (width < 1 || width > kMaxPreviewSide || height < 1 || height > kMaxPreviewSide) {
    Log("ReadPreviewImage: size " + std::to_string(width) + "x" + std::to_string(height) +
        " is outside 1.." + std::to_string(kMaxPreviewSide) + ".");
    return std::nullopt;
  }
  const std::shared_ptr<TSmoothData> data = g.SignatureSmoothData();
  if (!data || !EncodableType(imageType)) return std::nullopt;
  // Without a live preview nothing has relaxed the points yet.
  const bool relax = (g.DriverOptions & PVPAD_OPT_NO_LIVE_PREVIEW) != 0;
  const TBitmap bitmap = DrawSmoothedSignature(*data, width, height, relax);
  return platform::BitmapToStream(imageType, bitmap);
}

bool SecurityEmulated(DriverGlobals& g) { return EmulatedKind(g); }

void RefreshEmulatedHighResBitmap(DriverGlobals& g) {
  // Both exist only between start-up and shut-down.
  if (!g.globEmulation || !g.BioDataLock) return;
  size_t frames = 0;
  {
    std::scoped_lock hold(*g.BioDataLock);
    if (g.globBioData) frames = g.globBioData->InputFrames.size();
  }
  const std::optional<size_t> drawnFrom = g.globEmulation->HighResBitmapFrames();
  // Another count than the record's: frames came, or the record was cleared or
  // begun again (an empty one draws none).
  if (!drawnFrom || *drawnFrom != frames) {
    Log("ReadHighResBitmap: drawing high-res bitmap.");
    std::unique_ptr<TBioData> copy;
    {
      std::scoped_lock hold(*g.BioDataLock);
      // With no record the emulation is handed a null copy.
      if (g.globBioData) copy = g.globBioData->CloneInput();
    }
    g.globEmulation->DrawHighResBitmap(std::move(copy), g.SignatureColor.load());
  }
}

std::optional<TBitmap> EmulatedHighResBitmap(DriverGlobals& g) {
  if (!g.globEmulation) return std::nullopt;
  RefreshEmulatedHighResBitmap(g);
  return g.globEmulation->HighResBitmap();
}

bool StartSignWithImage(DriverGlobals& g, const PVBitmap* handle) {
  // Validated before any state changes, so a failure keeps the previous mode and bitmap.
  std::optional<TBitmap> copy = CopyBitmapFromHandle(handle);
  if (!copy) {
    Log("StartSignWithImage: the bitmap is not usable (1, 24 or 32 bits, sides 1..4096).");
    return false;
  }
  {
    std::scoped_lock hold(g.ValueLock);
    g.SignImageBitmap = std::make_unique<TBitmap>(std::move(*copy));
  }
  g.globSE.Mode = 1;
  if (g.globEmulation) {
    TParamStrParser image;
    image.DeviceTypeStr = "SignatureImage";
    // The emulation is reset with a no-device parameter set, so it answers for the image. The
    // result is whether key generation succeeded.
    image.Params.Kind = dkNoDevice;
    g.globEmulation->Reset();
    g.globEmulation->SetEmulationData(image, "Signature image");
    return g.globEmulation->GenerateAESKey();
  }
  return true;
}

int32_t SmoothedPointsOption(DriverGlobals& g) {
  const std::shared_ptr<TSmoothData> data = g.SignatureSmoothData();
  if (!data) return 0;
  std::scoped_lock hold(data->PointsLock());
  data->DrawSmooth(false, nullptr);
  // Clamped so a list longer than INT32_MAX still fits the option's type.
  return int32_t(std::min<size_t>(data->ListLength(), INT32_MAX));
}

int32_t PadBitmapWidthOption(const DriverGlobals& g) {
  const std::shared_ptr<TSmoothData> data = g.SignatureSmoothData();
  return data ? data->Width() : 0;
}

int32_t PadBitmapHeightOption(const DriverGlobals& g) {
  const std::shared_ptr<TSmoothData> data = g.SignatureSmoothData();
  return data ? data->Height() : 0;
}

void SetSignatureColorOption(DriverGlobals& g, uint32_t color) {
  // Stored before the palette is rebuilt, so later drawings and the emulation's redraw use the new
  // colour.
  g.SignatureColor = color;
  RebuildSignaturePalette(color);
}

}  // namespace pvpad
