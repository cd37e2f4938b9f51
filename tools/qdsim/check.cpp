// --check PATCH.dll EXPORT...: the one command a provider's author runs in
// their build.  Loads the patch, calls its exports, then opens every page
// and field it registered once through the menu, as a player would, so that
// every get runs and its answer is checked; stores a new value in every
// field, starts the game again and compares each get with what was stored.
// Prints only the registrations, what the patch said, refusals, warnings
// and errors, what was covered, and a summary.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <vector>
#include <string>
#include <stdint.h>
#include "check.h"
#include "contract.h"
#include "diagnose.h"
#include "exit_status.h"
#include "patch_loader.h"
#include "patch_output.h"
#include "providers.h"
#include "runtime_dlls.h"
#include "screens.h"
#include "script.h"
#include "transcript.h"
#include "windows.h"
#include "menu/paging.h"

namespace qdsim {

namespace {

const int32_t ENTER = 13, ESCAPE = 27;

using tarvel::PAGE_SCREEN, tarvel::PAGE_WHOLE, tarvel::ROOT_SCREEN, tarvel::ROOT_WHOLE;

std::string scratch; // the copy of the game's directory

void choose(int32_t label) {
    select(label);
    key(ENTER);
}

// Rows of screen `screen` of a list of `count` rows shown `per` a screen;
// the footer follows them: "Previous" on every screen but the first, then
// "Next" on every screen but the last.
int next_label(int count, int per, int screen) {
    int rows = std::min(per, count - per * screen);
    return rows + (screen > 0 ? 1 : 0);
}

// "group "camera", page "tuning"" or "page "audio"": a page by its author's names.
std::string page_place(const Registered &r, size_t p) {
    const QdOptionsPage *page = r.pages[p];
    std::string id = page ? quote(page->id) : "number " + std::to_string(p);
    return r.group ? "group " + quote(r.id.c_str()) + ", page " + id : "page " + id;
}

std::string field_place(const Registered &r, size_t p, int f) {
    std::string out = page_place(r, p) + ", field " + std::to_string(f);
    if (const QdOptionsPage *page = r.pages[p])
        out += " " + quote(page->fields[f].name, 64);
    return out;
}

// From the page view of page `p` of `r` (on its first screen), each
// field's editor in turn; ends in the view above the page.
void walk_page(const Registered &r, size_t p) {
    uint32_t fields = r.field_counts[p];
    set_check_stage("opening " + page_place(r, p));
    frames(1);
    if (fields == 1) { // the page view is skipped: this is the field's editor
        key(ESCAPE);
        return;
    }
    int per = fields > uint32_t(PAGE_WHOLE) ? PAGE_SCREEN : int(fields), screen = 0;
    for (int f = 0; f < int(fields); f++) {
        if (f / per > screen) {
            set_check_stage("turning to the next screen of " + page_place(r, p));
            choose(next_label(int(fields), per, screen));
            screen++;
            frames(1);
        }
        set_check_stage("opening " + field_place(r, p, f));
        choose(f - per * screen);
        frames(1);
        set_check_stage("leaving " + field_place(r, p, f));
        key(ESCAPE); // back to the page view, on the screen that holds the field
    }
    set_check_stage("leaving " + page_place(r, p));
    key(ESCAPE);
}

std::vector<Registered> root_order() {
    std::vector<Registered> list = registrations();
    std::stable_sort(list.begin(), list.end(), [](const Registered &a, const Registered &b) {
        return tarvel::root_order(a.name.c_str(), a.id.c_str(), b.name.c_str(), b.id.c_str()) < 0;
    });
    return list;
}

void walk_menu() {
    std::vector<Registered> list = root_order();
    set_check_stage("opening the menu");
    apply();
    build_options_page();
    key(ENTER);
    if (!modal_is_open()) {
        notice("error: the menu did not open, so no get was tried");
        return;
    }
    int count = int(list.size());
    int per = count > ROOT_WHOLE ? ROOT_SCREEN : count, screen = 0;
    frames(1);
    for (int k = 0; k < count; k++) {
        const Registered &r = list[k];
        while (k / per > screen) {
            set_check_stage("turning to the next screen of the menu");
            choose(next_label(count, per, screen));
            screen++;
            frames(1);
        }
        set_check_stage("opening " + std::string(r.group ? "group " : "page ") + quote(r.id.c_str()));
        choose(k - per * screen);
        if (r.group && r.field_counts.size() > 1) {
            frames(1); // the sections
            for (size_t p = 0; p < r.field_counts.size(); p++) {
                set_check_stage("opening " + page_place(r, p));
                choose(int32_t(p));
                walk_page(r, p);
            }
            set_check_stage("leaving group " + quote(r.id.c_str()));
            key(ESCAPE);
        } else {
            walk_page(r, 0);
        }
    }
}

// ---- storing every value again ---------------------------------------------

// The value as the slider editor loads it: an empty text is 1, and the value
// is held to the slider's range.
double slider_value(const QdOptionsSlider &s, const char *text) {
    double high = s.bands[s.band_count - 1].maximum;
    double x = text[0] ? strtod(text, nullptr) : 1;
    return !(x >= s.minimum) ? s.minimum : x > high ? high : x;
}

// A status other than stored: what the player is shown.
void check_status(const std::string &what, qd_int32 status) {
    if (status == QD_SET_INVALID)
        fault("%s answered 1: set refused the value get just gave (the player sees \"Invalid value. Check the "
              "allowed range.\"); accept every value your get answers",
              what.c_str());
    else if (status != QD_SET_SAVED && status != QD_SET_SAVED_RESTART)
        fault("%s answered %d: could not save (the player sees \"Could not save settings.\"); when your file "
              "was written, answer 0, or 3 when the value takes effect after a restart; when it was not, find why "
              "(a path refused above, a folder that does not exist)",
              what.c_str(), status);
}

// Each field's current value stored again as the menu stores it, then
// "Use fallback" where the field has one; every answer of get and set is
// checked.
void store_values(const Registered &r) {
    for (size_t p = 0; p < r.pages.size(); p++) {
        const QdOptionsPage *page = r.pages[p];
        if (!page)
            continue;
        for (uint32_t f = 0; f < page->field_count; f++) {
            const QdOptionsField &field = page->fields[f];
            const QdOptionsSlider *slider = r.sliders[p][f];
            std::string place = field_place(r, p, int(f));
            set_check_stage("storing the value of " + place);
            QdOptionsValue was = {};
            page->get(int32_t(f), &was);
            was.text[QD_MAX_TEXT] = 0;
            char text[sizeof was.text];
            snprintf(text, sizeof text, "%s", was.text);
            if (slider)
                snprintf(text, sizeof text, "%.12g", slider_value(*slider, was.text));
            qd_int32 status =
                field.option_count ? page->set(int32_t(f), was.choice, nullptr) : page->set(int32_t(f), 0, text);
            std::string stored = field.option_count ? "choice " + std::to_string(was.choice) : quote(text);
            check_status("set of " + place + " storing " + stored + " as get gave it", status);
            if (status == QD_SET_SAVED || status == QD_SET_SAVED_RESTART) {
                QdOptionsValue now = {};
                page->get(int32_t(f), &now);
                now.text[QD_MAX_TEXT] = 0;
                bool same = field.option_count ? now.choice == was.choice
                            : slider           ? slider_value(*slider, now.text) == strtod(text, nullptr)
                                               : strcmp(now.text, text) == 0;
                std::string shown = field.option_count ? "choice " + std::to_string(now.choice) : quote(now.text);
                if (!same)
                    fault("get of %s does not show what set just stored: set stored %s, get answers %s; the menu "
                          "shows the player a value they did not choose",
                          place.c_str(), stored.c_str(), shown.c_str());
            }
            if (!(field.flags & QD_FIELD_FALLBACK))
                continue;
            set_check_stage("using the fallback of " + place);
            check_status("set of " + place + " for \"Use fallback\"", page->set(int32_t(f), 0, nullptr));
            QdOptionsValue now = {};
            page->get(int32_t(f), &now);
            now.text[QD_MAX_TEXT] = 0;
            if (slider) {
                double high = slider->bands[slider->band_count - 1].maximum;
                char *stop;
                double x = strtod(now.text, &stop);
                if (!now.text[0] || *stop || !(x >= slider->minimum && x <= high))
                    fault("after \"Use fallback\", get of %s answers %s, not a value in the slider's range %.12g to "
                          "%.12g: make the fallback a value of the slider",
                          place.c_str(), quote(now.text).c_str(), slider->minimum, high);
            }
        }
    }
}

const char *plural(int n, const char *one, const char *many) { return n == 1 ? one : many; }

std::string counted(int n, const char *one, const char *many) { return std::to_string(n) + " " + plural(n, one, many); }

// ---- a restart -------------------------------------------------------------
//
// Each run of the game is a process of its own, forked from qdsim before any
// patch is loaded: the first rehearses the menu and stores a new value in
// every field, the second starts the game again on the same folder, every
// patch loaded anew, and compares each get with what was stored.  What the
// first run found comes back to qdsim through a pipe.

// What a field answered: its choice, or its text.
struct Value {
    int32_t choice;
    std::string text;
};

// A value stored before the restart, and the one it replaced.
struct Stored {
    std::string id; // of the registration
    uint32_t page, field;
    Value before, stored;
};

struct Findings {
    int refusals, warnings, faults, errors, paths;
    int dlls, pages, fields, values; // what the rehearsal covered
    std::vector<Stored> stored;
};

struct Writer {
    std::string bytes;
    void number(int32_t n) { bytes.append((const char *)&n, sizeof n); }
    void text(const std::string &t) {
        number(int32_t(t.size()));
        bytes += t;
    }
    void value(const Value &v) {
        number(v.choice);
        text(v.text);
    }
};

struct Reader {
    const std::string &bytes;
    size_t at;
    int32_t number() {
        int32_t n = 0;
        if (at + sizeof n <= bytes.size())
            memcpy(&n, bytes.data() + at, sizeof n);
        at += sizeof n;
        return n;
    }
    std::string text() {
        size_t n = size_t(number());
        std::string t = at <= bytes.size() ? bytes.substr(at, n) : std::string();
        at += n;
        return t;
    }
    Value value() {
        int32_t choice = number();
        return {choice, text()};
    }
};

std::string pack(const Findings &f) {
    Writer w;
    for (int n : {f.refusals, f.warnings, f.faults, f.errors, f.paths, f.dlls, f.pages, f.fields, f.values})
        w.number(n);
    w.number(int32_t(f.stored.size()));
    for (const Stored &s : f.stored) {
        w.text(s.id);
        w.number(int32_t(s.page));
        w.number(int32_t(s.field));
        w.value(s.before);
        w.value(s.stored);
    }
    return w.bytes;
}

Findings unpack(const std::string &bytes) {
    Reader r{bytes, 0};
    Findings f = {};
    for (int *n : {&f.refusals, &f.warnings, &f.faults, &f.errors, &f.paths, &f.dlls, &f.pages, &f.fields, &f.values})
        *n = r.number();
    for (int32_t i = 0, n = r.number(); i < n && r.at < bytes.size(); i++) {
        Stored s;
        s.id = r.text();
        s.page = uint32_t(r.number());
        s.field = uint32_t(r.number());
        s.before = r.value();
        s.stored = r.value();
        f.stored.push_back(s);
    }
    return f;
}

// Runs `run` in a child process that starts as qdsim is now; answers its
// exit status (a crash's 3 when a signal ended it) and what it wrote.
template <class Run> int in_child(Run run, std::string &written) {
    int pipe_ends[2];
    fflush(stdout);
    fflush(stderr);
    if (pipe(pipe_ends) != 0) {
        fprintf(stderr, "qdsim: --check cannot start the game: %s\n", strerror(errno));
        return EXIT_NOT_LOADED;
    }
    pid_t child = fork();
    if (child < 0) {
        fprintf(stderr, "qdsim: --check cannot start the game: %s\n", strerror(errno));
        return EXIT_NOT_LOADED;
    }
    if (child == 0) {
        close(pipe_ends[0]);
        std::string out = run();
        fflush(stdout);
        for (size_t at = 0; at < out.size();) {
            ssize_t n = write(pipe_ends[1], out.data() + at, out.size() - at);
            if (n <= 0)
                break;
            at += size_t(n);
        }
        _exit(0);
    }
    close(pipe_ends[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            written.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    close(pipe_ends[0]);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : EXIT_CRASHED;
}

Value read_value(const QdOptionsPage *page, uint32_t f) {
    QdOptionsValue v = {};
    page->get(int32_t(f), &v);
    v.text[QD_MAX_TEXT] = 0;
    return {v.choice, v.text};
}

// The lower end and the size of the step of the slider's band that holds x.
double step_at(const QdOptionsSlider &s, double x) {
    double low = s.minimum;
    for (uint32_t b = 0; b < s.band_count; b++) {
        const QdOptionsBand &band = s.bands[b];
        if (x < band.maximum || b + 1 == s.band_count)
            return (band.maximum - low) / (band.steps ? band.steps : 1);
        low = band.maximum;
    }
    return 1;
}

bool same_value(const QdOptionsField &field, const QdOptionsSlider *slider, const Value &a, const Value &b) {
    if (field.option_count)
        return a.choice == b.choice;
    if (slider)
        return slider_value(*slider, a.text.c_str()) == slider_value(*slider, b.text.c_str());
    return a.text == b.text;
}

std::string shown_value(const QdOptionsField &field, const Value &v) {
    if (!field.option_count)
        return quote(v.text.c_str());
    std::string out = "choice " + std::to_string(v.choice);
    if (v.choice >= 0 && uint32_t(v.choice) < field.option_count && known_memory(field.options[v.choice]))
        out += " " + quote(field.options[v.choice], 64);
    return out;
}

// Values to try for a field, nearest first: another choice, a slider a step
// or more away, a number one more, a text of the check's own.  `n` tells
// the fields apart, so that two fields saved under one key hold different
// values.
std::vector<Value> new_values(const QdOptionsField &field, const QdOptionsSlider *slider, const Value &now, int n) {
    std::vector<Value> out;
    if (field.option_count) {
        for (uint32_t k = 1; k < field.option_count; k++)
            out.push_back({int32_t((uint32_t(now.choice) + k) % field.option_count), ""});
    } else if (slider) {
        double x = slider_value(*slider, now.text.c_str()), high = slider->bands[slider->band_count - 1].maximum;
        for (int k = 1; k <= 4; k++)
            for (int sign : {1, -1}) {
                double y = x + sign * k * step_at(*slider, x);
                char text[QD_MAX_TEXT + 1];
                snprintf(text, sizeof text, "%.12g", y);
                if (y >= slider->minimum && y <= high)
                    out.push_back({0, text});
            }
    } else {
        char *stop;
        double x = strtod(now.text.c_str(), &stop);
        char text[QD_MAX_TEXT + 1];
        if (!now.text.empty() && !*stop) {
            snprintf(text, sizeof text, "%.12g", x + 1 + n);
            out.push_back({0, text});
        }
        snprintf(text, sizeof text, "Check %d", n + 1);
        out.push_back({0, text});
    }
    return out;
}

// A new value in every field that takes one: one that no field of the
// registration was given before where there is one.  Each is read back at
// once; those that show are what the restart must bring back.
void store_new_values(const Registered &r, Findings &found) {
    std::vector<Value> given;
    for (size_t p = 0; p < r.pages.size(); p++) {
        const QdOptionsPage *page = r.pages[p];
        if (!page)
            continue;
        for (uint32_t f = 0; f < page->field_count; f++) {
            const QdOptionsField &field = page->fields[f];
            const QdOptionsSlider *slider = r.sliders[p][f];
            set_check_stage("storing a new value in " + field_place(r, p, int(f)));
            Value before = read_value(page, f);
            std::vector<Value> tries = new_values(field, slider, before, int(found.stored.size()));
            std::stable_partition(tries.begin(), tries.end(), [&](const Value &v) {
                return std::none_of(given.begin(), given.end(),
                                    [&](const Value &g) { return g.choice == v.choice && g.text == v.text; });
            });
            for (const Value &v : tries) {
                qd_int32 status = field.option_count ? page->set(int32_t(f), v.choice, nullptr)
                                                     : page->set(int32_t(f), 0, v.text.c_str());
                if (status == QD_SET_INVALID)
                    continue;
                found.values++;
                Value shown = read_value(page, f);
                bool saved = status == QD_SET_SAVED || status == QD_SET_SAVED_RESTART;
                if (saved && same_value(field, slider, shown, v)) {
                    found.stored.push_back({r.id, uint32_t(p), f, before, v});
                    given.push_back(v);
                } else if (saved) {
                    // The player is told "Settings saved" and sees another value.
                    std::string place = field_place(r, p, int(f));
                    fault("get of %s does not show what set just stored: set stored %s and answered saved, get "
                          "answers %s; the menu shows the player %s: keep the value set is given where get reads it",
                          place.c_str(), shown_value(field, v).c_str(), shown_value(field, shown).c_str(),
                          same_value(field, slider, shown, before) ? "the old value" : "a value they did not choose");
                }
                break;
            }
        }
    }
}

// The second run: every patch loaded anew on the same folder, its exports
// called, and each field's get compared with what was stored.
int compare_after_restart(const std::vector<std::pair<std::string, std::vector<std::string>>> &dlls,
                          const std::vector<Stored> &stored, int &restored) {
    set_quiet(true);
    for (const auto &d : dlls) {
        set_check_stage("restarting the game, loading " + d.first);
        if (!load_provider(d.first))
            continue;
        for (const std::string &name : d.second) {
            set_check_stage("restarting the game, calling " + d.first + "!" + name);
            call_export(d.first, name);
        }
    }
    int differences = 0, unchanged = 0, compared = 0;
    std::vector<std::string> lines, missing;
    for (const Stored &s : stored) {
        const std::vector<Registered> &list = registrations();
        auto r = std::find_if(list.begin(), list.end(), [&](const Registered &x) { return x.id == s.id; });
        const QdOptionsPage *page = r == list.end() ? nullptr : r->pages[s.page];
        if (!page) {
            if (r == list.end() && std::find(missing.begin(), missing.end(), s.id) == missing.end()) {
                missing.push_back(s.id);
                lines.push_back("error: after a restart, nothing registers " + quote(s.id.c_str()) +
                                ": the registration must not depend on what the player stored");
                differences++;
            }
            continue;
        }
        const QdOptionsField &field = page->fields[s.field];
        const QdOptionsSlider *slider = r->sliders[s.page][s.field];
        std::string place = field_place(*r, s.page, int(s.field));
        set_check_stage("after a restart, reading " + place);
        Value now = read_value(page, s.field);
        compared++;
        if (same_value(field, slider, now, s.stored)) {
            restored++;
            continue;
        }
        differences++;
        unchanged += same_value(field, slider, now, s.before);
        std::string cause;
        for (const Stored &o : stored)
            if (&o != &s && o.id == s.id && !r->pages[o.page]->fields[o.field].option_count == !field.option_count &&
                same_value(field, slider, now, o.stored) && !same_value(field, slider, now, s.before)) {
                cause = "the value stored in " + field_place(*r, o.page, int(o.field)) +
                        ": the two fields are kept under one key (give each its own key)";
                break;
            }
        if (cause.empty() && same_value(field, slider, now, s.before))
            cause = "the value before the store: set did not write it where the patch reads its values, or the "
                    "patch does not read it at start-up (write each value in set; read the file before "
                    "registering)";
        if (cause.empty())
            cause = "neither: the value is written in a form the patch does not read back (a text it cannot "
                    "parse, a number rounded or in other units)";
        lines.push_back("error: after a restart, get of " + place + " answers " + shown_value(field, now) + ", not " +
                        shown_value(field, s.stored) + " as stored before it; it is " + cause);
    }
    set_quiet(false);
    // A patch that keeps no value at all is one that means to, or knows.
    if (compared && unchanged == compared && missing.empty()) {
        notice("note: no value came back after a restart: every get answers what it did before the values were "
               "stored, as when a patch keeps its values in memory only; a patch whose settings should last "
               "writes each in set and reads them at start-up");
        return 0;
    }
    for (const std::string &line : lines)
        notice("%s", line.c_str());
    return differences;
}

} // namespace

std::string scratch_game_dir(const std::string &game_dir) {
    namespace fs = std::filesystem;
    char name[] = "/tmp/qdsim-check-XXXXXX";
    if (!mkdtemp(name)) {
        fprintf(stderr, "qdsim: cannot make a scratch directory for --check: %s\n", strerror(errno));
        exit(EXIT_NOT_LOADED);
    }
    std::error_code error;
    if (fs::is_directory(game_dir))
        fs::copy(game_dir, name, fs::copy_options::recursive, error);
    if (error) {
        fprintf(stderr, "qdsim: cannot copy %s for --check: %s\n", game_dir.c_str(), error.message().c_str());
        fs::remove_all(name, error);
        exit(EXIT_NOT_LOADED);
    }
    scratch = name;
    return scratch;
}

size_t exports_colon(const std::string &arg) {
    size_t colon = arg.rfind(':');
    return colon != std::string::npos && arg.find_first_of("\\/", colon) == std::string::npos ? colon
                                                                                              : std::string::npos;
}

int run_check(const std::vector<std::string> &args) {
    set_brief();
    collect_patch_output();
    go_on_after_faults();
    count_faults_at_load();
    // PATCH.dll EXPORT..., or PATCH.dll:EXPORT[,EXPORT] for each DLL.
    std::vector<std::pair<std::string, std::vector<std::string>>> dlls;
    bool each = std::all_of(args.begin(), args.end(),
                            [](const std::string &a) { return exports_colon(a) != std::string::npos; });
    if (each) {
        for (const std::string &a : args) {
            size_t colon = exports_colon(a);
            std::vector<std::string> exports;
            for (size_t at = colon + 1, comma; at <= a.size(); at = comma + 1) {
                comma = a.find(',', at);
                if (comma == std::string::npos)
                    comma = a.size();
                if (comma > at)
                    exports.push_back(a.substr(at, comma - at));
            }
            if (colon == 0 || exports.empty()) {
                fprintf(stderr, "qdsim: --check %s: give PATCH.dll:EXPORT[,EXPORT...]\n", a.c_str());
                exit(EXIT_BAD_SCRIPT);
            }
            dlls.push_back({a.substr(0, colon), exports});
        }
    } else {
        // A first argument of the second form (not a drive's colon) with
        // others of the first is a mix the author did not mean.
        if (exports_colon(args[0]) != std::string::npos) {
            fprintf(stderr,
                    "qdsim: --check %s: give every DLL as PATCH.dll:EXPORT[,EXPORT...] once one is (or PATCH.dll "
                    "EXPORT... for a single DLL)\n",
                    args[0].c_str());
            exit(EXIT_BAD_SCRIPT);
        }
        dlls.push_back({args[0], std::vector<std::string>(args.begin() + 1, args.end())});
    }
    // The first run: the rehearsal, and a new value stored in every field.
    std::string written;
    int status = in_child(
        [&] {
            Findings found = {};
            for (const auto &d : dlls) {
                set_check_stage("loading " + d.first);
                if (!load_provider(d.first))
                    continue;
                found.dlls++;
                for (const std::string &name : d.second) {
                    set_check_stage("calling " + d.first + "!" + name);
                    if (!call_export(d.first, name)) {
                        notice("error: %s has no export %s", d.first.c_str(), name.c_str());
                        found.errors++;
                    }
                }
            }
            if (registrations().empty() && !refusal_count()) {
                warning("nothing was registered: no export called QdOptions_Register, QdOptions_RegisterGroup or "
                        "QdOptions_RegisterGroupEx");
                for (const std::string &lookup : lookups_that_failed())
                    detail("%s", lookup.c_str());
            } else if (!registrations().empty()) {
                walk_menu();
                for (const Registered &r : root_order()) {
                    store_values(r);
                    found.pages += int(r.pages.size());
                    for (uint32_t count : r.field_counts)
                        found.fields += int(count);
                }
                for (const Registered &r : root_order())
                    store_new_values(r, found);
            }
            set_check_stage("");
            found.refusals = refusal_count();
            found.warnings = warning_count();
            found.faults = fault_count();
            found.paths = refused_path_count();
            return pack(found);
        },
        written);
    Findings found = unpack(written);
    // The second run, when some value was stored to come back.
    int restored = 0, differences = 0;
    if (!status && !found.stored.empty()) {
        std::string answer;
        status = in_child(
            [&] {
                int back = 0, n = compare_after_restart(dlls, found.stored, back);
                Writer w;
                w.number(n);
                w.number(back);
                return w.bytes;
            },
            answer);
        differences = Reader{answer, 0}.number();
        restored = Reader{answer, 4}.number();
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (status)
        return status;
    int refusals = found.refusals, warnings = found.warnings, faults = found.faults + differences;
    int errors = found.errors, paths = found.paths;
    if (found.dlls && found.fields)
        notice("covered: %s, %s, %s; every value stored again; %s stored, %d read back as stored, %d of "
               "those again after a restart",
               counted(found.dlls, "DLL", "DLLs").c_str(), counted(found.pages, "page", "pages").c_str(),
               counted(found.fields, "field", "fields").c_str(),
               counted(found.values, "new value", "new values").c_str(), int(found.stored.size()), restored);
    std::string summary = refusals ? counted(refusals, "refusal", "refusals") : std::string("no refusals");
    summary += warnings ? ", " + counted(warnings, "warning", "warnings") : std::string(", no warnings");
    if (faults)
        summary += ", " + counted(faults, "error", "errors");
    if (errors)
        summary += ", " + counted(errors, "missing export", "missing exports");
    if (paths)
        summary += ", " + counted(paths, "refused path", "refused paths");
    notice("check: %s", summary.c_str());
    return refusals || warnings || faults || errors || paths ? CHECK_FOUND : 0;
}

} // namespace qdsim
