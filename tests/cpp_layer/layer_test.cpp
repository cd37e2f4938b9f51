// The C++ layer: the records it generates against the same settings written
// by hand in C, its get and set through the generated callbacks, the ini file
// it keeps, and its registration, over a stand-in for the Windows calls.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "c_records.h"
#include "qd_options.hpp"
#include "registry/registry.h"

using namespace tarvel;

namespace opt = qd::options;

namespace {

// ---- the fixture's settings (the same as c_records.c) ----------------------

int colour_scheme, clock_shown, difficulty, slots[9];
// Room for 15 characters and the terminator; the set and load cases below try 15 and 16 characters
// to hit this edge.
char player_title[16], nickname[32];
double menu_speed, zoom;

// The starting values matter to the cases: "Mate" and 2.0 differ from the fallbacks "Captain" and
// 1.0, so a fallback that was applied can be told from a variable left alone. Tests also call this
// midway to play a restart, since it leaves the stored ini lines untouched.
void reset_variables() {
    colour_scheme = 0;
    clock_shown = 1;
    difficulty = 1;
    for (int &slot : slots)
        slot = 0;
    strcpy(player_title, "Mate");
    strcpy(nickname, "");
    menu_speed = 1.0;
    zoom = 2.0;
}

constexpr const char *slot_items[] = {"Empty", "Potion", "Antidote", "Scroll", "Bomb"};
// Labels count from 1 and the array from 0: SLOT(3) binds slots[2] under the label "Slot 3".
#define SLOT(n) opt::choice(slots[n - 1], "Slot " #n, "Item on quick slot " #n ".", slot_items)

// No field here has a key of its own, so the labels are also the ini keys. The restart mark does
// not appear in the record, where Clock's flags stay 0; it shows in the status that set returns.
// The last argument of the text field is its fallback, which does become a flag.
constexpr auto display = opt::page(
    "display", "Display", "What the HUD shows.", opt::ini("example.ini", "Display"),
    opt::choice(colour_scheme, "Colour scheme", "Colours of the HUD.", {"Classic", "Dusk", "High contrast"}),
    opt::choice(clock_shown, "Clock", "A clock in the corner. Applies after a restart.", {"Hidden", "Shown"}).restart(),
    opt::text(player_title, "Player title", "How the crew addresses you.", "Captain").not_empty());
// The arguments of a scale are its minimum and then pairs of band maximum and step count. The
// closing 1.0 is Zoom's fallback; Menu speed has none, so asking for its fallback is refused.
constexpr auto tuning =
    opt::page("tuning", "Tuning", "Speeds and scales.", opt::ini("example.ini", "Tuning"),
              opt::slider(menu_speed, "Menu speed", "How fast menus open and close.", opt::scale(0.5, {{2.0, 15}})),
              opt::slider(zoom, "Zoom", "Map zoom.", opt::scale(0.25, {{1.0, 3}, {4.0, 6}, {16.0, 6}}), 1.0));
// Without an ini file the page still accepts values, but they live in the variables alone and no
// line is written.
constexpr auto quick = opt::page("slots", "Quick slots", "Items on the quick-slot bar.", SLOT(1), SLOT(2), SLOT(3),
                                 SLOT(4), SLOT(5), SLOT(6), SLOT(7), SLOT(8), SLOT(9));
// The order of the template arguments is the page index that page_of() and the slider table use:
// display 0, tuning 1, quick 2.
constexpr auto example =
    opt::group<display, tuning, quick>("example", "Example provider", "A model of every kind of setting.");

constexpr auto solo = opt::page("solo", "Solo page", "One page on its own.",
                                opt::choice(difficulty, "Difficulty", "", {"Easy", "Normal", "Hard"}),
                                opt::text(nickname, "Nickname", "Shown to other players."));

// Typed variables, keys that outlive labels, and change callbacks.
enum class Quality { low, medium, high };
// The enumerators count from 0 in the order of the field's option labels, so the option index and
// the enum value are the same number: "High" is 2 and Quality::high.
Quality quality;
int volume;
double opacity;
char callsign[8];
std::vector<std::string> calls; // what the change callbacks were told, in order

// Clears the recorded calls as well, so that each case compares against its own announcements.
// Like reset_variables(), it leaves the ini lines alone and can play a restart.
void reset_typed() {
    quality = Quality::medium;
    volume = 50;
    opacity = 1.0;
    strcpy(callsign, "Kite");
    calls.clear();
}

// A scoped enum does not convert to a number by itself, hence the cast before to_string.
void quality_changed(Quality q) { calls.push_back("quality " + std::to_string(int(q))); }
void volume_changed(int v) { calls.push_back("volume " + std::to_string(v)); }
// to_string prints a double with six decimals, so 0.07 is recorded as "opacity 0.070000".
void opacity_changed(double v) { calls.push_back("opacity " + std::to_string(v)); }
void callsign_changed(const char *s) { calls.push_back(std::string("callsign ") + s); }
// Records the field index, the ini key and the value as text. The value comes without the quotes
// the file may need: " Hawk" is told as it is, though its line holds it quoted.
void controls_changed(const opt::Change &c) {
    calls.push_back("page " + std::to_string(c.field) + " " + c.key + "=" + c.value);
}

// 0.01 to 1 by 0.01 is 99 steps; 0 to 100 by 5 is 20.
constexpr opt::Scale percent = opt::scale(0.01, {{1, opt::by(0.01)}});
constexpr opt::Scale loudness = opt::scale(0, {{100, opt::by(5)}});
// Checked while compiling, so a wrong step count stops the build before a test can run.
static_assert(percent.bands[0].steps == 99 && loudness.bands[0].steps == 20, "steps computed from step sizes");

// Opacity is left without a key on purpose of the rename test below: its label serves as the key
// and is lost when the label changes. The page's own callback runs after the field's.
constexpr auto controls = opt::page(
    "controls", "Controls", "", opt::ini("typed.ini", "Controls"), opt::on_change<controls_changed>(),
    opt::choice(quality, "Quality", "", {"Low", "Medium", "High"}).key("quality").on_change<quality_changed>(),
    opt::slider(volume, "Volume", "", loudness, 50).key("volume").on_change<volume_changed>(),
    opt::slider(opacity, "Opacity", "", percent).on_change<opacity_changed>(),
    opt::text(callsign, "Call sign", "", "Kite").key("callsign").on_change<callsign_changed>());
constexpr auto typed = opt::group<controls>("typed", "Typed", "");

// The same settings after an update that translated the labels: keyed
// fields keep their values, "Opacity" (its label was its key) loses its own.
constexpr auto translated = opt::page("controls", "Reglages", "", opt::ini("typed.ini", "Controls"),
                                      opt::choice(quality, "Qualite", "", {"Basse", "Moyenne", "Haute"}).key("quality"),
                                      opt::slider(volume, "Volume sonore", "", loudness, 50).key("volume"),
                                      opt::slider(opacity, "Opacite", "", percent),
                                      opt::text(callsign, "Indicatif", "", "Kite").key("callsign"));
// Same group id, page id, ini section and variables as typed, so loading through it reads the
// lines that typed saved. It has no change callbacks.
constexpr auto typed_translated = opt::group<translated>("typed", "Typed", "");

// Built by the compiler: usable where only constants are.
static_assert(opt::group_record<example>().page_count == 3 && opt::page_record<solo>().field_count == 2,
              "the records are compile-time constants");

// ---- a stand-in for the Windows calls ---------------------------------------

struct Host {
    // The folder of this path is where the layer looks for its ini files: with game.exe in
    // C:\Games\Quenmor, "example.ini" becomes C:\Games\Quenmor\example.ini.
    std::string exe;
    bool writes_fail;
    bool tarvel_loaded;
    std::map<std::string, void *> exports;
    std::map<std::string, std::string> file; // "path|section|key" -> the line as written
    std::vector<std::string> writes;         // "path|section|key=value"
    // Filled before the lookup is answered, so failed lookups are listed too and their order can
    // be checked.
    std::vector<std::string> asked;          // modules and exports looked up
    std::vector<std::string> said;           // the debug output

