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
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <stddef.h>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include <string>
#include <stdint.h>
#include "loader/loader.h"
#include "qd_options.h"
#include "providers.h"
#include "contract.h"
#include "code_lines.h"
#include "crash.h"
#include "diagnose.h"
#include "exit_status.h"
#include "get_cost.h"
#include "interactive.h"
#include "patch_loader.h"
#include "runtime_dlls.h"
#include "script.h"
#include "transcript.h"
#include "registry/registry.h"

using namespace tarvel;

namespace qdsim {

namespace {

// Room for every page and group the module's table can hold, and for the
// registration in flight; a refused registration gives its copies back.
const int TRACED_PAGES = (MAX_ENTRIES + 1) * MAX_GROUP_PAGES;
const int TRACED_GROUPS = MAX_ENTRIES + 1;

struct TracedPage {
    const QdOptionsPage *original;
    std::string label;                                  // "id", or "group/id" for a page of a group
    const pe::Module *owner;                            // the DLL that registered it
    const QdOptionsSlider *sliders[MAX_PAGE_FIELDS_EX]; // each field's slider, null for other fields
    std::string dll;                                    // its file name, for the message of a crash
    std::string where;                                  // "page "id"", or "group "g", page "id""
    // The records as registered, for what changes later.
    const QdOptionsField *fields_at;
    std::vector<QdOptionsField> fields;
    std::vector<std::vector<std::string>> labels; // of each choice field
    struct Scale {
        double minimum;
        std::vector<QdOptionsBand> bands;
    };
    std::vector<Scale> scales; // of each slider field
    std::set<std::string> told;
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

// "my.dll's get (page "audio", field 2 "Volume")": the callback by its
// author's names, for faults and crashes.
std::string callback_name(const TracedPage &t, const char *which, int32_t field) {
    std::string out = t.dll + "'s " + which + " (" + t.where + ", field " + std::to_string(field);
    if (field >= 0 && uint32_t(field) < t.fields.size() && t.fields[field].name)
        out += " " + quote(t.fields[field].name, 64);
    return out + ")";
}

// What the module read at registration and goes on reading from the
// provider's records: a later change is named once for each thing changed.
void check_unchanged(int slot) {
    TracedPage &t = traced[slot];
    const QdOptionsPage &now = *t.original;
    auto changed = [&](const std::string &what, const std::string &was, const std::string &is) {
        if (t.told.insert(what).second)
            fault("%s's %s: %s changed after the registration, from %s to %s; the module keeps what it checked "
                  "then and reads the record again in every frame: keep the records constant (static const)",
                  t.dll.c_str(), t.where.c_str(), what.c_str(), was.c_str(), is.c_str());
    };
    auto number = [](double v) {
        char text[32];
        snprintf(text, sizeof text, "%.12g", v);
        return std::string(text);
    };
    if (now.field_count != t.fields.size())
        changed("the field_count", std::to_string(t.fields.size()), std::to_string(now.field_count));
    if (now.fields != t.fields_at)
        return changed("the fields pointer", "the array registered", "another array");
    for (uint32_t f = 0; f < t.fields.size(); f++) {
        const QdOptionsField &was = t.fields[f], &is = now.fields[f];
        std::string in = "field " + std::to_string(f) + " " + quote(was.name, 64) + "'s ";
        if (is.option_count != was.option_count)
            changed(in + "option_count", std::to_string(was.option_count), std::to_string(is.option_count));
        if (is.flags != was.flags)
            changed(in + "flags", std::to_string(was.flags), std::to_string(is.flags));
        if (is.options != was.options)
            changed(in + "options pointer", "the labels registered", "other labels");
        else
            for (uint32_t k = 0; k < t.labels[f].size(); k++)
                if (!is.options[k] || t.labels[f][k] != is.options[k])
                    changed(in + "label " + std::to_string(k), quote(t.labels[f][k].c_str()), quote(is.options[k]));
        const QdOptionsSlider *slider = t.sliders[f];
        if (!slider)
            continue;
        const TracedPage::Scale &scale = t.scales[f];
        std::string of = in + "slider's ";
        if (slider->minimum != scale.minimum && !(slider->minimum != slider->minimum && scale.minimum != scale.minimum))
            changed(of + "minimum", number(scale.minimum), number(slider->minimum));
        if (slider->band_count != scale.bands.size())
            changed(of + "band_count", std::to_string(scale.bands.size()), std::to_string(slider->band_count));
        for (uint32_t b = 0; b < scale.bands.size() && b < slider->band_count; b++) {
            if (slider->bands[b].maximum != scale.bands[b].maximum)
                changed(of + "band " + std::to_string(b) + " maximum", number(scale.bands[b].maximum),
                        number(slider->bands[b].maximum));
            if (slider->bands[b].steps != scale.bands[b].steps)
                changed(of + "band " + std::to_string(b) + " steps", std::to_string(scale.bands[b].steps),
                        std::to_string(slider->bands[b].steps));
        }
    }
}

// The record get fills, with room behind it that a write past its end
// lands in, instead of on the module's stack as in the game.
const unsigned char GUARD = 0xa5;
struct Guarded {
    QdOptionsValue value;
    unsigned char behind[256];
};
static_assert(sizeof(QdOptionsValue) == 40, "the record's size");

// A string the module can read: a NUL within `limit` bytes of memory qdsim knows.
bool readable_string(const char *p, size_t limit) {
    if (!known_memory(p))
        return false;
    for (size_t i = 0; i < limit; i++) {
        if (!known_memory(p + i))
            return false;
        if (!p[i])
            return true;
    }
    return false;
}

// Whether p lies in the stack just below this frame, where the callee's own
// frame was: gone once it returned.
__attribute__((noinline)) bool below_this_frame(const void *p) {
    const char *here = (const char *)__builtin_frame_address(0);
    return (const char *)p < here && (const char *)p > here - 0x100000;
}

int trace_get(int slot, qd_int32 field, QdOptionsValue *value) {
    const TracedPage &t = traced[slot];
    check_unchanged(slot);
    std::string who = callback_name(t, "get", field);
    static Guarded g;
    g.value = *value;
    memset(g.behind, GUARD, sizeof g.behind);
    int result;
    {
        CrashPlace place("%s", who.c_str());
        get_starts();
        result = int(call_provider((const void *)t.original->get, {uint32_t(field), uint32_t(&g.value)}, who));
        get_ended(who);
    }
    check_unchanged(slot);
    const size_t text_end = offsetof(QdOptionsValue, text) + sizeof value->text;
    size_t past = 0; // bytes written past the text
    for (size_t i = sizeof g.behind; i-- > 0;)
        if (g.behind[i] != GUARD) {
            past = sizeof g.value + i + 1 - text_end;
            break;
        }
    bool note_readable = !g.value.note || readable_string(g.value.note, 4096);
    if (!past && !note_readable && !memchr(g.value.text, 0, sizeof g.value.text)) {
        // A string copied on into the note: its NUL lies in the note's bytes.
        const char *note_bytes = (const char *)&g.value.note;
        if (const void *nul = memchr(note_bytes, 0, sizeof g.value.note))
            past = size_t((const char *)nul - note_bytes) + 1;
    }
    if (past)
        fault("%s wrote %zu bytes past the 32-byte text%s: in the game that overwrites the module's stack; "
              "write at most 31 characters and the NUL (snprintf(value->text, sizeof value->text, ...))",
              who.c_str(), past, past > sizeof g.value.note ? ", beyond the 40-byte value record" : ", into the note");
    else if (!note_readable && below_this_frame(g.value.note))
        // Named once for the field, whatever the address of each call.
        fault("%s answered a note on the stack, gone once get returns: in the game the module shows whatever "
              "the stack holds there by then, or crashes; point note at a static string or leave it null",
              who.c_str());
    else if (!note_readable)
        fault("%s answered a note at 0x%08x that is not a readable string: in the game the module crashes "
              "showing it; point note at a static string or leave it null",
              who.c_str(), uint32_t(g.value.note));
    if (!note_readable)
        g.value.note = nullptr; // what qdsim can show; the fault above is the finding
    *value = g.value;
    event("get %s %d -> choice %d text %s note %s", shown_label(t.label).c_str(), field, value->choice,
          quote(value->text, sizeof value->text).c_str(), quote(value->note).c_str());
    bool known = field >= 0 && uint32_t(field) < copies[slot].field_count;
    step_value(t.label, known ? &copies[slot].fields[field] : nullptr, field, *value);
    if (known)
        check_answer(Answer{&copies[slot], field, value, t.sliders[field], t.owner, t.label});
    return result;
}

qd_int32 trace_set(int slot, qd_int32 field, qd_int32 choice, const char *text) {
    const TracedPage &t = traced[slot];
    check_unchanged(slot);
    std::string shown = quote(text); // valid only during the call
    std::string who = callback_name(t, "set", field);
    qd_int32 status;
    {
        CrashPlace place("%s", who.c_str());
        status = qd_int32(
            call_provider((const void *)t.original->set, {uint32_t(field), uint32_t(choice), uint32_t(text)}, who));
    }
    event("set %s %d choice %d text %s -> %d", shown_label(t.label).c_str(), field, choice, shown.c_str(), status);
    check_unchanged(slot);
    return status;
}

template <int N> DLL_CALLBACK int traced_get(qd_int32 field, QdOptionsValue *value) {
    return trace_get(N, field, value);
}
template <int N> DLL_CALLBACK qd_int32 traced_set(qd_int32 field, qd_int32 choice, const char *text) {
    return trace_set(N, field, choice, text);
}

template <size_t... N> const std::pair<QdOptionsGetFn, QdOptionsSetFn> *make_thunks(std::index_sequence<N...>) {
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
        t = {&p,
             group ? std::string(group->id) + "/" + p.id : std::string(p.id),
             owner,
             {},
             dll_name(owner),
             (group ? "group " + quote(group->id) + ", " : std::string()) + "page " + quote(p.id),
             p.fields,
             std::vector<QdOptionsField>(p.fields, p.fields + p.field_count),
             {},
             {},
             {}};
        t.labels.resize(p.field_count);
        t.scales.resize(p.field_count);
        for (uint32_t f = 0; f < p.field_count; f++)
            for (uint32_t k = 0; k < p.fields[f].option_count; k++)
                t.labels[f].push_back(p.fields[f].options[k]);
        // Each slider field's slider, as the menu picks it: its own, else the group's.
        for (uint32_t f = 0; f < p.field_count; f++)
            if ((t.sliders[f] = tarvel::slider_of_field(group, sliders, i, f))) {
                t.scales[f] = {
                    t.sliders[f]->minimum,
                    std::vector<QdOptionsBand>(t.sliders[f]->bands, t.sliders[f]->bands + t.sliders[f]->band_count)};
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
    // The module's own rule over what it accepted; a missing id is validation's to report.
    uint32_t match = 0;
    Reject rule = tarvel::table_rule(
        uint32_t(accepted.size()), id && id[0] ? id : "", [](uint32_t i) { return accepted[i].id.c_str(); }, &match);
    if (rule == Reject::TABLE_FULL) {
        reasons.push_back(reject_text(rule));
    } else if (rule == Reject::DUPLICATE_ID) {
        const Registered &r = accepted[match];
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
                   const pe::Module *owner, const QdOptionsPage *copied) {
    Registered r = {id, name, {}, group, dll_name(owner), {}, {}};
    for (uint32_t i = 0; i < count; i++) {
        r.field_counts.push_back(pages[i].field_count);
        r.pages.push_back(copied ? &copied[i] : nullptr);
        r.sliders.push_back(copied ? traced[&copied[i] - copies].sliders : nullptr);
    }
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
        note_accepted(page->id, page->name, page, 1, false, owner, copy);
        check_page_records(page, owner);
    }
    return result;
}

template <typename F>
int register_group(const char *export_name, const void *return_address, qd_int32 version, const QdOptionsGroup *group,
                   QdOptionsSliderTable sliders, uint32_t max_fields, F call) {
    const pe::Module *owner = caller(return_address);
    int pages = page_count, groups = group_count;
    std::vector<std::string> reasons = group_reasons(version, group, sliders, max_fields);
    bool valid = reasons.empty();
    const char *id = id_of(version, group);
    table_reasons(id, reasons);
    const QdOptionsGroup *passed = group;
    const QdOptionsPage *copied = nullptr;
    if (valid && group_count < TRACED_GROUPS)
        if ((copied = trace_pages(group->pages, group->page_count, group, sliders, owner))) {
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
        note_accepted(group->id, group->name, group->pages, group->page_count, true, owner, copied);
        check_group_records(group, sliders, owner);
    }
    return result;
}

DLL_CALLBACK int shim_register_group(qd_int32 version, const QdOptionsGroup *group) {
    return register_group("QdOptions_RegisterGroup", __builtin_return_address(0), version, group, nullptr,
                          MAX_PAGE_FIELDS, [&](const QdOptionsGroup *g) { return real_register_group(version, g); });
}

DLL_CALLBACK int shim_register_group_ex(qd_int32 version, const QdOptionsGroup *group, QdOptionsSliderTable sliders) {
    return register_group("QdOptions_RegisterGroupEx", __builtin_return_address(0), version, group, sliders,
                          MAX_PAGE_FIELDS_EX,
                          [&](const QdOptionsGroup *g) { return real_register_group_ex(version, g, sliders); });
}

// The lookups a provider makes to find the module, when they answer null:
// what a registration that found nothing tells its author.
std::vector<std::string> failed_lookups;
typedef void *(__attribute__((stdcall)) * GetModuleHandleFn)(const char *);
typedef void *(__attribute__((stdcall)) * GetProcAddressFn)(void *, const char *);
GetModuleHandleFn real_get_module_handle;
GetProcAddressFn real_get_proc_address;

__attribute__((stdcall, force_align_arg_pointer)) void *traced_get_module_handle(const char *name) {
    void *answer = real_get_module_handle(name);
    // Only a look for the module: runtimes probe for DLLs of their own.
    std::string n = name ? name : "";
    for (char &c : n)
        c = char(tolower((unsigned char)c));
    bool for_module = n.find("tarvel") != std::string::npos || n.find("option") != std::string::npos ||
                      (n.size() > 4 && n.compare(n.size() - 4, 4, ".vrx") == 0);
    if (!answer && for_module && caller(__builtin_return_address(0)))
        failed_lookups.push_back("GetModuleHandleA(" + quote(name) +
                                 ") returned null: no module of that name "
                                 "is loaded (the module is \"tarvel_options.vrx\")");
    return answer;
}

__attribute__((stdcall, force_align_arg_pointer)) void *traced_get_proc_address(void *handle, const char *name) {
    void *answer = real_get_proc_address(handle, name);
    const pe::Module *in = handle ? pe::module_at(handle) : nullptr;
    if (!answer && in && uint32_t(name) > 0xffff && (in == module() || strncasecmp(name, "QdOptions", 9) == 0) &&
        caller(__builtin_return_address(0))) {
        std::string names;
        for (const std::string &e : pe::export_names(in))
            if (names.size() < 400)
                names += (names.empty() ? "" : ", ") + e;
        failed_lookups.push_back("GetProcAddress(" + dll_name(in) + ", " + quote(name) + ") returned null; it " +
                                 "exports " + (names.empty() ? std::string("nothing") : names));
    }
    return answer;
}

void *export_hook(const pe::Module *m, const char *name, void *address) {
    if (address && m == pe::find_module("KERNEL32.dll")) {
        if (strcmp(name, "GetModuleHandleA") == 0) {
            real_get_module_handle = (GetModuleHandleFn)address;
            return (void *)&traced_get_module_handle;
        }
        if (strcmp(name, "GetProcAddress") == 0) {
            real_get_proc_address = (GetProcAddressFn)address;
            return (void *)&traced_get_proc_address;
        }
    }
    if (address && pe::module_at(address) != m) // a stand-in's: qdsim's own code
        address = count_import(name, address);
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

// Asked of the path alone: opening a named pipe to find out would wait for
// a writer.
bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The bytes of a plain file, or nothing.
std::string file_bytes(const std::string &path) {
    struct stat st;
    std::string bytes;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return bytes;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        fclose(f);
    }
    return bytes;
}

// An export that is `name` under another compiler's decoration: C++
// mangling (g++ "_Z<length><name>...", MSVC "?<name>@@...") sets `mangled`;
// stdcall's "<name>@N" (or "_<name>@N") does not.
std::string decorated_form(const pe::Module *m, const std::string &name, bool &mangled) {
    std::string itanium = "_Z" + std::to_string(name.size()) + name, msvc = "?" + name + "@@";
    for (const std::string &e : pe::export_names(m)) {
        mangled = e.compare(0, itanium.size(), itanium) == 0 || e.compare(0, msvc.size(), msvc) == 0;
        std::string plain = e[0] == '_' ? e.substr(1) : e;
        bool stdcall =
            plain.size() > name.size() + 1 && plain.compare(0, name.size(), name) == 0 && plain[name.size()] == '@';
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

bool load_provider(const std::string &path) {
    std::string file = path;
    if (path[0] != '/' && !file_exists(path))
        for (const std::string &dir : library_dirs())
            if (file_exists(dir + "/" + path)) {
                file = dir + "/" + path;
                break;
            }
    // A stale copy in the current folder would be checked in place of the
    // build the -L folder holds: say which one runs.
    if (path[0] != '/' && file == path)
        for (const std::string &dir : library_dirs())
            if (file_exists(dir + "/" + path) && file_bytes(dir + "/" + path) != file_bytes(path)) {
                warning("%s is loaded from the current folder, and %s/%s is another file: a DLL named without a "
                        "folder is looked for in the current folder first, then in the -L folders; remove the "
                        "copy here, or name the DLL with its folder",
                        path.c_str(), dir.c_str(), path.c_str());
                break;
            }
    std::string name = base_name(path);
    if (providers.count(name))
        fail(EXIT_BAD_SCRIPT, "%s is loaded already", name.c_str());
    if (check_runtime_imports(file))
        return false;
    pe::Module *m;
    {
        CrashPlace place(CrashPlace::LOADING, name);
        m = pe::load(file, game_path(name));
    }
    if (!m)
        fail(EXIT_NOT_LOADED, "%s", pe::error().c_str());
    read_code_lines(file, name, uint32_t(uintptr_t(pe::handle(m))));
    providers[name] = m;
    notice("loaded %s", name.c_str());
    return true;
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
        std::string who = it->first + "!" + name;
        CrashPlace place("%s", who.c_str());
        result = int(call_provider((const void *)f, {}, who));
    }
    notice("%s -> %d", name.c_str(), result);
    return true;
}

const std::vector<Registered> &registrations() { return accepted; }

const std::vector<std::string> &lookups_that_failed() { return failed_lookups; }

int refusal_count() { return refusals; }

} // namespace qdsim
