#pragma once
// A pad generation: what a family of pads does with the feature reports and
// output reports it gets. The transport core (VirtualHidPad) records, queues
// answers, injects faults and plays scripts; a generation only decides the
// answers and its own state. Calls come under the pad's lock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "InkRaster.h"
#include "PenPlayer.h"

namespace padcom {

struct TVirtualModel;

// What the core offers a generation.
class TPadContext {
 public:
  virtual ~TPadContext() = default;
  // Queues an answer (padded to 65 bytes), readable after the pad's delay plus extraDelayMs.
  virtual void Answer(std::vector<uint8_t> answer, uint32_t extraDelayMs) = 0;
  virtual void DropAnswers() = 0;
  virtual std::string SerialNumber() const = 0;
  // Seconds since 2000-01-01 in the pad's time; none when the pad has no clock value.
  virtual bool ClockNow(int64_t& seconds) const = 0;
  virtual void SetClockSeconds(int64_t seconds) = 0;
  // Plays the pad's script on interface 0 (sign mode), or stops it.
  virtual void StartPlayback() = 0;
  virtual void StopPlayback() = 0;
  // Takes one count of an injected fault; false when none is left.
  virtual bool TakeFault(uint32_t kind) = 0;
  // The amount given with a fault of counted bytes (a RAM stall), taken once.
  virtual bool TakeStall(uint32_t& bytes) = 0;
  virtual uint64_t NowMs() const = 0;
  virtual std::string InterfaceName(uint32_t endPoint) const = 0;
  // The ink raster the playback painted since the last switch to sign mode.
  virtual TInkRaster Raster() const = 0;
  // When the pad's script first presses a button, ms after its start; false when it never does.
  virtual bool ScriptPressMs(uint32_t& ms) const = 0;
};

class TPadGeneration {
 public:
  virtual ~TPadGeneration() = default;
  // False for a feature report the pad ignores (the core has recorded it).
  virtual bool Takes(const uint8_t*, std::size_t) const { return true; }
  virtual void OnFeature(TPadContext& pad, uint32_t endPoint, const std::vector<uint8_t>& report) = 0;
  // False when the write is refused.
  virtual bool OnWrite(TPadContext& pad, uint32_t endPoint, const std::vector<uint8_t>& data) = 0;
  // Numbered settings and data blocks (PVV_VALUE_*, PVV_DATA_*); false for a key it does not know.
  virtual bool SetValue(uint32_t key, int64_t value) = 0;
  virtual bool SetData(uint32_t key, const std::vector<uint8_t>& data) = 0;
  virtual bool GetData(uint32_t key, std::vector<uint8_t>& data) const = 0;
  // A file of the pad's file system (PvVirtualSetFile); false when it has none.
  virtual bool SetFile(const std::string&, uint32_t, const std::vector<uint8_t>&) { return false; }
  // A bitmap the pad made from its buffer (command 100): width, height, 16-bit codes.
  virtual bool GetNamedBitmap(const std::string&, uint32_t&, uint32_t&, std::vector<uint16_t>&) const { return false; }
  // A press of one of the pad's buttons (PVV_VALUE_PRESS).
  virtual void OnButton(TPadContext&, int) {}
  // What the pad plays in sign mode; null when it plays nothing.
  virtual std::unique_ptr<TPenReports> PenReports(const pvpad::virt::StrokeScript&) { return nullptr; }
};

}  // namespace padcom
