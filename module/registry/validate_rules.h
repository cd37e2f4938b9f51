// The rules a provider's description must follow, written once for two
// readers.  The module's exports stop at the first broken rule and answer 0
// (FirstReject, validate.cpp); qdsim walks on and lists every broken rule it
// can reach, so a provider's author fixes them in one go.
//
// A reporter R has `static const bool ALL` (walk on after a broken rule?)
// and `int broken(RejectInfo)`, which records one and answers 0.  Even when
// walking on, a null pointer or a count out of range ends the walk of what
// it sizes or points to: nothing is read that has not been checked first.
#pragma once
#include <math.h>
#include "registry/ascii_compare.h"
#include "registry/registry.h"

namespace tarvel {

namespace rules {

// A rule that, broken, leaves the rest of the record readable.
#define QD_RULE(holds, ...)                     \
    if (!(holds)) {                             \
        ok = r.broken(RejectInfo{__VA_ARGS__}); \
        if (!R::ALL)                            \
            return 0;                           \
    }
// A rule the rest of the walk depends on.
#define QD_NEEDED(holds, ...) \
    if (!(holds))             \
        return r.broken(RejectInfo{__VA_ARGS__});
// A walk of a part of the record, with its own rules.
#define QD_PART(walk) \
    if (!(walk)) {    \
        ok = 0;       \
        if (!R::ALL)  \
            return 0; \
    }

static const uint32_t MAX_FIELD_FLAGS = QD_FIELD_FALLBACK | QD_FIELD_SLIDER;

// A slider that is there; `page` and `field` say whose it is (-1, -1: the
// group's default_slider).
template <class R> int slider_rules(const QdOptionsSlider *slider, int32_t page, int32_t field, R &r) {
    int ok = 1;
    QD_RULE(isfinite(slider->minimum), Reject::SLIDER_MINIMUM_NOT_FINITE, page, field, -1)
    QD_NEEDED(slider->bands, Reject::SLIDER_NO_BANDS, page, field, -1)
    QD_NEEDED(slider->band_count >= 1 && slider->band_count <= MAX_SLIDER_BANDS, Reject::SLIDER_BAND_COUNT, page, field,
              -1)
    // A walk that goes on past a bad bound compares the next band with the
    // last good one, so that one bad number is reported once.
    double previous = R::ALL && !isfinite(slider->minimum) ? -HUGE_VAL : slider->minimum;
    for (uint32_t b = 0; b < slider->band_count; b++) {
        const QdOptionsBand *band = &slider->bands[b];
        // Negated so that a NaN maximum fails as well.
        QD_RULE(band->maximum > previous, Reject::BAND_NOT_ABOVE_PREVIOUS, page, field, int32_t(b))
        QD_RULE(isfinite(band->maximum), Reject::BAND_NOT_FINITE, page, field, int32_t(b))
        QD_RULE(band->steps >= 1 && band->steps <= MAX_BAND_STEPS, Reject::BAND_STEPS, page, field, int32_t(b))
        if (band->maximum > previous && isfinite(band->maximum))
            previous = band->maximum;
    }
    return ok;
}

// A page on its own (page -1, no sliders at all) or page `index` of a group.
// `no_slider` is the code for a slider field that gets no slider.
template <class R>
int page_rules(const QdOptionsPage *page, int32_t index, const QdOptionsSlider *default_slider,
               QdOptionsPageSliders field_sliders, uint32_t max_fields, Reject no_slider, R &r) {
    int ok = 1;
    QD_NEEDED(page, Reject::PAGE_NULL, index, -1, -1)
    QD_RULE(page->id && page->id[0], Reject::PAGE_ID, index, -1, -1)
    QD_RULE(page->name && page->description, Reject::PAGE_STRINGS, index, -1, -1)
    QD_RULE(page->get && page->set, Reject::PAGE_CALLBACKS, index, -1, -1)
    QD_NEEDED(page->fields, Reject::PAGE_FIELDS, index, -1, -1)
    QD_NEEDED(page->field_count >= 1 && page->field_count <= max_fields, Reject::FIELD_COUNT, index, -1, -1)

    for (uint32_t i = 0; i < page->field_count; i++) {
        const QdOptionsField *f = &page->fields[i];
        int32_t at = int32_t(i);
        QD_RULE(f->name && f->description, Reject::FIELD_STRINGS, index, at, -1)
        QD_RULE(f->flags <= MAX_FIELD_FLAGS, Reject::FIELD_FLAGS, index, at, -1)
        QD_RULE(f->option_count <= MAX_FIELD_OPTIONS, Reject::FIELD_OPTION_COUNT, index, at, -1)
        if (f->option_count != 0) {
            QD_RULE(f->options, Reject::CHOICE_NO_OPTIONS, index, at, -1)
            QD_RULE(f->flags == 0, Reject::CHOICE_WITH_FLAGS, index, at, -1)
        }
        // A field's own slider wins; only without one does the group's default count.
        const QdOptionsSlider *own = field_sliders ? field_sliders[i] : nullptr;
        if (own) {
            QD_RULE(f->flags & QD_FIELD_SLIDER, Reject::SLIDER_CELL_ON_NON_SLIDER, index, at, -1)
            QD_PART(slider_rules(own, index, at, r))
        } else {
            QD_RULE(!(f->flags & QD_FIELD_SLIDER) || default_slider, no_slider, index, at, -1)
        }
        if (f->options && f->option_count <= MAX_FIELD_OPTIONS)
            for (uint32_t k = 0; k < f->option_count; k++)
                QD_RULE(f->options[k], Reject::OPTION_NULL, index, at, int32_t(k))
    }
    return ok;
}

template <class R> int own_page_rules(int32_t version, const QdOptionsPage *page, R &r) {
    QD_NEEDED(version == QD_OPTIONS_VERSION, Reject::BAD_VERSION, -1, -1, -1)
    // No default slider and no per-field sliders: a page on its own has no slider fields.
    return page_rules(page, -1, nullptr, nullptr, MAX_PAGE_FIELDS, Reject::SLIDER_FIELD_ON_OWN_PAGE, r);
}

template <class R>
int group_rules(int32_t version, const QdOptionsGroup *group, QdOptionsSliderTable sliders, uint32_t max_fields, R &r) {
    int ok = 1;
    QD_NEEDED(version == QD_OPTIONS_VERSION, Reject::BAD_VERSION, -1, -1, -1)
    QD_NEEDED(group, Reject::GROUP_NULL, -1, -1, -1)
    QD_RULE(group->id && group->id[0], Reject::GROUP_ID, -1, -1, -1)
    QD_RULE(group->name && group->description, Reject::GROUP_STRINGS, -1, -1, -1)
    QD_NEEDED(group->pages, Reject::GROUP_PAGES, -1, -1, -1)
    QD_NEEDED(group->page_count >= 1 && group->page_count <= MAX_GROUP_PAGES, Reject::PAGE_COUNT, -1, -1, -1)
    // Checked even when no field uses it: it is part of the description.
    if (group->default_slider)
        QD_PART(slider_rules(group->default_slider, -1, -1, r))

    for (uint32_t i = 0; i < group->page_count; i++) {
        const QdOptionsPage *page = &group->pages[i];
        QD_PART(page_rules(page, int32_t(i), group->default_slider, sliders ? sliders[i] : nullptr, max_fields,
                           Reject::SLIDER_FIELD_WITHOUT_SLIDER, r))
        // A missing id was reported with its page.
        for (uint32_t j = 0; j < i && page->id && page->id[0]; j++)
            if (group->pages[j].id && group->pages[j].id[0])
                QD_RULE(ascii_compare(group->pages[j].id, page->id) != 0, Reject::DUPLICATE_PAGE_ID, int32_t(i), -1,
                        int32_t(j))
    }
    return ok;
}

// Every broken rule, in the order the walk meets them; past the room here
// only counted.
struct AllRejects {
    static const bool ALL = true;
    RejectInfo list[64];
    uint32_t count = 0; // broken rules met, recorded or not
    int broken(RejectInfo info) {
        if (count < sizeof list / sizeof list[0])
            list[count] = info;
        count++;
        return 0;
    }
};

#undef QD_RULE
#undef QD_NEEDED
#undef QD_PART

} // namespace rules

} // namespace tarvel
