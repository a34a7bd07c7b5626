// pvpad-virtual-digitizer --root DIR [options]
// Lays out a virtual HID digitizer under DIR (sysfs tree and FIFO node) and
// plays its script at every open until interrupted; --uhid makes it through
// /dev/uhid instead.
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "digitizer/VirtualDigitizer.h"

namespace {

// Set only by OnSignal for SIGINT and SIGTERM; each signal also ends the pause() in main's loop,
// which then sees the flag and returns.
volatile std::sig_atomic_t gQuit = 0;
void OnSignal(int) { gQuit = 1; }

void Usage() {
  std::cerr << "usage: pvpad-virtual-digitizer --root DIR | --uhid [options]\n"
               "  --descriptor HEX    the report descriptor (default: the built-in pen)\n"
               "  --ids VVVV:PPPP     vendor and product id (default 056A:1001)\n"
               "  --bus N             the HID bus (default 0x18, I2C)\n"
               "  --usb               a USB parent with manufacturer, product and bcdDevice\n"
               "  --name TEXT         HID_NAME; --manufacturer, --product, --serial TEXT; --version HEX\n"
               "  --script FILE       the stroke script (default: the sample signature)\n"
               "  --rate N            reports a second (default 200; 0 as fast as read)\n"
               "  --node N            hidrawN (default 0)\n";
}

// Keeps only the hex digits, so spaces, commas or colons between bytes are ignored: "05 a1,FF"
// gives the digits "05a1FF" and the bytes 0x05 0xA1 0xFF. Fails on an odd digit count and on text
// with no digits at all.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out) {
  out.clear();
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  if (digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2) out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
  pvpad::virt::VirtualDigitizerOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Read before the flag checks because --uhid and --usb take no value, while every other option
    // needs the next argument and prints the usage without one.
    const bool hasValue = i + 1 < argc;
    const std::string v = hasValue ? argv[i + 1] : "";
    try {
      if (a == "--uhid") {
        o.Uhid = true;
        continue;
      }
      if (a == "--usb") {
        o.Usb = true;
        continue;
      }
      if (!hasValue) {
        Usage();
        return 2;
      }
      // Consumes the value so the loop resumes after it; a throw from here on is caught below and
      // reported with the option's name.
      ++i;
      if (a == "--root") o.Root = v;
      else if (a == "--descriptor") {
        if (!ParseHexBytes(v, o.Descriptor)) throw std::invalid_argument("bad descriptor");
      } else if (a == "--ids") {
        const size_t colon = v.find(':');
        if (colon == std::string::npos) throw std::invalid_argument("bad ids");
        // Both halves are read as hexadecimal and cast to 16 bits: "056A:1001" gives Vid 0x056A
        // and Pid 0x1001; a half with no hex digit makes stoul throw.
        o.Vid = uint16_t(std::stoul(v.substr(0, colon), nullptr, 16));
        o.Pid = uint16_t(std::stoul(v.substr(colon + 1), nullptr, 16));
      } else if (a == "--bus") o.Bus = uint16_t(std::stoul(v, nullptr, 0));
      else if (a == "--name") o.Name = v;
      else if (a == "--manufacturer") o.Manufacturer = v;
      else if (a == "--product") o.Product = v;
      else if (a == "--serial") o.Serial = v;
      else if (a == "--version") o.BcdDevice = uint16_t(std::stoul(v, nullptr, 16));
      else if (a == "--rate") o.Rate = uint32_t(std::stoul(v));
      else if (a == "--node") o.Node = std::stoi(v);
      else if (a == "--script") {
        std::ifstream in(v);
        if (!in) throw std::invalid_argument("cannot read " + v);
        std::stringstream text;
        text << in.rdbuf();
        o.Script = text.str();
      } else {
        Usage();
        return 2;
      }
    } catch (const std::exception& e) {
      // Covers invalid_argument and out_of_range from stoul and stoi as well as the errors thrown
      // above; exit status 2 matches the usage errors.
      std::cerr << "pvpad-virtual-digitizer: " << a << ": " << e.what() << "\n";
      return 2;
    }
  }
  // A tree needs a root folder; only --uhid can do without one.
  if (o.Root.empty() && !o.Uhid) {
    Usage();
    return 2;
  }
  pvpad::virt::VirtualDigitizer digitizer(o);
  std::string error;
  if (!digitizer.Start(&error)) {
    std::cerr << "pvpad-virtual-digitizer: " << error << "\n";
    return 1;
  }
  // The handlers are installed only after Start succeeds, so a signal during start-up still ends
  // the process the default way.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // The first output line is the node path, or "uhid"; endl flushes it so a process reading the
  // pipe sees it at once.
  std::cout << (o.Uhid ? std::string("uhid") : digitizer.NodePath()) << std::endl;
  while (!gQuit) pause();
  // Reached only once a signal set gQuit; the digitizer is destroyed as main returns.
  return 0;
}
