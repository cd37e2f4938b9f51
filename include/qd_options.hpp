/*
 * qd_options.hpp - settings bound to a patch's own variables, for C++17.
 *
 * A layer over qd_options.h that writes the records and the get/set
 * callbacks for you.  Declare each field bound to the variable that holds it
 * (an int for a choice, a char array of up to 32 bytes for a text, a double
 * for a slider); the layer builds the QdOptionsPage, QdOptionsGroup, slider
 * and per-field slider records at compile time, as constants in static
 * storage, and one get and one set function per page.  A page bound to an ini
 * file keeps its values there: load() reads them, every save writes one.
 *
 *     namespace opt = qd::options;
 *     static int clock_shown = 1;
 *     static double zoom = 1.0;
 *     constexpr auto view = opt::page("view", "View", "What the HUD shows.",
 *         opt::ini("my_patch.ini", "View"),
 *         opt::choice(clock_shown, "Clock", "A clock in the corner.", {"Hidden", "Shown"}),
 *         opt::slider(zoom, "Zoom", "Map zoom.", opt::scale(0.25, {{1.0, 3}, {16.0, 15}}), 1.0));
 *     constexpr auto settings = opt::group<view>("my-patch", "My patch", "Settings of my patch.");
 *     ...
 *     opt::load<settings>();                  // at start-up, tarvel or not
 *     opt::register_settings<settings>();     // false when tarvel is missing
 *
 * No exceptions, RTTI or heap, and no code runs at load time.  A description
 * that tarvel_options.vrx would refuse for its shape (too many choices, fields
 * or pages, bands that do not increase, 0 or more than 10000 steps, page ids
 * that repeat) fails to compile, with a message that names the rule.
 *
 * On Windows the layer calls GetModuleFileNameA, GetPrivateProfileStringA,
 * WritePrivateProfileStringA, GetModuleHandleA and GetProcAddress.  Built
 * for anything else, the program supplies the five functions of
 * qd::options::host itself (the layer's own tests do).
 */
#ifndef QD_OPTIONS_HPP
#define QD_OPTIONS_HPP

