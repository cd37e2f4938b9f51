// The panel's colours, as 0xAARRGGBB.  Pairs named *_A and *_B shade a
// rectangle from its first corners to its last.
#pragma once
#include <stdint.h>

namespace tarvel {

enum : uint32_t {
    TEXT_BRIGHT = 0xFFEDF8FF, // headings and labels
    TEXT_DIM = 0xFFA3BCD8,    // descriptions, values, the scale
    TEXT_GOLD = 0xFFFFDC93,   // highlighted labels, edited values, notices, the held knob
    TEXT_ERROR = 0xFFFF9090,

    BACKGROUND_A = 0xFA101943,
    BACKGROUND_B = 0xFA14173A,
    BAR_A = 0xFD145775,
    BAR_B = 0xFD102B63,
    ROW_EVEN = 0xFC142C53, // rows alternate; the slider's band shades from one to the other
    ROW_ODD = 0xFC102248,
    ROW_LIT = 0xFF173E5C, // hovered, or the current choice
    NOTICE_A = 0xFF513D26,
    NOTICE_B = 0xFF35261C,
    BUTTON_A = 0xFF193655,
    BUTTON_LIT_A = 0xFF265773,
    BUTTON_B = 0xFF132747,

    TRACK_A = 0xFF091129,
    TRACK_B = 0xFF244973,
    TRACK_FILL_A = 0xFF72E6E8,
    TRACK_FILL_B = 0xFF2587A8,
    KNOB_A = 0xFF82F7FF,
    KNOB_B = 0xFF287B9A,
};

} // namespace tarvel
