/*
 * qd_options.hpp - settings bound to a patch's own variables, for C++17.
 *
 * A layer over qd_options.h that writes the records and the get/set
 * callbacks for you.  Declare each field bound to the variable that holds it
 * (an int or an enum for a choice, a char array of up to 32 bytes for a text,
 * a double or an int for a slider); the layer builds the QdOptionsPage,
 * QdOptionsGroup, slider and per-field slider records at compile time, as
 * constants in static storage, and one get and one set function per page.  A
 * page bound to an ini file keeps its values there: load() reads them, every
 * save writes one, under the field's key (its label unless it has a .key()).
 *
 *     namespace opt = qd::options;
 *     static int clock_shown = 1;
 *     static double zoom = 1.0;
 *     static void zoom_changed(double z) { apply_zoom(z); }
 *     constexpr auto view = opt::page("view", "View", "What the HUD shows.",
 *         opt::ini("my_patch.ini", "View"),
 *         opt::choice(clock_shown, "Clock", "A clock in the corner.", {"Hidden", "Shown"}).key("clock"),
 *         opt::slider(zoom, "Zoom", "Map zoom.", opt::scale(0.25, {{1.0, opt::by(0.25)}, {16.0, 15}}), 1.0)
 *             .key("zoom").on_change<zoom_changed>());
 *     constexpr auto settings = opt::group<view>("my-patch", "My patch", "Settings of my patch.");
 *     ...
 *     opt::load<settings>();                           // at start-up, tarvel or not
 *     bool shown = opt::register_settings<settings>(); // false when tarvel is missing
 *
 * No exceptions, RTTI or heap, and no code runs at load time.  A description
 * that tarvel_options.vrx would refuse, or that the layer could not keep,
 * fails to compile where it is written: the compiler's first lines point at
 * the field (or page, or group) and quote the rule, as the argument of
 * qd::options::detail::require.
 *
 * On Windows the layer calls GetModuleFileNameA, GetPrivateProfileStringA,
 * WritePrivateProfileStringA, GetModuleHandleA, GetProcAddress and
 * OutputDebugStringA, declared below as <windows.h> declares them (it is not
 * included).  Built for anything else, the program supplies the six
 * functions of qd::options::host itself (the layer's own tests do).
 *
 * A value in the ini file that the layer cannot take (a choice past the
 * options, a number outside the slider, a text too long) is left out at
 * load(), the variable keeping its value, and said through the debug
 * output: "qd_options: my_patch.ini [View] fov=200: ...".  A debugger, or
 * qdsim --check, shows it.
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
/* The same declarations as <windows.h>, so either may come first.  HMODULE is
 * `struct HINSTANCE__ *`, or `void *` where NO_STRICT is defined. */
#ifdef NO_STRICT
typedef void *qd_hmodule;
#else
struct HINSTANCE__;
typedef HINSTANCE__ *qd_hmodule;
#endif
typedef int(__stdcall *qd_farproc)();
extern "C" {
__declspec(dllimport) unsigned long __stdcall GetModuleFileNameA(qd_hmodule module, char *path, unsigned long size);
__declspec(dllimport) unsigned long __stdcall GetPrivateProfileStringA(const char *section, const char *key,
                                                                       const char *fallback, char *buffer,
                                                                       unsigned long size, const char *file);
__declspec(dllimport) int __stdcall WritePrivateProfileStringA(const char *section, const char *key,
                                                               const char *value, const char *file);
__declspec(dllimport) qd_hmodule __stdcall GetModuleHandleA(const char *name);
__declspec(dllimport) qd_farproc __stdcall GetProcAddress(qd_hmodule module, const char *name);
__declspec(dllimport) void __stdcall OutputDebugStringA(const char *text);
}
#endif

