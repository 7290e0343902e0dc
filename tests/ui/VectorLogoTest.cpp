/*
 * Checks how a JSON logo description becomes drawable paths, their fill rules and their common
 * bounds. Each path is turned into a list of short texts, so a test can compare whole outlines and
 * a failure prints readably. One fixture holds ordinary and odd elements together; the
 * broken-input test loads it again before each bad text, so that old content is there to be
 * cleared. Single segments are also tested directly, from pairs of nodes.
 */
#include "ui/about/VectorLogo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One path element as text: "M x y", "L x y", "C x1 y1 x2 y2 x y" or "Z".
std::vector<std::string> describe(const juce::Path& path)
{
    std::vector<std::string> parts;
    // Two decimals give fixed texts such as "5.00", so differences too small to show there are
    // ignored.
    const auto n = [](float v) { return juce::String(v, 2).toStdString(); };
    for (juce::Path::Iterator it(path); it.next();)
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                parts.push_back("M " + n(it.x1) + " " + n(it.y1));
                break;
            case juce::Path::Iterator::lineTo:
                parts.push_back("L " + n(it.x1) + " " + n(it.y1));
                break;
            case juce::Path::Iterator::quadraticTo:
                // Written without coordinates: no expected outline contains a quadratic, so its
                // mere presence fails the comparison.
                parts.push_back("Q");
                break;
            case juce::Path::Iterator::cubicTo:
                // JUCE passes both control points first and the end point last, as x3 and y3.
                parts.push_back("C " + n(it.x1) + " " + n(it.y1) + " " + n(it.x2) + " " + n(it.y2) + " " + n(it.x3)
                                + " " + n(it.y3));
                break;
            case juce::Path::Iterator::closePath:
                parts.push_back("Z");
                break;
        }
    return parts;
}

void read(tg::ui::VectorLogo& logo, const std::string& json)
{
    // The length is passed explicitly, so an empty text arrives as zero bytes.
    tg::ui::readVectorLogo(logo, json.data(), static_cast<int>(json.size()));
}

// A cubic contour whose first outgoing handle reaches above the outline, an open line, a closed
// lone node (it closes onto itself), a contour without nodes, a hidden element, an element without contours and one whose fill rule is in the wrong case.
const char* const fixture = R"({
  "format": "ZEPUI",
  "elements": [
    { "id": "cubic", "fillRule": "nonzero", "contours": [ { "closed": true, "nodes": [
      { "x": 0, "y": 0, "inX": -5, "inY": 0, "outX": 5, "outY": -20 },
      { "x": 10, "y": 0, "inX": 10, "inY": 0, "outX": 10, "outY": 0 },
      { "x": 10, "y": 10, "inX": 10, "inY": 10, "outX": 10, "outY": 10 } ] } ] },
    { "id": "line", "fillRule": "evenodd", "contours": [
      { "nodes": [ { "x": 20, "y": 0 }, { "x": 30, "y": 5 } ] },
      { "closed": true, "nodes": [ { "x": 40, "y": 40 } ] },
      { "closed": true, "nodes": [] } ] },
    { "id": "hidden", "visible": false, "contours": [ { "closed": true, "nodes": [
      { "x": -100, "y": -100 }, { "x": 200, "y": 200 }, { "x": -100, "y": 200 } ] } ] },
    { "id": "empty", "visible": true },
    { "id": "case", "fillRule": "EvenOdd", "contours": [] }
  ]
})";
} // namespace

