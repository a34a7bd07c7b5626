/*
 * Runs one signature capture through the driver library's exports and writes its results into a
 * folder. The capture comes either from a virtual serial pad process started beside the program,
 * or from a real pad named by a settings string or by the stored configuration.
 * ParseCaptureOptions fills CaptureOptions from the arguments, and CheckCaptureFiles checks the
 * output folder and the script. Capture then resolves every export into Exports, picks RunReal or
 * RunVirtual, and calls FinalizeDLL(1) afterwards. Both runs end in CaptureFrom: it starts a
 * capture without a window, waits for the pen, saves the pictures while the capture still runs,
 * stops it, and reads the frames before the text record.
 */
#include "CaptureCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "Library.h"
#include "PortReasons.h"
#include "PVPad.h"
#include "VirtualPadProcess.h"

namespace pvpad::tool {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// These limits apply only when no fixed --seconds is given. With no frame after 20 s the wait
// fails. Once frames come, 1.5 s without a new frame ends the signature. The whole wait is capped
// at 120 s, and the frame count is polled every 50 ms.
constexpr auto kFirstFrameLimit = 20s;
constexpr auto kRestAfterSigning = 1500ms;
constexpr auto kLongestSignature = 120s;
constexpr auto kPoll = 50ms;

// Function pointers looked up by name from the library. Capture runs nothing unless Complete
// holds, so the functions below call any member without a null check.
struct Exports {
  decltype(&::checkCom) checkCom;
  decltype(&::setPadSettings) setPadSettings;
  decltype(&::startCapture) startCapture;
  decltype(&::stopCapture) stopCapture;
  decltype(&::getBioDataArrayEx) getBioDataArrayEx;
  decltype(&::freeBioDataArrayEx) freeBioDataArrayEx;
  decltype(&::GetBioDataString) GetBioDataString;
  decltype(&::FinalizeDLL) FinalizeDLL;
  decltype(&::SetDriverOptions) SetDriverOptions;
  decltype(&::GetDriverLong) GetDriverLong;
  decltype(&::ReadHighResBitmap) ReadHighResBitmap;
  decltype(&::GetRegistryPadSettings) GetRegistryPadSettings;
  decltype(&::GetPVPadError) GetPVPadError;

