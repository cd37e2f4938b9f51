// Descriptions qd_options.hpp must refuse to compile.  CMake compiles the file
// once for each REFUSE_ case and expects the case's message, reported first
// at a line of this file marked "refused here" (the declaration that broke
// the rule; a line shared by cases lists those it is for); without a case,
// every shape stands at its limit and must compile.
#include "qd_options.hpp"

namespace opt = qd::options;

namespace {
int c[13];
double x;
int whole;
char t[32];
enum class Mode { off, on, auto_ };
Mode mode;

void mode_changed(Mode) {}
void count_changed(int) {}
void title_changed(const char *) {}
void page_changed(const opt::Change &) {}

#define CHOICE(n) opt::choice(c[n], "Field " #n, "", {"a", "b"})
#define SEVEN CHOICE(0), CHOICE(1), CHOICE(2), CHOICE(3), CHOICE(4), CHOICE(5), CHOICE(6)
#define TWELVE SEVEN, CHOICE(7), CHOICE(8), CHOICE(9), CHOICE(10), CHOICE(11)

#if defined(REFUSE_EIGHT_CHOICES)
constexpr auto alone =
    opt::page("p", "P", "", opt::choice(c[0], "A", "", {"1", "2", "3", "4", "5", "6", "7", "8"})); // refused here
#elif defined(REFUSE_EIGHT_FIELDS_ON_ITS_OWN)
constexpr auto alone = opt::page("p", "P", "", SEVEN, CHOICE(7));
#elif defined(REFUSE_SLIDER_ON_ITS_OWN)
constexpr auto alone = opt::page("p", "P", "", opt::slider(x, "X", "", opt::scale(0, {{1, 10}})));
#elif defined(REFUSE_CHOICE_OF_A_DOUBLE)
constexpr auto alone = opt::page("p", "P", "", opt::choice(x, "A", "", {"1", "2"})); // refused here
#elif defined(REFUSE_CALLBACK_OF_ANOTHER_TYPE)
constexpr auto alone = opt::page(
    "p", "P", "", opt::choice(mode, "Mode", "", {"Off", "On", "Auto"}).on_change<count_changed>()); // refused here
#elif defined(REFUSE_EMPTY_KEY)
constexpr auto alone = opt::page("p", "P", "", opt::ini("limits.ini", "Page"),
                                 CHOICE(0).key(""));                                       // refused here
#elif defined(REFUSE_KEY_WITH_EQUALS)
constexpr auto alone = opt::page("p", "P", "", opt::ini("limits.ini", "Page"),
                                 CHOICE(0).key("a=b"));          // refused here
#elif defined(REFUSE_NOT_EMPTY_CHOICE)
constexpr auto alone = opt::page("p", "P", "",
                                 CHOICE(0).not_empty());       // refused here
#elif defined(REFUSE_TEXT_FALLBACK_TOO_LONG)
constexpr auto alone =
    opt::page("p", "P", "", opt::text(t, "T", "", "a fallback of 32 characters: long")); // refused here
#elif defined(REFUSE_SAME_LABEL_KEYED)
// Two rows alike, though their keys keep their values apart.
constexpr auto alone = opt::page("p", "P", "", opt::ini("limits.ini", "Page"), CHOICE(0).key("a"), // refused here
                                 opt::choice(c[1], "FIELD 0", "", {"a", "b"}).key("b"));
#elif defined(REFUSE_SAME_OPTION)
constexpr auto alone = opt::page("p", "P", "", opt::choice(c[0], "A", "", {"On", "Off", "on"})); // refused here
#else
// At the limits: 7 options, 7 fields on a page on its own, a fallback of 31
// characters, an enum class choice, callbacks of every kind.
constexpr auto alone =
    opt::page("p", "P", "", opt::ini("limits.ini", "Page"), opt::on_change<page_changed>(),
              opt::choice(c[0], "A", "", {"1", "2", "3", "4", "5", "6", "7"}), CHOICE(1), CHOICE(2).key("two"),
              CHOICE(3), opt::choice(mode, "Mode", "", {"Off", "On", "Auto"}).on_change<mode_changed>(),
              CHOICE(5).on_change<count_changed>(),
              opt::text(t, "T", "", "a fallback of 31 characters: ok").not_empty().on_change<title_changed>());
#endif

#if defined(REFUSE_THIRTEEN_FIELDS)
constexpr auto wide = opt::page("w", "W", "", TWELVE, CHOICE(12)); // refused here
#elif defined(REFUSE_DUPLICATE_KEYS)
constexpr auto wide = opt::page("w", "W", "", opt::ini("limits.ini", "Wide"), CHOICE(0), // refused here
                                opt::choice(c[1], "FIELD 0", "", {"a", "b"}));
#elif defined(REFUSE_KEYED_KEY_CLASH)
constexpr auto wide = opt::page("w", "W", "", opt::ini("limits.ini", "Wide"), CHOICE(0).key("k"), // refused here
                                CHOICE(1).key("K"));
#elif defined(REFUSE_LABEL_KEY_WITH_EQUALS)
constexpr auto wide = opt::page("w", "W", "", opt::ini("limits.ini", "Wide"),        // refused here
                                opt::choice(c[1], "a=b", "", {"a", "b"}));
#else
constexpr auto wide = opt::page("w", "W", "", TWELVE);
#endif

#if defined(REFUSE_SIX_BANDS)
constexpr opt::Scale range = opt::scale(0, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}); // refused here
#elif defined(REFUSE_BANDS_NOT_INCREASING)
constexpr opt::Scale range = opt::scale(0, {{1, 1}, {2, 1}, {2, 1}}); // refused here
#elif defined(REFUSE_FIRST_BAND_AT_MINIMUM)
constexpr opt::Scale range = opt::scale(1, {{1, 1}}); // refused here
#elif defined(REFUSE_ZERO_STEPS)
constexpr opt::Scale range = opt::scale(0, {{1, 1}, {2, 0}}); // refused here
#elif defined(REFUSE_TOO_MANY_STEPS)
constexpr opt::Scale range = opt::scale(0, {{1, 10001}}); // refused here
#elif defined(REFUSE_TOO_MANY_STEPS_OF_A_SIZE)
constexpr opt::Scale range = opt::scale(0, {{1, opt::by(0.0001)}, {2, opt::by(0.00001)}}); // refused here
#elif defined(REFUSE_STEP_NOT_DIVIDING)
constexpr opt::Scale range = opt::scale(0, {{1, opt::by(0.3)}}); // refused here
#elif defined(REFUSE_STEP_OF_ZERO)
constexpr opt::Scale range = opt::scale(0, {{1, opt::by(0)}}); // refused here
#else
constexpr opt::Scale range = opt::scale(-1e308, {{-1, 1}, {0, 10000}, {1, opt::by(0.0001)}, {2, 1}, {1e308, 1}});
#endif

