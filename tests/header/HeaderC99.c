/* The public header seen by a strict C99 compiler: it must compile with
   -std=c99 -pedantic -Werror, and this file reports the layouts and the named
   numbers it sees. */
#include <stddef.h>

#include "ConstantList.h"
#include "LayoutList.h"
#include "PVPad.h"

#define PV_C_SIZE(type, expected) sizeof(type),
#define PV_C_OFFSET(type, field, expected) offsetof(type, field),
#define PV_C_CONSTANT(name, expected) (long long)(name),

const size_t pvpad_c_sizes[] = {PV_LAYOUT_SIZES(PV_C_SIZE) 0};
const size_t pvpad_c_offsets[] = {PV_LAYOUT_FIELDS(PV_C_OFFSET) 0};
const long long pvpad_c_constants[] = {PV_CONSTANTS(PV_C_CONSTANT) 0};


/* The display-button callback's form, as a C host writes one. */
static void pvpad_c_lcd_button(void *user, int32_t code, int32_t event) {
  (void)user;
  (void)code;
  (void)event;
}
const PVLcdButtonCallback pvpad_c_lcd_button_callback = pvpad_c_lcd_button;
