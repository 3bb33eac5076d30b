// labelme files: the half-pixel conversion both ways, windows of rectangles and of point-rectangle
// pairs, the round trip through the tool's own output, and refusals naming the file and the shape.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Base64.h"
#include "Labelme.h"
#include "MarkSpacing.h"
#include "ToolError.h"

namespace {

using namespace varnotool;

// Writes text to a file in gtest's temporary folder under a labelme_ prefix; calls that use the
// same name overwrite the earlier file.
std::string TempFile(const std::string& name, const std::string& text) {
    std::filesystem::path p = std::filesystem::path(testing::TempDir()) / ("labelme_" + name);
    std::ofstream(p) << text;
    return p.string();
}

// Wraps a shapes list in a minimal labelme document naming line.png with no embedded image; extra
// is pasted in before the closing brace to add keys.
std::string Doc(const std::string& shapes, const std::string& extra = "") {
    return "{\"version\": \"5.0.1\", \"shapes\": [" + shapes + "], \"imagePath\": \"line.png\", \"imageData\": null" +
           extra + "}";
}

TEST(Labelme, MarksInLibraryCoordinates) {
    struct Case {
        const char* what;
        std::string shapes;
        double x, y;
        std::optional<Window> window;
    };
    // Labelme puts a pixel's corner at 0, the library its centre: point (10.5, 20.5) reads as (10,
    // 20). Rectangle (2,4)-(7,9) shifts to 1.5..6.5 by 3.5..8.5, which covers pixels 2..6 and
    // 4..8, centre (4, 6), window -2..2. With a grouped point at (3, 5) the same pixels give the
    // window -1..3.
    const Case cases[] = {
        {"a point moves by half a pixel", R"({"label": "A", "points": [[10.5, 20.5]], "shape_type": "point"})", 10, 20,
         std::nullopt},
        {"a rectangle: centre and window", R"({"label": "B", "points": [[2, 4], [7, 9]], "shape_type": "rectangle"})",
         4, 6, Window{-2, -2, 2, 2}},
        {"corners in any order", R"({"label": "B", "points": [[7, 9], [2, 4]], "shape_type": "rectangle"})", 4, 6,
         Window{-2, -2, 2, 2}},
        {"a point and a rectangle of one group",
         R"({"label": "C", "points": [[3.5, 5.5]], "shape_type": "point", "group_id": 1},
            {"label": "C", "points": [[2, 4], [7, 9]], "shape_type": "rectangle", "group_id": 1})",
         3, 5, Window{-1, -1, 3, 3}},
        {"the rectangle first", R"({"label": "C", "points": [[2, 4], [7, 9]], "shape_type": "rectangle", "group_id": 4},
            {"label": "C", "points": [[3.5, 5.5]], "shape_type": "point", "group_id": 4})",
         3, 5, Window{-1, -1, 3, 3}},
        {"Unicode label", R"({"label": "Ä€", "points": [[1.5, 1.5]], "shape_type": "point"})", 1, 1, std::nullopt},
    };
    // SCOPED_TRACE tags every failure with the case's description.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case rewrites the same temporary file name.
        MarkedImage m = ReadLabelme(TempFile("marks.json", Doc(c.shapes)));
        ASSERT_EQ(m.marks.size(), 1u);
        EXPECT_DOUBLE_EQ(m.marks[0].x, c.x);
        EXPECT_DOUBLE_EQ(m.marks[0].y, c.y);
        EXPECT_EQ(m.marks[0].window, c.window);
        // Only the file name is compared, so whatever folder prefix imagePath carries does not
        // matter.
        EXPECT_EQ(std::filesystem::path(m.imagePath).filename(), "line.png");
    }
}

TEST(Labelme, OwnOutputReadsBackTheSame) {
    // Non-integer positions and uneven windows (-8..8 by -12..13), to show the half-pixel shift
    // and the window both come back unchanged.
    std::vector<Mark> marks = {{"A", 10.25, 20, Window{-8, -12, 8, 13}}, {"B", 27, 20.5, std::nullopt},
                               {"A", 44, 20, Window{-8, -12, 7, 12}}};
    const std::string path = TempFile("own.json", "");
    // The advance of A, (17, 0), is written alongside the marks and has to be read back as the
    // same pair.
    WriteLabelme(path, "own.png", 80, 40, marks, {{"A", {17, 0}}});
    MarkedImage back = ReadLabelme(path);
    ASSERT_EQ(back.marks.size(), marks.size());
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(back.marks[i].label, marks[i].label);
        EXPECT_DOUBLE_EQ(back.marks[i].x, marks[i].x);
        EXPECT_DOUBLE_EQ(back.marks[i].y, marks[i].y);
        EXPECT_EQ(back.marks[i].window, marks[i].window);
    }
    EXPECT_EQ(back.advances.at("A"), std::make_pair(17.0, 0.0));
}

