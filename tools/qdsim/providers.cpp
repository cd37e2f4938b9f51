// Provider DLLs: loading them, calling their exports, and tracing every get
// and set the module makes.
//
// A provider reaches the module's three registration exports through
// GetProcAddress (or its import table).  For those names the PE loader hands
// out the shims below instead: each copies the provider's page records (and
// group) into storage of its own, with `get` and `set` replaced by tracing
// thunks that call the provider's, and passes the copy to the real export,
// which alone decides whether the registration is accepted.  The module then
// keeps pointers to the copies, so every callback it makes passes a thunk.
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <map>
#include <utility>
#include "loader.h"
#include "qd_options.h"
#include "qdsim.h"
#include "registry/registry.h"

namespace qdsim {

namespace {

// Room for every page and group the module's table can hold, and for the
// registration in flight; a refused registration gives its copies back.
const int TRACED_PAGES = (MAX_ENTRIES + 1) * MAX_GROUP_PAGES;
const int TRACED_GROUPS = MAX_ENTRIES + 1;

struct TracedPage {
    const QdOptionsPage *original;
    std::string label; // "id", or "group/id" for a page of a group
};
TracedPage traced[TRACED_PAGES];
QdOptionsPage copies[TRACED_PAGES]; // the pages the module sees, groups contiguous
int page_count;
QdOptionsGroup group_copies[TRACED_GROUPS];
int group_count;

QdOptionsRegisterFn real_register;
QdOptionsRegisterGroupFn real_register_group;
QdOptionsRegisterGroupExFn real_register_group_ex;

int trace_get(int slot, qd_int32 field, QdOptionsValue *value) {
    const TracedPage &t = traced[slot];
    int result = t.original->get(field, value);
    event("get %s %d -> choice %d text %s note %s", t.label.c_str(), field, value->choice,
          quote(value->text, sizeof value->text).c_str(), quote(value->note).c_str());
    return result;
}

qd_int32 trace_set(int slot, qd_int32 field, qd_int32 choice, const char *text) {
    const TracedPage &t = traced[slot];
    std::string shown = quote(text); // valid only during the call
    qd_int32 status = t.original->set(field, choice, text);
    event("set %s %d choice %d text %s -> %d", t.label.c_str(), field, choice, shown.c_str(), status);
    return status;
}

template <int N> DLL_CALLBACK int traced_get(qd_int32 field, QdOptionsValue *value) {
    return trace_get(N, field, value);
}
template <int N> DLL_CALLBACK qd_int32 traced_set(qd_int32 field, qd_int32 choice, const char *text) {
    return trace_set(N, field, choice, text);
}

template <size_t... N>
const std::pair<QdOptionsGetFn, QdOptionsSetFn> *make_thunks(std::index_sequence<N...>) {
    static const std::pair<QdOptionsGetFn, QdOptionsSetFn> table[] = {
        {(QdOptionsGetFn)&traced_get<N>, (QdOptionsSetFn)&traced_set<N>}...};
    return table;
}
const std::pair<QdOptionsGetFn, QdOptionsSetFn> *thunks = make_thunks(std::make_index_sequence<TRACED_PAGES>());

// Copies `count` valid pages into the next free slots with traced
// callbacks; returns the copies, or null when there is no room.
const QdOptionsPage *trace_pages(const QdOptionsPage *pages, uint32_t count, const char *group_id) {
    if (page_count + int(count) > TRACED_PAGES)
        return nullptr;
    QdOptionsPage *out = &copies[page_count];
    for (uint32_t i = 0; i < count; i++, page_count++) {
        const QdOptionsPage &p = pages[i];
        traced[page_count] = {&p, group_id ? std::string(group_id) + "/" + p.id : std::string(p.id)};
        copies[page_count] = p;
        copies[page_count].get = thunks[page_count].first;
        copies[page_count].set = thunks[page_count].second;
    }
    return out;
}

// Why the module refused a description: the module's own validation run
// again over the provider's records (the exports only answer 0).  A valid
// description was refused by the table: a duplicate id, or no room.
std::string refusal(const RejectInfo &why) {
    if (why.code == Reject::ACCEPTED)
        return "an entry with this id is registered already, or the table is full";
    std::string text = reject_text(why.code);
    char where[64] = "";
    if (why.page >= 0 || why.field >= 0 || why.index >= 0) {
        snprintf(where, sizeof where, " (page %d, field %d, index %d)", why.page, why.field, why.index);
    }
    return text + where;
}

void report(const char *export_name, const char *id, int result, const RejectInfo &why) {
    if (result)
        event("register %s %s -> %d", export_name, quote(id).c_str(), result);
    else
        event("register %s %s -> %d: %s", export_name, quote(id).c_str(), result, refusal(why).c_str());
}

// Only descriptions that pass the module's validation are copied: the rest
// go through unchanged, for the module to refuse without the copies ever
// being read.  The module's validation, run again over the provider's own
// records, then says why.
DLL_CALLBACK int shim_register(qd_int32 version, const QdOptionsPage *page) {
    int start = page_count;
    RejectInfo why = {Reject::ACCEPTED, -1, -1, -1};
    bool valid = valid_page(version, page, &why);
    const QdOptionsPage *copy = valid ? trace_pages(page, 1, nullptr) : nullptr;
    int result = real_register(version, copy ? copy : page);
    if (!result)
        page_count = start;
    report("QdOptions_Register", version == QD_OPTIONS_VERSION && page ? page->id : nullptr, result, why);
    return result;
}

const QdOptionsGroup *trace_group(bool valid, const QdOptionsGroup *group) {
    if (!valid || group_count == TRACED_GROUPS)
        return group;
    const QdOptionsPage *pages = trace_pages(group->pages, group->page_count, group->id);
    if (!pages)
        return group;
    QdOptionsGroup *copy = &group_copies[group_count++];
    *copy = *group;
    copy->pages = pages;
    return copy;
}

template <typename F>
int register_group(const char *export_name, qd_int32 version, const QdOptionsGroup *group,
                   QdOptionsSliderTable sliders, uint32_t max_fields, F call) {
    int pages = page_count, groups = group_count;
    RejectInfo why = {Reject::ACCEPTED, -1, -1, -1};
    bool valid = valid_group(version, group, sliders, max_fields, &why);
    int result = call(trace_group(valid, group));
    if (!result) {
        page_count = pages;
        group_count = groups;
    }
    report(export_name, version == QD_OPTIONS_VERSION && group ? group->id : nullptr, result, why);
    return result;
}

DLL_CALLBACK int shim_register_group(qd_int32 version, const QdOptionsGroup *group) {
    return register_group("QdOptions_RegisterGroup", version, group, nullptr, MAX_PAGE_FIELDS,
                          [&](const QdOptionsGroup *g) { return real_register_group(version, g); });
}

DLL_CALLBACK int shim_register_group_ex(qd_int32 version, const QdOptionsGroup *group,
                                        QdOptionsSliderTable sliders) {
    return register_group("QdOptions_RegisterGroupEx", version, group, sliders, MAX_PAGE_FIELDS_EX,
                          [&](const QdOptionsGroup *g) { return real_register_group_ex(version, g, sliders); });
}

void *export_hook(const pe::Module *m, const char *name, void *address) {
    if (m != module() || !address)
        return address;
    if (strcmp(name, "QdOptions_Register") == 0)
        return (void *)&shim_register;
    if (strcmp(name, "QdOptions_RegisterGroup") == 0)
        return (void *)&shim_register_group;
    if (strcmp(name, "QdOptions_RegisterGroupEx") == 0)
        return (void *)&shim_register_group_ex;
    return address;
}

// Providers by the file name they were loaded with, ignoring letter case.
struct NoCase {
    bool operator()(const std::string &a, const std::string &b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
std::map<std::string, pe::Module *, NoCase> providers;

std::string base_name(const std::string &path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool readable(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f)
        fclose(f);
    return f != nullptr;
}

} // namespace

void install_registration_shims() {
    real_register = (QdOptionsRegisterFn)pe::find_export(module(), "QdOptions_Register");
    real_register_group = (QdOptionsRegisterGroupFn)pe::find_export(module(), "QdOptions_RegisterGroup");
    real_register_group_ex = (QdOptionsRegisterGroupExFn)pe::find_export(module(), "QdOptions_RegisterGroupEx");
    pe::set_export_hook(export_hook);
}

void load_provider(const std::string &path) {
    std::string file = path;
    if (path[0] != '/' && !readable(path))
        for (const std::string &dir : library_dirs())
            if (readable(dir + "/" + path)) {
                file = dir + "/" + path;
                break;
            }
    std::string name = base_name(path);
    if (providers.count(name))
        fail(2, "%s is loaded already", name.c_str());
    pe::Module *m = pe::load(file, game_path(name));
    if (!m)
        fail(1, "%s", pe::error().c_str());
    providers[name] = m;
    event("loaded %s", name.c_str());
}

void call_export(const std::string &dll, const std::string &name) {
    auto it = providers.find(base_name(dll));
    if (it == providers.end())
        fail(2, "no provider %s loaded", dll.c_str());
    typedef int (*ExportFn)(void);
    ExportFn f = (ExportFn)pe::find_export(it->second, name.c_str());
    if (!f)
        fail(2, "%s has no export %s", dll.c_str(), name.c_str());
    int result = f();
    event("%s -> %d", name.c_str(), result);
}

} // namespace qdsim