#include "qd_options.h"
#ifndef QD_OPTIONS_64BIT /* else qd_options.h said why, and nothing here compiles */

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qd_options.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace qd {
namespace options {

/* ---- what a description is made of ------------------------------------ */

/* Any set status but 0, 1 and 3 shows "Could not save settings.". */
constexpr qd_int32 SET_WRITE_FAILED = 2;

constexpr size_t MAX_CHOICES = 7;
constexpr size_t MAX_FIELDS = 12;     /* in a group (registered with per-field sliders) */
constexpr size_t MAX_PAGE_FIELDS = 7; /* on a page registered on its own */
constexpr size_t MAX_PAGES = 7;
constexpr size_t MAX_BANDS = 5;
constexpr qd_uint32 MAX_STEPS = 10000;

/* One band of a scale: its upper end and how many equal steps lead there. */
struct Band {
    double maximum;
    qd_uint32 steps;
};

/* A slider's scale: the lowest value and 1 to 5 bands, kept as the records
 * tarvel reads so that the generated slider can point at them. */
struct Scale {
    double minimum;
    qd_uint32 band_count;
    QdOptionsBand bands[MAX_BANDS];
};

template <size_t N> constexpr Scale scale(double minimum, const Band (&bands)[N])
{
    static_assert(N >= 1 && N <= MAX_BANDS, "a slider has 1 to 5 bands");
    Scale s{minimum, qd_uint32(N < MAX_BANDS ? N : MAX_BANDS), {}}; /* past the assertion, one error */
    for (size_t i = 0; i < N && i < MAX_BANDS; ++i)
        s.bands[i] = QdOptionsBand{bands[i].maximum, bands[i].steps, 0};
    return s;
}

enum class Kind : unsigned char { choice, text, slider };

/* One field and the variable it is bound to.  Made by choice(), text() and
 * slider(); restart() and not_empty() return changed copies. */
struct Field {
    Kind kind = Kind::choice;
    const char *name = nullptr;
    const char *description = nullptr;
    qd_int32 saved = QD_SET_SAVED; /* what a successful set answers */
    bool allow_empty = true;       /* texts */
    qd_uint32 option_count = 0;    /* choices */
    const char *options[MAX_CHOICES] = {};
    int *choice = nullptr;
    char *text = nullptr; /* texts: text_size bytes, always terminated */
    qd_uint32 text_size = 0;
    const char *text_fallback = nullptr;
    double *number = nullptr; /* sliders */
    bool has_number_fallback = false;
    double number_fallback = 0;
    Scale range{};

    /* A save answers "Settings saved. Restart the game to apply.". */
    constexpr Field restart() const
    {
        Field f = *this;
        f.saved = QD_SET_SAVED_RESTART;
        return f;
    }
    /* An empty text is refused as invalid. */
    constexpr Field not_empty() const
    {
        Field f = *this;
        f.allow_empty = false;
        return f;
    }
    constexpr qd_uint32 flags() const
    {
        return (kind == Kind::slider ? QD_FIELD_SLIDER : 0u) |
               (text_fallback || has_number_fallback ? QD_FIELD_FALLBACK : 0u);
    }
};

/* A choice among 1 to 7 options; the variable holds the chosen index. */
template <size_t N>
constexpr Field choice(int &variable, const char *name, const char *description, const char *const (&options)[N])
{
    static_assert(N <= MAX_CHOICES, "a choice field has at most 7 options");
    Field f;
    f.kind = Kind::choice;
    f.name = name;
    f.description = description;
    f.option_count = qd_uint32(N < MAX_CHOICES ? N : MAX_CHOICES);
    for (size_t i = 0; i < N && i < MAX_CHOICES; ++i)
        f.options[i] = options[i];
    f.choice = &variable;
    return f;
}

/* A free text of at most N-1 characters (the menu edits 31 at most); with a
 * fallback, the editor offers "Use fallback". */
template <size_t N>
constexpr Field text(char (&variable)[N], const char *name, const char *description, const char *fallback = nullptr)
{
    static_assert(N >= 2 && N <= 32, "a text field's variable is a char array of 2 to 32 bytes");
    Field f;
    f.kind = Kind::text;
    f.name = name;
    f.description = description;
    f.text = variable;
    f.text_size = qd_uint32(N);
    f.text_fallback = fallback;
    return f;
}

/* A number edited with a slider on `range`.  Only values within the scale
 * are stored. */
constexpr Field slider(double &variable, const char *name, const char *description, const Scale &range)
{
    Field f;
    f.kind = Kind::slider;
    f.name = name;
    f.description = description;
    f.number = &variable;
    f.range = range;
    return f;
}

constexpr Field slider(double &variable, const char *name, const char *description, const Scale &range,
                       double fallback)
{
    Field f = slider(variable, name, description, range);
    f.has_number_fallback = true;
    f.number_fallback = fallback;
    return f;
}

/* Where a page keeps its values: a file in the game's directory (the folder
 * of the game's executable) and a section of it.  Each field is a key named
 * by the field's name. */
struct Ini {
    const char *file;
    const char *section;
};

constexpr Ini ini(const char *file, const char *section) { return Ini{file, section}; }

template <size_t N> struct Page {
    static_assert(N >= 1 && N <= MAX_FIELDS,
                  "a page has 1 to 12 fields (at most 7 when it is registered on its own)");
    static constexpr bool is_group = false;
    static constexpr size_t field_count = N;
    const char *id;
    const char *name;
    const char *description;
    Ini store; /* file null: values live only in the variables */
    Field fields[N];
};

template <class... F> constexpr Page<sizeof...(F)> page(const char *id, const char *name, const char *description,
                                                        Ini store, const F &...fields)
{
    return Page<sizeof...(F)>{id, name, description, store, {fields...}};
}

template <class... F>
constexpr Page<sizeof...(F)> page(const char *id, const char *name, const char *description, const F &...fields)
{
    return Page<sizeof...(F)>{id, name, description, Ini{nullptr, nullptr}, {fields...}};
}

/* ---- the platform ----------------------------------------------------- */

namespace host {
#if defined(_WIN32)
/* The full path of the game's executable; its length, 0 when it does not fit. */
inline size_t game_path(char *buffer, size_t size)
{
    DWORD n = GetModuleFileNameA(NULL, buffer, DWORD(size));
    return n < size ? n : 0;
}

/* Reads a key; false when the file has no such key. */
inline bool read_profile(const char *path, const char *section, const char *key, char *buffer, size_t size)
{
    /* A default no value can equal tells a missing key from an empty one. */
    static const char missing[] = "\x01";
    GetPrivateProfileStringA(section, key, missing, buffer, DWORD(size), path);
    return strcmp(buffer, missing) != 0;
}

inline bool write_profile(const char *path, const char *section, const char *key, const char *value)
{
    return WritePrivateProfileStringA(section, key, value, path) != 0;
}

inline void *find_module(const char *name) { return reinterpret_cast<void *>(GetModuleHandleA(name)); }

inline void *find_export(void *module, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
}
#else
size_t game_path(char *buffer, size_t size);
bool read_profile(const char *path, const char *section, const char *key, char *buffer, size_t size);
bool write_profile(const char *path, const char *section, const char *key, const char *value);
void *find_module(const char *name);
void *find_export(void *module, const char *name);
#endif
} // namespace host

/* ---- compile-time checks ---------------------------------------------- */

namespace detail {

constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

constexpr bool same_ignoring_case(const char *a, const char *b)
{
    size_t i = 0;
    while (a[i] && fold(a[i]) == fold(b[i]))
        ++i;
    return fold(a[i]) == fold(b[i]);
}

constexpr size_t length(const char *s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

constexpr bool finite(double x) { return x == x && x - x == 0; }

constexpr bool bands_increase(const Scale &s)
{
    double bound = s.minimum;
    for (qd_uint32 i = 0; i < s.band_count; ++i) {
        if (!(s.bands[i].maximum > bound) || !finite(s.bands[i].maximum))
            return false;
        bound = s.bands[i].maximum;
    }
    return finite(s.minimum);
}

constexpr bool steps_in_range(const Scale &s)
{
    for (qd_uint32 i = 0; i < s.band_count; ++i)
        if (s.bands[i].steps < 1 || s.bands[i].steps > MAX_STEPS)
            return false;
    return true;
}

constexpr double top(const Scale &s) { return s.bands[s.band_count - 1].maximum; }

template <size_t N> constexpr bool all_scales(const Page<N> &p, bool (*rule)(const Scale &))
{
    for (size_t i = 0; i < N; ++i)
        if (p.fields[i].kind == Kind::slider && !rule(p.fields[i].range))
            return false;
    return true;
}

template <size_t N> constexpr bool fallbacks_fit(const Page<N> &p)
{
    for (size_t i = 0; i < N; ++i) {
        const Field &f = p.fields[i];
        if (f.text_fallback && length(f.text_fallback) >= f.text_size)
            return false;
        if (f.has_number_fallback &&
            !(f.number_fallback >= f.range.minimum && f.number_fallback <= top(f.range)))
            return false;
    }
    return true;
}

template <size_t N> constexpr bool strings_present(const Page<N> &p)
{
    if (!p.id || !p.id[0] || !p.name || !p.description)
        return false;
    for (size_t i = 0; i < N; ++i)
        if (!p.fields[i].name || !p.fields[i].description)
            return false;
    return true;
}

/* In an ini file the field names are the keys. */
template <size_t N> constexpr bool usable_keys(const Page<N> &p)
{
    if (!p.store.file)
        return true;
    if (!p.store.file[0] || !p.store.section || !p.store.section[0])
        return false;
    for (size_t i = 0; i < N; ++i) {
        const char *key = p.fields[i].name;
        if (!key[0])
            return false;
        for (size_t c = 0; key[c]; ++c)
            if (key[c] == '=')
                return false;
        for (size_t j = 0; j < i; ++j)
            if (same_ignoring_case(key, p.fields[j].name))
                return false;
    }
    return true;
}

template <size_t N> constexpr bool has_slider(const Page<N> &p)
{
    for (size_t i = 0; i < N; ++i)
        if (p.fields[i].kind == Kind::slider)
            return true;
    return false;
}

template <size_t N> constexpr bool distinct_ids(const char *const (&ids)[N])
{
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < i; ++j)
            if (same_ignoring_case(ids[i], ids[j]))
                return false;
    return true;
}

/* ---- what runs: values in and out -------------------------------------- */

/* The full path of `file` in the game's directory, or false. */
inline bool game_file(char (&path)[260], const char *file)
{
    size_t n = host::game_path(path, sizeof path);
    while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/')
        --n;
    size_t name = strlen(file);
    if (n == 0 || n + name >= sizeof path)
        return false;
    memcpy(path + n, file, name + 1);
    return true;
}

/* Reads a slider value: a whole decimal number within the scale. */
inline bool parse_number(const Field &f, const char *text, double &out)
{
    char *end;
    double x = strtod(text, &end);
    if (end == text || *end || !(x >= f.range.minimum && x <= top(f.range)))
        return false;
    out = x;
    return true;
}

inline bool parse_choice(const Field &f, const char *text, int &out)
{
    qd_uint32 n = 0;
    if (!*text)
        return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9' || n >= f.option_count)
            return false;
        n = n * 10 + qd_uint32(*text - '0');
    }
    if (n >= f.option_count)
        return false;
    out = int(n);
    return true;
}

inline bool text_fits(const Field &f, const char *text)
{
    size_t n = strlen(text);
    return n < f.text_size && (n > 0 || f.allow_empty);
}

/* Texts keep blanks and quotes at their ends in the file: the profile
 * functions strip one pair of enclosing quotes (and blanks) when reading. */
inline void quote_text(char (&out)[40], const char *text)
{
    size_t n = strlen(text);
    bool quote = n > 0 && (strchr(" \t\"'", text[0]) || strchr(" \t\"'", text[n - 1]));
    snprintf(out, sizeof out, quote ? "\"%s\"" : "%s", text);
}

inline bool store(const Ini &at, const char *key, const char *value)
{
    char path[260];
    if (!at.file)
        return true;
    return game_file(path, at.file) && host::write_profile(path, at.section, key, value);
}

inline void get_field(const Field &f, QdOptionsValue *value)
{
    switch (f.kind) {
    case Kind::choice:
        value->choice = *f.choice;
        break;
    case Kind::text:
        snprintf(value->text, sizeof value->text, "%s", f.text);
        if (f.text_fallback && strcmp(f.text, f.text_fallback) == 0)
            value->note = "fallback";
        break;
    case Kind::slider:
        snprintf(value->text, sizeof value->text, "%.12g", *f.number);
        if (f.has_number_fallback && *f.number == f.number_fallback)
            value->note = "fallback";
        break;
    }
}

/* Checks a new value, writes it to the page's file when it has one, and only
 * then changes the variable: a value that could not be kept stays unsaved. */
inline qd_int32 set_field(const Field &f, const Ini &at, qd_int32 choice, const char *text)
{
    char line[40];
    switch (f.kind) {
    case Kind::choice: {
        if (choice < 0 || qd_uint32(choice) >= f.option_count)
            return QD_SET_INVALID;
        snprintf(line, sizeof line, "%d", int(choice));
        if (!store(at, f.name, line))
            return SET_WRITE_FAILED;
        *f.choice = choice;
        break;
    }
    case Kind::text: {
        if (!text)
            text = f.text_fallback;
        if (!text || !text_fits(f, text) || (at.file && strpbrk(text, "\r\n")))
            return QD_SET_INVALID;
        quote_text(line, text);
        if (!store(at, f.name, line))
            return SET_WRITE_FAILED;
        memcpy(f.text, text, strlen(text) + 1);
        break;
    }
    case Kind::slider: {
        double x;
        if (!text) {
            if (!f.has_number_fallback)
                return QD_SET_INVALID;
            x = f.number_fallback;
            snprintf(line, sizeof line, "%.12g", x);
        } else {
            /* The file gets the very text the menu wrote, "%.12g". */
            if (strlen(text) >= sizeof line || !parse_number(f, text, x))
                return QD_SET_INVALID;
            memcpy(line, text, strlen(text) + 1);
        }
        if (!store(at, f.name, line))
            return SET_WRITE_FAILED;
        *f.number = x;
        break;
    }
    }
    return f.saved;
}

/* Takes what the file holds for each field; a missing or unusable entry
 * leaves the variable's value as it is. */
inline void load_fields(const Ini &at, const Field *fields, size_t count)
{
    char path[260], line[64];
    if (!at.file || !game_file(path, at.file))
        return;
    for (size_t i = 0; i < count; ++i) {
        const Field &f = fields[i];
        if (!host::read_profile(path, at.section, f.name, line, sizeof line) || strlen(line) >= sizeof line - 1)
            continue;
        switch (f.kind) {
        case Kind::choice:
            parse_choice(f, line, *f.choice);
            break;
        case Kind::text:
            if (text_fits(f, line))
                memcpy(f.text, line, strlen(line) + 1);
            break;
        case Kind::slider:
            parse_number(f, line, *f.number);
            break;
        }
    }
}

template <const auto &P> int QD_CDECL page_get(qd_int32 field, QdOptionsValue *value)
{
    if (field >= 0 && size_t(field) < P.field_count)
        get_field(P.fields[field], value);
    return 0;
}

template <const auto &P> qd_int32 QD_CDECL page_set(qd_int32 field, qd_int32 choice, const char *text)
{
    if (field < 0 || size_t(field) >= P.field_count)
        return QD_SET_INVALID;
    return set_field(P.fields[field], P.store, choice, text);
}

/* ---- the generated records -------------------------------------------- */

template <class T, size_t N> struct Array {
    T items[N];
};

template <size_t N> constexpr Array<QdOptionsField, N> make_fields(const Page<N> &p)
{
    Array<QdOptionsField, N> out{};
    for (size_t i = 0; i < N; ++i) {
        const Field &f = p.fields[i];
        out.items[i] = QdOptionsField{f.name, f.description, f.option_count,
                                      f.option_count ? f.options : nullptr, f.flags()};
    }
    return out;
}

template <size_t N> constexpr Array<QdOptionsSlider, N> make_sliders(const Page<N> &p)
{
    Array<QdOptionsSlider, N> out{};
    for (size_t i = 0; i < N; ++i)
        if (p.fields[i].kind == Kind::slider)
            out.items[i] = QdOptionsSlider{p.fields[i].range.minimum, p.fields[i].range.band_count,
                                           p.fields[i].range.bands};
    return out;
}

template <size_t N>
constexpr Array<const QdOptionsSlider *, N> make_cells(const Page<N> &p, const QdOptionsSlider *sliders)
{
    Array<const QdOptionsSlider *, N> out{};
    for (size_t i = 0; i < N; ++i)
        out.items[i] = p.fields[i].kind == Kind::slider ? sliders + i : nullptr;
    return out;
}

/* The records of one page.  The checks sit here because only a page bound
 * as a template argument is a constant the compiler can read. */
template <const auto &P> struct PageRecords {
    static constexpr size_t N = P.field_count;
    static_assert(strings_present(P),
                  "a page needs a non-empty id, a name and a description, and every field a name and a "
                  "description (they may be empty)");
    static_assert(all_scales(P, bands_increase),
                  "a slider's minimum and band maxima must be finite, and each band's maximum greater than "
                  "the one before it (the first greater than the minimum)");
    static_assert(all_scales(P, steps_in_range), "every band of a slider has 1 to 10000 steps");
    static_assert(fallbacks_fit(P),
                  "a fallback must be a value the field can hold: a text that fits its variable, a number "
                  "within the slider's scale");
    static_assert(usable_keys(P),
                  "a page kept in an ini file needs a file and a section, and field names that are non-empty, "
                  "without '=' and distinct ignoring letter case: they are the keys");

    static constexpr bool sliders_used = has_slider(P);
    static constexpr Array<QdOptionsField, N> fields = make_fields(P);
    static constexpr Array<QdOptionsSlider, N> sliders = make_sliders(P);
    static constexpr Array<const QdOptionsSlider *, N> cells = make_cells(P, sliders.items);
    /* This page's array of the per-field slider table: null without sliders. */
    static constexpr QdOptionsPageSliders page_sliders = sliders_used ? cells.items : nullptr;
    static constexpr QdOptionsPage page = {P.id, P.name, P.description, qd_uint32(N), fields.items,
                                           &page_get<P>, &page_set<P>};
};

template <class Fn> Fn find_export(const char *name)
{
    void *module = host::find_module("tarvel_options.vrx");
    return module ? reinterpret_cast<Fn>(host::find_export(module, name)) : nullptr;
}

} // namespace detail

/* ---- groups ------------------------------------------------------------ */

/* A group of 1 to 7 pages, each a page() declared constexpr at namespace
 * scope; more than one page makes sections.  Registered with per-field
 * sliders, so its pages may have up to 12 fields. */
template <const auto &...Pages> struct Group {
    static_assert(sizeof...(Pages) >= 1 && sizeof...(Pages) <= MAX_PAGES, "a group has 1 to 7 pages");
    static constexpr bool is_group = true;
    static constexpr const char *ids[] = {Pages.id...};
    static_assert(detail::distinct_ids(ids), "the pages of a group need ids that differ, ignoring letter case");

    static constexpr QdOptionsPage pages[] = {detail::PageRecords<Pages>::page...};
    static constexpr QdOptionsPageSliders sliders[] = {detail::PageRecords<Pages>::page_sliders...};
    static void load() { (detail::load_fields(Pages.store, Pages.fields, Pages.field_count), ...); }

    const char *id;
    const char *name;
    const char *description;
};

template <const auto &...Pages>
constexpr Group<Pages...> group(const char *id, const char *name, const char *description)
{
    return Group<Pages...>{id, name, description};
}

namespace detail {
template <const auto &G> struct GroupRecords {
    static_assert(G.id && G.id[0] && G.name && G.description,
                  "a group needs a non-empty id, a name and a description");
    static constexpr QdOptionsGroup group = {G.id, G.name, G.description, qd_uint32(sizeof G.pages / sizeof *G.pages),
                                             G.pages, nullptr};
};
} // namespace detail

/* ---- what a patch calls ----------------------------------------------- */

/* The records handed to tarvel for a page or group declared constexpr at
 * namespace scope. */
template <const auto &P> constexpr const QdOptionsPage &page_record()
{
    static_assert(!P.is_group, "page_record takes a page");
    static_assert(P.field_count <= MAX_PAGE_FIELDS,
                  "a page registered on its own has at most 7 fields: put it in a group for up to 12");
    static_assert(!detail::has_slider(P),
                  "a page registered on its own cannot have slider fields: put it in a group");
    return detail::PageRecords<P>::page;
}

template <const auto &G> constexpr const QdOptionsGroup &group_record() { return detail::GroupRecords<G>::group; }

template <const auto &G> constexpr QdOptionsSliderTable slider_table() { return G.sliders; }

/* Reads the values of every page bound to an ini file into its variables.
 * Call it once at start-up, whether or not tarvel is installed. */
template <const auto &X> void load()
{
    if constexpr (X.is_group) {
        X.load();
    } else {
        static_cast<void>(page_record<X>()); /* a page loaded is a page registered: same rules */
        detail::load_fields(X.store, X.fields, X.field_count);
    }
}

/* Registers a page or group with tarvel_options.vrx: true when accepted;
 * false, quietly, when tarvel is not loaded, lacks the export or refused.
 * Call it from the patch's start-up once every patch is loaded, never from
 * DllMain (the loader lock, and tarvel may not be loaded yet). */
template <const auto &X> bool register_settings()
{
    if constexpr (X.is_group) {
        auto add = detail::find_export<QdOptionsRegisterGroupExFn>("QdOptions_RegisterGroupEx");
        return add && add(QD_OPTIONS_VERSION, &group_record<X>(), slider_table<X>()) == 1;
    } else {
        auto add = detail::find_export<QdOptionsRegisterFn>("QdOptions_Register");
        return add && add(QD_OPTIONS_VERSION, &page_record<X>()) == 1;
    }
}

} // namespace options
} // namespace qd

#endif /* 32-bit */
#endif /* QD_OPTIONS_HPP */
