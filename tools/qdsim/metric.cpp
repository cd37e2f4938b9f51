// The stand-in font's metric.  The game's font is not known; the pictures use
// DejaVu Sans (Debian's fonts-dejavu-core, version 2.37), a wide sans-serif:
// a text that fits in it fits in the narrower fonts a browser may use instead.
#include "picture.h"

namespace picture {

namespace {

const double UNITS_PER_EM = 2048;
const double ASCENT = 1901;
const int REPLACEMENT = 2100; // U+FFFD, for bytes XML cannot hold

// Advance widths in font units of the bytes as code page 1252 (unassigned
// bytes as U+FFFD), read from the font's hmtx table through its cmap.
const short printable[0x7f - 0x20] = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,  1303, 1303, 1303,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087, 2048, 1401, 1405, 1430, 1577, 1294,
    1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612, 1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403,
    1251, 1403, 799,  690,  799,  1716, 1024, 1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186,
    569,  1995, 1298, 1253, 1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716,
};
const short upper[0x80] = {
    1303, 2100, 651,  721,  1061, 2048, 1024, 1024, 1024, 2748, 1300, 819,  2191, 2100, 1403, 2100, 2100, 651,  651,
    1061, 1061, 1208, 1024, 2048, 1024, 2048, 1067, 819,  2095, 2100, 1075, 1251, 651,  821,  1303, 1303, 1303, 1303,
    690,  1024, 1024, 2048, 965,  1253, 1716, 739,  2048, 1024, 1024, 1716, 821,  821,  1024, 1303, 1303, 651,  1024,
    821,  965,  1253, 1985, 1985, 1985, 1087, 1401, 1401, 1401, 1401, 1401, 1401, 1995, 1430, 1294, 1294, 1294, 1294,
    604,  604,  604,  604,  1587, 1532, 1612, 1612, 1612, 1612, 1612, 1716, 1612, 1499, 1499, 1499, 1499, 1251, 1239,
    1290, 1255, 1255, 1255, 1255, 1255, 1255, 2011, 1126, 1260, 1260, 1260, 1260, 569,  569,  569,  569,  1253, 1298,
    1253, 1253, 1253, 1253, 1253, 1716, 1253, 1298, 1298, 1298, 1298, 1212, 1300, 1212,
};

} // namespace

double text_width(const std::string &text, double font_size) {
    long units = 0;
    for (unsigned char c : text)
        units += c >= 0x80 ? upper[c - 0x80] : c >= 0x20 && c < 0x7f ? printable[c - 0x20] : REPLACEMENT;
    return units * font_size / UNITS_PER_EM;
}

double ascent(double font_size) { return ASCENT * font_size / UNITS_PER_EM; }

} // namespace picture
