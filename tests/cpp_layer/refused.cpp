// Descriptions qd_options.hpp must refuse to compile.  CMake compiles the file
// once for each REFUSE_ case and expects the case's message; without a case,
// every shape stands at its limit and must compile.
#include "qd_options.hpp"

namespace opt = qd::options;

namespace {
int c[13];
double x;
char t[32];

#define CHOICE(n) opt::choice(c[n], "Field " #n, "", {"a", "b"})
#define SEVEN CHOICE(0), CHOICE(1), CHOICE(2), CHOICE(3), CHOICE(4), CHOICE(5), CHOICE(6)
#define TWELVE SEVEN, CHOICE(7), CHOICE(8), CHOICE(9), CHOICE(10), CHOICE(11)

#if defined(REFUSE_EIGHT_CHOICES)
constexpr auto alone = opt::page("p", "P", "", opt::choice(c[0], "A", "", {"1", "2", "3", "4", "5", "6", "7", "8"}));
#elif defined(REFUSE_EIGHT_FIELDS_ON_ITS_OWN)
constexpr auto alone = opt::page("p", "P", "", SEVEN, CHOICE(7));
#elif defined(REFUSE_SLIDER_ON_ITS_OWN)
constexpr auto alone = opt::page("p", "P", "", opt::slider(x, "X", "", opt::scale(0, {{1, 10}})));
#else
constexpr auto alone = opt::page("p", "P", "", opt::ini("limits.ini", "Page"),
    opt::choice(c[0], "A", "", {"1", "2", "3", "4", "5", "6", "7"}), CHOICE(1), CHOICE(2), CHOICE(3), CHOICE(4),
    CHOICE(5), opt::text(t, "T", "", "a fallback of 31 characters: ok"));
#endif

#if defined(REFUSE_THIRTEEN_FIELDS)
constexpr auto wide = opt::page("w", "W", "", TWELVE, CHOICE(12));
#elif defined(REFUSE_DUPLICATE_KEYS)
constexpr auto wide = opt::page("w", "W", "", opt::ini("limits.ini", "Wide"), CHOICE(0),
                                opt::choice(c[1], "FIELD 0", "", {"a", "b"}));
#else
constexpr auto wide = opt::page("w", "W", "", TWELVE);
#endif

#if defined(REFUSE_SIX_BANDS)
constexpr opt::Scale range = opt::scale(0, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}});
#elif defined(REFUSE_BANDS_NOT_INCREASING)
constexpr opt::Scale range = opt::scale(0, {{1, 1}, {2, 1}, {2, 1}});
#elif defined(REFUSE_FIRST_BAND_AT_MINIMUM)
constexpr opt::Scale range = opt::scale(1, {{1, 1}});
#elif defined(REFUSE_ZERO_STEPS)
constexpr opt::Scale range = opt::scale(0, {{1, 1}, {2, 0}});
#elif defined(REFUSE_TOO_MANY_STEPS)
constexpr opt::Scale range = opt::scale(0, {{1, 10001}});
#else
constexpr opt::Scale range = opt::scale(-1e308, {{-1, 1}, {0, 10000}, {1, 1}, {2, 1}, {1e308, 1}});
#endif

#if defined(REFUSE_FALLBACK_OUT_OF_SCALE)
constexpr double fallback = 1.5e308;
#else
constexpr double fallback = range.minimum;
#endif
constexpr auto scaled = opt::page("s", "S", "", opt::slider(x, "X", "", range, fallback));

#if defined(REFUSE_EIGHT_PAGES)
#define PAGE(n) constexpr auto page##n = opt::page(#n, "Page " #n, "", CHOICE(0))
PAGE(0); PAGE(1); PAGE(2); PAGE(3); PAGE(4); PAGE(5); PAGE(6); PAGE(7);
constexpr auto settings = opt::group<page0, page1, page2, page3, page4, page5, page6, page7>("g", "G", "");
#elif defined(REFUSE_DUPLICATE_PAGE_IDS)
constexpr auto other = opt::page("W", "Other", "", CHOICE(0));
constexpr auto settings = opt::group<wide, other>("g", "G", "");
#else
constexpr auto third = opt::page("3", "Third", "", CHOICE(0));
constexpr auto settings = opt::group<alone, wide, scaled, third>("g", "G", "");
#endif
} // namespace

bool register_all()
{
    opt::load<alone>();
    opt::load<settings>();
    return opt::register_settings<alone>() && opt::register_settings<settings>();
}
