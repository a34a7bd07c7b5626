// pvpad-virtual-serial --com N|auto [--type NAME] [--strokes FILE] [options]
// Plays a serial pad on a pseudo-terminal mapped to COM N until interrupted;
// "auto" takes a COM number nothing maps yet. The first line it prints names
// the number and the path.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/Time.h"
#include "serial/VirtualSerialPad.h"

namespace {

// Set only by OnSignal; the open loop in main checks it at least every 200 ms.
volatile std::sig_atomic_t gQuit = 0;
void OnSignal(int) { gQuit = 1; }

// The type list at the end comes from SerialPadTypes, so it names every type --type accepts.
void Usage() {
  std::cerr << "usage: pvpad-virtual-serial --com N|auto [--type NAME] [--strokes FILE|--sample] [--speed X]\n"
               "                            [--lcd|--no-lcd] [--version 1-4] [--pressure256] [--pbm FILE]\n"
               "                            [--id HEX10] [--no-clock]\n"
               "  --strokes FILE  the stroke script played at every open (default: the sample signature)\n"
               "  --no-strokes    answer the probe only\n"
               "  --pbm FILE      write the display as a PBM picture at the end\n"
               "types:";
  for (const auto& t : pvpad::virt::SerialPadTypes()) std::cerr << " " << t.Name;
  std::cerr << "\n";
}

// A COM number above the fixed rule's range that no registry value maps.
int FreeComNumber() {
  using pvpad::platform::Hive;
  using pvpad::platform::Registry;
  // Scans downward from 255 and takes the first COM name that neither the user nor the machine
  // ports key holds; returns 0 when 97 to 255 are all mapped, which main reports as "no free COM
  // number".
  for (int n = 255; n >= 97; --n) {
    const std::string name = "COM" + std::to_string(n);
    if (!Registry::ReadString(Hive::CurrentUser, pvpad::platform::kPortsKey, name) &&
        !Registry::ReadString(Hive::LocalMachine, pvpad::platform::kPortsKey, name))
      return n;
  }
  return 0;
}

// The whole string must be a base-10 number inside lo..hi inclusive: "12" passes, while "12x"
// fails because end stops at 'x', and "" fails through the empty check.
bool ToInt(const std::string& s, int lo, int hi, int& out) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// Exactly ten characters, read as five two-digit hex pairs into out[0..4]: "0102A0FF10" gives 01
// 02 A0 FF 10.
bool ParseIdentity(const std::string& s, pvpad::virt::PadIdentity& out) {
  if (s.size() != 10) return false;
  for (size_t k = 0; k < 5; ++k) {
    char* end = nullptr;
    const std::string pair = s.substr(2 * k, 2);
    long v = std::strtol(pair.c_str(), &end, 16);
    // strtol would accept a sign or a leading space, turning "+1" into 1, so those first
    // characters are rejected explicitly.
    if (*end != '\0' || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ') return false;
    out[k] = static_cast<uint8_t>(v);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    using namespace pvpad::virt;
    VirtualSerialPadOptions options;
    // The pad's clock shows the time it was started.
    const pvpad::platform::LocalTime now = pvpad::platform::Now();
    // Taken once at start-up, so the clock shows the start time however long the pad runs;
    // --no-clock drops it.
    options.Clock = PadClock{now.year, now.month, now.day, now.hour, now.minute, now.second};
    std::string strokes, pbm;
    bool playStrokes = true;
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      // Consumes the next argument; without one it returns false, so the option falls through to
      // the usage branch.
      auto value = [&](std::string& out) {
        if (i + 1 >= argc) return false;
        out = argv[++i];
        return true;
      };
      std::string v;
      if (a == "--com" && value(v)) {
        // "auto" picks a free number here; any other text starts from 0 and is filled by ToInt on
        // the next line.
        options.ComNumber = v == "auto" ? FreeComNumber() : 0;
        if (v != "auto" && !ToInt(v, 1, 255, options.ComNumber)) {
          Usage();
          return 2;
        }
        if (options.ComNumber == 0) {
          std::cerr << "no free COM number\n";
          return 1;
        }
      } else if (a == "--type" && value(v)) {
        const SerialPadType* t = FindSerialPadType(v);
        if (!t) {
          std::cerr << "unknown type " << v << "\n";
          Usage();
          return 2;
        }
        options.Type = *t;
      } else if (a == "--strokes" && value(strokes)) {
      } else if (a == "--sample") {
        // An empty path means the built-in sample below, so whichever of --strokes and --sample
        // comes last wins.
        strokes.clear();
      } else if (a == "--no-strokes") {
        playStrokes = false;
      } else if (a == "--speed" && value(v)) {
        char* end = nullptr;
        options.Speed = std::strtod(v.c_str(), &end);
        // !(Speed >= 0) rejects NaN as well as negative values.
        if (v.empty() || *end != '\0' || !(options.Speed >= 0)) {
          std::cerr << "--speed needs a number, 0 for as fast as possible\n";
          return 2;
        }
      } else if (a == "--lcd" || a == "--no-lcd") {
        // Overrides only the LCD flag of the current type and clears ExpectedName; a --type given
        // later replaces the whole Type, this flag included.
        options.Type.Lcd = a == "--lcd";
        options.Type.ExpectedName.clear();
      } else if (a == "--version" && value(v) && ToInt(v, 1, 4, options.Type.Version)) {
        options.Type.ExpectedName.clear();
      } else if (a == "--id" && value(v)) {
        if (!ParseIdentity(v, options.Identity)) {
          std::cerr << "--id needs ten hexadecimal digits\n";
          return 2;
        }
      } else if (a == "--no-clock") {
        options.Clock.reset();
      } else if (a == "--pressure256") {
        options.Pressure256 = true;
      } else if (a == "--pbm" && value(pbm)) {
      } else {
        Usage();
        return 2;
      }
    }
    // --com is required; without it options.ComNumber keeps its initial value of 0.
    if (options.ComNumber == 0) {
      Usage();
      return 2;
    }
    // The sample signature is the default, and a --strokes file replaces it only when it loads
    // without error.
    StrokeScript script = SampleSignature();
    if (!strokes.empty()) {
      StrokeScriptResult r = LoadStrokeScriptFile(strokes);
      if (!r.Ok()) {
        std::cerr << strokes << ": " << r.Error->Text() << "\n";
        return 2;
      }
      script = std::move(r.Script);
    }
    // With --no-strokes, PlayOnEveryOpen stays unset and the pad only answers the probe.
    if (playStrokes) options.PlayOnEveryOpen = script;
    VirtualSerialPad pad(options);
    std::string error;
    if (!pad.Start(&error)) {
      std::cerr << error << "\n";
      return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // This first line names the COM number, the pseudo-terminal path and the type.
    std::cout << "COM" << options.ComNumber << " -> " << pad.SlavePath() << " (" << options.Type.Name << ")"
              << std::endl;
    int opens = 0;
    // Each WaitForOpens call waits at most 200 ms for the open count to reach opens + 1, so the
    // quit flag and an unplug are checked between waits, and each call that returns true prints
    // one more open.
    while (!gQuit && !pad.Unplugged()) {
      if (pad.WaitForOpens(opens + 1, std::chrono::milliseconds(200))) {
        ++opens;
        std::cout << "opened (" << opens << ")" << std::endl;
      }
    }
    // The PBM picture shows the display as it stands at exit and is written before Stop.
    if (!pbm.empty() && !pad.Display().WritePbm(pbm)) std::cerr << "cannot write " << pbm << "\n";
    pad.Stop();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
