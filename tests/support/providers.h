// Provider records built in tests.  A Page owns a QdOptionsPage with its
// fields and answers the page's callbacks itself: `get` reports what the test
// scripted for the field, `set` records its arguments and returns the
// scripted status.  Groups and sliders are built from them.
#pragma once
#include <stdint.h>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>
#include "qd_options.h"
#include "registry/registry.h"

using namespace tarvel;

namespace providers {

// One call of a page's `set`, as the provider saw it.
struct SetCall {
    int32_t field;
    int32_t choice;
    bool has_text; // false: text was null
    std::string text;
    bool operator==(const SetCall &o) const {
        return field == o.field && choice == o.choice && has_text == o.has_text && text == o.text;
    }
};

class Page {
public:
    // id and name default to the same text; the description is empty.
    explicit Page(const std::string &name, const std::string &id = "");
    ~Page();
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    // Field builders, appended in display order.
    Page &choice(const std::string &name, std::initializer_list<const char *> options);
    Page &text(const std::string &name, uint32_t flags = 0);
    Page &slider(const std::string &name, uint32_t flags = 0); // flags get QD_FIELD_SLIDER added
    // n text fields named "text <i>".
    Page &texts(int n, uint32_t flags = 0);

    // The provider's record, fields in place; valid while the Page lives and
    // gets no more fields.
    const QdOptionsPage *record();

    // What `get` reports for a field (zero until scripted).
    QdOptionsValue &value(int32_t field);
    Page &set_choice(int32_t field, int32_t choice);
    Page &set_text(int32_t field, const char *text); // copied whole, up to 32 bytes, unterminated when longer

    // The status `set` returns, and an optional hook run first (for a
    // provider that stores what it gets, or registers during a call).
    int32_t status = QD_SET_SAVED;
    std::function<void(const SetCall &)> on_set;

    std::vector<SetCall> sets; // every set call, in order
    std::vector<int32_t> gets; // the field of every get call, in order

    int32_t answer_get(int32_t field, QdOptionsValue *value);
    int32_t answer_set(int32_t field, int32_t choice, const char *text);

private:
    const char *keep(const std::string &s);
    Page &add(const std::string &name, uint32_t option_count, const char *const *options, uint32_t flags);

    int slot_;
    QdOptionsPage page_{};
    std::vector<QdOptionsField> fields_;
    std::vector<QdOptionsValue> values_;
    std::deque<std::string> strings_;
    std::deque<std::vector<const char *>> options_;
};

// A slider scale: minimum, then (maximum, steps) for each band.
class Slider {
public:
    Slider(double minimum, std::initializer_list<std::pair<double, uint32_t>> bands);
    const QdOptionsSlider *record() const { return &slider_; }

private:
    std::vector<QdOptionsBand> bands_;
    QdOptionsSlider slider_{};
};

// A group of pages, their records copied side by side as the interface wants.
class Group {
public:
    Group(const std::string &name, std::initializer_list<Page *> pages, const std::string &id = "");
    Group &default_slider(const Slider &s);
    // Per-field sliders of page `page`, field `field` (a table as handed to
    // QdOptions_RegisterGroupEx).
    Group &field_slider(int page, int field, const Slider &s);
    const QdOptionsGroup *record();
    QdOptionsSliderTable sliders(); // null until a field slider is set

private:
    std::string id_, name_;
    std::vector<Page *> members_;
    QdOptionsPage pages_[MAX_GROUP_PAGES]{};
    QdOptionsGroup group_{};
    std::vector<std::vector<const QdOptionsSlider *>> cells_;
    std::vector<QdOptionsPageSliders> table_;
};

// Entry records as the registry makes them.
OptionsEntry entry_of(Page &page);
OptionsEntry entry_of(Group &group);

// Fills the entry table directly with these entries, in the order given.
void set_entries(std::initializer_list<OptionsEntry> list);

} // namespace providers
