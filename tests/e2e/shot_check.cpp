// shot_check SHOT.png ANCHOR NAME:DX:DY:COLOUR...
//
// Reads a browser's screenshot (8-bit RGB or RGBA PNG, not interlaced), finds
// the anchor: the first pixel, row by row, that starts an 8 x 8 block of the
// colour ANCHOR (RRGGBB), and checks that each probe's pixel, DX and DY from
// the anchor, is within 8 of COLOUR in every channel.  Prints each mismatch
// and exits 1; exits 2 when the file cannot be read or the anchor is missing.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#include <string>
#include <vector>

namespace {

// Turns a PNG into plain rows of bytes and tests single pixels at offsets from a marker block, so
// the probes hold wherever that block lies in the picture. read_png fills the Image by joining the
// compressed chunks, inflating them and undoing the row filters; main uses the Image only once
// that has succeeded. block_of then looks for the marker with near at tolerance 0, and the probes
// reuse near at tolerance 8. Image::at checks no bounds, so block_of and main test a position
// before they ask for it.
struct Image {
    uint32_t width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels; // rows of width * channels bytes
    const uint8_t *at(uint32_t x, uint32_t y) const { return &pixels[(size_t(y) * width + x) * channels]; }
};

// PNG integers are big-endian. The top byte is cast first because a promoted int shifted by 24
// could reach the sign bit; bytes 00 00 01 02 give 258.
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Picks whichever of left, above and upper left is closest to a + b - c. Ties go to a, then b, an
// order the PNG format fixes: a=10, b=20, c=10 gives p=20, so b wins.
int paeth(int a, int b, int c) {
    int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

bool read_png(const char *path, Image &image, std::string &error) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        error = "cannot read the file";
        return false;
    }
    std::vector<uint8_t> file;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
        file.insert(file.end(), chunk, chunk + n);
    fclose(f);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (file.size() < 8 || memcmp(file.data(), signature, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    std::vector<uint8_t> compressed;
    // A chunk is a length, a type, the data and a checksum, so it takes 12 bytes more than its
    // data.
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = be32(&file[at]);
        if (at + 12 + size_t(length) > file.size())
            break;
        const uint8_t *type = &file[at + 4], *data = &file[at + 8];
        if (memcmp(type, "IHDR", 4) == 0) {
            image.width = be32(data);
            image.height = be32(data + 4);
            if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[12] != 0) {
                error = "not an 8-bit RGB or RGBA PNG without interlacing";
                return false;
            }
            // Also marks that a header was seen: channels stays 0 without one, which the check
            // after the loop relies on.
            image.channels = data[9] == 6 ? 4 : 3;
        } else if (memcmp(type, "IDAT", 4) == 0) {
            // The IDAT chunks are pieces of one zlib stream and cannot be inflated one by one.
            compressed.insert(compressed.end(), data, data + length);
        }
        at += 12 + size_t(length);
    }
    if (!image.channels || compressed.empty()) {
        error = "no image data";
        return false;
    }
    size_t stride = size_t(image.width) * image.channels;
    // Each row is preceded by its filter byte: 100 RGB pixels take 301 bytes.
    std::vector<uint8_t> raw((stride + 1) * image.height);
    uLongf size = raw.size();
    // size goes in as the room available and comes back as the bytes written, so a stream that
    // ends early is refused too.
    if (uncompress(raw.data(), &size, compressed.data(), compressed.size()) != Z_OK || size != raw.size()) {
        error = "the image data does not inflate to its size";
        return false;
    }
    // Undo each row's filter: the predictor from the left, above and upper left.
    image.pixels.assign(stride * image.height, 0);
    // Rows go top down and bytes left to right because the filters predict from bytes already
    // restored.
    for (uint32_t y = 0; y < image.height; y++) {
        const uint8_t *in = &raw[y * (stride + 1)];
        uint8_t *out = &image.pixels[y * stride];
        const uint8_t *up = y ? out - stride : nullptr;
        for (size_t i = 0; i < stride; i++) {
            // The left neighbour is the same channel of the previous pixel, hence channels bytes
            // back, not one.
            int a = i >= image.channels ? out[i - image.channels] : 0;
            int b = up ? up[i] : 0;
            int c = up && i >= image.channels ? up[i - image.channels] : 0;
            int v = in[1 + i];
            switch (in[0]) {
            case 1: v += a; break;
            case 2: v += b; break;
            case 3: v += (a + b) / 2; break;
            case 4: v += paeth(a, b, c); break;
            }
            // Filter sums wrap modulo 256: 200 + 100 is stored as 44.
            out[i] = uint8_t(v);
        }
    }
    return true;
}

// Compares the first three bytes, so an alpha channel has no say.
bool near(const uint8_t *p, uint32_t rgb, int tolerance) {
    for (int k = 0; k < 3; k++)
        if (abs(int(p[k]) - int(rgb >> (16 - 8 * k) & 0xff)) > tolerance)
            return false;
    return true;
}

bool block_of(const Image &image, uint32_t x, uint32_t y, uint32_t rgb) {
    if (x + 8 > image.width || y + 8 > image.height)
        return false;
    for (uint32_t dy = 0; dy < 8; dy++)
        for (uint32_t dx = 0; dx < 8; dx++)
            if (!near(image.at(x + dx, y + dy), rgb, 0))
                return false;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: shot_check SHOT.png ANCHOR NAME:DX:DY:COLOUR...\n");
        return 2;
    }
    Image image;
    std::string error;
    if (!read_png(argv[1], image, error)) {
        fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 2;
    }
    uint32_t anchor = strtoul(argv[2], nullptr, 16);
    uint32_t ax = 0, ay = 0;
    bool found = false;
    for (uint32_t y = 0; y < image.height && !found; y++)
        for (uint32_t x = 0; x < image.width && !found; x++)
            if (block_of(image, x, y, anchor)) {
                ax = x, ay = y;
                found = true;
            }
    if (!found) {
        fprintf(stderr, "%s: no 8 x 8 block of #%06X in the %ux%u screenshot\n", argv[1], anchor, image.width,
                image.height);
        return 2;
    }
    // A mismatch is noted and the loop goes on, so one run reports them all; a malformed probe
    // ends it at once with 2.
    int failed = 0;
    for (int i = 3; i < argc; i++) {
        char name[64];
        int dx, dy;
        unsigned rgb;
        if (sscanf(argv[i], "%63[^:]:%d:%d:%x", name, &dx, &dy, &rgb) != 4) {
            fprintf(stderr, "bad probe %s\n", argv[i]);
            return 2;
        }
        // Signed arithmetic keeps a probe left of or above the picture negative instead of
        // wrapping to a large coordinate.
        long x = long(ax) + dx, y = long(ay) + dy;
        if (x < 0 || y < 0 || x >= long(image.width) || y >= long(image.height)) {
            printf("%s: %ld,%ld lies outside the screenshot\n", name, x, y);
            failed = 1;
            continue;
        }
        const uint8_t *p = image.at(uint32_t(x), uint32_t(y));
        if (!near(p, rgb, 8)) {
            printf("%s: pixel %ld,%ld is #%02X%02X%02X, not near #%06X\n", name, x, y, p[0], p[1], p[2], rgb);
            failed = 1;
        }
    }
    return failed;
}
