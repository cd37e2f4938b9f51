// --interactive: another program (the live preview) writes a script line and
// reads back one record for it.  The records are the process's standard
// output and nothing else is: transcript lines are collected into the step,
// what DLL code prints goes to a stream of its own and comes back as the
// step's "output", and anything else qdsim might print lands on stderr.
//
// A record is one line of JSON, all of it ASCII:
//   {"step":N,"line":"...","transcript":["..."],"kinds":["event"|"draw"|"warning"],"output":"...",
//    "values":[{"page":"g/id","field":F,"name":"...","choice":C,"label":"...",
//               "text":"...","note":"..."}],
//    "modal":"none"|"list"|"text","textBox":{"heading":"...","buffer":"...","limit":L},
//    "entry":"..."|null,"rows":[[X,Y,W,H],...],"pointer":[X,Y],"svg":"<svg ...>"|null,
//    "keys":["Enter",...],"cut":["..."]}
// Each part has a cap, so that no provider makes a record a reader cannot
// take: what a cap left out is said in "cut" (empty when nothing was).
// A provider's bytes (ids, names, texts) are code page 1252 and are sent as
// the characters they stand for; a byte the code page leaves unassigned is
// U+FFFD.  Script and transcript lines are sent as UTF-8 where they are
// valid UTF-8 (a path typed as such), else as code page 1252.
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <vector>
#include <string>
#include <stdint.h>
#include "codec/text_codec.h"
#include "loader/loader.h"
#include "windows/host.h"
#include "picture.h"
#include "interactive.h"
#include "diagnose.h"
#include "drawing.h"
#include "screens.h"