namespace qd {
namespace options {

/* ---- what a description is made of ------------------------------------ */

/* The limits of qd_options.h. */
constexpr size_t MAX_CHOICES = QD_MAX_OPTIONS;
constexpr size_t MAX_FIELDS = QD_MAX_FIELDS;           /* in a group (registered with per-field sliders) */
constexpr size_t MAX_PAGE_FIELDS = QD_MAX_PAGE_FIELDS; /* on a page registered on its own */
constexpr size_t MAX_PAGES = QD_MAX_PAGES;
constexpr size_t MAX_BANDS = QD_MAX_BANDS;
constexpr qd_uint32 MAX_STEPS = QD_MAX_STEPS;
constexpr size_t MAX_TEXT = QD_MAX_TEXT;

/* A limit as the text of the messages that quote it. */
#define QD_OPTIONS_TEXT_OF(limit) QD_OPTIONS_TEXT_OF_(limit)
#define QD_OPTIONS_TEXT_OF_(limit) #limit

/* The earlier name of QD_SET_FAILED, kept for patches that use it. */
constexpr qd_int32 SET_WRITE_FAILED = QD_SET_FAILED;

namespace detail {
/* Reached only when a description breaks a rule.  Not constexpr, so the
 * compiler stops at the declaration being evaluated, and its notes show the
 * calls that led here, among them require() with the rule's text. */
inline void rule_broken(const char *) {}

constexpr void require(bool holds, const char *rule)
{
    if (!holds)
        rule_broken(rule);
}

constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

constexpr bool same_ignoring_case(const char *a, const char *b)
{
    size_t i = 0;
    while (a[i] && fold(a[i]) == fold(b[i]))
        ++i;
    return fold(a[i]) == fold(b[i]);
}

/* Two labels a player would read as one; the note on the call quotes them. */
constexpr void one_label(const char *first, const char *second, const char *rule)
{
    require(!same_ignoring_case(first, second), rule);
}

constexpr size_t length(const char *s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

constexpr bool finite(double x) { return x == x && x - x == 0; }

/* x rounded to the nearest whole number; only for |x| below 2^62. */
constexpr double nearest_whole(double x) { return x < 0 ? -double((long long)(0.5 - x)) : double((long long)(x + 0.5)); }

constexpr bool whole(double x) { return x > -4e18 && x < 4e18 && nearest_whole(x) == x; }

/* The type a field's variable (or a change callback's parameter) has, as an
 * address that tells types apart in constant expressions. */
template <class T> struct TypeTag {
    static constexpr char id = 0;
};
template <class T> constexpr const void *type_of() { return &TypeTag<T>::id; }

template <class A, class B> constexpr bool same = false;
template <class A> constexpr bool same<A, A> = true;

template <class T> int read_index(const void *v) { return int(*static_cast<const T *>(v)); }
template <class T> void write_index(void *v, int i) { *static_cast<T *>(v) = T(i); }
template <class T> double read_number(const void *v) { return double(*static_cast<const T *>(v)); }
template <class T> void write_number(void *v, double x) { *static_cast<T *>(v) = T(x); }

struct Field;
} // namespace detail

/* A band's step size, for a band given by its step rather than its count of
 * steps: {1.0, opt::by(0.01)}. */
struct By {
    double size;
};
constexpr By by(double size) { return By{size}; }

/* One band of a scale: its upper end and how many equal steps lead there,
 * or the size of one step. */
struct Band {
    double maximum;
    qd_uint32 steps;
    double step; /* 0: given by its steps */
    constexpr Band(double maximum, qd_uint32 steps) : maximum(maximum), steps(steps), step(0) {}
    constexpr Band(double maximum, By step) : maximum(maximum), steps(0), step(step.size)
    {
        detail::require(step.size > 0 && detail::finite(step.size), "the step size of a band must be greater than 0");
    }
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
    static_assert(N >= 1 && N <= MAX_BANDS, "a slider has 1 to " QD_OPTIONS_TEXT_OF(QD_MAX_BANDS) " bands");
    Scale s{minimum, qd_uint32(N < MAX_BANDS ? N : MAX_BANDS), {}}; /* past the assertion, one error */
    detail::require(detail::finite(minimum), "the minimum of a slider must be finite");
    double bound = minimum;
    for (size_t i = 0; i < N && i < MAX_BANDS; ++i) {
        const Band &b = bands[i];
        detail::require(b.maximum > bound && detail::finite(b.maximum),
                        "the band maxima of a slider must be finite, and each greater than the one before it "
                        "(the first greater than the minimum)");
        qd_uint32 steps = b.steps;
        if (b.step > 0) {
            double count = (b.maximum - bound) / b.step;
            steps = MAX_STEPS + 1; /* far too many: refused below */
            if (count < 2.0 * MAX_STEPS) {
                /* 0.99 / 0.01 is 98.99999999999999: near enough to 99. */
                double nearest = detail::nearest_whole(count);
                double off = count > nearest ? count - nearest : nearest - count;
                detail::require(nearest >= 1 && off <= 1e-9 * nearest,
                                "the range of a band must be a whole number of its steps");
                steps = qd_uint32(nearest);
            }
        }
        detail::require(steps >= 1 && steps <= MAX_STEPS,
                        "every band of a slider has 1 to " QD_OPTIONS_TEXT_OF(QD_MAX_STEPS) " steps");
        s.bands[i] = QdOptionsBand{b.maximum, steps, 0};
        bound = b.maximum;
    }
    return s;
}

enum class Kind : unsigned char { choice, text, slider };

/* What a page's change callback receives: the field that was stored, its
 * ini key and the new value as text (a choice's index, a text, a slider's
 * number as written with "%.12g"); the bound variable already holds it. */
struct Change {
    qd_int32 field;
    const char *key;
    const char *value;
};

namespace detail {
template <class A> struct ParamOf;
template <class A> struct ParamOf<void (*)(A)> {
    using type = A;
};
template <class A> struct ParamOf<void (*)(A) noexcept> {
    using type = A;
};

template <auto Fn> void notify(const Field &f);
} // namespace detail

namespace detail {
/* One field and the variable it is bound to.  Made by choice(), text() and
 * slider(); key(), on_change(), restart() and not_empty() return changed
 * copies. */
struct Field {
    Kind kind = Kind::choice;
    const char *name = nullptr;
    const char *description = nullptr;
    const char *own_key = nullptr;     /* null: the name is the key */
    qd_int32 saved = QD_SET_SAVED;     /* what a successful set answers */
    bool allow_empty = true;           /* texts */
    void *variable = nullptr;          /* int or enum, char[text_size], double or int */
    const void *type = nullptr;        /* the variable's type: type_of<T>() */
    qd_uint32 option_count = 0;        /* choices */
    const char *options[MAX_CHOICES] = {};
    int (*read_index)(const void *) = nullptr;
    void (*write_index)(void *, int) = nullptr;
    qd_uint32 text_size = 0; /* texts: bytes of the variable, always terminated */
    const char *text_fallback = nullptr;
    double (*read_number)(const void *) = nullptr; /* sliders */
    void (*write_number)(void *, double) = nullptr;
    bool whole_numbers = false; /* an int slider */
    bool has_number_fallback = false;
    double number_fallback = 0;
    Scale range{};
    void (*changed)(const Field &) = nullptr; /* the change callback, typed by notify<> */

