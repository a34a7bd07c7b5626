/* Every named number of the public header with the value the API fixes for
   it; shared by the C99 and the C++ side of the header test. */
#ifndef PVPAD_TEST_CONSTANT_LIST_H
#define PVPAD_TEST_CONSTANT_LIST_H

/* Each row is X(name, value), and a user defines X to turn every row into one array or vector
   element. The C99 array and the C++ vector therefore get their entries in this same order and are
   compared index by index. Values may repeat: 46, 47 and 48 each serve two names, and 55 serves
   three. Names may not repeat: the C++ test rejects a name listed twice. It also requires this
   list to name exactly the PVPAD_ defines of the header, apart from its guard and its export
   macro. */
#define PV_CONSTANTS(X)                       \
  X(PVPAD_SIGN_IMAGE_SIZE, 9600)              \
  /* option word 0 */                         \
  X(PVPAD_OPT_NO_PAD_SEARCH, 0x2)             \
  X(PVPAD_OPT_PAD_ID_BEEP, 0x4)               \
  X(PVPAD_OPT_NO_PEN_ECHO, 0x8)               \
  X(PVPAD_OPT_IMAGE_INK_ONLY, 0x10)           \
  X(PVPAD_OPT_SILENT_SEARCH, 0x20)            \
  X(PVPAD_OPT_TRANSPARENT_FILTER, 0x40)       \
  X(PVPAD_OPT_EMULATE_SECURITY, 0x80)         \
  X(PVPAD_OPT_NO_LIVE_PREVIEW, 0x100)         \
  X(PVPAD_OPT_WAIT_FOR_BITMAP, 0x200)         \
  X(PVPAD_OPT_KEY_PAIR_PASSWORD, 0x400)       \
  X(PVPAD_OPT_FORCE_EMULATION, 0x800)         \
  X(PVPAD_OPT_NO_SIGN_INFO_BACKGROUND, 0x1000) \
  X(PVPAD_OPT_REFUSE_PAD_IN_USE, 0x2000)      \
  X(PVPAD_OPT_KEY_PAIRS_IN_MEMORY, 0x4000)    \
  X(PVPAD_OPT_FIT_INK_TO_BITMAP, 0x8000)      \
  X(PVPAD_OPT_CROP_TO_INK, 0x10000)           \
  /* last-error codes */                      \
  X(PVPAD_ERROR_NONE, 0)                      \
  X(PVPAD_ERROR_SIGN_MODE_REFUSED, 1)         \
  X(PVPAD_ERROR_PAD_NOT_ADMITTED, 6)          \
  X(PVPAD_ERROR_PAD_IN_USE, 7)                \
  X(PVPAD_ERROR_KEY_HASH_REFUSED, 8)          \
  /* numbered values */                       \
  X(PVPAD_LONG_OPTIONS, 0)                    \
  X(PVPAD_LONG_OPTIONS2, 1)                   \
  X(PVPAD_LONG_BIG_BUTTON_HANDLER, 2)         \
  X(PVPAD_LONG_SMALL_BUTTON_HANDLER, 3)       \
  X(PVPAD_LONG_SIGN_FINISHED_CALLBACK, 4)     \
  X(PVPAD_LONG_SIGN_FINISHED_TIMEOUT, 5)      \
  X(PVPAD_LONG_FAST_SEARCH_TRIES, 6)          \
  X(PVPAD_LONG_WRITE_ONLY_1, 7)               \
  X(PVPAD_LONG_WRITE_ONLY_2, 8)               \
  X(PVPAD_LONG_WRITE_ONLY_3, 9)               \
  X(PVPAD_LONG_USER_VALUE_1, 10)              \
  X(PVPAD_LONG_USER_VALUE_2, 11)              \
  X(PVPAD_LONG_USER_VALUE_3, 12)              \
  X(PVPAD_LONG_RESERVED_1, 13)                \
  X(PVPAD_LONG_SENSOR_MIN_X, 14)              \
  X(PVPAD_LONG_SENSOR_MIN_Y, 15)              \
  X(PVPAD_LONG_SENSOR_MAX_X, 16)              \
  X(PVPAD_LONG_SENSOR_MAX_Y, 17)              \
  X(PVPAD_LONG_SENSOR_DPI_X, 18)              \
  X(PVPAD_LONG_SENSOR_DPI_Y, 19)              \
  X(PVPAD_LONG_LCD_WIDTH, 20)                 \
  X(PVPAD_LONG_LCD_HEIGHT, 21)                \
  X(PVPAD_LONG_DEVICE_KIND_FILTER, 22)        \
  X(PVPAD_LONG_ROTATION_BUTTON, 23)           \
  X(PVPAD_LONG_BATTERY_GOOD, 24)              \
  X(PVPAD_LONG_DISPLAY_ROTATION, 25)          \
  X(PVPAD_LONG_TABLET_ANGLE_OVERRIDE, 26)     \
  X(PVPAD_LONG_TABLET_ANGLE, 27)              \
  X(PVPAD_LONG_CONFIG_PARENT_WINDOW, 28)      \
  X(PVPAD_LONG_CONFIG_DISABLE_PARENT, 29)     \
  X(PVPAD_LONG_DEVICE_STATUS, 30)             \
  X(PVPAD_LONG_SIGNATURE_COLOR, 31)           \
  X(PVPAD_LONG_DATA_READY, 32)                \
  X(PVPAD_LONG_SMOOTHED_POINTS, 33)           \
  X(PVPAD_LONG_VERSION_HIGH, 34)              \
  X(PVPAD_LONG_VERSION_LOW, 35)               \
  X(PVPAD_LONG_LCD_BUTTON_CALLBACK, 36)       \
  X(PVPAD_LONG_LCD_BUTTON_USER_DATA, 37)      \
  X(PVPAD_LONG_DOC_VIEWER_BUTTON, 38)         \
  X(PVPAD_LONG_BITMAP_PARAMS, 39)             \
  X(PVPAD_LONG_SIGN_INFO_BACKGROUND, 40)      \
  X(PVPAD_LONG_FREE_SPACE, 41)                \
  X(PVPAD_LONG_PAD_STATUS, 42)                \
  X(PVPAD_LONG_PAD_IN_USE, 43)                \
  X(PVPAD_LONG_BRIGHTNESS, 44)                \
  X(PVPAD_LONG_LCD_BUTTON_CALLBACK2, 45)      \
  X(PVPAD_LONG_ADD_VENDOR_ID, 46)             \
  X(PVPAD_LONG_PAD_BITMAP_WIDTH, 46)          \
  X(PVPAD_LONG_WRITE_ONLY_MODE, 47)           \
  X(PVPAD_LONG_PAD_BITMAP_HEIGHT, 47)         \
  X(PVPAD_LONG_PEN_DRAWING, 48)               \
  X(PVPAD_LONG_UNREAD_FRAMES, 48)             \
  X(PVPAD_LONG_SIGN_MODE, 49)                 \
  X(PVPAD_LONG_HID_FRAMES_PER_SECOND, 50)     \
  X(PVPAD_LONG_HID_FRAMES_TOTAL, 51)          \
  X(PVPAD_LONG_HID_FRAMES_LOST, 52)           \
  X(PVPAD_LONG_RESERVED_2, 53)                \
  X(PVPAD_LONG_RESERVED_3, 54)                \
  X(PVPAD_LONG_STANDBY, 55)                   \
  X(PVPAD_LONG_FRAME_COUNT, 55)               \
  X(PVPAD_LONG_LAST, 55)                      \
  /* strings set */                           \
  X(PVPAD_SET_STRING_RESERVED, 3)             \
  X(PVPAD_SET_STRING_DOCUMENT_TEXT, 4)        \
  X(PVPAD_SET_STRING_ALLOWED_KEY_HASH, 5)     \
  X(PVPAD_SET_STRING_RESOURCE_NAME, 6)        \
  X(PVPAD_SET_STRING_DEVICE_NAME, 7)          \
  X(PVPAD_SET_STRING_LANGUAGE_TEXT, 8)        \
  /* strings read */                          \
  X(PVPAD_GET_STRING_DEVICE_NAME, 0)          \
  X(PVPAD_GET_STRING_SERIAL_NUMBER, 1)        \
  X(PVPAD_GET_STRING_PRODUCT_VERSION, 2)      \
  X(PVPAD_GET_STRING_RESERVED, 3)             \
  X(PVPAD_GET_STRING_DOCUMENT_TEXT, 4)        \
  X(PVPAD_GET_STRING_PUBLIC_KEY_HASH, 5)      \
  X(PVPAD_GET_STRING_FIRMWARE_VERSION, 6)     \
  /* binary blocks */                         \
  X(PVPAD_BIN_EMULATION_KEY, 0)               \
  X(PVPAD_BIN_RESOURCE, 1)                    \
  X(PVPAD_BIN_DECRYPTION_KEY, 2)              \
  /* root keys */                             \
  X(PVPAD_KEY_ROOT_PUBLIC, 0)                 \
  X(PVPAD_KEY_ROOT_PRIVATE, 1)

#endif