namespace qdsim {

namespace {

FILE *protocol; // null unless --interactive
FILE *console;  // what DLL code printed during the step
std::vector<std::string> transcript;
std::vector<LineKind> kinds; // each transcript line's
std::string values;          // the step's values, as JSON objects with commas
// What a step keeps of DLL output: enough for any debug line, not a flood.
const long MAX_OUTPUT = 16384;
// A step's transcript (a frame's draw calls take a few KB), its debug
// strings, its values and the bytes of one id: far above what a working
// provider makes, far below what a reader has to fear.
const size_t MAX_TRANSCRIPT = 262144, MAX_DEBUG_LINES = 200, MAX_VALUES = 64, MAX_ID = 256;
const size_t MAX_SVG = 1048576;
size_t transcript_bytes, debug_lines, value_count;
size_t cut_lines, cut_debug, cut_values, cut_ids;

void escape_to(std::string &out, uint32_t c) {
    if (c == '"' || c == '\\') {
        out += '\\';
        out += char(c);
    } else if (c == '\n') {
        out += "\\n";
    } else if (c >= 0x20 && c < 0x7f) {
        out += char(c);
    } else {
        char code[16];
        if (c >= 0x10000) {
            c -= 0x10000;
            snprintf(code, sizeof code, "\\u%04x\\u%04x", 0xd800 + (c >> 10), 0xdc00 + (c & 0x3ff));
        } else {
            snprintf(code, sizeof code, "\\u%04x", c);
        }
        out += code;
    }
}

// The bytes as code page 1252.
std::string cp1252(const std::string &bytes) {
    std::string out = "\"";
    for (unsigned char b : bytes)
        escape_to(out, picture::cp1252_char(b));
    return out + "\"";
}

// The code points of valid UTF-8, or false.
bool utf8(const std::string &bytes, std::vector<uint32_t> &out) {
    const uint8_t *s = (const uint8_t *)bytes.data();
    for (size_t i = 0; i < bytes.size();) {
        pe::Utf8Char c = pe::decode_utf8(s + i, bytes.size() - i);
        if (!c.valid)
            return false;
        out.push_back(c.code);
        i += size_t(c.length);
    }
    return true;
}

// A line of the script or the transcript: UTF-8 when it is, else code page 1252.
std::string line_text(const std::string &bytes) {
    std::string out = "\"";
    out.reserve(bytes.size() + bytes.size() / 8 + 2);
    // Most lines and every picture's markup outside its texts are ASCII.
    size_t ascii = 0;
    while (ascii < bytes.size() && (unsigned char)bytes[ascii] < 0x80)
        escape_to(out, (unsigned char)bytes[ascii++]);
    if (ascii == bytes.size())
        return out + "\"";
    std::vector<uint32_t> chars;
    if (!utf8(bytes, chars))
        return cp1252(bytes);
    out = "\"";
    for (uint32_t c : chars)
        escape_to(out, c);
    return out + "\"";
}

std::string json_text(const char *text, size_t limit = 1024) {
    return text ? cp1252(std::string(text, strnlen(text, limit))) : "null";
}

// What DLL code printed since the last step, and the stream emptied.
std::string take_output() {
    fflush(console);
    long size = ftell(console);
    std::string out(size_t(size < MAX_OUTPUT ? size : MAX_OUTPUT), '\0');
    rewind(console);
    out.resize(fread(&out[0], 1, out.size(), console));
    if (size > MAX_OUTPUT)
        out += "\n[" + std::to_string(size - MAX_OUTPUT) + " more bytes]";
    rewind(console);
    if (ftruncate(fileno(console), 0) != 0)
        clearerr(console);
    return out;
}

} // namespace

bool start_interactive() {
    int fd = dup(1);
    protocol = fd < 0 ? nullptr : fdopen(fd, "w");
    console = tmpfile();
    if (!protocol || !console || dup2(2, 1) < 0) {
        perror("qdsim: --interactive");
        return false;
    }
    pe::set_console(console);
    return true;
}

bool interactive() { return protocol != nullptr; }

void step_line(const std::string &line, LineKind kind) {
    if (transcript_bytes + line.size() > MAX_TRANSCRIPT) {
        cut_lines++;
        return;
    }
    transcript_bytes += line.size();
    transcript.push_back(line);
    kinds.push_back(kind);
}

bool step_debug_line() {
    if (!protocol || ++debug_lines <= MAX_DEBUG_LINES)
        return true;
    cut_debug++;
    return false;
}

void step_value(const std::string &page, const QdOptionsField *field, int32_t index, const QdOptionsValue &value) {
    if (!protocol)
        return;
    if (++value_count > MAX_VALUES) {
        cut_values++;
        return;
    }
    std::string id = page;
    if (id.size() > MAX_ID) {
        id.resize(MAX_ID);
        cut_ids++;
    }
    std::string label = "null", name = "null";
    if (field && known_memory(field->name))
        name = json_text(field->name);
    if (field && field->option_count && value.choice >= 0 && uint32_t(value.choice) < field->option_count &&
        known_memory(field->options) && known_memory(field->options[value.choice]))
        label = json_text(field->options[value.choice]);
    values += std::string(values.empty() ? "" : ",") + "{\"page\":" + cp1252(id) +
              ",\"field\":" + std::to_string(index) + ",\"name\":" + name +
              ",\"choice\":" + std::to_string(value.choice) + ",\"label\":" + label +
              ",\"text\":" + json_text(value.text, sizeof value.text) +
              ",\"note\":" + (known_memory(value.note) ? json_text(value.note) : "null") + "}";
}

void end_step(int number, const std::string &line) {
    GameView game = game_view();
    std::string out = "{\"step\":" + std::to_string(number) + ",\"line\":" + line_text(line) + ",\"transcript\":[";
    for (size_t i = 0; i < transcript.size(); i++)
        out += (i ? "," : "") + line_text(transcript[i]);
    out += "],\"kinds\":[";
    static const char *const KIND_NAMES[] = {"\"event\"", "\"draw\"", "\"warning\""};
    for (size_t i = 0; i < kinds.size(); i++)
        out += std::string(i ? "," : "") + KIND_NAMES[int(kinds[i])];
    out += "],\"output\":" + line_text(take_output()) + ",\"values\":[" + values + "],\"modal\":\"" + game.modal +
           "\",\"textBox\":";
    if (game.text_box)
        out += "{\"heading\":" + cp1252(game.heading) + ",\"buffer\":" + cp1252(game.buffer) +
               ",\"limit\":" + std::to_string(game.limit) + "}";
    else
        out += "null";
    out += ",\"entry\":" + (game.entry ? cp1252(game.entry_label) : std::string("null")) + ",\"rows\":[";
    for (size_t i = 0; i < game.rows.size(); i++) {
        const std::vector<int32_t> &r = game.rows[i];
        out += std::string(i ? "," : "") + "[" + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
               std::to_string(r[2]) + "," + std::to_string(r[3]) + "]";
    }
    out += "],\"pointer\":[" + std::to_string(game.mouse_x) + "," + std::to_string(game.mouse_y) + "],\"svg\":";
    std::string svg;
    bool drew = take_frame_svg(svg);
    std::vector<std::string> cut;
    if (drew && svg.size() > MAX_SVG) {
        cut.push_back("the picture, of " + std::to_string(svg.size()) + " bytes: a record carries at most " +
                      std::to_string(MAX_SVG));
        drew = false;
    }
    out += drew ? line_text(svg) : "null";
    auto said = [&cut](size_t count, const std::string &what) {
        if (count)
            cut.push_back(what + " (" + std::to_string(count) + " left out)");
    };
    said(cut_lines, "transcript lines past the step's first " + std::to_string(MAX_TRANSCRIPT) + " bytes of them");
    said(cut_debug, "debug strings past the step's first " + std::to_string(MAX_DEBUG_LINES));
    said(cut_values, "values past the step's first " + std::to_string(MAX_VALUES));
    said(cut_ids, "page ids past their first " + std::to_string(MAX_ID) + " bytes");
    out += ",\"keys\":[";
    for (size_t i = 0; i < sizeof KEY_NAMES / sizeof KEY_NAMES[0]; i++)
        out += std::string(i ? "," : "") + "\"" + KEY_NAMES[i].name + "\"";
    out += "],\"cut\":[";
    for (size_t i = 0; i < cut.size(); i++)
        out += (i ? "," : "") + line_text(cut[i]);
    out += "]}\n";
    fwrite(out.data(), 1, out.size(), protocol);
    fflush(protocol);
    transcript.clear();
    kinds.clear();
    values.clear();
    transcript_bytes = debug_lines = value_count = 0;
    cut_lines = cut_debug = cut_values = cut_ids = 0;
}

} // namespace qdsim