#if defined(REFUSE_FALLBACK_OUT_OF_SCALE)
constexpr double fallback = 1.5e308;
#else
constexpr double fallback = range.minimum;
#endif
constexpr auto scaled =
    opt::page("s", "S", "", opt::slider(x, "X", "", range, fallback)); // refused here: FALLBACK_OUT_OF_SCALE

#if defined(REFUSE_INT_SLIDER_NOT_WHOLE)
constexpr auto counted = opt::page("n", "N", "", opt::ini("limits.ini", "Counts"),
                                   opt::slider(whole, "Count", "", opt::scale(0, {{10, 4}}))); // refused here
#elif defined(REFUSE_INT_SLIDER_FALLBACK_NOT_WHOLE)
constexpr auto counted = opt::page("n", "N", "", opt::ini("limits.ini", "Counts"),
                                   opt::slider(whole, "Count", "", opt::scale(0, {{10, 5}}), 2.5)); // refused here
#else
// An int slider on a scale of whole numbers, one band given by its step size;
// a key repeated in another section of the same file.
constexpr auto counted = opt::page(
    "n", "N", "", opt::ini("limits.ini", "Counts"),
    opt::slider(whole, "Count", "", opt::scale(-2147483647.0 - 1, {{0, 1}, {100, opt::by(5)}, {2147483647.0, 1}}), 20)
        .key("two")
        .on_change<count_changed>());
#endif

#if defined(REFUSE_EIGHT_PAGES)
#define PAGE(n) constexpr auto page##n = opt::page(#n, "Page " #n, "", CHOICE(0))
PAGE(0);
PAGE(1);
PAGE(2);
PAGE(3);
PAGE(4);
PAGE(5);
PAGE(6);
PAGE(7);
constexpr auto settings =
    opt::group<page0, page1, page2, page3, page4, page5, page6, page7>("g", "G", ""); // refused here
#elif defined(REFUSE_DUPLICATE_PAGE_IDS)
constexpr auto other = opt::page("W", "Other", "", CHOICE(0));
constexpr auto settings = opt::group<wide, other>("g", "G", ""); // refused here
#elif defined(REFUSE_SAME_PAGE_NAME)
constexpr auto other = opt::page("o", "w", "", CHOICE(0));
constexpr auto settings = opt::group<wide, other>("g", "G", ""); // refused here
#elif defined(REFUSE_KEY_OF_ANOTHER_PAGE)
// The same file and section (in other letter case) as `alone`, whose third field's key is "two".
constexpr auto other =
    opt::page("o", "Other", "", opt::ini("LIMITS.ini", "page"), opt::choice(c[1], "Two", "", {"a", "b"}));
constexpr auto settings = opt::group<alone, wide, other>("g", "G", ""); // refused here
#else
constexpr auto other =
    opt::page("o", "Other", "", opt::ini("limits.ini", "Other"), opt::choice(c[1], "Two", "", {"a", "b"}));
constexpr auto settings = opt::group<alone, wide, scaled, counted, other>("g", "G", "");
#endif
} // namespace

bool register_all() {
    opt::load<alone>(); // refused here: EIGHT_FIELDS_ON_ITS_OWN SLIDER_ON_ITS_OWN
    opt::load<settings>();
#if defined(REFUSE_IGNORED_RESULT)
    opt::register_settings<settings>(); // refused here
#endif
    // Rules of a page registered on its own are broken where it is registered.
    return opt::register_settings<alone>() && // refused here: EIGHT_FIELDS_ON_ITS_OWN SLIDER_ON_ITS_OWN
           opt::register_settings<settings>();
}