  explicit Exports(const Library& l)
      : checkCom(l.Function<decltype(::checkCom)>("checkCom")),
        setPadSettings(l.Function<decltype(::setPadSettings)>("setPadSettings")),
        startCapture(l.Function<decltype(::startCapture)>("startCapture")),
        stopCapture(l.Function<decltype(::stopCapture)>("stopCapture")),
        getBioDataArrayEx(l.Function<decltype(::getBioDataArrayEx)>("getBioDataArrayEx")),
        freeBioDataArrayEx(l.Function<decltype(::freeBioDataArrayEx)>("freeBioDataArrayEx")),
        GetBioDataString(l.Function<decltype(::GetBioDataString)>("GetBioDataString")),
        FinalizeDLL(l.Function<decltype(::FinalizeDLL)>("FinalizeDLL")),
        SetDriverOptions(l.Function<decltype(::SetDriverOptions)>("SetDriverOptions")),
        GetDriverLong(l.Function<decltype(::GetDriverLong)>("GetDriverLong")),
        ReadHighResBitmap(l.Function<decltype(::ReadHighResBitmap)>("ReadHighResBitmap")),
        GetRegistryPadSettings(l.Function<decltype(::GetRegistryPadSettings)>("GetRegistryPadSettings")),
        GetPVPadError(l.Function<decltype(::GetPVPadError)>("GetPVPadError")) {}
  // True only when every one of the thirteen pointers is non-null.
  bool Complete() const {
    return checkCom && setPadSettings && startCapture && stopCapture && getBioDataArrayEx && freeBioDataArrayEx &&
           GetBioDataString && FinalizeDLL && SetDriverOptions && GetDriverLong && ReadHighResBitmap &&
           GetRegistryPadSettings && GetPVPadError;
  }
};

// Builds a 256-byte buffer whose first byte is the length and whose text follows, with zeros after
// it. Text longer than 255 bytes is cut to 255. For example, "abc" gives 3,'a','b','c',0,…
std::vector<unsigned char> Short(const std::string& s) {
  std::vector<unsigned char> t(256, 0);
  t[0] = static_cast<unsigned char>(std::min<size_t>(s.size(), 255));
  std::memcpy(t.data() + 1, s.data(), t[0]);
  return t;
}

// Copies the driver's frame block into a vector before handing the block back to
// freeBioDataArrayEx. A null block or a count of zero or less gives an empty vector. The pid and
// stamp are read but not used.
std::vector<TDataFrameEx> Frames(const Exports& x) {
  PIDType pid;
  GMTStampType stamp;
  int32_t count = 0;
  TDataFrameEx* block = nullptr;
  x.getBioDataArrayEx(&pid, &stamp, &count, &block);
  std::vector<TDataFrameEx> frames(block, block + (block && count > 0 ? count : 0));
  x.freeBioDataArrayEx(&block);
  return frames;
}

// Until the signature is over: a fixed time, or a rest after the first frame;
// false when no frame came.
bool AwaitSignature(const Exports& x, int seconds) {
  const auto start = Clock::now();
  // In fixed mode the call just sleeps that many seconds, then reports whether any frame was
  // counted.
  if (seconds > 0) {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return x.GetDriverLong(PVPAD_LONG_FRAME_COUNT) > 0;
  }
  size_t seen = 0;
  auto lastChange = start;
  while (Clock::now() - start < kLongestSignature) {
    std::this_thread::sleep_for(kPoll);
    // A negative count from the driver is clamped to 0.
    const auto now = size_t(std::max<intptr_t>(x.GetDriverLong(PVPAD_LONG_FRAME_COUNT), 0));
    if (now != seen) {
      seen = now;
      lastChange = Clock::now();
    }
    // For example, if the first frame comes at 3 s and the count last changes at 7 s, this returns
    // true at about 8.5 s. With no frame by 20 s it returns false.
    if (seen == 0 && Clock::now() - start > kFirstFrameLimit) return false;
    if (seen > 0 && Clock::now() - lastChange > kRestAfterSigning) return true;
  }
  // When the 120 s cap is reached, any frame at all counts as a signature, even if the pen is
  // still moving.
  return seen > 0;
}

// Biometric data is for the user alone: mode 0600, also over an older file.
bool WritePrivate(const std::string& path, const std::string& text) {
  // O_NOFOLLOW refuses a symbolic link as the last path part, and O_TRUNC empties an older file.
  // The 0600 mode in open applies only when the file is created, so the fchmod is what sets it on
  // a file that already exists.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0;
  // Loops over partial writes. A write cut short by EINTR is retried, while an error or a
  // zero-byte write ends the loop as a failure.
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  // close runs even after a failed write, and a failing close also fails the result.
  return close(fd) == 0 && ok;
}

// The signature's picture as the emulation draws it during the capture.
bool WritePicture(const Exports& x, int32_t imageType, const std::string& path) {
  int32_t length = 0;
  // Needs a non-null buffer and a positive length; the bytes are copied into a string before they
  // are written.
  const void* data = x.ReadHighResBitmap(imageType, &length);
  if (!data || length <= 0) return false;
  return WritePrivate(path, std::string(static_cast<const char*>(data), size_t(length)));
}

// Writes frames.csv with a header and one row per frame, and writes signature.txt as the record
// plus a newline (just a newline when the record is null). Both files are attempted even when the
// first one fails.
bool WriteFiles(const std::string& folder, const std::vector<TDataFrameEx>& frames, const char* record) {
  std::ostringstream csv;
  csv << "x,y,z,frame,line,time\n";
  for (const auto& f : frames)
    csv << f.x << ',' << f.y << ',' << f.z << ',' << f.FrameNumber << ',' << f.LineNumber << ',' << f.timeCode << '\n';
  const bool csvOk = WritePrivate(folder + "/frames.csv", csv.str());
  const bool txtOk = WritePrivate(folder + "/signature.txt", std::string(record ? record : "") + "\n");
  return csvOk && txtOk;
}

// The rule a stroke must meet to give frames, named where none came.
constexpr const char* kStrokeRule =
    "a serial pad keeps a stroke's points 2 to n-4, so a stroke of fewer than six points gives no frame; "
    "write strokes of nine points or more";

// One capture of the pad of `settings`; `where` names it in the messages.
int CaptureFrom(const Exports& x, const std::string& settings, const std::string& where, uint32_t driverOptions,
                const CaptureOptions& options) {
  // The same length-prefixed settings buffer feeds both setPadSettings and startCapture.
  auto text = Short(settings), reserved = Short("");
  // Options are set before the settings and before the start, so the capture runs with them.
  x.SetDriverOptions(driverOptions, 0);
  x.setPadSettings(text.data(), nullptr);
  // Only NoAutoSearch: the pad of the settings, confirmed where it is, no window.
  if (!x.startCapture(reserved.data(), 0, 0, 1, 0, text.data(), 255)) {
    // If the settings name a serial port that has a known problem, that problem is printed.
    // Otherwise a general message with GetPVPadError is printed.
    const int com = SerialPortOfSettings(settings);
    const std::string problem = com > 0 ? PortProblem(com) : std::string();
    if (!problem.empty())
      std::fprintf(stderr, "pvpad: the capture did not start: %s\n", problem.c_str());
    else
      std::fprintf(stderr, "pvpad: the capture did not start on %s (GetPVPadError %d; see the library's log)\n",
                   where.c_str(), int(x.GetPVPadError()));
    return 1;
  }
  std::printf("pad: %s\n", where.c_str());
  std::fflush(stdout);
  const bool signed_ = AwaitSignature(x, options.seconds);
  // The emulated picture exists only while the capture runs.
  const bool jpegOk = signed_ && WritePicture(x, 0, options.out + "/signature.jpg");
  // With no signature, neither picture is attempted.
  const bool bmpOk = signed_ && WritePicture(x, 1, options.out + "/signature.bmp");
  PIDType pid;
  GMTStampType stamp;
  // Stops the capture on every path after a successful start, before any of the error returns
  // below.
  x.stopCapture(&pid, &stamp, 0);
  if (!signed_) {
    std::fprintf(stderr, "pvpad: no pen data came from the pad (%s)\n", kStrokeRule);
    return 1;
  }
  if (!jpegOk || !bmpOk) {
    std::fprintf(stderr, "pvpad: the signature's picture could not be written to %s\n", options.out.c_str());
    return 1;
  }
  const std::vector<TDataFrameEx> frames = Frames(x);
  // Reading the text record consumes the capture: the frames are taken first.
  const char* record = x.GetBioDataString();
  if (!WriteFiles(options.out, frames, record)) {
    std::fprintf(stderr, "pvpad: cannot write to %s: %s\n", options.out.c_str(), std::strerror(errno));
    return 1;
  }
  // The printed paths use Canonical(options.out), not the text as given.
  const std::string folder = Canonical(options.out);
  std::printf("frames: %zu\nsignature.txt: %s/signature.txt\nframes.csv: %s/frames.csv\n", frames.size(),
              folder.c_str(), folder.c_str());
  std::printf("signature.jpg: %s/signature.jpg\nsignature.bmp: %s/signature.bmp\n", folder.c_str(), folder.c_str());
  return 0;
}

// The virtual serial pad beside the program, as a host finds it on its port.
int RunVirtual(const Exports& x, const CaptureOptions& options) {
  // OwnFolder's result is used as a prefix with no separator added.
  const std::string program = OwnFolder() + "pvpad-virtual-serial";
  if (!Exists(program)) {
    std::fprintf(stderr, "pvpad: %s not found\n", program.c_str());
    return 1;
  }
  std::vector<std::string> args;
  // The script goes to the process as --strokes only when one was given.
  if (!options.script.empty()) args = {"--strokes", options.script};
  VirtualPadProcess pad(program, args);
  // A port number of 0 means the process gave no port; Error says why.
  if (pad.ComNumber() == 0) {
    std::fprintf(stderr, "pvpad: %s\n", pad.Error().c_str());
    return 1;
  }
  const int com = pad.ComNumber();
  // What is on the port, as a host asks it; then that pad configured and captured.
  unsigned char answer[256] = {};
  // The answer is length-prefixed. An empty answer or "no pad" means nothing answered on the port.
  x.checkCom(uint8_t(com), answer, 255);
  const std::string type(reinterpret_cast<const char*>(answer + 1), answer[0]);
  if (type.empty() || type == "no pad") {
    std::fprintf(stderr, "pvpad: no pad answers on COM%d\n", com);
    return 1;
  }
  // A host that knows only the port: no identity, the port, checkCom's answer.
  char portField[8];
  std::snprintf(portField, sizeof portField, "%03d", com);
  // For example, port 7 gives fifteen '0' characters, then "007", then the pad type that checkCom
  // reported.
  const std::string settings = std::string(15, '0') + portField + type;
  // The host-side security emulation stands in for the serial pad's missing
  // security and draws the signature's picture.
  return CaptureFrom(x, settings, type + " on COM" + std::to_string(com),
                     PVPAD_OPT_IMAGE_INK_ONLY | PVPAD_OPT_EMULATE_SECURITY, options);
}

// A real pad: its settings string, or the one the user configured.
int RunReal(const Exports& x, const CaptureOptions& options) {
  // The settings come from --settings, or with --configured from the stored settings, read as a
  // length-prefixed buffer. An empty stored value is an error.
  std::string settings = options.settings;
  if (options.configured) {
    unsigned char stored[256] = {};
    x.GetRegistryPadSettings(stored);
    settings.assign(reinterpret_cast<const char*>(stored + 1), stored[0]);
    if (settings.empty()) {
      std::fprintf(stderr, "pvpad: no pad is configured (GetRegistryPadSettings is empty)\n");
      return 1;
    }
  }
  // Uses the same options as the virtual run plus PVPAD_OPT_WAIT_FOR_BITMAP. The settings text
  // also names the pad in the messages.
  return CaptureFrom(x, settings, settings,
                     PVPAD_OPT_IMAGE_INK_ONLY | PVPAD_OPT_EMULATE_SECURITY | PVPAD_OPT_WAIT_FOR_BITMAP, options);
}

// Base 10. The whole string must be consumed, with no overflow, and an empty string is refused.
// errno is reset first because strtol sets it only on error. strtol also accepts leading
// whitespace.
bool ReadNumber(const std::string& v, long& n) {
  char* end = nullptr;
  errno = 0;
  n = std::strtol(v.c_str(), &end, 10);
  return !v.empty() && *end == '\0' && errno == 0;
}

}  // namespace

