/* The public header seen by a strict C99 compiler: it must compile with
   -std=c99 -pedantic -Werror, and this file reports the layouts it sees. */
#include <stddef.h>

#include "LayoutList.h"
#include "PVPad.h"

#define PV_C_SIZE(type, expected) sizeof(type),
#define PV_C_OFFSET(type, field, expected) offsetof(type, field),

const size_t pvpad_c_sizes[] = {PV_LAYOUT_SIZES(PV_C_SIZE) 0};
const size_t pvpad_c_offsets[] = {PV_LAYOUT_FIELDS(PV_C_OFFSET) 0};
