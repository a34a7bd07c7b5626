#pragma once
// One play of the virtual tablet's script for one context.
#include <atomic>
#include <memory>

#include "Source.h"
#include "VirtualTablet.h"

namespace pvwintab {

struct TPlayCounters {
  std::atomic<uint32_t> Plays{0};
  std::atomic<uint32_t> PlaysDone{0};
  std::atomic<uint32_t> Running{0};
};

std::shared_ptr<TPacketSource> StartVirtualPlay(std::shared_ptr<const pvpad::virt::StrokeScript> script,
                                                const TVirtualTabletConfig& config, TPlayCounters& counters,
                                                std::shared_ptr<ISampleTarget> target);

}  // namespace pvwintab