// Returns an empty string on success, or else the first problem found. argv starts at the first
// capture option. A repeated option keeps its last value. Only --configured takes no value.
std::string ParseCaptureOptions(int argc, char** argv, CaptureOptions& options) {
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--configured") {
      options.configured = true;
      continue;
    }
    if (a != "--seconds" && a != "--out" && a != "--script" && a != "--settings")
      return "unknown capture option '" + a + "'";
    if (i + 1 >= argc) return a + " needs a value";
    const std::string v = argv[++i];
    if (a == "--seconds") {
      long n = 0;
      // For example, "0", "3601" and "5s" are all refused.
      if (!ReadNumber(v, n) || n < 1 || n > 3600) return "--seconds takes a number from 1 to 3600, not '" + v + "'";
      options.seconds = int(n);
    } else if (a == "--out") {
      options.out = v;
    } else if (a == "--script") {
      options.script = v;
    } else {
      if (v.empty()) return "--settings needs a settings string";
      options.settings = v;
    }
  }
  // The conflicts are checked after the loop, so the order of the options does not matter.
  if (options.configured && !options.settings.empty()) return "--settings and --configured exclude each other";
  if (options.RealPad() && !options.script.empty())
    return "--script drives the virtual pad only, not with --settings or --configured";
  return {};
}

// The output path must exist, be a folder, and allow writing and entry, since files are created
// inside it. A given script must be readable. access checks these rights with the real user ID.
std::string CheckCaptureFiles(const CaptureOptions& options) {
  struct stat st {};
  if (stat(options.out.c_str(), &st) != 0) return "cannot write to " + options.out + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "cannot write to " + options.out + ": not a folder";
  if (access(options.out.c_str(), W_OK | X_OK) != 0)
    return "cannot write to " + options.out + ": " + std::strerror(errno);
  if (!options.script.empty() && access(options.script.c_str(), R_OK) != 0)
    return "cannot read " + options.script + ": " + std::strerror(errno);
  return {};
}

// FinalizeDLL(1) follows either run, whatever its result, but it is not called when exports are
// missing.
int Capture(const Library& library, const CaptureOptions& options) {
  const Exports x(library);
  if (!x.Complete()) {
    std::fprintf(stderr, "pvpad: the library lacks the capture functions\n");
    return 1;
  }
  const int result = options.RealPad() ? RunReal(x, options) : RunVirtual(x, options);
  x.FinalizeDLL(1);
  return result;
}

}  // namespace pvpad::tool
