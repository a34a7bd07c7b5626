#pragma once
// The virtual tablet: described by the file PVWINTAB_VIRTUAL names (sections
// [tablet ...], keys in docs/wintab.md), it plays a stroke script as packets
// at its packet rate each time a context is enabled.
#include <cstdint>
#include <string>
#include <vector>

#include "Packet.h"
#include "script/StrokeScript.h"

namespace pvwintab {

struct TVirtualTabletConfig {
  std::string Interface = "pvWintab virtual tablet";
  std::string Device = "Virtual Pen Tablet";
  int32_t XMin = 0, XMax = 15199;
  int32_t YMin = 0, YMax = 9499;
  uint32_t UnitsX = WT_TU_INCHES, UnitsY = WT_TU_INCHES;
  uint32_t ResolutionX = 2540, ResolutionY = 2540;  // lines per unit
  int32_t PressureMin = 0, PressureMax = 1023;       // 0 0: no pressure axis
  uint32_t Rate = 200;                               // STA_PKTRATE
  uint32_t Speed = 0;                                // 0: as fast as the queue drains; n: n times real time
  bool Present = true;
  std::string Script;                                // a file, "sample" or empty: the built-in sample
};

// The first [tablet ...] section of the file (other sections are skipped;
// no tablet section gives the defaults). `folder` is where a relative script
// path is read from. Throws TWintabError naming the line.
TVirtualTabletConfig ParseVirtualTablet(const std::string& text, const std::string& folder);
// One key as in the file; throws TWintabError.
void SetVirtualTabletKey(TVirtualTabletConfig& config, const std::string& key, const std::string& value,
                         const std::string& folder, int line = 0);

TTabletInfo VirtualTabletInfo(const TVirtualTabletConfig& config);
bool HasPressureAxis(const TVirtualTabletConfig& config);

// The sampling rate of a play: the packet rate when 1..1000, else 200 a second.
uint32_t SamplingRate(const TVirtualTabletConfig& config);
// The packets a play gives: one every 1000 / rate ms (truncated to whole ms
// from the play's start) from the script's first move to its end (or its
// unplug), each the pen's latest state: tip and pressure while down, a hover
// (buttons 0, pressure 0) while up. Normal units scale onto the axes, device
// units are clamped to them.
class TScriptSampler {
 public:
  TScriptSampler(const pvpad::virt::StrokeScript& script, const TVirtualTabletConfig& config);
  // The next packet's reading; false after the last one.
  bool Next(TRawSample& out);

 private:
  const pvpad::virt::StrokeScript& Script;
  TVirtualTabletConfig Config;
  uint32_t Rate = 200;
  uint32_t End = 0;
  uint64_t K = 0;
  std::size_t NextEvent = 0;
  bool Down = false, Moved = false;
  TRawSample Pen;
};

// All of a play's packets at once (tests; a play itself samples as it goes).
std::vector<TRawSample> SampleScript(const pvpad::virt::StrokeScript& script, const TVirtualTabletConfig& config);

}  // namespace pvwintab