    constexpr const char *key_name() const { return own_key ? own_key : name; }

    /* The field's key in the page's ini file, in place of its label: a label
     * can then be renamed or translated without losing the saved value. */
    constexpr Field key(const char *key) const
    {
        require(key && key[0], "the key of a field must not be empty");
        for (size_t c = 0; key && key[c]; ++c)
            require(key[c] != '=', "the key of a field must not contain =");
        Field f = *this;
        f.own_key = key;
        return f;
    }
    /* Fn(value) runs after each value stored for this field (saved in the
     * menu or "Use fallback"), once the ini file has it; never during load().
     * Fn takes the variable's own type: int or the enum of a choice, double
     * or int of a slider, const char * of a text. */
    template <auto Fn> constexpr Field on_change() const
    {
        using A = typename ParamOf<decltype(Fn)>::type;
        require(type_of<A>() == type,
                "a change callback is a void function taking the type of the field: the int or enum of a "
                "choice, the double or int of a slider, const char * for a text");
        Field f = *this;
        f.changed = &notify<Fn>;
        return f;
    }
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
        require(kind == Kind::text, "not_empty() is for text fields");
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

template <auto Fn> void notify(const Field &f)
{
    using A = typename ParamOf<decltype(Fn)>::type;
    if constexpr (__is_enum(A))
        Fn(A(f.read_index(f.variable)));
    else if constexpr (same<A, const char *>)
        Fn(static_cast<const char *>(f.variable));
    else
        Fn(f.kind == Kind::choice ? A(f.read_index(f.variable)) : A(f.read_number(f.variable)));
}

constexpr Field named(Kind kind, const char *name, const char *description)
{
    require(name && description, "a field needs a name and a description (they may be empty)");
    Field f;
    f.kind = kind;
    f.name = name;
    f.description = description;
    return f;
}
} // namespace detail

using detail::Field;

/* A choice among 1 to 7 options; the variable, an int or an enum (enum
 * class too), holds the chosen index. */
template <class T, size_t N>
constexpr Field choice(T &variable, const char *name, const char *description, const char *const (&options)[N])
{
    static_assert(detail::same<T, int> || __is_enum(T),
                  "a choice field's variable is an int or an enum");
    static_assert(N <= MAX_CHOICES, "a choice field has at most " QD_OPTIONS_TEXT_OF(QD_MAX_OPTIONS) " options");
    Field f = detail::named(Kind::choice, name, description);
    f.option_count = qd_uint32(N < MAX_CHOICES ? N : MAX_CHOICES);
    for (size_t i = 0; i < N && i < MAX_CHOICES; ++i) {
        detail::require(options[i] != nullptr, "the options of a choice field must not be null");
        for (size_t j = 0; j < i && options[i]; ++j)
            detail::one_label(options[j], options[i],
                              "two options of a choice have one label (ignoring letter case): the player cannot "
                              "tell them apart");
        f.options[i] = options[i];
    }
    f.variable = &variable;
    f.type = detail::type_of<T>();
    f.read_index = &detail::read_index<T>;
    f.write_index = &detail::write_index<T>;
    return f;
}

/* A free text of at most N-1 characters (the menu edits 31 at most); with a
 * fallback, the editor offers "Use fallback". */
template <size_t N>
constexpr Field text(char (&variable)[N], const char *name, const char *description, const char *fallback = nullptr)
{
    static_assert(N >= 2 && N <= MAX_TEXT + 1, "a text field's variable is a char array of 2 bytes or more, for at most "
                                               QD_OPTIONS_TEXT_OF(QD_MAX_TEXT) " characters and the terminating zero");
    Field f = detail::named(Kind::text, name, description);
    detail::require(!fallback || detail::length(fallback) < N,
                    "the fallback of a text must fit its variable, with the terminating zero");
    f.variable = variable;
    f.type = detail::type_of<const char *>();
    f.text_size = qd_uint32(N);
    f.text_fallback = fallback;
    return f;
}

/* A number edited with a slider on `range`, bound to a double, or to an int
 * when every value of the scale is a whole number.  Only values within the
 * scale are stored. */
template <class T>
constexpr Field slider(T &variable, const char *name, const char *description, const Scale &range)
{
    constexpr bool is_int = detail::same<T, int>;
    static_assert(is_int || detail::same<T, double>,
                  "a slider field's variable is a double or an int");
    Field f = detail::named(Kind::slider, name, description);
    if (is_int) {
        bool whole = detail::whole(range.minimum) && range.minimum >= -2147483648.0;
        double bound = range.minimum;
        for (qd_uint32 i = 0; i < range.band_count; ++i) {
            whole = whole && detail::whole((range.bands[i].maximum - bound) / range.bands[i].steps) &&
                    range.bands[i].maximum <= 2147483647.0;
            bound = range.bands[i].maximum;
        }
        detail::require(whole, "a slider bound to an int needs a scale of whole numbers: a whole minimum and "
                               "steps of whole sizes, within the range of an int");
    }
    f.variable = &variable;
    f.type = detail::type_of<T>();
    f.read_number = &detail::read_number<T>;
    f.write_number = &detail::write_number<T>;
    f.whole_numbers = is_int;
    f.range = range;
    return f;
}

template <class T>
constexpr Field slider(T &variable, const char *name, const char *description, const Scale &range,
                       double fallback)
{
    Field f = slider(variable, name, description, range);
    detail::require(fallback >= range.minimum && fallback <= range.bands[range.band_count - 1].maximum &&
                        (!f.whole_numbers || detail::whole(fallback)),
                    "the fallback of a slider must be a value of its scale: within it, and whole for an int");
    f.has_number_fallback = true;
    f.number_fallback = fallback;
    return f;
}

/* Where a page keeps its values: a file in the game's directory (the folder
 * of the game's executable) and a section of it.  Each field is a key,
 * named by its .key() or else by its label. */
struct Ini {
    const char *file;
    const char *section;
};

constexpr Ini ini(const char *file, const char *section) { return Ini{file, section}; }

/* A page's change callback: Fn(change) runs after each value stored on the
 * page, after the field's own callback; never during load(). */
struct OnChange {
    void (*fn)(const Change &);
};
template <void (*Fn)(const Change &)> constexpr OnChange on_change() { return OnChange{Fn}; }

template <size_t N> struct Page {
    static_assert(N >= 1 && N <= MAX_FIELDS,
                  "a page has 1 to " QD_OPTIONS_TEXT_OF(QD_MAX_FIELDS) " fields (at most "
                  QD_OPTIONS_TEXT_OF(QD_MAX_PAGE_FIELDS) " when it is registered on its own)");
    static constexpr bool is_group = false;
    static constexpr size_t field_count = N;
    const char *id;
    const char *name;
    const char *description;
    Ini store;         /* file null: values live only in the variables */
    OnChange changed;  /* fn null: none */
    Field fields[N];
};

namespace detail {
template <class T> constexpr size_t is_field = 0;
template <> constexpr size_t is_field<Field> = 1;

/* Fields keep their keys apart, ignoring letter case, within one section of
 * one file; `a` and `b` are two fields' pages (the same page for fields of
 * one page). */
constexpr bool same_place(const Ini &a, const Ini &b)
{
    return a.file && b.file && same_ignoring_case(a.file, b.file) && same_ignoring_case(a.section, b.section);
}

/* Reached when two fields share a key.  Its own call, so that the compiler's
 * note on it quotes the key and the two fields' labels. */
constexpr void two_fields_have_one_key(const char *key, const char *first_field, const char *second_field,
                                       bool both_keyed, bool one_page)
{
    (void)key, (void)first_field, (void)second_field;
    if (one_page)
        require(false, both_keyed ? "two fields of a page have one key of its ini section (ignoring letter case): "
                                    "both have a .key(); change one of the two"
                                  : "two fields of a page have one key of its ini section (ignoring letter case): "
                                    "give one of them a .key() of its own");
    else
        require(false, both_keyed ? "two pages of a group keep a field under one key of one ini section (ignoring "
                                    "letter case): both fields have a .key(); change one of the two"
                                  : "two pages of a group keep a field under one key of one ini section (ignoring "
                                    "letter case): give one of the two fields a .key() of its own");
}

template <size_t N> constexpr void check_page(const Page<N> &p)
{
    require(p.id && p.id[0] && p.name && p.description,
            "a page needs a non-empty id, a name and a description (it may be empty)");
    if (!p.store.file)
        return;
    require(p.store.file[0] && p.store.section && p.store.section[0], "an ini file needs a name and a section");
    for (size_t i = 0; i < N; ++i) {
        const char *key = p.fields[i].key_name();
        require(key[0], "in an ini file, a field with an empty label needs a .key()");
        for (size_t c = 0; key[c]; ++c)
            require(key[c] != '=', "in an ini file, a field whose label contains = needs a .key()");
        for (size_t j = 0; j < i; ++j)
            if (same_ignoring_case(key, p.fields[j].key_name()))
                two_fields_have_one_key(key, p.fields[j].name, p.fields[i].name,
                                        p.fields[i].own_key && p.fields[j].own_key, true);
    }
}

/* The rows of a page, whatever keeps its values. */
template <size_t N> constexpr void check_labels(const Page<N> &p)
{
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < i; ++j)
            one_label(p.fields[j].name, p.fields[i].name,
                      "two fields of a page have one label (ignoring letter case): the player sees two rows "
                      "alike; name them apart");
}

} // namespace detail

/* A page: its id, name and description, then optionally where it keeps its
 * values (ini()) and a change callback (on_change<>()), then its fields. */
template <class... Parts>
constexpr Page<(detail::is_field<Parts> + ... + 0)> page(const char *id, const char *name, const char *description,
                                                        const Parts &...parts)
{
    Page<(detail::is_field<Parts> + ... + 0)> p{id, name, description, Ini{nullptr, nullptr}, OnChange{nullptr}, {}};
    size_t n = 0;
    auto take = [&](const auto &part) {
        using T = decltype(part);
        if constexpr (detail::same<T, const Field &>)
            p.fields[n++] = part;
        else if constexpr (detail::same<T, const Ini &>)
            p.store = part;
        else if constexpr (detail::same<T, const OnChange &>)
            p.changed = part;
        else
            static_assert(detail::same<T, const Field &>, "a page is made of ini(), on_change<>() and fields");
    };
    (take(parts), ...);
    detail::check_page(p);
    detail::check_labels(p);
    return p;
}

/* ---- the platform ----------------------------------------------------- */

namespace host {
#if defined(_WIN32)
/* The full path of the game's executable; its length, 0 when it does not fit. */
inline size_t game_path(char *buffer, size_t size)
{
    unsigned long n = GetModuleFileNameA(nullptr, buffer, (unsigned long)size);
    return n < size ? n : 0;
}

/* Reads a key; false when the file has no such key. */
inline bool read_profile(const char *path, const char *section, const char *key, char *buffer, size_t size)
{
    /* A default no value can equal tells a missing key from an empty one. */
    static const char missing[] = "\x01";
    GetPrivateProfileStringA(section, key, missing, buffer, (unsigned long)size, path);
    return strcmp(buffer, missing) != 0;
}

inline bool write_profile(const char *path, const char *section, const char *key, const char *value)
{
    return WritePrivateProfileStringA(section, key, value, path) != 0;
}

inline void debug_output(const char *text) { OutputDebugStringA(text); }

inline void *find_module(const char *name) { return GetModuleHandleA(name); }

inline void *find_export(void *module, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<qd_hmodule>(module), name));
}
#else
size_t game_path(char *buffer, size_t size);
bool read_profile(const char *path, const char *section, const char *key, char *buffer, size_t size);
bool write_profile(const char *path, const char *section, const char *key, const char *value);
void debug_output(const char *text);
void *find_module(const char *name);
void *find_export(void *module, const char *name);
#endif
} // namespace host

/* ---- compile-time checks of a whole description ------------------------ */

namespace detail {

template <size_t N> constexpr bool has_slider(const Page<N> &p)
{
    for (size_t i = 0; i < N; ++i)
        if (p.fields[i].kind == Kind::slider)
            return true;
    return false;
}

constexpr double top(const Scale &s) { return s.bands[s.band_count - 1].maximum; }

/* The pages of a group, as what their checks need. */
struct PageView {
    const char *id, *name;
    Ini store;
    const Field *fields;
    size_t field_count;
};

template <size_t N> constexpr bool check_group(const PageView (&pages)[N])
{
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < i; ++j) {
            require(!same_ignoring_case(pages[i].id, pages[j].id),
                    "the pages of a group need ids that differ, ignoring letter case");
            if (!same_place(pages[i].store, pages[j].store))
                continue;
            for (size_t a = 0; a < pages[i].field_count; ++a)
                for (size_t b = 0; b < pages[j].field_count; ++b)
                    if (same_ignoring_case(pages[i].fields[a].key_name(), pages[j].fields[b].key_name()))
                        two_fields_have_one_key(pages[i].fields[a].key_name(), pages[j].fields[b].name,
                                                pages[i].fields[a].name,
                                                pages[i].fields[a].own_key && pages[j].fields[b].own_key, false);
        }
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < i; ++j)
            one_label(pages[j].name, pages[i].name,
                      "two pages of a group have one name (ignoring letter case): the player sees two sections "
                      "alike; name them apart");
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

/* Reads a slider value: a whole decimal number within the scale (and a
 * whole number for an int). */
inline bool parse_number(const Field &f, const char *text, double &out)
{
    char *end;
    double x = strtod(text, &end);
    if (end == text || *end || !(x >= f.range.minimum && x <= top(f.range)))
        return false;
    if (f.whole_numbers && x != double(int(x)))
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
        value->choice = f.read_index(f.variable);
        break;
    case Kind::text:
        snprintf(value->text, sizeof value->text, "%s", static_cast<const char *>(f.variable));
        if (f.text_fallback && strcmp(static_cast<const char *>(f.variable), f.text_fallback) == 0)
            value->note = "fallback";
        break;
    case Kind::slider: {
        double x = f.read_number(f.variable);
        snprintf(value->text, sizeof value->text, "%.12g", x);
        if (f.has_number_fallback && x == f.number_fallback)
            value->note = "fallback";
        break;
    }
    }
}

