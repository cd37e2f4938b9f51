#include "support/providers.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <utility>
#include "menu/state.h"

using namespace tarvel;

namespace providers {

namespace {
// A fixture used beyond its room would write past its arrays: stop at once,
// in every build.
void require(bool ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "test fixture: %s\n", what);
        abort();
    }
}
} // namespace

// Callbacks are plain functions without a context argument, so each live
// Page takes a slot with its own pair of functions.
enum { SLOTS = 48 };
static Page *bound[SLOTS];

template <int K> static int get_fn(int32_t field, QdOptionsValue *value) { return bound[K]->answer_get(field, value); }
template <int K> static int32_t set_fn(int32_t field, int32_t choice, const char *text) {
    return bound[K]->answer_set(field, choice, text);
}

template <int... K> struct Callbacks {
    static constexpr QdOptionsGetFn get[] = {get_fn<K>...};
    static constexpr QdOptionsSetFn set[] = {set_fn<K>...};
};
template <int N, int... K> struct MakeCallbacks : MakeCallbacks<N - 1, N - 1, K...> {};
template <int... K> struct MakeCallbacks<0, K...> : Callbacks<K...> {};
using Table = MakeCallbacks<SLOTS>;

Page::Page(const std::string &name, const std::string &id) {
    slot_ = 0;
    while (slot_ < SLOTS && bound[slot_])
        slot_++;
    require(slot_ < SLOTS, "too many live test pages");
    bound[slot_] = this;
    page_.id = keep(id.empty() ? name : id);
    page_.name = keep(name);
    page_.description = keep("");
    page_.get = Table::get[slot_];
    page_.set = Table::set[slot_];
}

Page::~Page() { bound[slot_] = nullptr; }

const char *Page::keep(const std::string &s) {
    strings_.push_back(s);
    return strings_.back().c_str();
}

Page &Page::add(const std::string &name, uint32_t option_count, const char *const *options, uint32_t flags) {
    fields_.push_back({keep(name), keep(""), option_count, options, flags});
    values_.push_back(QdOptionsValue{});
    return *this;
}

Page &Page::choice(const std::string &name, std::initializer_list<const char *> options) {
    options_.emplace_back();
    for (const char *o : options)
        options_.back().push_back(keep(o));
    return add(name, uint32_t(options.size()), options_.back().data(), 0);
}

Page &Page::text(const std::string &name, uint32_t flags) { return add(name, 0, nullptr, flags); }

Page &Page::slider(const std::string &name, uint32_t flags) { return add(name, 0, nullptr, flags | QD_FIELD_SLIDER); }

Page &Page::texts(int n, uint32_t flags) {
    for (int i = 0; i < n; i++)
        text("text " + std::to_string(i), flags);
    return *this;
}

const QdOptionsPage *Page::record() {
    page_.field_count = uint32_t(fields_.size());
    page_.fields = fields_.data();
    return &page_;
}

QdOptionsValue &Page::value(int32_t field) { return values_.at(size_t(field)); }

Page &Page::set_choice(int32_t field, int32_t choice) {
    value(field).choice = choice;
    return *this;
}

Page &Page::set_text(int32_t field, const char *text) {
    char *to = value(field).text;
    size_t n = strlen(text) < sizeof value(field).text ? strlen(text) : sizeof value(field).text;
    memset(to, 0, sizeof value(field).text);
    memcpy(to, text, n);
    return *this;
}

int32_t Page::answer_get(int32_t field, QdOptionsValue *value) {
    gets.push_back(field);
    if (field >= 0 && size_t(field) < values_.size())
        *value = values_[size_t(field)];
    return 0;
}

int32_t Page::answer_set(int32_t field, int32_t choice, const char *text) {
    SetCall call{field, choice, text != nullptr, text ? text : ""};
    sets.push_back(call);
    if (on_set)
        on_set(call);
    return status;
}

Slider::Slider(double minimum, std::initializer_list<std::pair<double, uint32_t>> bands) {
    for (const auto &b : bands)
        bands_.push_back({b.first, b.second, 0});
    slider_.minimum = minimum;
    slider_.band_count = uint32_t(bands_.size());
    slider_.bands = bands_.data();
}

Group::Group(const std::string &name, std::initializer_list<Page *> pages, const std::string &id)
    : id_(id.empty() ? name : id), name_(name), members_(pages) {
    require(members_.size() <= MAX_GROUP_PAGES, "more pages than a group holds");
    group_.id = id_.c_str();
    group_.name = name_.c_str();
    group_.description = "";
}

Group &Group::default_slider(const Slider &s) {
    group_.default_slider = s.record();
    return *this;
}

Group &Group::field_slider(int page, int field, const Slider &s) {
    cells_.resize(members_.size());
    std::vector<const QdOptionsSlider *> &cells = cells_.at(size_t(page));
    cells.resize(members_.at(size_t(page))->record()->field_count);
    cells.at(size_t(field)) = s.record();
    return *this;
}

const QdOptionsGroup *Group::record() {
    for (size_t i = 0; i < members_.size(); i++)
        pages_[i] = *members_[i]->record();
    group_.page_count = uint32_t(members_.size());
    group_.pages = pages_;
    return &group_;
}

QdOptionsSliderTable Group::sliders() {
    if (cells_.empty())
        return nullptr;
    table_.clear();
    for (const auto &cells : cells_)
        table_.push_back(cells.empty() ? nullptr : cells.data());
    return table_.data();
}

OptionsEntry entry_of(Page &page) {
    const QdOptionsPage *p = page.record();
    return {p->id, p->name, p->description, p, nullptr, nullptr};
}

OptionsEntry entry_of(Group &group) {
    const QdOptionsGroup *g = group.record();
    return {g->id, g->name, g->description, nullptr, g, group.sliders()};
}

void set_entries(std::initializer_list<OptionsEntry> list) {
    require(list.size() <= MAX_ENTRIES, "more entries than the table holds");
    memset(entries, 0, sizeof entries);
    entry_count = 0;
    forget_broken();
    for (const OptionsEntry &e : list)
        entries[entry_count++] = e;
}

} // namespace providers
