// --check PATCH.dll EXPORT...: the one command a provider's author runs in
// their build.  Loads the patch, calls its exports, then opens every page
// and field it registered once through the menu, as a player would, so that
// every get runs and its answer is checked.  Prints only the registrations,
// refusals and warnings, and a summary.
#include <stdio.h>
#include <algorithm>
#include "qdsim.h"
#include "registry/ascii_compare.h"

namespace qdsim {

namespace {

const int32_t ENTER = 13, ESCAPE = 27;

// Root list: up to 7 entries on one screen, else 5 a screen.
const int ROOT_WHOLE = 7, ROOT_SCREEN = 5;
// Page view: up to 7 fields on one screen, else 6 a screen.
const int PAGE_WHOLE = 7, PAGE_SCREEN = 6;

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

// From the page view of a page of `fields` fields (on its first screen),
// each field's editor in turn; ends in the view above the page.
void walk_page(const std::string &label, uint32_t fields) {
    frames(1);
    if (fields == 1) { // the page view is skipped: this is the field's editor
        key(ESCAPE);
        return;
    }
    int per = fields > uint32_t(PAGE_WHOLE) ? PAGE_SCREEN : int(fields), screen = 0;
    for (int f = 0; f < int(fields); f++) {
        set_check_stage("opening " + label + " field " + std::to_string(f));
        if (f / per > screen) {
            choose(next_label(int(fields), per, screen));
            screen++;
            frames(1);
        }
        choose(f - per * screen);
        frames(1);
        key(ESCAPE); // back to the page view, on the screen that holds the field
    }
    key(ESCAPE);
}

void walk_menu() {
    std::vector<Registered> list = registrations();
    std::stable_sort(list.begin(), list.end(), [](const Registered &a, const Registered &b) {
        int by_name = ascii_compare(a.name.c_str(), b.name.c_str());
        return by_name ? by_name < 0 : ascii_compare(a.id.c_str(), b.id.c_str()) < 0;
    });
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
        set_check_stage("opening " + r.id);
        while (k / per > screen) {
            choose(next_label(count, per, screen));
            screen++;
            frames(1);
        }
        choose(k - per * screen);
        if (r.group && r.field_counts.size() > 1) {
            frames(1); // the sections
            for (size_t p = 0; p < r.field_counts.size(); p++) {
                choose(int32_t(p));
                walk_page(r.id + " page " + std::to_string(p), r.field_counts[p]);
            }
            key(ESCAPE);
        } else {
            walk_page(r.id, r.field_counts[0]);
        }
    }
}

const char *plural(int n, const char *one, const char *many) { return n == 1 ? one : many; }

} // namespace

int run_check(const std::string &dll, const std::vector<std::string> &exports) {
    set_brief();
    go_on_after_faults();
    set_check_stage("loading " + dll);
    load_provider(dll);
    int errors = 0;
    for (const std::string &name : exports) {
        set_check_stage("calling " + name);
        if (!call_export(dll, name)) {
            notice("error: %s has no export %s", dll.c_str(), name.c_str());
            errors++;
        }
    }
    if (registrations().empty() && !refusal_count())
        warning("nothing was registered: no export called QdOptions_Register, QdOptions_RegisterGroup or "
                "QdOptions_RegisterGroupEx");
    else if (!registrations().empty())
        walk_menu();
    set_check_stage("");
    int refusals = refusal_count(), warnings = warning_count(), faults = fault_count();
    std::string summary = refusals ? std::to_string(refusals) + plural(refusals, " refusal", " refusals")
                                   : std::string("no refusals");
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
    return refusals || warnings || faults || errors || paths ? CHECK_FOUND : 0;
}

} // namespace qdsim
