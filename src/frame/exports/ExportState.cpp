/*
 * Gives every caller one shared ExportState, built on first use.
 */
#include "frame/exports/ExportState.h"

namespace pvpad {

ExportState& Exports() {
  static ExportState state;
  return state;
}

}  // namespace pvpad
