/*
 * Checks keyed attributes through the values they return, the curves they export and their
 * behaviour under undo, and also covers image values. Each test builds its own fixture, whose
 * composition supplies the editor time and whose context supplies the undo manager. Expected
 * curves are flattened to four numbers per entry, so a mismatch points to a single time, value or
 * control offset.
 */
#include "apps/Ivrent/model/tests/ModelFixture.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/RichFontValue.h"

#include <gtest/gtest.h>

using zuv::Value;

namespace {

// A curve entry as (time, value, lc, rc).
struct Entry {
    double time, value, lc, rc;
};

// Keeps only the time of the two control points; their values are not compared. The curve must be
// an array whose entries hold kf, lc and rc, as the pointers are followed unchecked.
std::vector<Entry> entries(const Value &curve) {
    std::vector<Entry> out;
    for (const Value &e : *curve.array())
        out.push_back({e.find("kf")->find("time")->toReal(), e.find("kf")->find("value")->toReal(),
                       e.find("lc")->find("time")->toReal(), e.find("rc")->find("time")->toReal()});
    return out;
}

void expectEntries(const Value &curve, std::vector<Entry> expected) {
    auto got = entries(curve);
    // Ends this helper, not the calling test, and keeps the loop from reading past the shorter
    // list.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].time, expected[i].time) << i;
        EXPECT_DOUBLE_EQ(got[i].value, expected[i].value) << i;
        EXPECT_DOUBLE_EQ(got[i].lc, expected[i].lc) << i;
        EXPECT_DOUBLE_EQ(got[i].rc, expected[i].rc) << i;
    }
}

TEST(KeyFramedAttribute, NumbersInterpolateAndHoldBeforeAndAfterTheirKeyFrames) {
    ModelFixture f;
    auto a = f.attribute("inputX", Attribute::kNumber, Value(0.0));
    f.keyFrames(*a, {{0, Value(0.0)}, {2, Value(10.0)}});
    // Halfway between 0 at 0 s and 10 at 2 s.
    EXPECT_EQ(a->valueAtTimepoint(1), Value(5.0));
    EXPECT_EQ(a->valueAtTimepoint(0), Value(0.0));
    EXPECT_EQ(a->valueAtTimepoint(3), Value(10.0));
    EXPECT_EQ(a->valueAtTimepoint(-1), Value(0.0));
    // currentValue follows the editor's time, so moving it to 1 s gives the interpolated 5 without
    // an explicit time.
    f.composition->setEditorTimepoint(1);
    EXPECT_EQ(a->currentValue(), Value(5.0));
    // Times that differ only beyond float precision are one key frame.
    EXPECT_TRUE(a->hasKeyframeAtTimePoint(2.0000000001));
    a->setValueForTimepoint(Value(4.0), 0.1);
    EXPECT_EQ(a->valueForTimepoint(0.1), Value(4.0));
}

TEST(KeyFramedAttribute, ColoursInterpolatePerChannel) {
    ModelFixture f;
    auto a = f.attribute("inputColor", Attribute::kColor, ivrent::colorValue(0, 0, 0, 1));
    f.keyFrames(*a, {{0, ivrent::colorValue(0, 0, 0, 1)}, {1, ivrent::colorValue(1, 1, 1, 1)}});
    EXPECT_EQ(a->valueAtTimepoint(0.5), ivrent::colorValue(0.5f, 0.5f, 0.5f, 1));
}

TEST(KeyFramedAttribute, StringsHoldTheEarlierValue) {
    ModelFixture f;
    auto a = f.attribute("inputText", Attribute::kString, Value("A"));
    f.keyFrames(*a, {{0, Value("A")}, {1, Value("B")}});
    EXPECT_EQ(a->valueAtTimepoint(0.99), Value("A"));
    EXPECT_EQ(a->valueAtTimepoint(1), Value("B"));
    EXPECT_EQ(a->valueAtTimepoint(7), Value("B"));
}

