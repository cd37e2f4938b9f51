// Whether a frame's texts fit, by the stand-in font's metric: every text
// within the panel's left and right edges, and no two texts of one line (the
// same y) over each other, as a long value beside a long label would be.
#include <stdio.h>
#include "picture.h"
#include "transcript_text.h"

namespace picture {

namespace {

struct Span {
    double left, right;
};

Span span(const Draw &t, const Style &style) {
    double w = text_width(t.text, style.font_size);
    if (t.alignment == game::ALIGN_RIGHT)
        return {t.x - w, t.x};
    if (t.alignment == game::ALIGN_CENTRE)
        return {t.x - w / 2, t.x + w / 2};
    return {t.x, t.x + w};
}

std::string where(const std::string &text, Span s) {
    char at[64];
    snprintf(at, sizeof at, " at x %.0f..%.0f", s.left, s.right);
    return qdsim::quoted(text) + at;
}

} // namespace

std::vector<std::string> width_problems(const Frame &frame, const Style &style) {
    std::vector<const Draw *> texts;
    const Draw *panel = nullptr;
    for (const Draw &d : frame.draws) {
        if (d.kind == Draw::TEXT)
            texts.push_back(&d);
        else if (d.kind == Draw::RECT && !panel)
            panel = &d; // the panel is the first thing the module draws
    }
    std::vector<std::string> out;
    if (texts.empty())
        return out;
    const std::string page = "page " + qdsim::quoted(texts[0]->text);
    for (size_t i = 0; i < texts.size(); i++) {
        const Draw &t = *texts[i];
        if (t.text.empty())
            continue;
        // The field: the label that starts the text's line, else the nearest
        // label above it (the section bar's label above a slider's scale);
        // none when the text is that label.
        const Draw *label = nullptr;
        for (const Draw *u : texts)
            if (u->alignment == game::ALIGN_LEFT && u->y <= t.y && (!label || u->y > label->y))
                label = u;
        std::string name = page + (label && label != &t ? " field " + qdsim::quoted(label->text) : "") + ": ";
        Span s = span(t, style);
        if (panel && (s.left < panel->x || s.right > panel->x + panel->width)) {
            char edge[64];
            snprintf(edge, sizeof edge, " runs past the panel's edge (x %.0f..%.0f)", panel->x,
                     panel->x + panel->width);
            out.push_back(name + where(t.text, s) + edge);
        }
        for (size_t j = 0; j < i; j++) {
            const Draw &u = *texts[j];
            Span o = span(u, style);
            if (u.y == t.y && !u.text.empty() && s.left < o.right && o.left < s.right)
                out.push_back(name + where(t.text, s) + " runs into " + where(u.text, o));
        }
    }
    return out;
}

} // namespace picture
