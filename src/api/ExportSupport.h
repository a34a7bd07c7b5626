#pragma once
// What every family of exported functions shares: the guard, start-up,
// profiler, log, the driver globals and the string forms.
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "PVPad.h"
#include "api/ExportGuard.h"
#include "base/Log.h"
#include "base/FileLog.h"
#include "base/Profiler.h"
#include "base/ShortString.h"
#include "driver/Startup.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {

// 8-bit text of the host or a device, ready for the log.
inline std::string Ansi(std::string_view text) { return platform::AnsiToUtf8(text); }

}  // namespace pvpad

// The export sources define C functions at global scope, where the header's
// records (PIDType, TDataFrame, ...) live; the driver has records of the same
// names in pvpad. So they take the driver's names one by one, never the
// whole namespace.
namespace platform = pvpad::platform;
using pvpad::Ansi;
using pvpad::GetFileLog;
using pvpad::BoolText;
using pvpad::DriverGlobals;
using pvpad::FromCapacityString;
using pvpad::FromShortString;
using pvpad::Globals;
using pvpad::Guarded;
using pvpad::HexText;
using pvpad::InitializeDLL;
using pvpad::IsNoPadSettings;
using pvpad::kShortStringMax;
using pvpad::Log;
using pvpad::LogEnabled;
using pvpad::PointerText;
using pvpad::ProfilerScope;
using pvpad::RequiredLock;
using pvpad::ToCapacityString;
using pvpad::ToShortString;
