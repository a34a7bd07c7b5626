/*
 * Hands out one ExportState per loaded library, built on first call.
 */
#include "api/ExportState.h"

namespace pvpad {

ExportState& Exports() {
  static ExportState state;
  return state;
}

}  // namespace pvpad
