// qdsim's pictures: which texts count as not fitting, and how texts reach
// XML.  At a font size of 2048 pixels one font unit is one pixel, so the
// widths below are the font's own: "i" and "l" 569, "iiii" 2276.
#include <gtest/gtest.h>
#include "picture.h"

namespace {

using picture::Draw;

Draw panel(double x, double width) { return {Draw::RECT, x, 0, width, 100, {0, 0, 0, 0}, 0, ""}; }

Draw text(const char *s, double x, double y, int32_t alignment) {
    return {Draw::TEXT, x, y, 0, 0, {0xFFFFFFFF, 0, 0, 0}, alignment, s};
}

std::vector<std::string> problems(std::vector<Draw> draws) {
    picture::Frame frame;
    frame.draws = draws;
    return picture::width_problems(frame, picture::Style{2048});
}

struct FitCase {
    const char *name;
    std::vector<Draw> draws; // after a panel from x 0 to 2276 and the heading "iiii", which just fits
    size_t problems;
};

TEST(PictureFit, EdgesAndNeighboursToThePixel) {
    const FitCase cases[] = {
        {"left text up to the edge", {text("ii", 1138, 10, 0)}, 0},
        {"left text a pixel past it", {text("ii", 1139, 10, 0)}, 1},
        {"right text from the left edge", {text("ii", 1138, 10, 1)}, 0},
        {"right text a pixel before it", {text("ii", 1137, 10, 1)}, 1},
        {"centred text filling the panel", {text("iiii", 1138, 10, 2)}, 0},
        {"centred text a pixel off", {text("iiii", 1139, 10, 2)}, 1},
        {"centred text wider than the panel: one warning", {text("iiiii", 1138, 10, 2)}, 1},
        {"label and value touching", {text("ll", 0, 10, 0), text("ii", 2276, 10, 1)}, 0},
        {"label and value a pixel over", {text("ll", 0, 10, 0), text("ii", 2275, 10, 1)}, 1},
        {"over each other on different lines", {text("ll", 0, 10, 0), text("ii", 1500, 11, 1)}, 0},
        {"an empty text", {text("ll", 0, 10, 0), text("", 10, 10, 1)}, 0},
        {"three texts over each other", {text("i", 0, 10, 0), text("i", 100, 10, 0), text("i", 200, 10, 0)}, 3},
    };
    for (const FitCase &c : cases) {
        std::vector<Draw> draws = {panel(0, 2276), text("iiii", 0, 0, 0)};
        draws.insert(draws.end(), c.draws.begin(), c.draws.end());
        EXPECT_EQ(problems(draws).size(), c.problems) << c.name;
    }
}

TEST(PictureFit, MessagesNameThePageTheFieldAndBothTexts) {
    EXPECT_EQ(
        problems({panel(0, 2276), text("P", 0, 0, 0), text("ll", 0, 10, 0), text("ii", 2275, 10, 1)}),
        std::vector<std::string>{"page \"P\" field \"ll\": \"ii\" at x 1137..2275 runs into \"ll\" at x 0..1138"});
    // The scale of a slider has no label of its own: the one above names it.
    EXPECT_EQ(problems({panel(0, 2276), text("P", 0, 0, 0), text("ll", 0, 10, 0), text("i", 569, 20, 2),
                        text("i", 1000, 20, 2)}),
              std::vector<std::string>{"page \"P\" field \"ll\": \"i\" at x 716..1284 runs into \"i\" at x 284..854"});
    // A label is its own field; the panel is the frame's first rectangle.
    EXPECT_EQ(problems({panel(10, 2276), text("P", 10, 0, 0), panel(0, 5000), text("ll\"", 0, 10, 0)}),
              std::vector<std::string>{"page \"P\": \"ll\\\"\" at x 0..2080 runs past the panel's edge (x 10..2286)"});
    // Without a panel nothing has an edge.
    EXPECT_EQ(problems({text("P", 0, 0, 0), text("iiiiiiiiii", -100, 10, 0)}).size(), 0u);
}

TEST(PictureFit, WidthsAreTheFontsAdvancesAsCodePage1252) {
    EXPECT_DOUBLE_EQ(picture::text_width("W", 2048), 2025);
    EXPECT_DOUBLE_EQ(picture::text_width(" ~", 2048), 651 + 1716);
    EXPECT_DOUBLE_EQ(picture::text_width("\xe9\x80\xff", 2048), 1260 + 1303 + 1212);
    EXPECT_DOUBLE_EQ(picture::text_width("\x01\x81", 2048), 2 * 2100); // shown as U+FFFD
    EXPECT_DOUBLE_EQ(picture::text_width("W", 14), 2025 * 14 / 2048.0);
}

TEST(PictureXml, TextsAreEscapedAndConverted) {
    const struct {
        const char *bytes, *xml;
    } cases[] = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c'"},
        {"\xe9\xa0", "\xc3\xa9\xc2\xa0"},                                       // Latin-1's half of the code page
        {"\x80\x9f", "\xe2\x82\xac\xc5\xb8"},                                   // the euro sign, Y with diaeresis
        {"\x81\x01\x7f\t", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // nothing XML may hold
    };
    for (const auto &c : cases)
        EXPECT_EQ(picture::xml_text(c.bytes), c.xml) << c.bytes;
}

} // namespace