TEST(VectorLogo, BuildsPathsFromVisibleElements)
{
    tg::ui::VectorLogo logo;
    read(logo, fixture);
    // Five elements are in the fixture and only the hidden one is dropped. Those without contours
    // keep an empty path, so "empty" is at index 2 and "case" at index 3.
    ASSERT_EQ(logo.paths.size(), 4u);

    // Three nodes in a closed contour give three cubics. The last one runs from (10, 10) back to
    // the first node, using that node's incoming handle (-5, 0) as its second control point.
    EXPECT_EQ(describe(logo.paths[0]), (std::vector<std::string> { "M 0.00 0.00", "C 5.00 -20.00 10.00 0.00 10.00 0.00",
                                                                   "C 10.00 0.00 10.00 10.00 10.00 10.00",
                                                                   "C 10.00 10.00 -5.00 0.00 0.00 0.00", "Z" }));
    // The open contour gets no "Z", the lone closed node gives a line of zero length, and the
    // contour without nodes adds nothing. That lone node at (40, 40) also sets the right and
    // bottom edges of the bounds: 40 - (-5) = 45 wide and 40 - (-20) = 60 high.
    EXPECT_EQ(describe(logo.paths[1]),
              (std::vector<std::string> { "M 20.00 0.00", "L 30.00 5.00", "M 40.00 40.00", "L 40.00 40.00", "Z" }));
    EXPECT_TRUE(logo.paths[2].isEmpty());
    EXPECT_TRUE(logo.paths[3].isEmpty());

    EXPECT_TRUE(logo.paths[0].isUsingNonZeroWinding());
    EXPECT_FALSE(logo.paths[1].isUsingNonZeroWinding());
    EXPECT_TRUE(logo.paths[2].isUsingNonZeroWinding());
    EXPECT_TRUE(logo.paths[3].isUsingNonZeroWinding()) << "only \"evenodd\" itself selects the even-odd rule";

    // Handles count: the first contour's outgoing handle lifts the top to -20 and its closing
    // handle widens the left to -5; the hidden element adds nothing.
    EXPECT_EQ(logo.bounds, juce::Rectangle<float>(-5.0f, -20.0f, 45.0f, 60.0f));
}

// Only the previous node's outgoing handle and the current node's incoming one matter; the "no
// handles" row sets the opposite pair and still gets a line. A missing coordinate falls back to
// the node's own, so `inX` 7 without `inY` on the node (9, 9) gives the control point (7, 9).
TEST(VectorLogo, SegmentIsCubicWhenEitherHandleIsPresent)
{
    struct Row
    {
        const char* name;
        const char* previous;
        const char* current;
        std::string expected;
    };
    // clang-format off
    const Row rows[] = {
        { "both handles", R"({"x":0,"y":0,"outX":1,"outY":2})", R"({"x":9,"y":9,"inX":7,"inY":8})",
          "C 1.00 2.00 7.00 8.00 9.00 9.00" },
        { "outgoing only", R"({"x":0,"y":0,"outX":1,"outY":2})", R"({"x":9,"y":9})", "C 1.00 2.00 9.00 9.00 9.00 9.00" },
        { "incoming only", R"({"x":0,"y":0})", R"({"x":9,"y":9,"inX":7})", "C 0.00 0.00 7.00 9.00 9.00 9.00" },
        { "no handles", R"({"x":0,"y":0,"inX":3,"inY":3})", R"({"x":9,"y":9,"outX":3,"outY":3})", "L 9.00 9.00" },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        juce::Path path;
        // A segment continues from the path's current point, so a subpath is started first. It
        // becomes part 0, which leaves the segment as part 1, and the size check proves that
        // exactly one element was added.
        path.startNewSubPath(0.0f, 0.0f);
        tg::ui::addLogoSegment(path, juce::JSON::parse(row.previous), juce::JSON::parse(row.current));
        const auto parts = describe(path);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[1], row.expected);
    }
}

TEST(VectorLogo, MissingOrBrokenFilesGiveAnEmptyLogo)
{
    tg::ui::VectorLogo logo;
    for (const std::string text :
         { "", "not json", "[1, 2]", "{\"elements\": 3}", "{\"elements\": [{\"visible\": false}]}" })
    {
        SCOPED_TRACE(text);
        // Loading the good logo first makes the check meaningful: a reader that returned early
        // without clearing would leave the four old paths in place.
        read(logo, fixture);
        read(logo, text);
        EXPECT_TRUE(logo.paths.empty());
        EXPECT_TRUE(logo.bounds.isEmpty());
    }

    // Filled again because the loop leaves the logo empty; a name that cannot be found has to
    // clear it just as broken text does.
    read(logo, fixture);
    tg::ui::loadVectorLogo(logo, "NoSuchLogo.zepui");
    EXPECT_TRUE(logo.paths.empty());
    EXPECT_TRUE(logo.bounds.isEmpty());
}
