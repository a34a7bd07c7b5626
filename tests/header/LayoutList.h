/* The records of the public header and their fixed layouts; shared by the
   C99 and the C++ side of the layout test. An expected value of -1 means the
   layout is the compiler's and only has to agree between C and C++. */
#ifndef PVPAD_TEST_LAYOUT_LIST_H
#define PVPAD_TEST_LAYOUT_LIST_H

/* Each row is X(type, expected size), expanded in this order by both the C99 array and the C++
   vector, which are compared by index. A negative value skips the fixed-size check, but the C and
   C++ sizes must still match. The sizes follow from the offsets below. TDataFrame has 2-byte x and
   y at 0 and 2, then four 4-byte fields from offset 4, ending at 20. TDataFrameEx widens x and y
   to 4 bytes, so timeCode moves to 20 and the size to 24. */
#define PV_LAYOUT_SIZES(X)                  \
  X(PIDType, 5)                             \
  X(GMTStampType, 6)                        \
  X(TDataFrame, 20)                         \
  X(TDataFrameEx, 24)                       \
  X(TSensorSize, 12)                        \
  X(PVSystemTime, 16)                       \
  X(THidInputVGEncryptedFirmwareVersion, 20) \
  X(PVShortString, 256)                     \
  X(PVBool, 1)                              \
  X(PVChar16, 2)                            \
  X(PVBitmap, -1)                           \
  X(PVCanvas, -1)

/* Each row is X(type, field, expected offset), checked the same way as the sizes. Field widths can
   be read off the steps. GMTStampType's six fields sit at 0 to 5, one byte each, for a size of 6.
   PVSystemTime's eight fields step by 2 from 0 to 14, for 16. THidInputVGEncryptedFirmwareVersion
   steps by 4 up to 16, for 20. Rows marked -1 are PVBitmap.pixels and every PVCanvas field from
   pixels on. Their offsets are left to the compiler, and only agreement between C and C++ is
   checked for them. */
#define PV_LAYOUT_FIELDS(X)                                \
  X(PIDType, bytes, 0)                                     \
  X(GMTStampType, years, 0)                                \
  X(GMTStampType, months, 1)                               \
  X(GMTStampType, days, 2)                                 \
  X(GMTStampType, hours, 3)                                \
  X(GMTStampType, minutes, 4)                              \
  X(GMTStampType, seconds, 5)                              \
  X(TDataFrame, x, 0)                                      \
  X(TDataFrame, y, 2)                                      \
  X(TDataFrame, z, 4)                                      \
  X(TDataFrame, FrameNumber, 8)                            \
  X(TDataFrame, LineNumber, 12)                            \
  X(TDataFrame, timeCode, 16)                              \
  X(TDataFrameEx, x, 0)                                    \
  X(TDataFrameEx, y, 4)                                    \
  X(TDataFrameEx, z, 8)                                    \
  X(TDataFrameEx, FrameNumber, 12)                         \
  X(TDataFrameEx, LineNumber, 16)                          \
  X(TDataFrameEx, timeCode, 20)                            \
  X(TSensorSize, MinX, 0)                                  \
  X(TSensorSize, MinY, 2)                                  \
  X(TSensorSize, MaxX, 4)                                  \
  X(TSensorSize, MaxY, 6)                                  \
  X(TSensorSize, HorizDPI, 8)                              \
  X(TSensorSize, VertDPI, 10)                              \
  X(PVSystemTime, wYear, 0)                                \
  X(PVSystemTime, wMonth, 2)                               \
  X(PVSystemTime, wDayOfWeek, 4)                           \
  X(PVSystemTime, wDay, 6)                                 \
  X(PVSystemTime, wHour, 8)                                \
  X(PVSystemTime, wMinute, 10)                             \
  X(PVSystemTime, wSecond, 12)                             \
  X(PVSystemTime, wMilliseconds, 14)                       \
  X(THidInputVGEncryptedFirmwareVersion, Major, 0)         \
  X(THidInputVGEncryptedFirmwareVersion, Minor, 4)         \
  X(THidInputVGEncryptedFirmwareVersion, Patch, 8)         \
  X(THidInputVGEncryptedFirmwareVersion, Revision, 12)     \
  X(THidInputVGEncryptedFirmwareVersion, Manufacturer, 16) \
  X(PVBitmap, size, 0)                                     \
  X(PVBitmap, width, 4)                                    \
  X(PVBitmap, height, 8)                                   \
  X(PVBitmap, stride, 12)                                  \
  X(PVBitmap, bitsPerPixel, 16)                            \
  X(PVBitmap, pixels, -1)                                  \
  X(PVCanvas, size, 0)                                     \
  X(PVCanvas, width, 4)                                    \
  X(PVCanvas, height, 8)                                   \
  X(PVCanvas, stride, 12)                                  \
  X(PVCanvas, bitsPerPixel, 16)                            \
  X(PVCanvas, pixels, -1)                                  \
  X(PVCanvas, lock, -1)                                    \
  X(PVCanvas, unlock, -1)                                  \
  X(PVCanvas, changed, -1)                                 \
  X(PVCanvas, user, -1)

#endif
