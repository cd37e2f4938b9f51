// Validation as the exports run it: the first broken rule refuses the
// description.  The rules themselves are in validate_rules.h.
#include "registry/validate_rules.h"

namespace tarvel {

namespace {

// Stops at the first broken rule and tells it through *why, when asked.
struct FirstReject {
    static const bool ALL = false;
    RejectInfo *why;
    int broken(RejectInfo info) {
        if (why)
            *why = info;
        return 0;
    }
};

} // namespace

int valid_slider(const QdOptionsSlider *slider, RejectInfo *why) {
    FirstReject r = {why};
    return rules::slider_rules(slider, -1, -1, r);
}

int valid_page(const QdOptionsPage *page, const QdOptionsSlider *default_slider, QdOptionsPageSliders field_sliders,
               uint32_t max_fields, RejectInfo *why) {
    FirstReject r = {why};
    return rules::page_rules(page, -1, default_slider, field_sliders, max_fields, Reject::SLIDER_FIELD_WITHOUT_SLIDER,
                             r);
}

int valid_own_page(int32_t version, const QdOptionsPage *page, RejectInfo *why) {
    FirstReject r = {why};
    return rules::own_page_rules(version, page, r);
}

int valid_group(int32_t version, const QdOptionsGroup *group, QdOptionsSliderTable sliders, uint32_t max_fields,
                RejectInfo *why) {
    FirstReject r = {why};
    return rules::group_rules(version, group, sliders, max_fields, r);
}

} // namespace tarvel
