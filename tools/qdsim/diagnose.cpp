// What qdsim tells a provider's author about a description and its values:
// every rule a refused description broke, named by page, field and value;
// records that will not outlive the registration; `get` answers that a
// player would see wrongly.
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>
#include <set>
#include <tuple>
#include <vector>
#include <string>
#include <stdint.h>
#include "formatted.h"
#include "loader/loader.h"
#include "diagnose.h"
#include "transcript.h"
#include "menu/slider.h"
#include "registry/validate_rules.h"

using namespace tarvel;

// glibc sets this at startup; on_stack() takes it as its upper bound.
extern "C" void *__libc_stack_end; // glibc: the top of the main thread's stack
// Only the address of `end` has a meaning: the linker places the symbol and no char is stored for
// it.
extern "C" char end;               // the linker: the end of the program's data, where the heap starts

namespace qdsim {

namespace {

// For these codes records() looks up a slider, and where() reads the reason's index as a band
// number.
bool is_slider_code(Reject c) {
    return c == Reject::SLIDER_MINIMUM_NOT_FINITE || c == Reject::SLIDER_NO_BANDS || c == Reject::SLIDER_BAND_COUNT ||
           c == Reject::BAND_NOT_ABOVE_PREVIOUS || c == Reject::BAND_NOT_FINITE || c == Reject::BAND_STEPS;
}

// The records a reason concerns, as far as the walk found them readable.
struct Records {
    const QdOptionsGroup *group; // null for a page on its own
    const QdOptionsPage *page;   // the page on its own, or the group's page of the reason
    const QdOptionsField *field;
    const QdOptionsSlider *slider; // of a slider code
};

// Turns the indices of a reason into pointers, for where() and value() to read. A negative index
// means the reason has no such level, and its pointer stays as it began. A page on its own comes
// in as `own` with a null group; for a group `own` is null until the reason names a page.
Records records(const RejectInfo &why, const QdOptionsGroup *group, const QdOptionsPage *own,
                QdOptionsSliderTable sliders) {
    Records r = {group, own, nullptr, nullptr};
    if (group && why.page >= 0)
        r.page = &group->pages[why.page];
    // With FIELD_COUNT the count itself is refused, so no entry of the fields array is looked up.
    if (r.page && why.field >= 0 && why.code != Reject::FIELD_COUNT)
        r.field = &r.page->fields[why.field];
    if (is_slider_code(why.code)) {
        // A slider code without a field is about the group's default slider; with one, the slider
        // comes from the table, by page and then by field.
        if (why.field < 0)
            r.slider = group ? group->default_slider : nullptr;
        else if (sliders && sliders[why.page])
            r.slider = sliders[why.page][why.field];
    }
    return r;
}

// A null or empty name leaves just the number, as in "field 2".
std::string named(const char *what, int32_t index, const char *name) {
    std::string out = formatted("%s %d", what, index);
    if (name && name[0])
        out += " " + quote(name, 64);
    return out;
}

// "page 1 "audio", field 2 "volume", band 1", or "the group's default_slider".
std::string where(const RejectInfo &why, const Records &r) {
    std::vector<std::string> parts;
    if (is_slider_code(why.code) && why.field < 0) {
        parts.push_back("the group's default_slider");
    } else {
        if (why.page >= 0)
            parts.push_back(named("page", why.page, r.page ? r.page->id : nullptr));
        if (why.field >= 0)
            parts.push_back(named("field", why.field, r.field ? r.field->name : nullptr));
    }
    // The index means something else for each code, so only these two kinds become part of the
    // place. For DUPLICATE_PAGE_ID it is the other page, which value() names instead.
    if (why.code == Reject::OPTION_NULL)
        parts.push_back(formatted("choice %d", why.index));
    else if (why.index >= 0 && is_slider_code(why.code))
        parts.push_back(formatted("band %d", why.index));
    std::string out;
    for (const std::string &p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

// The value that broke the rule, where there is one to show.
std::string value(const RejectInfo &why, const Records &r, int32_t version) {
    // The band cases below use `band` without a test, so their codes must come with a slider and
    // an index of 0 or more.
    const QdOptionsBand *band = r.slider && why.index >= 0 ? &r.slider->bands[why.index] : nullptr;
    switch (why.code) {
    case Reject::BAD_VERSION: return formatted("version is %d", version);
    case Reject::PAGE_COUNT: return formatted("page_count is %u", r.group->page_count);
    case Reject::FIELD_COUNT: return formatted("field_count is %u", r.page->field_count);
    case Reject::FIELD_FLAGS:
    case Reject::CHOICE_WITH_FLAGS: return formatted("flags is %u", r.field->flags);
    case Reject::FIELD_OPTION_COUNT: return formatted("option_count is %u", r.field->option_count);
    case Reject::SLIDER_MINIMUM_NOT_FINITE: return formatted("minimum is %g", r.slider->minimum);
    case Reject::SLIDER_BAND_COUNT: return formatted("band_count is %u", r.slider->band_count);
    case Reject::BAND_NOT_ABOVE_PREVIOUS:
        // Band 0 is compared with the slider's minimum, band 2 with the maximum of band 1. Twelve
        // digits keep close values apart: %g would print 1.0000001 as 1.
        return formatted("maximum is %.12g, after %.12g", band->maximum,
                         why.index ? r.slider->bands[why.index - 1].maximum : r.slider->minimum);
    case Reject::BAND_NOT_FINITE: return formatted("maximum is %g", band->maximum);
    case Reject::BAND_STEPS: return formatted("steps is %u", band->steps);
    case Reject::PAGE_CALLBACKS:
        // This code means at least one of the two is null, so when neither the first nor the
        // second test holds it must be `set`.
        return !r.page->get && !r.page->set ? "get and set are null" : !r.page->get ? "get is null" : "set is null";
    case Reject::DUPLICATE_PAGE_ID: return named("page", why.index, r.group->pages[why.index].id);
    default: return "";
    }
}

// Runs `walk`, which reports every broken rule into `all`, and makes one line of each: the place,
// the rule's text and the offending value. Callers pass either `group` or `own` and null for the
// other, as records() expects.
template <class Walk>
std::vector<std::string> reasons(Walk walk, const QdOptionsGroup *group, const QdOptionsPage *own,
                                 QdOptionsSliderTable sliders, int32_t version) {
    rules::AllRejects all;
    walk(all);
    std::vector<std::string> out;
    // The count can run past the 64 entries read here: with 70 rejects, 64 are written out and the
    // last line says "and 6 more".
    uint32_t shown = all.count < 64 ? all.count : 64;
    for (uint32_t i = 0; i < shown; i++) {
        const RejectInfo &why = all.list[i];
        Records r = records(why, group, own, sliders);
        std::string at = where(why, r), v = value(why, r, version);
        // Place and value may each be empty, and then their separator goes too.
        out.push_back((at.empty() ? "" : at + ": ") + reject_text(why.code) + (v.empty() ? "" : "; " + v));
    }
    if (all.count > shown)
        out.push_back(formatted("and %u more", all.count - shown));
    return out;
}

// Memory of the process beyond the loaded images.
bool on_stack(const void *p) {
    char here;
    return p >= (const void *)&here && p < __libc_stack_end;
}
// This is the brk heap, up to the current break. Large blocks that malloc maps separately lie
// outside it, and place_of() then calls them memory allocated at run time.
bool on_heap(const void *p) { return p >= (const void *)&end && p < sbrk(0); }

} // namespace

// Cuts at the last separator of either kind, as a path may be a Windows or a Unix one; a path
// without any is returned whole.
std::string dll_name(const pe::Module *m) {
    if (!m)
        return "an unknown caller";
    const std::string &path = pe::path(m);
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty answer means the pointer lies in the owner's own image, the one place that needs no
// warning; callers test for that. Any other answer is a phrase to follow "lies".
std::string place_of(const void *p, const pe::Module *owner) {
    const pe::Module *m = pe::module_at(p);
    // The test of `m` matters when `owner` is null: without it, memory outside every image would
    // count as the owner's.
    if (m && m == owner)
        return "";
    if (m)
        return "in " + dll_name(m) + "'s image";
    if (on_stack(p))
        return "on the stack";
    if (on_heap(p))
        return "on the heap";
    return "in memory allocated at run time";
}

// Tells whether an address falls in a range known to belong to the process; same_label() asks
// before it reads a label. Separately mapped blocks answer false, so labels there are not
// compared.
bool known_memory(const void *p) { return pe::module_at(p) || on_stack(p) || on_heap(p); }

// A page on its own has no slider table, so records() finds no slider for its reasons.
std::vector<std::string> page_reasons(int32_t version, const QdOptionsPage *page) {
    return reasons([&](rules::AllRejects &all) { rules::own_page_rules(version, page, all); }, nullptr, page, nullptr,
                   version);
}

std::vector<std::string> group_reasons(int32_t version, const QdOptionsGroup *group, QdOptionsSliderTable sliders,
                                       uint32_t max_fields) {
    return reasons([&](rules::AllRejects &all) { rules::group_rules(version, group, sliders, max_fields, all); }, group,
                   nullptr, sliders, version);
}

// ---- records that must outlive the registration ---------------------------

namespace {

// Walks the records of one registration and warns of each pointer that leaves the owner's image
// and each pair of labels that read alike. page() follows the fields array without a null test, so
// the description's counts and arrays must agree before this runs.
struct RecordCheck {
    const pe::Module *owner;
    std::string id; // of the registration
    // Two labels the player would read as one.
    void same_label(const char *a, const char *b, const std::string &which, const char *fix) const {
        // Null and unknown pointers are ruled out before strcasecmp reads them. "Volume" and
        // "VOLUME" count as alike.
        if (a && b && known_memory(a) && known_memory(b) && strcasecmp(a, b) == 0)
            warning("register %s: %s are labelled alike, %s and %s (letter case ignored): %s",
                    quote(id.c_str()).c_str(), which.c_str(), quote(a, 64).c_str(), quote(b, 64).c_str(), fix);
    }
    void at(const void *p, const std::string &what) const {
        // Null is passed over here, so callers can hand in optional pointers such as the default
        // slider untested.
        if (!p)
            return;
        std::string place = place_of(p, owner);
        if (!place.empty())
            warning("register %s: %s lies %s, not in %s's image; the module keeps the pointer for the rest of "
                    "the process: use static data",
                    quote(id.c_str()).c_str(), what.c_str(), place.c_str(), dll_name(owner).c_str());
    }
    void slider(const QdOptionsSlider *s, const std::string &whose) const {
        at(s, whose);
        if (s)
            at(s->bands, whose + "'s bands");
    }
    // `prefix` is empty for a page on its own and names the page for one in a group, so that every
    // message below says where its record is.
    void page(const QdOptionsPage *p, const std::string &prefix) const {
        at(p->id, prefix + "the id");
        at(p->name, prefix + "the name");
        at(p->description, prefix + "the description");
        at(p->fields, prefix + "the fields array");
        for (uint32_t f = 0; f < p->field_count; f++) {
            const QdOptionsField &field = p->fields[f];
            std::string in = prefix + named("field", int32_t(f), field.name) + ": ";
            // Comparing with earlier fields only takes each pair once; three fields of the same
            // name give three warnings: 0 and 1, 0 and 2, 1 and 2.
            for (uint32_t g = 0; g < f; g++)
                same_label(p->fields[g].name, field.name,
                           prefix + named("field", int32_t(g), p->fields[g].name) + " and " +
                               named("field", int32_t(f), field.name),
                           "the player sees two rows alike: name the fields apart");
            // A field without options has a null array, which ends the loop before it is indexed.
            for (uint32_t k = 0; field.options && k < field.option_count; k++)
                for (uint32_t j = 0; j < k; j++)
                    same_label(field.options[j], field.options[k],
                               in + formatted("choices %u %s and %u %s", j, quote(field.options[j], 64).c_str(), k,
                                              quote(field.options[k], 64).c_str()),
                               "the player cannot tell the two apart: label them apart");
            at(field.name, in + "the name");
            at(field.description, in + "the description");
            at(field.options, in + "the options array");
            for (uint32_t k = 0; field.options && k < field.option_count; k++)
                at(field.options[k], in + formatted("choice %u", k));
        }
    }
};

} // namespace

void check_page_records(const QdOptionsPage *page, const pe::Module *owner) {
    // The id is copied into a std::string, so it must not be null.
    RecordCheck c = {owner, page->id};
    c.at(page, "the page record");
    c.page(page, "");
}

// Checks the group's own pointers first, then each page with its sliders. The group's id must not
// be null, as it is copied for the messages.
void check_group_records(const QdOptionsGroup *group, QdOptionsSliderTable sliders, const pe::Module *owner) {
    RecordCheck c = {owner, group->id};
    c.at(group, "the group record");
    c.at(group->id, "the group's id");
    c.at(group->name, "the group's name");
    c.at(group->description, "the group's description");
    c.at(group->pages, "the pages array");
    c.slider(group->default_slider, "the default_slider");
    c.at(sliders, "the slider table");
    for (uint32_t p = 0; p < group->page_count; p++) {
        const QdOptionsPage *page = &group->pages[p];
        std::string in = named("page", int32_t(p), page->id) + ": ";
        // Pages are compared by the name the player sees, but the message gives their ids, which
        // tell two pages of one name apart.
        for (uint32_t q = 0; q < p; q++)
            c.same_label(group->pages[q].name, page->name,
                         formatted("pages %u %s and %u %s", q, quote(group->pages[q].id, 64).c_str(), p,
                                   quote(page->id, 64).c_str()),
                         "the player sees two sections alike: name the pages apart");
        c.page(page, in);
        // The table has two levels: an array for each page, then a slider pointer for each field.
        // A null at either level means no slider, and slider() takes a null itself. This step
        // stays last in the loop, since `continue` skips the rest of the page's checks.
        if (!sliders || !sliders[p])
            continue;
        c.at(sliders[p], in + "the slider array");
        for (uint32_t f = 0; f < page->field_count; f++)
            c.slider(sliders[p][f], in + named("field", int32_t(f), page->fields[f].name) + ": the slider");
    }
}

// ---- get answers ----------------------------------------------------------

void check_answer(const Answer &a) {
    // Each kind of fault once for each field: the menu asks many times a second.
    static std::set<std::tuple<const void *, int32_t, int>> told;
    // `a.field` is not checked against the page's field count; it must be a valid index.
    const QdOptionsField &f = a.page->fields[a.field];
    // The page record's address, the field and the kind make the key, so a field can still get one
    // warning of each other kind. Kind 2 serves both empty-text messages, which cannot meet: one
    // needs a slider, the other needs none.
    auto tell = [&](int kind, const std::string &text) {
        if (told.insert(std::make_tuple((const void *)a.page, a.field, kind)).second)
            warning("get %s %d %s: %s", shown_label(a.label).c_str(), a.field, quote(f.name, 64).c_str(), text.c_str());
    };
    const QdOptionsValue &v = *a.value;
    bool full = !memchr(v.text, 0, sizeof v.text);
    // strlen runs only when a NUL was found within the array; otherwise the last byte is dropped,
    // which leaves 31 characters.
    std::string text(v.text, full ? sizeof v.text - 1 : strlen(v.text)); // what the menu keeps
    if (f.option_count) {
        // The cast makes a negative choice huge (-1 becomes 4294967295), so one comparison catches
        // both ends.
        if (uint32_t(v.choice) >= f.option_count)
            tell(0, formatted("choice %d is not one of the field's %u options: the menu shows \"-\"", v.choice,
                              f.option_count));
    } else {
        if (full)
            tell(1, "the 32 text bytes hold no NUL: the menu shows the first 31");
        if (text.empty() && !a.slider)
            tell(2, "an empty text: the menu shows \"-\"");
    }
    if (a.slider) {
        // As the slider editor loads it: an empty text is 1, and the value is
        // held to the slider's range.
        const QdOptionsSlider &s = *a.slider;
        // Bands must rise, so the last one's maximum is the top of the range; the slider needs at
        // least one band.
        double high = s.bands[s.band_count - 1].maximum;
        char *stop;
        // strtod sets `stop` only when there is text, so the empty case must stay first in the
        // chain below.
        double x = text.empty() ? 1 : strtod(text.c_str(), &stop);
        double loaded = tarvel::slider_start(&s, text.c_str());
        if (text.empty())
            tell(2, formatted("an empty slider value: the menu shows \"-\" and the slider editor starts at %.12g",
                              loaded));
        else if (*stop || stop == text.c_str())
            tell(3, formatted("%s is not a number that strtod reads whole: the slider editor starts at %.12g",
                              quote(text.c_str()).c_str(), loaded));
        else if (loaded != x)
            tell(4, formatted("%.12g lies outside the slider's range %.12g to %.12g: the slider editor starts at %.12g",
                              x, s.minimum, high, loaded));
    }
    // A note is optional. One outside the owner's image is reported because its memory might be
    // reused before the next get.
    if (v.note) {
        std::string place = place_of(v.note, a.owner);
        if (!place.empty())
            tell(5, formatted("the note lies %s, not in %s's image; it must stay valid until the next get: use "
                              "static data",
                              place.c_str(), dll_name(a.owner).c_str()));
    }
}

} // namespace qdsim