TEST(KeyFramedAttribute, KeyFrameInformationOfNumbersStringsIndexesAndColours) {
    ModelFixture f;
    auto number = f.attribute("inputX", Attribute::kNumber, Value(0.0));
    f.keyFrames(*number, {{1, Value(0.0)}, {3, Value(10.0)}});
    // The curve gains an entry at time 0 with the first value. Control times are offsets of half
    // the gap to the neighbour: the gap from 0 to 1 gives -0.5, the gap from 1 to 3 gives 1 and
    // -1. The side without a following key frame, and the leading entry, have 0.
    expectEntries(number->keyFrameInformation(), {{0, 0, 0, 0}, {1, 0, -0.5, 1}, {3, 10, -1, 0}});
    EXPECT_TRUE(number->keyFrameValuesForMultiplexer().isNull());

    auto text = f.attribute("inputText", Attribute::kString, Value(""));
    f.keyFrames(*text, {{1, Value("a")}, {2, Value("b")}, {3, Value("b")}});
    // Strings are exported as a stepped curve of positions in the multiplexer's list. Each later
    // key frame adds two entries at its own time, the old position and then the new one, so there
    // is no ramp between them. The repeated "b" still takes a position of its own, giving 2 at 3
    // s.
    expectEntries(text->keyFrameInformation(), {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {3, 2, 0, 0}});
    EXPECT_EQ(text->keyFrameValuesForMultiplexer(), Value(Value::Array{Value("a"), Value("b"), Value("b")}));

    auto index = f.attribute("inputMode", Attribute::kIndex, Value(1));
    f.keyFrames(*index, {{0, Value(1)}, {2, Value(1)}, {4, Value(3)}});
    // Indexes carry their own values instead of list positions. The unchanged 1 at 2 s needs one
    // entry, while the step from 1 to 3 at 4 s needs two.
    expectEntries(index->keyFrameInformation(), {{0, 1, 0, 0}, {0, 1, 0, 0}, {2, 1, 0, 0}, {4, 1, 0, 0}, {4, 3, 0, 0}});

    auto color = f.attribute("inputColor", Attribute::kColor, Value());
    f.keyFrames(*color, {{1, ivrent::colorValue(0, 0.5f, 1, 1)}});
    const Value curves = color->keyFrameInformation();
    // Three curves come back although the colour was given four components. The one at position 1
    // holds the second component, 0.5, and its single key frame has a control offset only towards
    // the leading entry.
    ASSERT_EQ(curves.size(), 3u);
    expectEntries((*curves.array())[1], {{0, 0.5, 0, 0}, {1, 0.5, -0.5, 0}});

    auto empty = f.attribute("inputY", Attribute::kNumber, Value(0.0));
    empty->setAnimateable(true);
    // Animated but without stored values: the result is an empty array rather than null.
    empty->setValue(Value(), "values");
    EXPECT_EQ(empty->keyFrameInformation(), Value(Value::Array{}));
}

TEST(KeyFramedAttribute, SwitchingAnimationKeepsTheValueAndEachSwitchIsOneUndoStep) {
    ModelFixture f;
    auto a = f.attribute("inputX", Attribute::kNumber, Value(7.0));
    // Set beforehand because switching animation on is expected to clear it, and the second undo
    // has to bring it back.
    a->setValue(Value(true), "permissionToChange");
    f.endEvent();
    // Drops the steps of the setup, so that the canUndo check at the end counts just the two
    // switches.
    f.context->undoManager()->removeAllActions();
    f.composition->setEditorTimepoint(3);
    a->setAnimateable(true);
    f.endEvent();
    EXPECT_EQ(a->timeValues().size(), 1u);
    EXPECT_EQ(a->valueForTimepoint(3), Value(7.0));
    EXPECT_FALSE(a->permissionToChange());
    f.composition->setEditorTimepoint(4);
    // The editor is now at 4 s, past the only key frame at 3 s, so the static value is the 7 held
    // from there.
    a->setAnimateable(false);
    f.endEvent();
    EXPECT_FALSE(a->animateable());
    EXPECT_EQ(a->valueForTimepoint(Attribute::kStaticTimepoint), Value(7.0));
    EXPECT_EQ(a->timeValues().size(), 1u);

    auto &undo = *f.context->undoManager();
    undo.undo();
    EXPECT_TRUE(a->animateable());
    EXPECT_EQ(a->timeValues().size(), 1u);
    EXPECT_EQ(a->valueForTimepoint(3), Value(7.0));
    // Takes back the first switch: the key frame at 3 s disappears and the permission returns
    // along with the static value.
    undo.undo();
    EXPECT_FALSE(a->animateable());
    EXPECT_TRUE(a->permissionToChange());
    EXPECT_EQ(a->currentValue(), Value(7.0));
    EXPECT_FALSE(a->hasKeyframeAtTimePoint(3));
    EXPECT_FALSE(undo.canUndo());
}

TEST(KeyFramedAttribute, StaticValuesNeverMakeKeyFramesAndTheLastKeyFrameBecomesStatic) {
    ModelFixture f;
    auto a = f.attribute("inputX", Attribute::kNumber, Value(1.0));
    f.composition->setEditorTimepoint(5);
    // While the attribute is static, the editor's 5 s plays no part: the one value is replaced and
    // applies at 0 s too.
    a->setCurrentValue(Value(2.0));
    EXPECT_EQ(a->timeValues().size(), 1u);
    EXPECT_EQ(a->valueAtTimepoint(0), Value(2.0));
    a->setAnimateable(true);
    a->setTimePointSelected(5, true);
    // Animation was switched on at 5 s, which made the key frame there; its selection has to
    // travel with it to 6 s.
    a->moveValueFromTimepoint(5, 6);
    EXPECT_TRUE(a->isTimePointSelected(6));
    EXPECT_FALSE(a->hasKeyframeAtTimePoint(5));
    // Removing the only key frame turns animation off but keeps its value, 2, as the static one.
    a->deleteTimepoint(6);
    EXPECT_FALSE(a->animateable());
    EXPECT_EQ(a->currentValue(), Value(2.0));
}