    // Restores a host on which everything works. The exports lead to the real registration
    // functions, so a registration that succeeds ends up in the registry's entries.
    void reset() {
        exe = "C:\\Games\\Quenmor\\game.exe";
        writes_fail = false;
        tarvel_loaded = true;
        exports = {{"QdOptions_Register", (void *)&QdOptions_Register},
                   {"QdOptions_RegisterGroupEx", (void *)&QdOptions_RegisterGroupEx}};
        file.clear();
        writes.clear();
        asked.clear();
        said.clear();
    }
} host;

// The one place that builds the map key. read_profile() and write_profile() share it, and the
// prefixes DISPLAY, TUNING and CONTROLS follow the same form, so a change here must be made there
// too.
std::string key_of(const char *path, const char *section, const char *key) {
    return std::string(path) + "|" + section + "|" + key;
}

} // namespace

namespace qd::options::host {

// Returns the length without the terminator, or 0 for failure. A path of exactly size characters
// fails as well, because its terminator would not fit.
size_t game_path(char *buffer, size_t size) {
    if (::host.exe.empty() || ::host.exe.size() >= size)
        return 0;
    strcpy(buffer, ::host.exe.c_str());
    return ::host.exe.size();
}

// As GetPrivateProfileStringA reads: blanks around the value and one pair of
// enclosing quotes go; at most size - 1 characters are copied.
bool read_profile(const char *path, const char *section, const char *key, char *buffer, size_t size) {
    auto found = ::host.file.find(key_of(path, section, key));
    // A missing key is false, while a key with an empty line is true with an empty buffer. The
    // layer keeps the two apart: the first is passed over in silence, the second is reported as
    // unusable.
    if (found == ::host.file.end())
        return false;
    // Works on a copy, so the stored line stays as it was written.
    std::string v = found->second;
    // On a line of blanks alone nothing is found, and erasing up to npos empties the string.
    v.erase(0, v.find_first_not_of(" \t"));
    // When nothing is found, npos + 1 wraps to 0 and the erase clears from the start, which is
    // right for an empty string.
    v.erase(v.find_last_not_of(" \t") + 1);
    // The length check keeps a single quote character from counting as both ends of a pair. One
    // pair goes and no more, so ""Boss"" comes back as "Boss" with its own quotes.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        v = v.substr(1, v.size() - 2);
    // Cuts a long value to fit and still reports success; the caller gets no other sign that
    // something was lost.
    snprintf(buffer, size, "%s", v.c_str());
    return true;
}

// A refused write returns before anything is recorded, so the file and the list of writes both
// stay as they were.
bool write_profile(const char *path, const char *section, const char *key, const char *value) {
    if (::host.writes_fail)
        return false;
    ::host.file[key_of(path, section, key)] = value;
    ::host.writes.push_back(key_of(path, section, key) + "=" + value);
    return true;
}

void debug_output(const char *text) { ::host.said.push_back(text); }

void *find_module(const char *name) {
    ::host.asked.push_back(name);
    // The address of the host serves as a module handle: it is not null, and find_export() can
    // recognise it.
    return ::host.tarvel_loaded && strcmp(name, "tarvel_options.vrx") == 0 ? &::host : nullptr;
}

void *find_export(void *module, const char *name) {
    ::host.asked.push_back(name);
    auto found = ::host.exports.find(name);
    // Answers only for the handle that find_module() gave out, so a lookup with another or a null
    // module finds nothing.
    return module == &::host && found != ::host.exports.end() ? found->second : nullptr;
}

} // namespace qd::options::host

