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
// Around the call the shims tell the provider's author what the module
// would not: why a description was refused, and what will go wrong later.
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <map>
#include <utility>
#include "loader.h"
#include "qd_options.h"
#include "qdsim.h"
#include "registry/ascii_compare.h"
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
    const pe::Module *owner; // the DLL that registered it
    const QdOptionsSlider *sliders[MAX_PAGE_FIELDS_EX]; // each field's slider, null for other fields
    std::string dll;   // its file name, for the message of a crash
    std::string where; // "page "id"", or "group "g", page "id""
};
TracedPage traced[TRACED_PAGES];
QdOptionsPage copies[TRACED_PAGES]; // the pages the module sees, groups contiguous
int page_count;
QdOptionsGroup group_copies[TRACED_GROUPS];
int group_count;

// What the module accepted, in the order of registration.
std::vector<Registered> accepted;
int refusals;

QdOptionsRegisterFn real_register;
QdOptionsRegisterGroupFn real_register_group;
QdOptionsRegisterGroupExFn real_register_group_ex;

int trace_get(int slot, qd_int32 field, QdOptionsValue *value) {
    const TracedPage &t = traced[slot];
    int result;
    {
        CrashPlace place("%s's get (%s, field %d)", t.dll.c_str(), t.where.c_str(), field);
        result = t.original->get(field, value);
    }
    event("get %s %d -> choice %d text %s note %s", t.label.c_str(), field, value->choice,
          quote(value->text, sizeof value->text).c_str(), quote(value->note).c_str());
    if (field >= 0 && uint32_t(field) < copies[slot].field_count)
        check_answer(Answer{&copies[slot], field, value, t.sliders[field], t.owner, t.label});
    return result;
}