TEST(KeyFramedAttribute, QuartzValuesAndTheCopyForm) {
    ModelFixture f;
    auto font = f.attribute("Title_Font_Name", Attribute::kFont, ivrent::fontValue("DejaVuSans", 24));
    // One font value feeds two inputs; the size key comes from the name key by exchanging the
    // ending.
    EXPECT_EQ(font->quartzValues(), Value(Value::Dictionary{{"Title_Font_Name", Value("DejaVuSans")},
                                                            {"Title_Font_Size", Value(24.0)}}));
    auto number = f.attribute("inputX", Attribute::kNumber, Value(3.0));
    EXPECT_EQ(number->quartzValues(), Value(Value::Dictionary{{"inputX", Value(3.0)}}));
    auto copy = Attribute::attributeWithDictionaryData(number->dictionaryWithData(), *f.context);
    EXPECT_EQ(copy->key(), "inputX");
    EXPECT_EQ(copy->currentValue(), Value(3.0));
    // The copy form does not carry the position over, so a pasted attribute starts unassigned.
    EXPECT_EQ(copy->position(), Attribute::kUnassignedPosition);

    zuv::CompositionPortDescription port;
    port.type = zuv::CompositionPortType::Index;
    port.name = "Title [2] (Text)";
    port.menuItems = std::vector<std::string>{"One", "Two"};
    auto made = Attribute::attributeWithPortDescription("inputMode", port, Value(1), *f.context);
    // The port name is split into label, position in square brackets and category in parentheses.
    // The space before the bracket stays in the label.
    EXPECT_EQ(made->label(), "Title ");
    EXPECT_EQ(made->position(), 2u);
    EXPECT_EQ(made->category(), "Text");
    // An index port becomes a menu because it has menu items, which are kept as the possible
    // values.
    EXPECT_EQ(made->type(), Attribute::kMenuIndex);
    EXPECT_EQ(made->valueForKey("possibleValues"), Value(Value::Array{Value("One"), Value("Two")}));
}

} // namespace

namespace {

TEST(DesignerModelValues, ImagesAreKeptAsTIFFData) {
    zuv::Image picture;
    picture.width = 2;
    picture.height = 1;
    // Four bytes per pixel in the order blue, green, red, alpha; two differing pixels would reveal
    // swapped channels or columns.
    picture.bgra = {255, 0, 0, 255, 0, 0, 255, 255}; // blue, red
    const Value value = ivrent::imageValue(picture);
    ASSERT_TRUE(value.isData());
    EXPECT_EQ(std::string(value.data()->begin(), value.data()->begin() + 2), "II"); // little-endian TIFF
    auto back = ivrent::imageFromValue(value);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bgra, picture.bgra);
    // Bytes that are no image and values that are no data both give an empty result.
    EXPECT_FALSE(ivrent::imageFromValue(Value(Value::Data{1, 2, 3})));
    EXPECT_FALSE(ivrent::imageFromValue(Value("no image")));
}

} // namespace

namespace {

TEST(KeyFramedAttribute, FontsAreNeverAnimatedAndPlainLabelsStayWhole) {
    ModelFixture f;
    // The record claims an animated font with a key frame at 2 s. Loading has to override that
    // flag and move the value to the static time, not discard it.
    Value::Array values{Value(Value::Dictionary{{"time", Value(2.0)}, {"value", ivrent::fontValue("DejaVuSans", 30)}})};
    Value data(Value::Dictionary{{"key", Value("Title_Font_Name")},
                                 {"type", Value(int64_t(Attribute::kFont))},
                                 {"animateable", Value(true)},
                                 {"values", Value(values)}});
    auto font = Attribute::attributeWithDictionaryData(data, *f.context);
    EXPECT_FALSE(font->animateable());
    EXPECT_EQ(font->timeValues().size(), 1u);
    EXPECT_EQ(font->valueForTimepoint(Attribute::kStaticTimepoint), ivrent::fontValue("DejaVuSans", 30));
    EXPECT_FALSE(font->animationPossible());

    zuv::CompositionPortDescription port;
    port.type = zuv::CompositionPortType::Number;
    port.name = "Opacity";
    auto plain = Attribute::attributeWithPortDescription("inputOpacity", port, Value(0.5), *f.context);
    // With neither brackets nor parentheses the whole name is the label, and the position stays
    // unassigned.
    EXPECT_EQ(plain->label(), "Opacity");
    EXPECT_EQ(plain->position(), Attribute::kUnassignedPosition);
    EXPECT_EQ(plain->type(), Attribute::kNumber);
    EXPECT_EQ(plain->currentValue(), Value(0.5));
}

} // namespace
