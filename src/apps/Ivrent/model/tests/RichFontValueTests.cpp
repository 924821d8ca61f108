/*
 * Reads a group of rich font inputs from a renderer into a RichFontValue, changes it through text
 * attributes, fonts and colours, and sends it back to a renderer through an Attribute. Every test
 * starts from rendererWithGroup, which builds a composition whose inputs share the prefix
 * "Title_", sets some of them and renders once. The value finds its group from the full key of one
 * member and stores the members under full keys, while valueForInputKey takes the name without the
 * prefix. Only the last test needs a document, which ModelFixture supplies.
 */
#include "apps/Ivrent/model/tests/ModelFixture.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/RichFontValue.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/composition/ZUVQCComposition.h"
#include "platform/composition/ZUVQuartzCompositionModel.h"

#include <gtest/gtest.h>

using zuv::Value;

// Fontconfig keeps process-wide caches until exit.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() {
    // LeakSanitizer looks this function up by name, so it needs C linkage and default visibility;
    // otherwise the list is ignored. Each line suppresses the leaks whose call stack passes
    // through that library.
    return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\nleak:libexpat.so\n";
}

namespace {

// The port class follows from the member's name. Rich_Font_Use_Shadow is matched whole, since it
// is an index without "Style" in its name; what matches nothing, such as the size, the blur radius
// and the offsets, is a number.
const char *portClassOf(const std::string &suffix) {
    if (suffix == "Rich_Font_Name") return "QCStringPort";
    if (suffix.find("Color") != std::string::npos) return "QCColorPort";
    if (suffix.find("Style") != std::string::npos || suffix == "Rich_Font_Use_Shadow") return "QCIndexPort";
    return "QCNumberPort";
}

// A composition publishing the group "Title_" with every member (or all but the skipped one).
std::shared_ptr<zuv::QCRenderer> rendererWithGroup(const std::string &skipped = {}) {
    zuv::QuartzComposition file;
    for (const char *suffix : RichFontValue::kMemberSuffixes) {
        if (suffix == skipped) continue;
        // One splitter for each member: its published input is what gives the renderer a key such
        // as "Title_Rich_Font_Size".
        zuv::QuartzPatch &split = file.rootPatch().addPatchWithClass(
            "QCSplitter", Value(Value::Dictionary{{"portClass", Value(portClassOf(suffix))}}));
        split.publishPort("input", std::string("Title_") + suffix, std::nullopt);
    }
    // The patches are written out as file data and parsed again, so the renderer gets a
    // composition as it would be read from a file.
    auto composition = zuv::QCComposition::compositionWithDictionary(
        zuv::parsePropertyList(file.fileDataByRemovingPixelFormatSetting(false).value()).value());
    // Not an ASSERT, which gtest allows only in functions returning void; a failure is recorded
    // and the function goes on.
    EXPECT_TRUE(composition);
    auto renderer = std::make_shared<zuv::QCRenderer>(composition);
    renderer->setValue(Value("DejaVuSans"), "Title_Rich_Font_Name");
    renderer->setValue(Value(18.0), "Title_Rich_Font_Size");
    renderer->setValue(ivrent::colorValue(1, 0, 0, 1), "Title_Rich_Font_Color");
    renderer->setValue(Value(3.0), "Title_Rich_Font_Shadow_Blur_Radius");
    renderer->setValue(ivrent::colorValue(0, 0, 1, 1), "Title_Rich_Font_Underline_Color");
    renderer->renderAtTime(0, Value());
    return renderer;
}

TEST(RichFontValue, AGroupIsReadWholeFromARenderer) {
    auto renderer = rendererWithGroup();
    RichFontValue value("Title_Rich_Font_Name", *renderer);
    EXPECT_EQ(value.attributes().size(), 11u);
    EXPECT_EQ(value.keyPattern(), "Title_%@");
    EXPECT_EQ(value.attributes().at("Title_Rich_Font_Name"), Value("DejaVuSans"));
    EXPECT_EQ(value.valueForInputKey("Rich_Font_Size"), Value(18.0));
    // This renderer is a temporary and is gone after the statement, so the checks below also show
    // that the value keeps what it read.
    RichFontValue partial("Title_Rich_Font_Name", *rendererWithGroup("Rich_Font_Shadow_Offset_Y"));
    // The unpublished member is left out, 11 - 1 = 10, and asking for it gives null.
    EXPECT_EQ(partial.attributes().size(), 10u);
    EXPECT_TRUE(partial.valueForInputKey("Rich_Font_Shadow_Offset_Y").isNull());
}

TEST(RichFontValue, TextAttributesWithOnlyAColourClearTheStylesAndKeepTheRest) {
    RichFontValue value("Title_Rich_Font_Name", *rendererWithGroup());
    // Empty attributes come first, so the copy below is taken after the styles were cleared once;
    // the second call must then change no more than the colour.
    value.setTextAttributes({});
    zuv::text::TextAttributes attributes;
    attributes.foregroundColor = zuv::Color::rgb(0, 1, 0, 1);
    const RichFontValue before = value;
    value.setTextAttributes(attributes);
    EXPECT_EQ(value.color(), ivrent::colorValue(0, 1, 0, 1));
    EXPECT_EQ(value.valueForInputKey("Rich_Font_Use_Shadow"), Value(0));
    EXPECT_EQ(value.valueForInputKey("Rich_Font_Underline_Style"), Value(0));
    EXPECT_EQ(value.valueForInputKey("Rich_Font_Strikethrough_Style"), Value(0));
    for (const char *kept : {"Rich_Font_Shadow_Blur_Radius", "Rich_Font_Shadow_Offset_X", "Rich_Font_Shadow_Offset_Y",
                             "Rich_Font_Underline_Color", "Rich_Font_Strikethrough_Color"})
        EXPECT_EQ(value.valueForInputKey(kept), before.valueForInputKey(kept)) << kept;
    // The comparison above would also pass if the first call had wiped the blur, so it is checked
    // against the 3.0 set on the renderer.
    EXPECT_EQ(value.valueForInputKey("Rich_Font_Shadow_Blur_Radius"), Value(3.0));
}

TEST(RichFontValue, TextAttributesBothWays) {
    RichFontValue value("Title_Rich_Font_Name", *rendererWithGroup());
    zuv::text::TextAttributes attributes;
    // The order is blur radius, horizontal offset, vertical offset.
    attributes.shadow = zuv::text::Shadow{2, 1, -1};
    // An underline given without a colour drops the stored blue one, whereas attributes without an
    // underline, as in the test above, keep it.
    attributes.underlineStyle = zuv::text::kUnderlineStyleDouble;
    value.setTextAttributes(attributes);
    EXPECT_TRUE(value.valueForInputKey("Rich_Font_Underline_Color").isNull()); // none given: removed
    const zuv::text::TextAttributes back = value.textAttributes();
    ASSERT_TRUE(back.shadow);
    EXPECT_EQ(back.shadow->blurRadius, 2);
    EXPECT_EQ(back.shadow->offsetY, -1);
    EXPECT_EQ(back.underlineStyle, zuv::text::kUnderlineStyleDouble);
    // The text attributes carry no font although the group names one; that goes through font() and
    // setFont().
    EXPECT_FALSE(back.font);
    value.setTextAttributes({});
    EXPECT_FALSE(value.textAttributes().shadow); // shadow off, whatever blur and offsets hold
}

TEST(RichFontValue, FontsArchivesAndCopies) {
    RichFontValue value("Title_Rich_Font_Name", *rendererWithGroup());
    value.setFont({"DejaVuSans-Bold", 24});
    EXPECT_EQ(value.valueForInputKey("Rich_Font_Size"), Value(24.0));
    EXPECT_EQ(value.valueForInputKey("Rich_Font_Name"), Value("DejaVuSans-Bold"));
    // A new font replaces name and size only; the red set on the renderer stays.
    EXPECT_EQ(value.color(), ivrent::colorValue(1, 0, 0, 1));
    if (auto font = value.font()) EXPECT_EQ(font->size, 24); // present where DejaVu is installed
    // The unknown face makes font() empty, yet the value keeps it, so the archive below must
    // restore a group whose font cannot be found.
    value.setFont({"NoSuchFace-Regular", 12});
    EXPECT_FALSE(value.font());

    const RichFontValue restored = RichFontValue::fromArchive(value.archive());
    EXPECT_EQ(restored, value);
    // A copy must share nothing with its source: blackening it leaves the original red.
    RichFontValue copy = value;
    copy.setColor(ivrent::colorValue(0, 0, 0, 1));
    EXPECT_EQ(value.color(), ivrent::colorValue(1, 0, 0, 1));
}

TEST(RichFontValue, ARichFontAttributeSetsEveryMemberOnTheRenderer) {
    ModelFixture f;
    auto source = rendererWithGroup();
    RichFontValue value("Title_Rich_Font_Name", *source);
    value.setColor(ivrent::colorValue(0, 1, 0, 1));
    auto a = f.attribute("Title_Rich_Font_Name", Attribute::kRichFont, value.archive());
    // Starts out red like every renderer made here, so green can only have come from the
    // attribute's archive.
    auto target = rendererWithGroup();
    a->setValueOnRenderer(target.get());
    EXPECT_EQ(target->valueForInputKey("Title_Rich_Font_Color"), ivrent::colorValue(0, 1, 0, 1));
    EXPECT_EQ(a->quartzValues().size(), 11u);
}

} // namespace
