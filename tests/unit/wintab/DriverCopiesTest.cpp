// The driver's copies of the tablet interface's records match the layer's
// header field by field (a compile-time check; the test only names it).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "WintabApi.h"
#include "devices/tablet/WintabTypes.h"

namespace {

using pvpad::wintab::TAxis;
using pvpad::wintab::TLogContext;
using pvpad::wintab::TWtSink;

// Each use yields two compile-time checks: the driver's field starts at the same offset as the
// layer's field and has the same width. The message is the driver field's name, so a failing build
// names the field. Only offset and size are compared, not the fields' types.
#define PVWT_SAME(driver, layer, dfield, lfield)                                     \
  static_assert(offsetof(driver, dfield) == offsetof(layer, lfield), #dfield);       \
  static_assert(sizeof(driver::dfield) == sizeof(layer::lfield), #dfield " width")

// The whole-record size is checked first, so trailing fields or padding that no per-field check
// covers still have to agree.
static_assert(sizeof(TWtSink) == sizeof(WTSINK));
PVWT_SAME(TWtSink, WTSINK, Size, size);
PVWT_SAME(TWtSink, WTSINK, Post, post);
PVWT_SAME(TWtSink, WTSINK, User, user);

// Axis record: the four members are named differently on each side but must sit at the same
// offsets with the same widths.
static_assert(sizeof(TAxis) == sizeof(WT_AXIS));
PVWT_SAME(TAxis, WT_AXIS, Min, axMin);
PVWT_SAME(TAxis, WT_AXIS, Max, axMax);
PVWT_SAME(TAxis, WT_AXIS, Units, axUnits);
PVWT_SAME(TAxis, WT_AXIS, Resolution, axResolution);

// Only the context fields named below are checked one by one; the fields between them, such as
// lcInExtX or lcSysExtX, are held in place only by this size check and by their named neighbours.
static_assert(sizeof(TLogContext) == sizeof(WT_LOGCONTEXTA));
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, Name, lcName);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, Options, lcOptions);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, MsgBase, lcMsgBase);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, PktRate, lcPktRate);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, PktData, lcPktData);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, PktMode, lcPktMode);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, BtnDnMask, lcBtnDnMask);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, BtnUpMask, lcBtnUpMask);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, InOrgX, lcInOrgX);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, InExtY, lcInExtY);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, OutOrgX, lcOutOrgX);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, OutOrgY, lcOutOrgY);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, OutExtX, lcOutExtX);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, OutExtY, lcOutExtY);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, SensZ, lcSensZ);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, SysMode, lcSysMode);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, SysExtY, lcSysExtY);
PVWT_SAME(TLogContext, WT_LOGCONTEXTA, SysSensY, lcSysSensY);
#undef PVWT_SAME

// The driver's own copies of the option bits, message base and query indices must equal the
// layer's, because the driver passes them straight to the layer's entry points.
static_assert(pvpad::wintab::kCxoSystem == WT_CXO_SYSTEM && pvpad::wintab::kCxoMessages == WT_CXO_MESSAGES &&
              pvpad::wintab::kCxoCsrMessages == WT_CXO_CSRMESSAGES);
static_assert(pvpad::wintab::kMessageBase == WT_DEFBASE);
static_assert(pvpad::wintab::kDvcNPressure == WT_DVC_NPRESSURE && pvpad::wintab::kDvcX == WT_DVC_X &&
              pvpad::wintab::kStaPktRate == WT_STA_PKTRATE && pvpad::wintab::kWtiDefContext == WT_WTI_DEFCONTEXT);

// kEntryNames is indexed by the driver's entry enum, so a name at the wrong index would bind the
// wrong function. The check on kEntryCount - 1 also makes sure the table ends with WTMgrCsrExt, so
// its length agrees with the count.
TEST(WintabDriverCopies, EntryNamesAreTheLayersInBindingOrder) {
  // Binding order: the first of them and the ones the driver calls.
  EXPECT_STREQ(pvpad::wintab::kEntryNames[pvpad::wintab::weInfoA], "WTInfoA");
  EXPECT_STREQ(pvpad::wintab::kEntryNames[pvpad::wintab::wePacket], "WTPacket");
  EXPECT_STREQ(pvpad::wintab::kEntryNames[pvpad::wintab::weQueueSizeSet], "WTQueueSizeSet");
  EXPECT_STREQ(pvpad::wintab::kEntryNames[pvpad::wintab::kEntryCount - 1], "WTMgrCsrExt");
}

}  // namespace
