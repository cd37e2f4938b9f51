// The provider registry: validation of settings descriptions and the sorted
// table of accepted registrations.
#pragma once
#include <stdint.h>
#include "qd_options.h"
#include "registry/ascii_compare.h"

namespace tarvel {

// One accepted registration.  Every field is a copy of a provider's pointer.
struct OptionsEntry {
    const char *id;
    const char *name;
    const char *description;
    const QdOptionsPage *page;    // a page registered on its own, else null
    const QdOptionsGroup *group;  // a group, else null
    QdOptionsSliderTable sliders; // per-field sliders of QdOptions_RegisterGroupEx, or null
};
static_assert(sizeof(OptionsEntry) == 24, "OptionsEntry is six 32-bit fields");

// What the module accepts, named once in qd_options.h, which promises them to
// providers: validation refuses anything beyond.
enum : uint32_t {
    MAX_ENTRIES = QD_MAX_ENTRIES,         // registrations the table holds
    MAX_GROUP_PAGES = QD_MAX_PAGES,       // pages of a group
    MAX_PAGE_FIELDS = QD_MAX_PAGE_FIELDS, // fields of a page, through QdOptions_Register and QdOptions_RegisterGroup
    MAX_PAGE_FIELDS_EX = QD_MAX_FIELDS,   // fields of a page, through QdOptions_RegisterGroupEx
    MAX_FIELD_OPTIONS = QD_MAX_OPTIONS,   // choices of a field
    MAX_SLIDER_BANDS = QD_MAX_BANDS,      // bands of a slider
    MAX_BAND_STEPS = QD_MAX_STEPS,        // steps of a band
};

// Slots 0..entry_count-1 in use, ascending by name, then by id (ASCII case folded).
extern OptionsEntry entries[MAX_ENTRIES];
extern uint32_t entry_count;

// The rule a refused description broke, by the record it concerns.  The
// exports only answer 0; qdsim uses these to tell a provider's author why.
enum class Reject : int32_t {
    ACCEPTED = 0,
    BAD_VERSION,                 // interface version is not 1
    GROUP_NULL,                  // no group record
    GROUP_ID,                    // group id null or empty
    GROUP_STRINGS,               // group name or description null
    GROUP_PAGES,                 // group pages null
    PAGE_COUNT,                  // page_count not 1..MAX_GROUP_PAGES
    PAGE_NULL,                   // no page record
    PAGE_ID,                     // page id null or empty
    PAGE_STRINGS,                // page name or description null
    PAGE_CALLBACKS,              // get or set null
    PAGE_FIELDS,                 // fields null
    FIELD_COUNT,                 // field_count not 1..MAX_PAGE_FIELDS (MAX_PAGE_FIELDS_EX for RegisterGroupEx)
    FIELD_STRINGS,               // field name or description null
    FIELD_FLAGS,                 // flags above 3
    FIELD_OPTION_COUNT,          // option_count above MAX_FIELD_OPTIONS
    CHOICE_NO_OPTIONS,           // option_count set but options null
    CHOICE_WITH_FLAGS,           // option_count set and flags not 0
    SLIDER_CELL_ON_NON_SLIDER,   // per-field slider on a field without QD_FIELD_SLIDER
    SLIDER_FIELD_WITHOUT_SLIDER, // QD_FIELD_SLIDER with neither a per-field nor a default slider
    SLIDER_FIELD_ON_OWN_PAGE,    // QD_FIELD_SLIDER on a page registered on its own
    OPTION_NULL,                 // a null choice label
    DUPLICATE_PAGE_ID,           // page id equal to an earlier page's of the group
    SLIDER_MINIMUM_NOT_FINITE,   // minimum infinite or NaN
    SLIDER_NO_BANDS,             // bands null
    SLIDER_BAND_COUNT,           // band_count not 1..MAX_SLIDER_BANDS
    BAND_NOT_ABOVE_PREVIOUS,     // maximum not above the previous bound (or NaN)
    BAND_NOT_FINITE,             // maximum infinite
    BAND_STEPS,                  // steps not 1..MAX_BAND_STEPS
    TABLE_FULL,                  // MAX_ENTRIES entries registered already
    DUPLICATE_ID,                // id equal to a registered entry's id
};

// Where the rule was broken; -1 where an index does not apply.  A slider or
// band code with field -1 concerns the group's default_slider; with a field,
// that field's per-field slider.
struct RejectInfo {
    Reject code;
    int32_t page;  // page of the group (or -1 for a page registered on its own)
    int32_t field; // field of that page
    int32_t index; // band of the slider, choice label, or for DUPLICATE_PAGE_ID the earlier page
};

// A one-line explanation of a code, for qdsim's transcript.
const char *reject_text(Reject code);

// Validation, as the exports run it before registering: 1 when valid, else
// 0 with the first broken rule in *why when why is not null (the rules and
// a walk that lists them all: validate_rules.h).  Both entry points check
// the version first, then the record; nothing is read that has not been
// checked first.  valid_own_page is the entry for a page registered on its
// own (no slider fields, MAX_PAGE_FIELDS); a group's pages follow
// valid_group's `max_fields` and slider table (null for
// QdOptions_RegisterGroup).  valid_page is the rule for one page, with the
// group's default slider and the page's per-field sliders (either null);
// valid_slider is given only sliders that are there (not null).
int valid_slider(const QdOptionsSlider *slider, RejectInfo *why = nullptr);
int valid_page(const QdOptionsPage *page, const QdOptionsSlider *default_slider, QdOptionsPageSliders field_sliders,
               uint32_t max_fields, RejectInfo *why = nullptr);
int valid_own_page(int32_t version, const QdOptionsPage *page, RejectInfo *why = nullptr);
int valid_group(int32_t version, const QdOptionsGroup *group, QdOptionsSliderTable sliders, uint32_t max_fields,
                RejectInfo *why = nullptr);

// Registration: validate whole, then add_entry.  1 when accepted, else 0 and
// the table as it was.
int register_page(int32_t version, const QdOptionsPage *page, RejectInfo *why = nullptr);
int register_group(int32_t version, const QdOptionsGroup *group, QdOptionsSliderTable sliders, uint32_t max_fields,
                   RejectInfo *why = nullptr);
int add_entry(OptionsEntry entry, RejectInfo *why = nullptr);

// The root list's order: negative when the registration named `name_a` with
// id `id_a` is listed before the other, by name, then by id (ASCII case
// folded), positive when after, 0 for equal names and ids.
int root_order(const char *name_a, const char *id_a, const char *name_b, const char *id_b);

// The table's own rules for a valid registration of id `id`, over `count`
// accepted ones whose ids id_at(i) gives: TABLE_FULL when MAX_ENTRIES are
// there, DUPLICATE_ID when one has the same id, letter case ignored (its
// index in *match), else ACCEPTED.  Templated so that qdsim applies it to
// its own record of what the module accepted.
template <class IdAt> Reject table_rule(uint32_t count, const char *id, IdAt id_at, uint32_t *match = nullptr) {
    if (count >= MAX_ENTRIES)
        return Reject::TABLE_FULL;
    // The walk never stops early on order: an equal id may stand anywhere,
    // since the table is ordered by name, not by id.
    for (uint32_t i = 0; i < count; i++)
        if (ascii_compare(id_at(i), id) == 0) {
            if (match)
                *match = i;
            return Reject::DUPLICATE_ID;
        }
    return Reject::ACCEPTED;
}

// The slider a field uses in the menu: its own from the registration's
// per-field `sliders` (of page `page`), else the group's default_slider.
// Null for a field without QD_FIELD_SLIDER and for a page registered on its
// own (group null), which validation keeps from having slider fields.
const QdOptionsSlider *slider_of_field(const QdOptionsGroup *group, QdOptionsSliderTable sliders, uint32_t page,
                                       uint32_t field);

// Empties the table; for tests, which each start from no registrations.
void registry_reset();

} // namespace tarvel
