// Validation of a provider's description, whole, before anything is stored.
// The menu later trusts these limits and checks nothing but a reported choice
// index, so every count is checked before the array it sizes is read.
#include <math.h>
#include "registry/ascii_compare.h"
#include "registry/registry.h"

static const uint32_t MAX_FIELD_FLAGS = QD_FIELD_FALLBACK | QD_FIELD_SLIDER;

static int reject(RejectInfo *why, Reject code, int32_t page = -1, int32_t field = -1,
                  int32_t index = -1) {
    if (why) *why = RejectInfo{code, page, field, index};
    return 0;
}

int valid_slider(const QdOptionsSlider *slider, RejectInfo *why) {
    if (!isfinite(slider->minimum)) return reject(why, Reject::SLIDER_MINIMUM_NOT_FINITE);
    if (!slider->bands) return reject(why, Reject::SLIDER_NO_BANDS);
    if (slider->band_count < 1 || slider->band_count > MAX_SLIDER_BANDS)
        return reject(why, Reject::SLIDER_BAND_COUNT);
    double previous = slider->minimum;
    for (uint32_t b = 0; b < slider->band_count; b++) {
        const QdOptionsBand *band = &slider->bands[b];
        // Negated so that a NaN maximum fails as well.
        if (!(band->maximum > previous)) return reject(why, Reject::BAND_NOT_ABOVE_PREVIOUS, -1, -1, b);
        if (!isfinite(band->maximum)) return reject(why, Reject::BAND_NOT_FINITE, -1, -1, b);
        if (band->steps < 1 || band->steps > MAX_BAND_STEPS) return reject(why, Reject::BAND_STEPS, -1, -1, b);
        previous = band->maximum;
    }
    return 1;
}

// A page on its own or one of a group's, once the version is known good.
static int check_page(const QdOptionsPage *page, const QdOptionsSlider *default_slider,
                      QdOptionsPageSliders field_sliders, uint32_t max_fields, RejectInfo *why) {
    if (!page) return reject(why, Reject::PAGE_NULL);
    if (!page->id || !page->id[0]) return reject(why, Reject::PAGE_ID);
    if (!page->name || !page->description) return reject(why, Reject::PAGE_STRINGS);
    if (!page->get || !page->set) return reject(why, Reject::PAGE_CALLBACKS);
    if (!page->fields) return reject(why, Reject::PAGE_FIELDS);
    if (page->field_count < 1 || page->field_count > max_fields) return reject(why, Reject::FIELD_COUNT);

    for (uint32_t i = 0; i < page->field_count; i++) {
        const QdOptionsField *f = &page->fields[i];
        if (!f->name || !f->description) return reject(why, Reject::FIELD_STRINGS, -1, i);
        if (f->flags > MAX_FIELD_FLAGS) return reject(why, Reject::FIELD_FLAGS, -1, i);
        if (f->option_count > MAX_FIELD_OPTIONS) return reject(why, Reject::FIELD_OPTION_COUNT, -1, i);
        if (f->option_count != 0) {
            if (!f->options) return reject(why, Reject::CHOICE_NO_OPTIONS, -1, i);
            if (f->flags != 0) return reject(why, Reject::CHOICE_WITH_FLAGS, -1, i);
        }
        // A field's own slider wins; only without one does the group's default count.
        const QdOptionsSlider *own = field_sliders ? field_sliders[i] : nullptr;
        if (own) {
            if (!(f->flags & QD_FIELD_SLIDER)) return reject(why, Reject::SLIDER_CELL_ON_NON_SLIDER, -1, i);
            if (!valid_slider(own, why)) {
                if (why) why->field = i;
                return 0;
            }
        } else if ((f->flags & QD_FIELD_SLIDER) && !default_slider) {
            return reject(why, Reject::SLIDER_FIELD_WITHOUT_SLIDER, -1, i);
        }
        for (uint32_t k = 0; k < f->option_count; k++)
            if (!f->options[k]) return reject(why, Reject::OPTION_NULL, -1, i, k);
    }
    return 1;
}

int valid_page(int32_t version, const QdOptionsPage *page, RejectInfo *why) {
    if (version != QD_OPTIONS_VERSION) return reject(why, Reject::BAD_VERSION);
    // No default slider and no per-field sliders: a page on its own has no slider fields.
    return check_page(page, nullptr, nullptr, MAX_PAGE_FIELDS, why);
}

int valid_group(int32_t version, const QdOptionsGroup *group, QdOptionsSliderTable sliders,
                uint32_t max_fields, RejectInfo *why) {
    if (version != QD_OPTIONS_VERSION) return reject(why, Reject::BAD_VERSION);
    if (!group) return reject(why, Reject::GROUP_NULL);
    if (!group->id || !group->id[0]) return reject(why, Reject::GROUP_ID);
    if (!group->name || !group->description) return reject(why, Reject::GROUP_STRINGS);
    if (!group->pages) return reject(why, Reject::GROUP_PAGES);
    if (group->page_count < 1 || group->page_count > MAX_GROUP_PAGES) return reject(why, Reject::PAGE_COUNT);
    // Checked even when no field uses it: it is part of the description.
    if (group->default_slider && !valid_slider(group->default_slider, why)) return 0;

    for (uint32_t i = 0; i < group->page_count; i++) {
        const QdOptionsPage *page = &group->pages[i];
        if (!check_page(page, group->default_slider, sliders ? sliders[i] : nullptr, max_fields, why)) {
            if (why) why->page = i;
            return 0;
        }
        for (uint32_t j = 0; j < i; j++)
            if (ascii_compare(group->pages[j].id, page->id) == 0)
                return reject(why, Reject::DUPLICATE_PAGE_ID, i, -1, j);
    }
    return 1;
}
