// A frame as SVG.  The game's own parts are stood in for: its screen is a
// plain dark rectangle, its modal frame a bordered box at modal_rect, its font
// DejaVu Sans; the module's rectangles and texts are drawn as it passed them.
#include <stdio.h>
#include <string.h>
#include "picture.h"
#include "codec/text_codec.h"

namespace picture {

namespace {

const char SCREEN_COLOUR[] = "#262A31";
const char FRAME_FILL[] = "#0B1122";
const char FRAME_EDGE[] = "#9AA8BF";
const char FONT_FAMILY[] = "'DejaVu Sans', Verdana, sans-serif";

std::string number(double v) {
    char text[32];
    snprintf(text, sizeof text, "%.7g", v);
    return text;
}

// An ARGB colour as an SVG colour attribute and its opacity attribute.
std::string paint(const char *colour, const char *opacity, uint32_t argb) {
    char text[96];
    snprintf(text, sizeof text, "%s=\"#%06X\" %s=\"%.4g\"", colour, argb & 0xFFFFFF, opacity, (argb >> 24) / 255.0);
    return text;
}

// Halfway between two ARGB colours, channel by channel.
uint32_t mean(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= (((a >> shift & 0xFF) + (b >> shift & 0xFF)) / 2) << shift;
    return out;
}

std::string box(const Draw &d) {
    return "x=\"" + number(d.x) + "\" y=\"" + number(d.y) + "\" width=\"" + number(d.width) + "\" height=\"" +
           number(d.height) + "\"";
}

// The game shades the first two corners with A and the last two with B, as
// the module passes A, A, B, B: a vertical gradient from the top edge to the
// bottom one.  Four different colours are averaged per edge.
void rect(std::string &out, const Draw &d, const std::string &id) {
    uint32_t top = mean(d.colour[0], d.colour[1]), bottom = mean(d.colour[2], d.colour[3]);
    if (top == bottom) {
        out += "<rect " + box(d) + " " + paint("fill", "fill-opacity", top) + "/>\n";
        return;
    }
    out += "<linearGradient id=\"" + id + "\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">";
    out += "<stop offset=\"0\" " + paint("stop-color", "stop-opacity", top) + "/>";
    out += "<stop offset=\"1\" " + paint("stop-color", "stop-opacity", bottom) + "/>";
    out += "</linearGradient>\n";
    out += "<rect " + box(d) + " fill=\"url(#" + id + ")\"/>\n";
}

// The game's y is the top of the text's line; SVG places the baseline.
void text(std::string &out, const Draw &d, const Style &style) {
    const char *anchor = d.alignment == game::ALIGN_RIGHT    ? "end"
                         : d.alignment == game::ALIGN_CENTRE ? "middle"
                                                             : "start";
    char dy[32];
    snprintf(dy, sizeof dy, "%.2f", ascent(style.font_size));
    out += "<text x=\"" + number(d.x) + "\" y=\"" + number(d.y) + "\" dy=\"" + dy + "\" text-anchor=\"" + anchor +
           "\" " + paint("fill", "fill-opacity", d.colour[0]) + ">" + xml_text(d.text) + "</text>\n";
}

void border(std::string &out, const Draw &d, int32_t fade) {
    char opacity[32];
    snprintf(opacity, sizeof opacity, "%.4g", (fade < 0 ? 0 : fade > 255 ? 255 : fade) / 255.0);
    out += std::string("<rect class=\"game-frame\" ") + box(d) + " rx=\"4\" fill=\"" + FRAME_FILL + "\" stroke=\"" +
           FRAME_EDGE + "\" stroke-width=\"2\" opacity=\"" + opacity +
           "\"><title>the game's modal frame (an approximation)</title></rect>\n";
}

} // namespace

uint32_t cp1252_char(unsigned char byte) {
    uint32_t code = pe::unicode_of_cp1252(byte);
    return code == pe::NOT_IN_CODE_PAGE ? uint32_t(pe::REPLACEMENT_CHARACTER) : code;
}

std::string xml_text(const std::string &bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c < 0x20 || c == 0x7F || pe::unicode_of_cp1252(c) == pe::NOT_IN_CODE_PAGE)
            pe::append_utf8(out, pe::REPLACEMENT_CHARACTER);
        else
            pe::append_utf8(out, pe::unicode_of_cp1252(c));
    }
    return out;
}

std::string svg(const Frame &frame, const Style &style, const std::string &id_prefix, const std::string &title) {
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(SCREEN_WIDTH) + "\" height=\"" +
                      number(SCREEN_HEIGHT) + "\" viewBox=\"0 0 " + number(SCREEN_WIDTH) + " " + number(SCREEN_HEIGHT) +
                      "\" font-family=\"" + FONT_FAMILY + "\" font-size=\"" + number(style.font_size) +
                      "\" xml:space=\"preserve\">\n";
    out += "<title>" + xml_text(title) + "</title>\n";
    out += "<rect class=\"screen\" x=\"0\" y=\"0\" width=\"" + number(SCREEN_WIDTH) + "\" height=\"" +
           number(SCREEN_HEIGHT) + "\" fill=\"" + SCREEN_COLOUR + "\"/>\n";
    int gradients = 0;
    for (const Draw &d : frame.draws) {
        if (d.kind == Draw::BORDER)
            border(out, d, frame.fade);
        else if (d.kind == Draw::RECT)
            rect(out, d, id_prefix + "g" + std::to_string(++gradients));
        else
            text(out, d, style);
    }
    if (frame.game_modal)
        out += "<text class=\"note\" x=\"320\" y=\"240\" text-anchor=\"middle\" fill=\"" + std::string(FRAME_EDGE) +
               "\" font-style=\"italic\">the game's own modal, not drawn here</text>\n";
    return out + "</svg>\n";
}

} // namespace picture
