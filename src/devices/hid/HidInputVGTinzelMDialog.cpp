// The dialog-script commands (220) of the colour pads.
#include "devices/hid/HidInputVGTinzelMBase.h"

namespace pvpad {

// TODO(document viewer and dialog scripts): the dialog answer: event, meta
// and variable ids, data type and data into the FDialog fields.
THidInReportKind THidInputVGTinzelMBase::ParseDialogReport(const THIDInReport&) { return horkNone; }

}  // namespace pvpad