/* Checks a new value, writes it to the page's file when it has one, and only
 * then changes the variable: a value that could not be kept stays unsaved.
 * A value kept is announced to the field's and the page's callbacks. */
template <size_t N> qd_int32 set_field(const Page<N> &p, qd_int32 index, qd_int32 choice, const char *text)
{
    const Field &f = p.fields[index];
    char line[40];
    double x = 0;
    switch (f.kind) {
    case Kind::choice:
        if (choice < 0 || qd_uint32(choice) >= f.option_count)
            return QD_SET_INVALID;
        snprintf(line, sizeof line, "%d", int(choice));
        break;
    case Kind::text:
        if (!text)
            text = f.text_fallback;
        if (!text || !text_fits(f, text) || (p.store.file && strpbrk(text, "\r\n")))
            return QD_SET_INVALID;
        quote_text(line, text);
        break;
    case Kind::slider:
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
        break;
    }
    if (!store(p.store, f.key_name(), line))
        return QD_SET_FAILED;
    switch (f.kind) {
    case Kind::choice:
        f.write_index(f.variable, int(choice));
        break;
    case Kind::text:
        memcpy(f.variable, text, strlen(text) + 1);
        break;
    case Kind::slider:
        f.write_number(f.variable, x);
        break;
    }
    if (f.changed)
        f.changed(f);
    if (p.changed.fn) {
        /* The value as the player reads it again: a text without the quotes
         * the file needed. */
        const Change change{index, f.key_name(), f.kind == Kind::text ? text : line};
        p.changed.fn(change);
    }
    return f.saved;
}

