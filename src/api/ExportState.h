#pragma once
// Results the exported functions keep for their caller (library-owned
// buffers) and the export layer's own flags. One instance per loaded
// library: made on first use, freed when the library is unloaded; options and
// result buffers survive FinalizeDLL as the API promises.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "PVPad.h"
#include "platform/Bitmap.h"

namespace pvpad {

struct ExportState {
  // Leaf lock: guards the buffers below; no other lock is taken while held.
  std::mutex BufferLock;
  std::string DriverStringA;    // GetDriverStringA
  std::string HighResBase64;    // ReadHighResBitmapBase64
  std::string PreviewImage;     // ReadPreviewImage
  std::string HighResImage;     // ReadHighResBitmap
  std::deque<std::string> PadEnumeration;  // EnumeratePadsFirst's finds, handed out by Next
  // The pad's security answers, each valid until its export runs again.
  std::string SignedDocHash;          // GetSignedDocHash
  std::string EncryptedAesKey;        // GetEncryptedAesKey, as read
  std::vector<uint8_t> AesKeyBlock;   // GetEncryptedAesKey, the block handed out
  std::string DeviceCertificate;      // GetDeviceCertificate
  std::string DevicePublicKey;        // GetDevicePublicKey
  std::string DeviceNotaryInfo;       // GetDeviceNotaryInfo
  // GetDriverLong 40: the sign-info background and its handle, until the next id-40 call.
  TBitmap SignInfoBackground;
  PVBitmap SignInfoBackgroundHandle{};
  // getFrame past the last frame logs once, until a frame is read again.
  std::atomic<bool> FrameIndexOutOfRangeLogged{false};
};

ExportState& Exports();

}  // namespace pvpad
