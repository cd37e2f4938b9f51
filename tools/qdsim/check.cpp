// --check PATCH.dll EXPORT...: the one command a provider's author runs in
// their build.  Loads the patch, calls its exports, then opens every page
// and field it registered once through the menu, as a player would, so that
// every get runs and its answer is checked.  Prints only the registrations,
// refusals and warnings, and a summary.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <filesystem>
#include "qdsim.h"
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
            was.text[31] = 0;
            char text[32];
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
                now.text[31] = 0;
                bool same = field.option_count ? now.choice == was.choice
                            : slider           ? slider_value(*slider, now.text) == strtod(text, nullptr)
                                               : strcmp(now.text, text) == 0;
                std::string shown = field.option_count ? "choice " + std::to_string(now.choice) : quote(now.text);
                if (!same)
                    fault("get of %s does not show what set just stored: set stored %s, get answers %s; the menu "
                          "shows the player the old value",
                          place.c_str(), stored.c_str(), shown.c_str());
            }
            if (!(field.flags & QD_FIELD_FALLBACK))
                continue;
            set_check_stage("using the fallback of " + place);
            check_status("set of " + place + " for \"Use fallback\"", page->set(int32_t(f), 0, nullptr));
            QdOptionsValue now = {};
            page->get(int32_t(f), &now);
            now.text[31] = 0;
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

} // namespace

std::string scratch_game_dir(const std::string &game_dir) {
    namespace fs = std::filesystem;
    char name[] = "/tmp/qdsim-check-XXXXXX";
    if (!mkdtemp(name)) {
        fprintf(stderr, "qdsim: cannot make a scratch directory for --check: %s\n", strerror(errno));
        exit(1);
    }
    std::error_code error;
    if (fs::is_directory(game_dir))
        fs::copy(game_dir, name, fs::copy_options::recursive, error);
    if (error) {
        fprintf(stderr, "qdsim: cannot copy %s for --check: %s\n", game_dir.c_str(), error.message().c_str());
        fs::remove_all(name, error);
        exit(1);
    }
    scratch = name;
    return scratch;
}

int run_check(const std::vector<std::string> &args) {
    set_brief();
    go_on_after_faults();
    count_faults_at_load();
    // PATCH.dll EXPORT..., or PATCH.dll:EXPORT[,EXPORT] for each DLL.
    std::vector<std::pair<std::string, std::vector<std::string>>> dlls;
    bool each =
        std::all_of(args.begin(), args.end(), [](const std::string &a) { return a.find(':') != std::string::npos; });
    if (each) {
        for (const std::string &a : args) {
            size_t colon = a.rfind(':');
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
                exit(2);
            }
            dlls.push_back({a.substr(0, colon), exports});
        }
    } else {
        dlls.push_back({args[0], std::vector<std::string>(args.begin() + 1, args.end())});
    }
    int errors = 0;
    for (const auto &d : dlls) {
        set_check_stage("loading " + d.first);
        if (!load_provider(d.first))
            continue;
        for (const std::string &name : d.second) {
            set_check_stage("calling " + d.first + "!" + name);
            if (!call_export(d.first, name)) {
                notice("error: %s has no export %s", d.first.c_str(), name.c_str());
                errors++;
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
        for (const Registered &r : root_order())
            store_values(r);
    }
    set_check_stage("");
    int refusals = refusal_count(), warnings = warning_count(), faults = fault_count();
    std::string summary =
        refusals ? std::to_string(refusals) + plural(refusals, " refusal", " refusals") : std::string("no refusals");
    summary += warnings ? ", " + std::to_string(warnings) + plural(warnings, " warning", " warnings")
                        : std::string(", no warnings");
    if (faults)
        summary += ", " + std::to_string(faults) + plural(faults, " error", " errors");
    if (errors)
        summary += ", " + std::to_string(errors) + plural(errors, " missing export", " missing exports");
    int paths = refused_path_count();
    if (paths)
        summary += ", " + std::to_string(paths) + plural(paths, " refused path", " refused paths");
    notice("check: %s", summary.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return refusals || warnings || faults || errors || paths ? CHECK_FOUND : 0;
}

} // namespace qdsim