namespace {

// Ends with the separator, so a key appended to it gives the full key of a line in host.file, and
// "key=value" appended gives an entry of host.writes.
const char DISPLAY[] = "C:\\Games\\Quenmor\\example.ini|Display|";
const char TUNING[] = "C:\\Games\\Quenmor\\example.ini|Tuning|";

class Layer : public ::testing::Test {
protected:
    // Runs before each test, and the table-driven tests call it again for each case, so that no
    // case sees the variables, file lines or calls of the one before.
    void SetUp() override {
        reset_variables();
        reset_typed();
        host.reset();
        registry_reset();
    }
};

// ---- the records --------------------------------------------------------------

void expect_same_slider(const QdOptionsSlider *got, const QdOptionsSlider *want) {
    // Either both sliders are there or neither is. A failed ASSERT leaves this helper only, not
    // the test that called it, which then goes on to its next field.
    ASSERT_EQ(got == nullptr, want == nullptr);
    if (!want)
        return;
    EXPECT_EQ(got->minimum, want->minimum);
    // Has to stop here on a mismatch: the loop indexes the generated bands by the expected count.
    ASSERT_EQ(got->band_count, want->band_count);
    for (qd_uint32 b = 0; b < want->band_count; b++) {
        SCOPED_TRACE("band " + std::to_string(b));
        EXPECT_EQ(got->bands[b].maximum, want->bands[b].maximum);
        EXPECT_EQ(got->bands[b].steps, want->bands[b].steps);
        EXPECT_EQ(got->bands[b].unused, want->bands[b].unused);
    }
}

void expect_same_page(const QdOptionsPage &got, const QdOptionsPage &want, QdOptionsPageSliders got_sliders,
                      QdOptionsPageSliders want_sliders) {
    SCOPED_TRACE(std::string("page ") + want.id);
    EXPECT_STREQ(got.id, want.id);
    EXPECT_STREQ(got.name, want.name);
    EXPECT_STREQ(got.description, want.description);
    // Fatal for the same reason as the band count: the loop below reads both field arrays up to
    // the expected count.
    ASSERT_EQ(got.field_count, want.field_count);
    // The hand-written callbacks are placeholders, so their addresses cannot be compared; the
    // generated ones just have to be there.
    EXPECT_TRUE(got.get && got.set);
    ASSERT_EQ(got_sliders == nullptr, want_sliders == nullptr);
    for (qd_uint32 i = 0; i < want.field_count; i++) {
        SCOPED_TRACE("field " + std::to_string(i));
        const QdOptionsField &g = got.fields[i], &w = want.fields[i];
        EXPECT_STREQ(g.name, w.name);
        EXPECT_STREQ(g.description, w.description);
        EXPECT_EQ(g.flags, w.flags);
        // Guards the label loop, which reads the generated options up to the expected count.
        ASSERT_EQ(g.option_count, w.option_count);
        EXPECT_EQ(g.options == nullptr, w.options == nullptr);
        for (qd_uint32 o = 0; o < w.option_count; o++)
            EXPECT_STREQ(g.options[o], w.options[o]);
        // One test covers both tables, because the check above made sure that they are null
        // together.
        if (want_sliders)
            expect_same_slider(got_sliders[i], want_sliders[i]);
    }
}

TEST_F(Layer, GroupRecordsEqualHandWrittenOnes) {
    const QdOptionsGroup &g = opt::group_record<example>();
    EXPECT_STREQ(g.id, c_group.id);
    EXPECT_STREQ(g.name, c_group.name);
    EXPECT_STREQ(g.description, c_group.description);
    EXPECT_EQ(g.default_slider, c_group.default_slider);
    // Comes before the loop, which uses the expected page count to index the generated pages and
    // slider table.
    ASSERT_EQ(g.page_count, c_group.page_count);
    QdOptionsSliderTable table = opt::slider_table<example>();
    for (qd_uint32 p = 0; p < c_group.page_count; p++)
        expect_same_page(g.pages[p], c_group.pages[p], table[p], c_sliders[p]);
}

// Neither of its two fields is a slider, so there is no table on either side.
TEST_F(Layer, PageRecordEqualsHandWrittenOne) { expect_same_page(opt::page_record<solo>(), c_solo, nullptr, nullptr); }

// ---- get and set through the generated callbacks -----------------------------

struct SetCase {
    const char *what;
    const QdOptionsPage *page;
    qd_int32 field, choice;
    // For text and slider fields, null asks for the fallback, which differs from an empty string.
    // Choice fields pass null and use choice instead.
    const char *text;
    qd_int32 status;
    qd_int32 shown_choice;  // what get reports afterwards (choice fields)
    const char *shown_text; // ... (text and slider fields)
    const char *shown_note; // null: none
    const char *written;    // the line that reached the file, null: nothing written
};

// Points into the group's own record, so the tests go through the same callbacks that a registered
// group hands out.
const QdOptionsPage *page_of(int p) { return &opt::group_record<example>().pages[p]; }

// Drives set through the record and then looks at the outcome from three sides: the status, what
// get reports, and the line that reached the file. For a refused value the expected get is the
// starting value, such as "1" for Menu speed after "2.5", with no line written. The file gets the
// caller's own text while get formats the variable, so "4.50" is stored as it came but shown as
// "4.5".
TEST_F(Layer, SetStoresChecksAndKeepsValues) {
    const QdOptionsPage *disp = page_of(0), *tune = page_of(1), *slot = page_of(2);
    const SetCase cases[] = {
        {"choice", disp, 0, 2, nullptr, QD_SET_SAVED, 2, "", nullptr, "Colour scheme=2"},
        {"choice past the options", disp, 0, 3, nullptr, QD_SET_INVALID, 0, "", nullptr, nullptr},
        {"negative choice", disp, 0, -1, nullptr, QD_SET_INVALID, 0, "", nullptr, nullptr},
        {"choice that needs a restart", disp, 1, 0, nullptr, QD_SET_SAVED_RESTART, 0, "", nullptr, "Clock=0"},
        {"text", disp, 2, 0, "Admiral", QD_SET_SAVED, 0, "Admiral", nullptr, "Player title=Admiral"},
        {"text that fills the variable", disp, 2, 0, "123456789012345", QD_SET_SAVED, 0, "123456789012345", nullptr,
         "Player title=123456789012345"},
        {"text too long for the variable", disp, 2, 0, "1234567890123456", QD_SET_INVALID, 0, "Mate", nullptr, nullptr},
        {"empty text where one is needed", disp, 2, 0, "", QD_SET_INVALID, 0, "Mate", nullptr, nullptr},
        {"text fallback", disp, 2, 0, nullptr, QD_SET_SAVED, 0, "Captain", "fallback", "Player title=Captain"},
        {"text with blanks at its ends", disp, 2, 0, " Sir ", QD_SET_SAVED, 0, " Sir ", nullptr,
         "Player title=\" Sir \""},
        {"text in quotes", disp, 2, 0, "\"Boss\"", QD_SET_SAVED, 0, "\"Boss\"", nullptr, "Player title=\"\"Boss\"\""},
        {"slider", tune, 0, 0, "1.7", QD_SET_SAVED, 0, "1.7", nullptr, "Menu speed=1.7"},
        {"slider at its top", tune, 1, 0, "16", QD_SET_SAVED, 0, "16", nullptr, "Zoom=16"},
        {"slider text kept as the menu wrote it", tune, 1, 0, "4.50", QD_SET_SAVED, 0, "4.5", nullptr, "Zoom=4.50"},
        {"slider above its scale", tune, 0, 0, "2.5", QD_SET_INVALID, 0, "1", nullptr, nullptr},
        {"slider below its scale", tune, 1, 0, "0.125", QD_SET_INVALID, 0, "2", nullptr, nullptr},
        {"slider text not a number", tune, 0, 0, "fast", QD_SET_INVALID, 0, "1", nullptr, nullptr},
        {"slider text with more after the number", tune, 0, 0, "1.5x", QD_SET_INVALID, 0, "1", nullptr, nullptr},
        {"slider fallback", tune, 1, 0, nullptr, QD_SET_SAVED, 0, "1", "fallback", "Zoom=1"},
        {"slider without a fallback", tune, 0, 0, nullptr, QD_SET_INVALID, 0, "1", nullptr, nullptr},
        {"field past the page", disp, 3, 0, nullptr, QD_SET_INVALID, 0, "", nullptr, nullptr},
        {"page without a file", slot, 8, 4, nullptr, QD_SET_SAVED, 4, "", nullptr, nullptr},
    };
    for (const SetCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh start per case, so host.writes holds what this case wrote and nothing else.
        SetUp();
        EXPECT_EQ(c.page->set(c.field, c.choice, c.text), c.status);
        // A field past the end has no value to show, so get is not asked.
        if (c.field >= qd_int32(c.page->field_count))
            continue;
        QdOptionsValue v;
        // What get leaves unset must read as 0, an empty text or a null note, which is what the
        // table expects for the parts that do not apply.
        memset(&v, 0, sizeof v);
        c.page->get(c.field, &v);
        EXPECT_EQ(v.choice, c.shown_choice);
        EXPECT_STREQ(v.text, c.shown_text);
        // EXPECT_STREQ accepts null and treats it as equal to null alone, so a null here demands
        // that there is no note.
        EXPECT_STREQ(v.note, c.shown_note);
        if (c.written) {
            std::string where = c.page == disp ? DISPLAY : TUNING;
            // Compares the whole list, so a second write would fail the case as well as a wrong
            // one.
            EXPECT_EQ(host.writes, std::vector<std::string>{where + c.written});
        } else {
            EXPECT_TRUE(host.writes.empty());
        }
    }
}

TEST_F(Layer, GetShowsTheVariableAsItIsNow) {
    // A value that the game set itself and that lies on no step of the slider. It is shown as it
    // is, with twelve digits, and not moved to the nearest step.
    zoom = 1.0 / 3;
    clock_shown = 0;
    // Equals the field's fallback, which is enough for the "fallback" note: get compares the
    // variable's present value and no set has to come first.
    strcpy(player_title, "Captain");
    QdOptionsValue v;
    memset(&v, 0, sizeof v);
    page_of(1)->get(1, &v);
    EXPECT_STREQ(v.text, "0.333333333333");
    EXPECT_EQ(v.note, nullptr);
    memset(&v, 0, sizeof v);
    page_of(0)->get(1, &v);
    EXPECT_EQ(v.choice, 0);
    memset(&v, 0, sizeof v);
    page_of(0)->get(2, &v);
    EXPECT_STREQ(v.text, "Captain");
    EXPECT_STREQ(v.note, "fallback");
}

// A value that could not be written is not saved: the status says so and the
// variable keeps its value.
TEST_F(Layer, FailedWriteIsAFailureAndChangesNothing) {
    for (bool no_game_path : {false, true}) {
        SCOPED_TRACE(no_game_path ? "no game directory" : "write refused");
        // Must come before the failure is arranged, since it resets the host and would undo it.
        SetUp();
        host.writes_fail = !no_game_path;
        // Far longer than the usual path limit and without a folder in it, so no place for the ini
        // file can be worked out.
        if (no_game_path)
            host.exe = std::string(300, 'x');
        EXPECT_EQ(page_of(0)->set(0, 2, nullptr), opt::SET_WRITE_FAILED);
        EXPECT_EQ(page_of(0)->set(2, 0, "Admiral"), opt::SET_WRITE_FAILED);
        EXPECT_EQ(page_of(1)->set(1, 0, "4"), opt::SET_WRITE_FAILED);
        // The fallback takes the same route as a chosen value: if it cannot be written, Zoom stays
        // at 2 and does not become 1.
        EXPECT_EQ(page_of(1)->set(1, 0, nullptr), opt::SET_WRITE_FAILED);
        EXPECT_EQ(colour_scheme, 0);
        EXPECT_STREQ(player_title, "Mate");
        EXPECT_EQ(zoom, 2.0);
    }
}

// ---- the ini file ---------------------------------------------------------------

TEST_F(Layer, LoadTakesUsableValuesAndKeepsTheRest) {
    host.file[std::string(DISPLAY) + "Colour scheme"] = "1";
    host.file[std::string(DISPLAY) + "Clock"] = "2";              // no such option
    // The outer blanks go first, then the pair of quotes, which leaves "Bo " with its blank at the
    // end.
    host.file[std::string(DISPLAY) + "Player title"] = "  'Bo '"; // quotes keep the blank
    host.file[std::string(TUNING) + "Menu speed"] = "1.25";
    host.file[std::string(TUNING) + "Zoom"] = "32"; // beyond the scale
    opt::load<example>();
    EXPECT_EQ(colour_scheme, 1);
    EXPECT_EQ(clock_shown, 1);
    EXPECT_STREQ(player_title, "Bo ");
    EXPECT_EQ(menu_speed, 1.25);
    EXPECT_EQ(zoom, 2.0);
    // Loading does not put the file right: refused lines stay in it as they are.
    EXPECT_TRUE(host.writes.empty());
    // What was left out is said, with the file, section, key, value and why.
    EXPECT_EQ(host.said,
              (std::vector<std::string>{
                  "qd_options: example.ini [Display] Clock=2: not the number of one of its 2 options, 0 "
                  "to 1; the field keeps its value\n",
                  "qd_options: example.ini [Tuning] Zoom=32: outside the slider: the slider takes 0.25 to 16; "
                  "the field keeps its value\n"}));
}

TEST_F(Layer, LoadRefusesWhatSetWouldRefuse) {
    const std::string long_number(70, '1'); // more than the layer reads
    // Some lines are chosen to slip past a careless check. 4294967297 is 2^32 + 1 and would turn
    // into the valid option 1 if cut to 32 bits; "nan" is neither below the minimum nor above the
    // maximum in a comparison; "1x" starts with a good number.
    const struct {
        const char *section, *key, *line;
    } unusable[] = {
        {DISPLAY, "Colour scheme", "-1"}, {DISPLAY, "Colour scheme", "1x"},
        {DISPLAY, "Colour scheme", ""},   {DISPLAY, "Colour scheme", "4294967297"},
        {DISPLAY, "Player title", ""},    {DISPLAY, "Player title", "1234567890123456"},
        {TUNING, "Menu speed", "fast"},   {TUNING, "Menu speed", "0.4"},
        {TUNING, "Menu speed", "nan"},    {TUNING, "Menu speed", long_number.c_str()},
    };
    for (const auto &u : unusable) {
        SCOPED_TRACE(std::string(u.key) + "=" + u.line);
        SetUp();
        host.file[std::string(u.section) + u.key] = u.line;
        opt::load<example>();
        EXPECT_EQ(colour_scheme, 0);
        EXPECT_STREQ(player_title, "Mate");
        EXPECT_EQ(menu_speed, 1.0);
        // One refused line gives one message. The check is fatal because the next one reads the
        // first entry.
        ASSERT_EQ(host.said.size(), 1u);
        // Looks for the first 60 characters of the value only, so the message may shorten the long
        // number.
        EXPECT_NE(host.said[0].find(std::string(u.key) + "=" + std::string(u.line).substr(0, 60)), std::string::npos)
            << host.said[0];
    }
}

TEST_F(Layer, SavedValuesComeBackAtTheNextStart) {
    ASSERT_EQ(page_of(0)->set(0, 2, nullptr), QD_SET_SAVED);
    // Blanks at both ends make the layer wrap the value in quotes for the file. Reading takes off
    // that outer pair, and the single quotes inside survive as part of the text.
    ASSERT_EQ(page_of(0)->set(2, 0, "\t'Quoted' "), QD_SET_SAVED);
    ASSERT_EQ(page_of(1)->set(0, 0, "0.6"), QD_SET_SAVED);
    // The fallback is stored as a plain value, so the next start finds Zoom=1 in the file instead
    // of keeping the 2.0 that the reset puts back.
    ASSERT_EQ(page_of(1)->set(1, 0, nullptr), QD_SET_SAVED);
    reset_variables(); // the next start
    opt::load<example>();
    EXPECT_EQ(colour_scheme, 2);
    EXPECT_STREQ(player_title, "\t'Quoted' ");
    // An exact comparison: the stored text "0.6" has to give the same double as the literal.
    EXPECT_EQ(menu_speed, 0.6);
    EXPECT_EQ(zoom, 1.0);
}

// ---- typed values, keys and change callbacks -----------------------------------

const char CONTROLS[] = "C:\\Games\\Quenmor\\typed.ini|Controls|";

TEST_F(Layer, TypedValuesKeysAndCallbacks) {
    const QdOptionsPage *page = &opt::group_record<typed>().pages[0];
    // Callsign has room for seven characters, so the nine of "Albatross" are refused. The slider
    // on an int refuses 35.5 although it lies within 0 to 100, because the variable could not hold
    // it. Refused cases expect no announcement at all.
    const struct {
        const char *what;
        qd_int32 field, choice;
        const char *text;
        qd_int32 status;
        const char *shown;                  // get's text, or for the choice its index
        const char *written;                // null: nothing
        std::vector<std::string> announced; // field's callback, then the page's
    } cases[] = {
        {"enum choice", 0, 2, nullptr, QD_SET_SAVED, "2", "quality=2", {"quality 2", "page 0 quality=2"}},
        {"enum choice past the options", 0, 3, nullptr, QD_SET_INVALID, "1", nullptr, {}},
        {"int slider", 1, 0, "35", QD_SET_SAVED, "35", "volume=35", {"volume 35", "page 1 volume=35"}},
        {"int slider, not a whole number", 1, 0, "35.5", QD_SET_INVALID, "50", nullptr, {}},
        {"int slider fallback", 1, 0, nullptr, QD_SET_SAVED, "50", "volume=50", {"volume 50", "page 1 volume=50"}},
        {"double slider keyed by its label",
         2,
         0,
         "0.07",
         QD_SET_SAVED,
         "0.07",
         "Opacity=0.07",
         {"opacity 0.070000", "page 2 Opacity=0.07"}},
        {"text, the page told it without quotes",
         3,
         0,
         " Hawk",
         QD_SET_SAVED,
         " Hawk",
         "callsign=\" Hawk\"",
         {"callsign  Hawk", "page 3 callsign= Hawk"}},
        {"text too long", 3, 0, "Albatross", QD_SET_INVALID, "Kite", nullptr, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        EXPECT_EQ(page->set(c.field, c.choice, c.text), c.status);
        QdOptionsValue v;
        memset(&v, 0, sizeof v);
        page->get(c.field, &v);
        // Field 0 is the choice and reports an index; the other fields report text. Turning the
        // index into text lets one column of the table serve both.
        EXPECT_EQ(c.field == 0 ? std::to_string(v.choice) : std::string(v.text), c.shown);
        EXPECT_EQ(host.writes,
                  c.written ? std::vector<std::string>{CONTROLS + std::string(c.written)} : std::vector<std::string>{});
        // The order counts: the field's callback is expected before the page's.
        EXPECT_EQ(calls, c.announced);
    }
    // The enum variable itself holds the choice.
    SetUp();
    // Option 0 differs from the starting value Quality::medium, so the check below shows that the
    // variable was really set.
    ASSERT_EQ(page->set(0, 0, nullptr), QD_SET_SAVED);
    EXPECT_EQ(quality, Quality::low);
}

// Nothing is announced for a value that was not kept, nor for what load() reads.
TEST_F(Layer, CallbacksOnlyForValuesKept) {
    const QdOptionsPage *page = &opt::group_record<typed>().pages[0];
    // First half: set is refused at the write, for a chosen value and for a fallback.
    host.writes_fail = true;
    EXPECT_EQ(page->set(0, 2, nullptr), QD_SET_FAILED);
    EXPECT_EQ(page->set(1, 0, nullptr), QD_SET_FAILED);
    EXPECT_EQ(quality, Quality::medium);
    EXPECT_EQ(volume, 50);
    // Second half: the same variables now change through load(), which must stay silent.
    host.writes_fail = false;
    host.file[std::string(CONTROLS) + "quality"] = "0";
    host.file[std::string(CONTROLS) + "volume"] = "85";
    opt::load<typed>();
    EXPECT_EQ(quality, Quality::low);
    EXPECT_EQ(volume, 85);
    // Checked once at the end, so it covers both halves.
    EXPECT_TRUE(calls.empty());
}

TEST_F(Layer, RenamedLabelsKeepValuesUnderTheirKeys) {
    const QdOptionsPage *page = &opt::group_record<typed>().pages[0];
    ASSERT_EQ(page->set(0, 0, nullptr), QD_SET_SAVED);
    ASSERT_EQ(page->set(1, 0, "20"), QD_SET_SAVED);
    ASSERT_EQ(page->set(2, 0, "0.5"), QD_SET_SAVED);
    ASSERT_EQ(page->set(3, 0, "Owl"), QD_SET_SAVED);
    // Resets the variables and the calls but not host.file, so the values that come back below can
    // only have come from the saved lines.
    reset_typed(); // the next start, with the update
    opt::load<typed_translated>();
    EXPECT_EQ(quality, Quality::low);
    EXPECT_EQ(volume, 20);
    EXPECT_STREQ(callsign, "Owl");
    EXPECT_EQ(opacity, 1.0); // "Opacite" is a key the file never had
    // Loading an int slider takes whole numbers within the scale only.
    for (const char *line : {"20.5", "105", "-5", "1e1"}) {
        SCOPED_TRACE(line);
        // Put back before each line, so a refused line shows as 50 and not as the result of the
        // line before.
        volume = 50;
        host.file[std::string(CONTROLS) + "volume"] = line;
        opt::load<typed>();
        // "1e1" is ten in exponent form, a whole number within 0 to 100, so it is taken. 20.5 is
        // not whole, and 105 and -5 lie outside the scale.
        EXPECT_EQ(volume, std::string(line) == "1e1" ? 10 : 50);
    }
}

// ---- registration ------------------------------------------------------------------

TEST_F(Layer, RegistersWithTheModule) {
    EXPECT_TRUE(opt::register_settings<example>());
    EXPECT_TRUE(opt::register_settings<solo>());
    ASSERT_EQ(entry_count, 2u);
    // Compares addresses, not contents: an entry points at the generated record itself, which
    // therefore has to outlive the registration.
    EXPECT_EQ(entries[0].group, &opt::group_record<example>());
    EXPECT_EQ(entries[0].sliders, opt::slider_table<example>());
    EXPECT_EQ(entries[1].page, &opt::page_record<solo>());
    // Refused the second time (the id is taken): false, and nothing changes.
    EXPECT_FALSE(opt::register_settings<example>());
    EXPECT_EQ(entry_count, 2u);
}

TEST_F(Layer, AnswersFalseQuietlyWithoutTheModuleOrExport) {
    host.tarvel_loaded = false;
    EXPECT_FALSE(opt::register_settings<example>());
    // Without the module, the lookup ends there: no export is asked for.
    EXPECT_EQ(host.asked, std::vector<std::string>{"tarvel_options.vrx"});

    host.reset();
    // The module is found again but offers nothing, so the lookup gets one step further and then
    // fails.
    host.exports.clear();
    EXPECT_FALSE(opt::register_settings<example>());
    EXPECT_FALSE(opt::register_settings<solo>());
    // A group and a single page register through different exports, and each registration looks up
    // the module anew.
    EXPECT_EQ(host.asked, (std::vector<std::string>{"tarvel_options.vrx", "QdOptions_RegisterGroupEx",
                                                    "tarvel_options.vrx", "QdOptions_Register"}));
    EXPECT_EQ(entry_count, 0u);
}

} // namespace
