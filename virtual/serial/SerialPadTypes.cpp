/*
 * Holds the fixed table of pad families a virtual pad can play, finds an entry by its Name, and
 * builds the type line a pad sends when its port opens.
 */
#include "serial/SerialPadTypes.h"

namespace pvpad::virt {

const std::vector<SerialPadType>& SerialPadTypes() {
  // Built once, on the first call; the returned reference and pointers into the table stay valid
  // for the rest of the program.
  static const std::vector<SerialPadType> types{
      {"zpad-bt", "Pennavox", "ZPadBT", false, 2, true, true, "ZPad BT V2"},
      {"zpad-usb", "Pennavox", "ZPadUSB", false, 3, true, true, "ZPad USB V3"},
      {"zpad-usb-lcd", "Pennavox", "ZPadUSB", true, 3, true, true, "ZPad USB LCD V3"},
      {"zpad-s", "Pennavox", "ZPadS", false, 4, true, true, "ZPad S V4"},
      {"kq-bt", "Pennavox", "ZPadBT", false, 1, true, false, "KQ Pad BT"},
      {"kq-usb", "Pennavox", "ZPadUSB", false, 1, true, false, "KQ Pad USB"},
      {"kq-s-lcd", "Pennavox", "ZPadS", true, 1, true, false, "KQ Pad S LCD"},
      {"kq-secure-usb", "PennaOEMS", "ZPadUSB", false, 1, true, false, "KQ Secure Signature Device USB"},
      {"secure-bt", "PennaOEMS", "ZPadBT", false, 2, true, true, "Secure Signature Device BT V2"},
      {"secure-usb-lcd", "PennaOEMS", "ZPadUSB", true, 3, true, true, "Secure Signature Device USB LCD V3"},
      {"oradr-usb", "Pennavox", "oradRPadUSB", false, 1, false, true, "oradR Pad USB"},
      {"oradr-s-lcd", "Pennavox", "oradRPadS", true, 2, false, true, "oradR Pad S LCD V2"},
      {"signature-usb", "PennaOEMS", "oradRPadUSB", false, 3, false, true, "Signature Device USB V3"},
      {"signature-s", "PennaOEMS", "oradRPadS", true, 1, false, true, "Signature Device S LCD"},
      {"orad", "Pennavox", "ePad", false, 2, false, true, "oradRPad / oradPad V2"},
      {"orad-lcd", "", "ePad", true, 1, false, true, "oradRPad / oradPad LCD"},
      {"signature-device", "PennaOEMS", "ePad", false, 1, false, true, "Signature Device"},
      {"signature-device-lcd", "PennaOEMS", "ePad", true, 4, false, true, "Signature Device LCD V4"},
      // No type string: nothing settles, the name comes when the driver stops waiting.
      {"untyped", "PennaOEMS", "", true, 3, false, true, "oradRPad / oradPad"},
  };
  return types;
}

// Linear search by exact Name; an unknown name gives nullptr.
const SerialPadType* FindSerialPadType(std::string_view name) {
  for (const SerialPadType& t : SerialPadTypes())
    if (t.Name == name) return &t;
  return nullptr;
}

// Joins non-empty words with single spaces; an empty Type is replaced by the fallback word pair,
// so an entry with empty Oem and Type, no LCD and Version 1 gives just that pair and CRLF.
std::string SerialPadBanner(const SerialPadType& type) {
  std::string s;
  auto word = [&s](std::string_view w) {
    if (w.empty()) return;
    if (!s.empty()) s += ' ';
    s += w;
  };
  word(type.Oem);
  word(type.Type.empty() ? std::string_view("orad Pad") : std::string_view(type.Type));
  if (type.Lcd) word("LCD");
  // Versions outside 2..4 add no version word; 3 adds "* V3.10".
  if (type.Version >= 2 && type.Version <= 4) word("* V" + std::to_string(type.Version) + ".10");
  return s + "\r\n";
}

}  // namespace pvpad::virt
