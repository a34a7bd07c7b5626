/*
 * Searches kModelTable linearly and returns a copy of the first row for the kind, or nullopt when
 * the kind has no USB ids.
 */
#include "model/ModelTable.h"

namespace pvpad {

std::optional<TModelRow> FindModelByKind(TDeviceKind kind) {
  for (const TModelRow& row : kModelTable)
    if (row.Kind == kind) return row;
  return std::nullopt;
}

}  // namespace pvpad
