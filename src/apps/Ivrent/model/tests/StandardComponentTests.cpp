// The application's standard components as a designer leaves them: each
// draws at its frame (size, place and rotation), on the canvas and in the
// exported composition alike; the text component lays its text out in its
// frame in the style of its rich font, which the export carries.
#include "apps/Ivrent/model/tests/ExportFixture.h"
#include "apps/Ivrent/model/RichFontValue.h"
#include "apps/ZUVDemoChannel/testsupport/LowerThirdPictures.h"

#include <gtest/gtest.h>

using namespace lowerthird;

namespace {

constexpr int kWidth = 768, kHeight = 576;
// Two seconds in: the bar's opacity has come up.
constexpr double kTime = 2;

struct LowerThird : ExportDocument {
    std::string movie = folder.file("Bars.mov");
    std::vector<QuartzComponent *> made;
    std::string error;
    LowerThird() {
        composition->setDuration(10);
        if (makeMovie(movie, &error)) made = build(*composition, standardComponentsFolder(), movie);
    }
    std::shared_ptr<zuv::GLContext> context = zuv::GLContext::create(&error);
    std::optional<Picture> canvas() {
        return context ? canvasPicture(*composition, *context, kTime) : std::nullopt;
    }
    std::optional<Picture> offline() {
        const std::string path = folder.file("LowerThird.qtz");
        if (!composition->exportToPath(path, false, compositionDocumentKeyForComponent)) return std::nullopt;
        return offlinePicture(path, kWidth, kHeight, kTime);
    }
};

void expectWithinAPixel(const Box &seen, const Box &expected, const std::string &where) {
    EXPECT_NEAR(seen.left, expected.left, 1) << where;
    EXPECT_NEAR(seen.right, expected.right, 1) << where;
    EXPECT_NEAR(seen.bottom, expected.bottom, 1) << where;
    EXPECT_NEAR(seen.top, expected.top, 1) << where;
}

std::string describe(const Box &b) {
    return "(" + std::to_string(b.left) + ", " + std::to_string(b.bottom) + ") to (" +
           std::to_string(b.right) + ", " + std::to_string(b.top) + ")";
}

} // namespace

TEST(StandardComponents, EachDrawsAtItsFrameOnTheCanvasAndInTheExport) {
    LowerThird d;
    ASSERT_EQ(d.made.size(), rows().size()) << d.error;
    const std::optional<Picture> canvas = d.canvas(), offline = d.offline();
    ASSERT_TRUE(canvas) << "the canvas drew nothing: " << d.error;
    ASSERT_TRUE(offline) << "the export did not render";
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.what);
        const std::optional<Box> onCanvas = boxOf(*canvas, row), exported = boxOf(*offline, row);
        ASSERT_TRUE(onCanvas && exported);
        expectWithinAPixel(*exported, *onCanvas,
                           "the export's box " + describe(*exported) + ", the canvas's " +
                               describe(*onCanvas));
        if (row.kind == Kind::Text) {
            // Laid out in the frame: the text lies inside it and fills a good part of its width.
            const Box frame = reach(row);
            EXPECT_GE(onCanvas->left, frame.left);
            EXPECT_LE(onCanvas->right, frame.right);
            EXPECT_GE(onCanvas->bottom, frame.bottom);
            EXPECT_LE(onCanvas->top, frame.top);
            EXPECT_GT(onCanvas->right - onCanvas->left, 0.4 * (frame.right - frame.left));
        } else {
            expectWithinAPixel(*onCanvas, reach(row), "the canvas's box " + describe(*onCanvas));
        }
        // The movie's picture is the frame each of them had opened by then.
        if (row.kind == Kind::Movie) continue;
        EXPECT_EQ(mostCommonColour(*canvas, row), row.colour);
        EXPECT_EQ(mostCommonColour(*offline, row), row.colour);
    }
}

TEST(StandardComponents, TheTextComponentsStyleIsOneRichFontThatTheExportCarries) {
    LowerThird d;
    ASSERT_EQ(d.made.size(), rows().size()) << d.error;
    QuartzComponent &headline = *d.made[1];
    std::vector<std::string> inputs;
    for (Attribute *a : headline.nonStandardAttributes())
        if (a->quartzAttribute()) inputs.push_back(a->key());
    std::sort(inputs.begin(), inputs.end());
    EXPECT_EQ(inputs, (std::vector<std::string>{"Text", "Text_Rich_Font_Name"}));
    ASSERT_TRUE(headline.attributeForKey("Text_Rich_Font_Name"));
    EXPECT_EQ(headline.attributeForKey("Text_Rich_Font_Name")->type(), Attribute::kRichFont);
    const RichFontValue style =
        RichFontValue::fromArchive(headline.attributeForKey("Text_Rich_Font_Name")->currentValue());
    EXPECT_EQ(style.attributes().size(), RichFontValue::kMemberSuffixes.size())
        << "every member of the group";
    EXPECT_EQ(style.keyPattern(), "Text_%@");

    auto file = d.exported();
    ASSERT_TRUE(file);
    const zuv::QuartzPatch *node = ::node(*file, "Component_2");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->portValueForKey("Text"), zuv::Value("Breaking News"));
    EXPECT_EQ(node->portValueForKey("Text_Rich_Font_Name"), zuv::Value(kHeadlineFont));
    EXPECT_EQ(node->portValueForKey("Text_Rich_Font_Size").toReal(), kHeadlineSize);
    EXPECT_EQ(node->portValueForKey("Text_Rich_Font_Color"),
              ivrent::quartzValueForObject(colourValue(kHeadlineYellow)));
    EXPECT_EQ(node->portValueForKey("inputWidth").toReal(), 464);
    EXPECT_EQ(node->portValueForKey("inputHeight").toReal(), 88);
}

TEST(StandardComponents, SizeToFitGivesThePictureItsOwnSizeAndTheTextTheSizeOfItsLine) {
    LowerThird d;
    ASSERT_EQ(d.made.size(), rows().size()) << d.error;
    QuartzComponent &bar = *d.made[0], &caption = *d.made[2];
    bar.sizeToFit();
    EXPECT_EQ(bar.width(), 560);
    EXPECT_EQ(bar.height(), 80);
    // The caption's one line, whatever frame it had.
    caption.setWidth(600);
    caption.setHeight(200);
    caption.sizeToFit();
    const float width = caption.width(), height = caption.height();
    EXPECT_GT(width, 4 * height) << "\"Tonight at ten\" on one line";
    EXPECT_LT(height, 62);
    caption.setWidth(100);
    caption.setHeight(30);
    caption.sizeToFit();
    EXPECT_EQ(caption.width(), width);
    EXPECT_EQ(caption.height(), height);
}
