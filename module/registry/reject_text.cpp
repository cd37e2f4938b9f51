// One-line explanations of the reasons a description is refused, which qdsim
// prints so that a provider's author knows what to change.
#include "registry/registry.h"

namespace tarvel {

// The lines below state the limits in words.
static_assert(MAX_GROUP_PAGES == 7 && MAX_PAGE_FIELDS == 7 && MAX_PAGE_FIELDS_EX == 12 && MAX_FIELD_OPTIONS == 7 &&
                  MAX_SLIDER_BANDS == 5 && MAX_BAND_STEPS == 10000 && MAX_ENTRIES == 32,
              "a limit changed: change its line below too");

const char *reject_text(Reject code) {
    switch (code) {
    case Reject::ACCEPTED: return "accepted";
    case Reject::BAD_VERSION: return "the interface version must be 1";
    case Reject::GROUP_NULL: return "the group pointer is null";
    case Reject::GROUP_ID: return "the group's id is null or empty";
    case Reject::GROUP_STRINGS: return "the group's name or description is null";
    case Reject::GROUP_PAGES: return "the group's pages pointer is null";
    case Reject::PAGE_COUNT: return "a group needs 1 to 7 pages";
    case Reject::PAGE_NULL: return "the page pointer is null";
    case Reject::PAGE_ID: return "the page's id is null or empty";
    case Reject::PAGE_STRINGS: return "the page's name or description is null";
    case Reject::PAGE_CALLBACKS: return "the page's get or set callback is null";
    case Reject::PAGE_FIELDS: return "the page's fields pointer is null";
    case Reject::FIELD_COUNT: return "a page needs 1 to 7 fields (1 to 12 through QdOptions_RegisterGroupEx)";
    case Reject::FIELD_STRINGS: return "the field's name or description is null";
    case Reject::FIELD_FLAGS: return "the field's flags may only combine QD_FIELD_FALLBACK and QD_FIELD_SLIDER";
    case Reject::FIELD_OPTION_COUNT: return "a field has at most 7 choices";
    case Reject::CHOICE_NO_OPTIONS: return "a choice field's options pointer is null";
    case Reject::CHOICE_WITH_FLAGS: return "a choice field must have flags 0";
    case Reject::SLIDER_CELL_ON_NON_SLIDER: return "a per-field slider is given for a field without QD_FIELD_SLIDER";
    case Reject::SLIDER_FIELD_WITHOUT_SLIDER:
        return "a QD_FIELD_SLIDER field has neither its own slider nor the group's default_slider";
    case Reject::SLIDER_FIELD_ON_OWN_PAGE:
        return "a page registered on its own cannot have QD_FIELD_SLIDER fields: register a group with a "
               "default_slider";
    case Reject::OPTION_NULL: return "a choice label is null";
    case Reject::DUPLICATE_PAGE_ID:
        return "the page's id equals an earlier page's id in the group (letter case ignored)";
    case Reject::SLIDER_MINIMUM_NOT_FINITE: return "the slider's minimum is infinite or NaN";
    case Reject::SLIDER_NO_BANDS: return "the slider's bands pointer is null";
    case Reject::SLIDER_BAND_COUNT: return "a slider needs 1 to 5 bands";
    case Reject::BAND_NOT_ABOVE_PREVIOUS: return "the band's maximum is not above the previous band's (or the minimum)";
    case Reject::BAND_NOT_FINITE: return "the band's maximum is infinite";
    case Reject::BAND_STEPS: return "a band needs 1 to 10000 steps";
    case Reject::TABLE_FULL: return "the table is full: 32 entries";
    case Reject::DUPLICATE_ID: return "the id is registered already (letter case ignored)";
    }
    return "unknown reason";
}

} // namespace tarvel