/* What load() says of an entry it leaves out. */
inline void left_out(const Ini &at, const Field &f, const char *line, const char *why)
{
    char text[300];
    snprintf(text, sizeof text, "qd_options: %s [%s] %s=%.64s: %s; the field keeps its value\n", at.file,
             at.section, f.key_name(), line, why);
    host::debug_output(text);
}

/* Takes what the file holds for each field; a missing entry leaves the
 * variable's value as it is, and so does an unusable one, which is said
 * through the debug output.  No callback runs. */
inline void load_fields(const Ini &at, const Field *fields, size_t count)
{
    char path[260], line[64], why[120];
    if (!at.file || !game_file(path, at.file))
        return;
    for (size_t i = 0; i < count; ++i) {
        const Field &f = fields[i];
        if (!host::read_profile(path, at.section, f.key_name(), line, sizeof line))
            continue;
        if (strlen(line) >= sizeof line - 1) {
            left_out(at, f, line, "longer than any value of the field");
            continue;
        }
        switch (f.kind) {
        case Kind::choice: {
            int n;
            if (parse_choice(f, line, n)) {
                f.write_index(f.variable, n);
            } else {
                snprintf(why, sizeof why, "not the number of one of its %u options, 0 to %u", f.option_count,
                         f.option_count - 1);
                left_out(at, f, line, why);
            }
            break;
        }
        case Kind::text:
            if (text_fits(f, line)) {
                memcpy(f.variable, line, strlen(line) + 1);
            } else {
                snprintf(why, sizeof why, *line ? "longer than its %u characters" : "empty, where the field takes no empty text",
                         f.text_size - 1);
                left_out(at, f, line, why);
            }
            break;
        case Kind::slider: {
            double x;
            if (parse_number(f, line, x)) {
                f.write_number(f.variable, x);
            } else {
                char *end;
                double x = strtod(line, &end);
                const char *what = end == line || *end ? "not a number"
                                   : !(x >= f.range.minimum && x <= top(f.range)) ? "outside the slider"
                                                                                   : "not a whole number";
                snprintf(why, sizeof why, "%s: the slider takes %s%.12g to %.12g", what,
                         f.whole_numbers ? "whole numbers " : "", f.range.minimum, top(f.range));
                left_out(at, f, line, why);
            }
            break;
        }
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
    return set_field(P, field, choice, text);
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

/* The records of one page, declared constexpr at namespace scope (page()
 * checked it when it was made). */
template <const auto &P> struct PageRecords {
    static constexpr size_t N = P.field_count;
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
    static_assert(sizeof...(Pages) >= 1 && sizeof...(Pages) <= MAX_PAGES,
                  "a group has 1 to " QD_OPTIONS_TEXT_OF(QD_MAX_PAGES) " pages");
    static constexpr bool is_group = true;
    static constexpr qd_uint32 page_count = sizeof...(Pages);
    static constexpr detail::PageView views[] = {
        detail::PageView{Pages.id, Pages.name, Pages.store, Pages.fields, Pages.field_count}...};
    static constexpr bool checked = detail::check_group(views);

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
    static_assert(Group<Pages...>::checked, "the group's pages were checked");
    detail::require(id && id[0] && name && description, "a group needs a non-empty id, a name and a description");
    return Group<Pages...>{id, name, description};
}

namespace detail {
template <const auto &G> struct GroupRecords {
    static constexpr QdOptionsGroup group = {G.id, G.name, G.description, G.page_count, G.pages,
                                             nullptr};
};
} // namespace detail

/* ---- what a patch calls ----------------------------------------------- */

/* The records handed to tarvel for a page or group declared constexpr at
 * namespace scope. */
template <const auto &P> constexpr const QdOptionsPage &page_record()
{
    static_assert(!P.is_group, "page_record takes a page");
    static_assert(P.field_count <= MAX_PAGE_FIELDS,
                  "a page registered on its own has at most " QD_OPTIONS_TEXT_OF(QD_MAX_PAGE_FIELDS)
                  " fields: put it in a group for up to " QD_OPTIONS_TEXT_OF(QD_MAX_FIELDS));
    static_assert(!detail::has_slider(P),
                  "a page registered on its own cannot have slider fields: put it in a group");
    return detail::PageRecords<P>::page;
}

template <const auto &G> constexpr const QdOptionsGroup &group_record() { return detail::GroupRecords<G>::group; }

template <const auto &G> constexpr QdOptionsSliderTable slider_table() { return G.sliders; }

/* Reads the values of every page bound to an ini file into its variables.
 * Call it once at start-up, whether or not tarvel is installed.  No change
 * callback runs: the patch reads its variables after it. */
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
template <const auto &X>[[nodiscard]] bool register_settings()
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
