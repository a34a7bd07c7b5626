#pragma once
// The image read-outs: the smoothed signature or the host's picture as a JPEG
// or BMP file in memory, and the pad's raw raster. The exported read-out
// functions keep the bytes in their library-owned buffers.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bitmap.h"
#include "state/DriverGlobals.h"

struct PVBitmap;

namespace pvpad {

class TSmoothData;

// Bitmap reads with option 0x200 wait this long for the pad's data.
inline constexpr uint32_t kDeviceDataWaitMs = 5000;
inline constexpr uint32_t kDeviceDataPollMs = 10;
// Whitening level of the high-resolution read-out.
inline constexpr double kReadoutWhiteLevel = 254.0;
// Sides a host may ask of a preview.
inline constexpr int32_t kMaxPreviewSide = 4096;

// True at once without option 0x200; otherwise polls the data-ready flag
// every 10 ms (platform clock) and gives up after 5000 ms.
bool WaitForDeviceData(DriverGlobals& g);

// A copy of the pad raster of the smoothed signature, one byte a pixel
// (1 inked), row-major; none under emulation or image capture, without a
// smoothed signature or when the pad's data is not ready.
std::optional<std::string> ReadDeviceBitmap(DriverGlobals& g);

// Paints the signature's relaxed points onto a white bitmap of this size in
// the shared palette. Scans the pixels the preview has not scanned yet; with
// `relax` it runs the complete smoothing first.
TBitmap DrawSmoothedSignature(TSmoothData& data, int width, int height, bool relax);

// The common end of the high-resolution read-out: whitening at 254, the ink
// fitted to the bitmap's shape (option 0x8000), the bitmap cropped to the ink
// (0x10000), then encoded as `imageType` (0 JPEG, 1 BMP; none otherwise).
std::optional<std::string> FinishHighResImage(TBitmap bitmap, uint32_t options, int32_t imageType);

// ReadHighResBitmap's body: -1 the raw raster, 0 JPEG, 1 BMP of the smoothed
// signature (device capture) or of the host's picture (image capture).
std::optional<std::string> ReadHighResImage(DriverGlobals& g, int32_t imageType);

// ReadPreviewImage's body: the smoothed signature at the host's size.
std::optional<std::string> ReadPreviewImageData(DriverGlobals& g, int32_t imageType, int32_t width,
                                                int32_t height);

// Whether the host-side emulation stands in for the configured pad's security
// (EmulateSecurity on a kind that does not encrypt).
bool SecurityEmulated(DriverGlobals& g);
// Under emulation: the emulation's picture of the record, drawn again when it
// was drawn from another number of frames than the record holds now; none for
// an empty record or a sensor box it cannot draw.
std::optional<TBitmap> EmulatedHighResBitmap(DriverGlobals& g);
// The same drawing without handing the picture out.
void RefreshEmulatedHighResBitmap(DriverGlobals& g);

// StartSignWithImage's body: keeps a copy of the host's bitmap as the
// signature and switches to image capture. False, with nothing changed, for a
// handle that is no usable bitmap.
bool StartSignWithImage(DriverGlobals& g, const PVBitmap* handle);

// Driver values 33, 46 and 47: the smoothed points (after a scan of the
// pixels not scanned yet), the pad raster's width and height; 0 without a
// smoothed signature.
int32_t SmoothedPointsOption(DriverGlobals& g);
int32_t PadBitmapWidthOption(const DriverGlobals& g);
int32_t PadBitmapHeightOption(const DriverGlobals& g);
// Driver value 31: the ink colour, and the shared palette in it.
void SetSignatureColorOption(DriverGlobals& g, uint32_t color);

}  // namespace pvpad
