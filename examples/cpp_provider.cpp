// cpp_provider.cpp - the example provider's settings, written with the C++
// layer (qd_options.hpp) and kept in cpp_provider.ini in the game's directory.
//
// The variables below are the settings: the patch reads them wherever it
// uses them.  CppProvider_Register() loads them from the ini file and offers
// them in the tarvel menu; every value saved there is written back at once,
// and a setting that must be applied names a function the layer calls after
// each save.  Nothing happens at load time (mingw's default DllMain).
#include "qd_options.hpp"

namespace opt = qd::options;

namespace {

enum class Scheme { classic, dusk, high_contrast };

Scheme colour_scheme = Scheme::classic; // Display
int clock_shown = 1;
char player_title[16] = "Captain";
double menu_speed = 1.0; // Tuning
double zoom = 1.0;
int save_location = 0; // Storage
int autosave_minutes = 15;
int quick_slots[9]; // Quick slots

// The HUD's colours, as the patch would draw them: applied at start-up and
// after every save of the scheme, never read from the menu.
const unsigned palettes[][2] = {{0xffe0d8c0, 0xff303030}, {0xfff0a060, 0xff202040}, {0xffffffff, 0xff000000}};
const unsigned *hud_colours = palettes[0];
void apply_scheme(Scheme scheme) { hud_colours = palettes[int(scheme)]; }

// A field with a .key() keeps it when its label is renamed or translated, and
// with it the player's saved value; the label of a field without one is its key.
constexpr auto display = opt::page(
    "display", "Display", "What the HUD shows.", opt::ini("cpp_provider.ini", "Display"),
    opt::choice(colour_scheme, "Colour scheme", "Colours of the HUD.", {"Classic", "Dusk", "High contrast"})
        .key("colour_scheme")
        .on_change<apply_scheme>(),
    opt::choice(clock_shown, "Clock", "A clock in the corner of the screen. Applies after a restart.",
                {"Hidden", "Shown"})
        .restart(),
    opt::text(player_title, "Player title", "How the crew addresses you: 1 to 15 characters.", "Captain")
        .not_empty());

// Zoom: fine steps near 1, coarse ones above (0.25..1 by 0.25, 1..4 by 0.5, 4..16 by 2).
constexpr auto tuning = opt::page(
    "tuning", "Tuning", "Speeds and scales.", opt::ini("cpp_provider.ini", "Tuning"),
    opt::slider(menu_speed, "Menu speed", "How fast menus open and close.", opt::scale(0.5, {{2.0, 15}})),
    opt::slider(zoom, "Zoom", "Map zoom. Fine steps below 1, coarse above 4.",
                opt::scale(0.25, {{1.0, 3}, {4.0, 6}, {16.0, 6}}), 1.0));

constexpr auto storage = opt::page(
    "storage", "Storage", "Where and when the game saves.", opt::ini("cpp_provider.ini", "Storage"),
    opt::choice(save_location, "Save location", "Where saved games go.", {"Game folder", "Documents"}),
    opt::slider(autosave_minutes, "Autosave", "Minutes between autosaves; 0: never.",
                opt::scale(0, {{60, opt::by(5)}}), 15)
        .key("autosave_minutes"));

constexpr const char *slot_items[] = {"Empty", "Potion", "Antidote", "Scroll", "Bomb"};
#define SLOT(n) opt::choice(quick_slots[n - 1], "Slot " #n, "Item on quick slot " #n ".", slot_items)
constexpr auto slots = opt::page("slots", "Quick slots", "Items on the quick-slot bar.",
                                 opt::ini("cpp_provider.ini", "Quick slots"), SLOT(1), SLOT(2), SLOT(3), SLOT(4),
                                 SLOT(5), SLOT(6), SLOT(7), SLOT(8), SLOT(9));

constexpr auto settings = opt::group<display, tuning, storage, slots>("cpp-example", "C++ example provider",
                                                                      "The example's settings, kept in an ini file.");

} // namespace

// Call from the patch's start-up once every patch is loaded, never from
// DllMain.  Returns 1 when tarvel took the settings, 0 when it is not loaded
// or refused them; the values are loaded either way.
extern "C" __declspec(dllexport) int QD_CDECL CppProvider_Register(void)
{
    opt::load<settings>();
    apply_scheme(colour_scheme); // load() calls no callback
    return opt::register_settings<settings>() ? 1 : 0;
}