TEST(Labelme, EmbeddedImageWinsOverThePath) {
    // Arbitrary bytes: only that they come back through base64 unchanged is checked, not their
    // content as an image.
    const std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 1, 2, 3};
    MarkedImage m = ReadLabelme(TempFile(
        "embedded.json", "{\"shapes\": [], \"imagePath\": \"gone.png\", \"imageData\": \"" + EncodeBase64(bytes) + "\"}"));
    EXPECT_EQ(m.imageBytes, bytes);
    // With imageData present, imagePath is cleared, even though it names a file.
    EXPECT_TRUE(m.imagePath.empty());
}

// Each refusal must be a ToolError whose message starts with the file's path and ": ", contains
// the expected fragment and stays on one line.
TEST(Labelme, RefusalsNameTheFileAndTheShape) {
    const std::pair<std::string, std::string> cases[] = {
        {"{\"shapes\": [", "damaged JSON"},
        {"[1, 2]", "not a labelme file"},
        {"{\"imagePath\": \"x.png\"}", "no \"shapes\" list"},
        {"{\"shapes\": []}", "no image"},
        {"{\"shapes\": [], \"imageData\": \"***\"}", "imageData is not base64"},
        {Doc(R"({"label": "A", "points": [[1, 1], [2, 2], [3, 1]], "shape_type": "polygon"})"),
         "shape 1 (\"A\"): shape_type 'polygon' is not supported"},
        {Doc(R"({"label": "A", "points": [[1, 1]], "shape_type": "point"}, {"label": "B", "points": [[1, 1]]})"),
         "shape 2 (\"B\"): shape_type '(none)'"},
        {Doc(R"({"label": "", "points": [[1, 1]], "shape_type": "point"})"), "shape 1 has no label"},
        {Doc(R"({"label": "A", "points": [[1, 1], [2, 2]], "shape_type": "point"})"), "shape 1 (\"A\"): a point needs 1"},
        {Doc(R"({"label": "A", "points": [["x", 1]], "shape_type": "point"})"), "not a number"},
        {Doc(R"({"label": "A", "points": [[2, 2], [2.2, 5]], "shape_type": "rectangle"})"), "smaller than a pixel"},
        {Doc(R"({"label": "A", "points": [[1, 1]], "shape_type": "point", "group_id": 2},
                {"label": "A", "points": [[3, 1]], "shape_type": "point", "group_id": 2})"),
         "shape 2 (\"A\"): a second point in group 2"},
        {Doc("", ", \"varnoAdvance\": {\"A\": 3}"), "varnoAdvance of \"A\""},
    };
    for (const auto& [text, expected] : cases) {
        const std::string path = TempFile("bad.json", text);
        try {
            ReadLabelme(path);
            // Reaching this line means ReadLabelme accepted the text instead of throwing.
            ADD_FAILURE() << "read: " << text;
        } catch (const ToolError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(expected), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

// Spacing is taken from neighbouring marks after sorting by x.
TEST(MarkSpacing, MedianStepOfNeighbours) {
    auto marks = [](std::vector<std::pair<double, double>> p) {
        std::vector<Mark> m;
        for (auto [x, y] : p) m.push_back({"x", x, y, std::nullopt});
        return m;
    };
    // Out of order, one wider gap (a blank) that is not a step.
    std::optional<Spacing> s = MedianSpacing(marks({{51, 10}, {17, 10}, {34, 11}, {120, 10}, {137, 10}}));
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->dx, 17);
    EXPECT_EQ(s->pairs, 3);
    // One mark, or two on the same spot, give no spacing at all.
    EXPECT_FALSE(MedianSpacing(marks({{5, 5}})));
    EXPECT_FALSE(MedianSpacing(marks({{5, 5}, {5, 5}})));
    // A step of 17 gives a window 17 columns wide (-8..8) and 26 rows high (-12..13).
    EXPECT_EQ(WindowFromSpacing(*s), (Window{-8, -12, 8, 13}));
    // For an even size the extra pixel goes on the positive side: width 16 gives -7..8 and height
    // 4 gives -1..2.
    EXPECT_EQ(CentredWindow(16, 4), (Window{-7, -1, 8, 2}));
}

TEST(Base64, RoundTripsAndRefusesOtherText) {
    for (std::vector<uint8_t> b : {std::vector<uint8_t>{}, {0}, {1, 2}, {255, 254, 253}, {9, 8, 7, 6}}) {
        EXPECT_EQ(DecodeBase64(EncodeBase64(b)), b);
    }
    // The line break is skipped: AQID decodes to 1, 2, 3 and BA== to 4.
    EXPECT_EQ(DecodeBase64("AQID\nBA=="), (std::vector<uint8_t>{1, 2, 3, 4}));
    // A character outside the alphabet, data after the padding and a single character on its own
    // are all refused.
    EXPECT_FALSE(DecodeBase64("AQ*D"));
    EXPECT_FALSE(DecodeBase64("AQ==AQ"));
    EXPECT_FALSE(DecodeBase64("A"));
}

}  // namespace