qd_int32 trace_set(int slot, qd_int32 field, qd_int32 choice, const char *text) {
    const TracedPage &t = traced[slot];
    std::string shown = quote(text); // valid only during the call
    qd_int32 status;
    {
        CrashPlace place("%s's set (%s, field %d)", t.dll.c_str(), t.where.c_str(), field);
        status = t.original->set(field, choice, text);
    }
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
const QdOptionsPage *trace_pages(const QdOptionsPage *pages, uint32_t count, const QdOptionsGroup *group,
                                 QdOptionsSliderTable sliders, const pe::Module *owner) {
    if (page_count + int(count) > TRACED_PAGES)
        return nullptr;
    QdOptionsPage *out = &copies[page_count];
    for (uint32_t i = 0; i < count; i++, page_count++) {
        const QdOptionsPage &p = pages[i];
        TracedPage &t = traced[page_count];
        t = {&p, group ? std::string(group->id) + "/" + p.id : std::string(p.id), owner, {}, dll_name(owner),
             (group ? "group " + quote(group->id) + ", " : std::string()) + "page " + quote(p.id)};
        // Each slider field's slider, as the menu picks it: its own, else the group's.
        for (uint32_t f = 0; f < p.field_count; f++)
            if (p.fields[f].flags & QD_FIELD_SLIDER) {
                const QdOptionsSlider *own = sliders && sliders[i] ? sliders[i][f] : nullptr;
                t.sliders[f] = own ? own : group->default_slider;
            }
        copies[page_count] = p;
        copies[page_count].get = thunks[page_count].first;
        copies[page_count].set = thunks[page_count].second;
    }
    return out;
}

// The id of a page or group (both begin with it) for the transcript.  With
// a wrong version the arguments may not be what the caller meant: the
// record is read only where it lies in memory qdsim knows.
template <class Record> const char *id_of(int32_t version, const Record *record) {
    if (!record)
        return nullptr;
    if (version != QD_OPTIONS_VERSION && !(known_memory(record) && known_memory(record->id)))
        return nullptr;
    return record->id;
}

// The reasons the table gives for refusing a valid description.
void table_reasons(const char *id, std::vector<std::string> &reasons) {
    if (accepted.size() == MAX_ENTRIES) {
        reasons.push_back(reject_text(Reject::TABLE_FULL));
        return;
    }
    if (!id || !id[0])
        return;
    for (const Registered &r : accepted)
        if (ascii_compare(r.id.c_str(), id) == 0) {
            std::string as = r.id == id ? "" : "as " + quote(r.id.c_str()) + " ";
            reasons.push_back("the id " + quote(id) + " is registered already (" + as + "by " + r.dll +
                              (as.empty() ? ")" : "; letter case is ignored)"));
        }
}

// The registering DLL: the one whose code called the export.
const pe::Module *caller(const void *return_address) {
    const pe::Module *m = pe::module_at(return_address);
    return m && m != module() ? m : nullptr;
}

void report(const char *export_name, const char *id, int result, const std::vector<std::string> &reasons) {
    std::string shown = quote(id);
    if (result) {
        notice("register %s %s -> %d", export_name, shown.c_str(), result);
    } else {
        refusals++;
        if (reasons.size() == 1)
            notice("register %s %s -> 0: %s", export_name, shown.c_str(), reasons[0].c_str());
        else if (reasons.empty())
            notice("register %s %s -> 0: refused for a reason qdsim cannot name", export_name, shown.c_str());
        else
            notice("register %s %s -> 0: %zu broken rules", export_name, shown.c_str(), reasons.size());
        for (size_t i = 0; reasons.size() > 1 && i < reasons.size(); i++)
            detail("%s", reasons[i].c_str());
    }
    if (const pe::Module *m = pe::entry_point_running())
        warning("register %s while %s's DllMain runs: the entry point runs under the loader lock, before anyone "
                "knows whether tarvel_options.vrx is loaded; register from the patch's start-up instead",
                shown.c_str(), dll_name(m).c_str());
}

void note_accepted(const char *id, const char *name, const QdOptionsPage *pages, uint32_t count, bool group,
                   const pe::Module *owner) {
    Registered r = {id, name, {}, group, dll_name(owner)};
    for (uint32_t i = 0; i < count; i++)
        r.field_counts.push_back(pages[i].field_count);
    accepted.push_back(r);
}

// Only descriptions that pass the module's validation are copied: the rest
// go through unchanged, for the module to refuse without the copies ever
// being read.  The module's validation, walked whole over the provider's
// own records, then says why.
DLL_CALLBACK int shim_register(qd_int32 version, const QdOptionsPage *page) {
    const pe::Module *owner = caller(__builtin_return_address(0));
    int start = page_count;
    std::vector<std::string> reasons = page_reasons(version, page);
    bool valid = reasons.empty();
    const char *id = id_of(version, page);
    table_reasons(id, reasons);
    const QdOptionsPage *copy = valid ? trace_pages(page, 1, nullptr, nullptr, owner) : nullptr;
    int result = real_register(version, copy ? copy : page);
    if (!result)
        page_count = start;
    report("QdOptions_Register", id, result, reasons);
    if (result) {
        note_accepted(page->id, page->name, page, 1, false, owner);
        check_page_records(page, owner);
    }
    return result;
}

template <typename F>
int register_group(const char *export_name, const void *return_address, qd_int32 version,
                   const QdOptionsGroup *group, QdOptionsSliderTable sliders, uint32_t max_fields, F call) {
    const pe::Module *owner = caller(return_address);
    int pages = page_count, groups = group_count;
    std::vector<std::string> reasons = group_reasons(version, group, sliders, max_fields);
    bool valid = reasons.empty();
    const char *id = id_of(version, group);
    table_reasons(id, reasons);
    const QdOptionsGroup *passed = group;
    if (valid && group_count < TRACED_GROUPS)
        if (const QdOptionsPage *copied = trace_pages(group->pages, group->page_count, group, sliders, owner)) {
            QdOptionsGroup *copy = &group_copies[group_count++];
            *copy = *group;
            copy->pages = copied;
            passed = copy;
        }
    int result = call(passed);
    if (!result) {
        page_count = pages;
        group_count = groups;
    }
    report(export_name, id, result, reasons);
    if (result) {
        note_accepted(group->id, group->name, group->pages, group->page_count, true, owner);
        check_group_records(group, sliders, owner);
    }
    return result;
}

DLL_CALLBACK int shim_register_group(qd_int32 version, const QdOptionsGroup *group) {
    return register_group("QdOptions_RegisterGroup", __builtin_return_address(0), version, group, nullptr,
                          MAX_PAGE_FIELDS, [&](const QdOptionsGroup *g) { return real_register_group(version, g); });
}

DLL_CALLBACK int shim_register_group_ex(qd_int32 version, const QdOptionsGroup *group,
                                        QdOptionsSliderTable sliders) {
    return register_group("QdOptions_RegisterGroupEx", __builtin_return_address(0), version, group, sliders,
                          MAX_PAGE_FIELDS_EX,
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

bool file_exists(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f)
        fclose(f);
    return f != nullptr;
}

// An export that is `name` under another compiler's decoration: C++
// mangling (g++ "_Z<length><name>...", MSVC "?<name>@@...") sets `mangled`;
// stdcall's "<name>@N" (or "_<name>@N") does not.
std::string decorated_form(const pe::Module *m, const std::string &name, bool &mangled) {
    std::string itanium = "_Z" + std::to_string(name.size()) + name, msvc = "?" + name + "@@";
    for (const std::string &e : pe::export_names(m)) {
        mangled = e.compare(0, itanium.size(), itanium) == 0 || e.compare(0, msvc.size(), msvc) == 0;
        std::string plain = e[0] == '_' ? e.substr(1) : e;
        bool stdcall = plain.size() > name.size() + 1 && plain.compare(0, name.size(), name) == 0 &&
                       plain[name.size()] == '@';
        if (mangled || stdcall)
            return e;
    }
    return "";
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
    if (path[0] != '/' && !file_exists(path))
        for (const std::string &dir : library_dirs())
            if (file_exists(dir + "/" + path)) {
                file = dir + "/" + path;
                break;
            }
    std::string name = base_name(path);
    if (providers.count(name))
        fail(EXIT_BAD_SCRIPT, "%s is loaded already", name.c_str());
    pe::Module *m;
    {
        CrashPlace place(CrashPlace::LOADING, name);
        m = pe::load(file, game_path(name));
    }
    if (!m)
        fail(EXIT_NOT_LOADED, "%s", pe::error().c_str());
    providers[name] = m;
    notice("loaded %s", name.c_str());
}

bool call_export(const std::string &dll, const std::string &name) {
    auto it = providers.find(base_name(dll));
    if (it == providers.end())
        fail(EXIT_BAD_SCRIPT, "no provider %s loaded", dll.c_str());
    typedef int (*ExportFn)(void);
    ExportFn f = (ExportFn)pe::find_export(it->second, name.c_str());
    if (!f) {
        bool mangled = false;
        std::string other = decorated_form(it->second, name, mangled);
        if (!other.empty() && mangled)
            warning("%s exports %s, the C++ name of %s: declare it extern \"C\"", dll.c_str(), other.c_str(),
                    name.c_str());
        else if (!other.empty())
            warning("%s exports %s, the stdcall name of %s: declare it __cdecl", dll.c_str(), other.c_str(),
                    name.c_str());
        return false;
    }
    int result;
    {
        CrashPlace place("%s!%s", it->first.c_str(), name.c_str());
        result = f();
    }
    notice("%s -> %d", name.c_str(), result);
    return true;
}

const std::vector<Registered> &registrations() { return accepted; }

int refusal_count() { return refusals; }

} // namespace qdsim
