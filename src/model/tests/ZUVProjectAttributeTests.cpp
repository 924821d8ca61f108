/*
 * Exercises one attribute class that holds a value of one of several types and whose getters and
 * setters act only on a matching type. A list with one attribute for each type, in the order of
 * the type numbers, drives the checks of type and description. The remaining tests take single
 * types and look at index limits, packed touchpad halves, sorting, copies and the values handed to
 * input ports. The fixture sets 25 fps first, since timecodes are made in many of the tests.
 */
#include "model/ZUVProjectAttribute.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using A = ZUVProjectAttribute;

class ProjectAttribute : public ::testing::Test {
  protected:
    void SetUp() override { ZUVProjectTimecode::fps25(); }
};

// The position in the list must equal the type number, as its users take one for the other.
// Numbers and flags differ from what a getter returns for a foreign type (0.25, not 0; true, not
// false), so an answer from the wrong type would show.
std::vector<A::Ptr> oneOfEachType() {
    return {
        A::stringAttribute("text", 0),
        A::integerAttribute(-7, 0),
        A::doubleAttribute(0.25, 0, 1, 0),
        A::boolAttribute(true, 0),
        A::indexAttribute(2, 3, std::vector<std::string>{"a", "b", "c", "d"}, 0),
        A::dictionaryAttribute(zuv::Value(zuv::Value::Dictionary{{"k", 1}}), 0),
        A::arrayAttribute(ZUVProjectArray{1.5}, 0),
        A::timecodeAttribute(ZUVProjectTimecode::timecodeWithHours(1), 0),
        A::colorAttribute(zuv::Color::rgb(1, 0, 0, 1), 0),
        A::buttonAttributeWithFlags(0),
        A::touchpadAttributeWithWithX(0.25, 1.0, 0),
    };
}

TEST_F(ProjectAttribute, GettersAnswerOnlyForTheirTypeAndSettersChangeOnlyTheirType) {
    const auto all = oneOfEachType();
    for (size_t type = 0; type < all.size(); ++type) {
        const A::Ptr &a = all[type];
        SCOPED_TRACE(type);
        EXPECT_EQ(a->type(), int32_t(type));
        EXPECT_EQ(a->stringValue().has_value(), type == 0);
        EXPECT_EQ(a->integerValue(), type == 1 ? -7 : 0);
        EXPECT_EQ(a->doubleValue(), type == 2 ? 0.25 : 0.0);
        // For a foreign type the limits come back as the widest range, where the other number
        // getters return zero.
        EXPECT_EQ(a->doubleMinimumValue(), type == 2 ? 0.0 : A::kDoubleMinimum);
        EXPECT_EQ(a->doubleMaximumValue(), type == 2 ? 1.0 : A::kDoubleMaximum);
        EXPECT_EQ(a->boolValue(), type == 3);
        EXPECT_EQ(a->indexValue(), type == 4 ? 2u : 0u);
        EXPECT_EQ(a->indexValueNames().has_value(), type == 4);
        EXPECT_EQ(a->dictionaryValue().isDictionary(), type == 5);
        EXPECT_EQ(a->arrayValue().has_value(), type == 6);
        EXPECT_EQ(a->timecodeValue() != nullptr, type == 7);
        EXPECT_EQ(a->colorValue().has_value(), type == 8);
        // X sits in the upper 16 bits: 0.25 * 65535 = 16383.75, cut to 0x3FFF. Y is 1.0 and fills
        // the lower half with 0xFFFF.
        EXPECT_EQ(a->touchpadValue(), type == 10 ? 0x3FFFFFFFu : 0u);

        // Every setter of another type leaves the value alone.
        const std::string before = a->description();
        // Each group is skipped only for the attribute's own type. The text taken before is
        // compared once, after the foreign setters have run.
        if (type != 0) a->setStringValue("x");
        if (type != 1) a->setIntegerValue(5);
        if (type != 2) {
            a->setDoubleValue(5);
            a->setDoubleMinimumValue(5);
            a->setDoubleMaximumValue(5);
        }
        if (type != 3) a->setBoolValue(false);
        if (type != 4) {
            a->setIndexMaximumValue(9);
            a->setIndexValue(1);
            a->setIndexValueNames(std::vector<std::string>{"z"});
        }
        if (type != 5) a->setDictionaryValue(zuv::Value(zuv::Value::Dictionary{}));
        if (type != 6) a->setArrayValue(ZUVProjectArray{});
        if (type != 7) a->setTimecodeValue(ZUVProjectTimecode::create());
        if (type != 8) a->setColorValue(zuv::Color::clear());
        if (type != 9) a->setButtonValue(3);
        if (type != 10) {
            a->setTouchpadValue(1);
            a->setTouchpadXValue(1);
        }
        EXPECT_EQ(a->description(), before);
        EXPECT_EQ(a->type(), int32_t(type));
    }
}

TEST_F(ProjectAttribute, IndexIsStoredOnlyWithinItsMaximum) {
    auto a = A::indexAttribute(1, 3, std::nullopt, 0);
    // An index above the maximum is ignored, not clamped, so the earlier 1 stays. The maximum
    // itself is allowed, as the 3 below shows.
    a->setIndexValue(4);
    EXPECT_EQ(a->indexValue(), 1u);
    a->setIndexValue(3);
    EXPECT_EQ(a->indexValue(), 3u);
    // The factory makes the same check. There is no earlier value to keep, so the index is 0.
    EXPECT_EQ(A::indexAttribute(4, 3, std::nullopt, 0)->indexValue(), 0u);
    // The largest 32-bit number as maximum lets any index through.
    auto open = A::indexAttribute(0, 0xFFFFFFFFu, std::nullopt, 0);
    open->setIndexValue(0xFFFFFFF0u);
    EXPECT_EQ(open->indexValue(), 0xFFFFFFF0u);
    // Lowering the maximum does not check the stored index again.
    a->setIndexMaximumValue(1);
    EXPECT_EQ(a->indexValue(), 3u);
    EXPECT_EQ(a->description(), "3");
    a->setIndexValueNames(std::vector<std::string>{"off", "on"});
    // 1 lies within the lowered maximum and is stored, and its description is now the name.
    // Without names the description was the bare number.
    a->setIndexValue(1);
    EXPECT_EQ(a->description(), "on");
}

TEST_F(ProjectAttribute, TouchpadHalvesClampAndPack) {
    auto a = A::touchpadAttributeWithWithX(0, 0, 0);
    // 0.5 * 65535 = 32767.5 is cut to 0x7FFF in the upper half. Reading it back gives 32767 /
    // 65535, a little below 0.5, so values don't come back exactly and must be compared with a
    // tolerance.
    a->setTouchpadXValue(0.5);
    EXPECT_EQ(a->touchpadValue(), 0x7FFF0000u);
    EXPECT_NEAR(a->touchpadXValue(), 0.49999237, 1e-8);
    // Unlike an index, a touchpad value out of range is clamped: 1.5 becomes 0xFFFF and -2 becomes
    // 0. Each setter leaves the other half alone.
    a->setTouchpadXValue(1.5);
    EXPECT_EQ(a->touchpadValue() >> 16, 0xFFFFu);
    a->setTouchpadYValue(-2);
    EXPECT_EQ(a->touchpadValue() & 0xFFFF, 0u);
    a->setTouchpadYValue(1);
    EXPECT_EQ(a->touchpadValue(), 0xFFFFFFFFu);
    EXPECT_EQ(a->description(), "Touchpad (1, 1)");
    EXPECT_EQ(A::touchpadAttributeWithWithX(0.25, 1.0, 0)->touchpadValue(), 0x3FFFFFFFu);
}

TEST_F(ProjectAttribute, SortPutsNoCategoryFirstThenCategoryAndNameWithoutCase) {
    auto z = A::stringAttribute("", ZUVProjectAttributeFlagInput);
    z->setName("z");
    // Categories B and b count as one, so the names decide between these two and a comes before z.
    // The attribute without a category goes first whatever its name.
    z->setCategory("B");
    auto plain = A::stringAttribute("", ZUVProjectAttributeFlagInput);
    plain->setName("m");
    auto a = A::stringAttribute("", ZUVProjectAttributeFlagInput);
    a->setName("a");
    a->setCategory("b");
    std::vector<A::Ptr> list{z, plain, a};
    // The comparison has three results, below, equal to or above zero. Testing for below zero
    // gives the strict order that std::stable_sort requires, with equal attributes answering false
    // both ways.
    std::stable_sort(list.begin(), list.end(), [](const A::Ptr &x, const A::Ptr &y) { return x->sortByCategory(*y) < 0; });
    EXPECT_EQ(list, (std::vector<A::Ptr>{plain, a, z}));
    // Without name ordering the order group of the flags decides.
    auto first = A::integerAttribute(0, 0x1000 | ZUVProjectAttributeFlagInput | ZUVProjectAttributeFlagNameOrder);
    first->setName("z");
    // Only the first attribute has the name ordering flag, and one lacking it is enough to make
    // the groups count. By name a would precede z; by group 0x1000 precedes 0x2000.
    auto second = A::integerAttribute(0, 0x2000 | ZUVProjectAttributeFlagInput);
    second->setName("a");
    EXPECT_EQ(first->sortByCategory(*second), -1);
    EXPECT_EQ(second->sortByCategory(*first), 1);
    EXPECT_EQ(first->sortByCategory(*first), 0);
}

TEST_F(ProjectAttribute, CopiesOwnTheirValues) {
    auto timecode = ZUVProjectTimecode::timecodeWithHours(2);
    auto original = A::timecodeAttribute(timecode, 0x12);
    original->setName("Start");
    original->setCategory("Times");
    // The factory keeps the pointer it is given, so a later change to this timecode would show in
    // the attribute too.
    EXPECT_EQ(original->timecodeValue(), timecode); // the very object
    auto copy = original->copy();
    EXPECT_EQ(copy->flags(), 0x12u);
    EXPECT_EQ(copy->name(), "Start");
    EXPECT_EQ(copy->category(), "Times");
    // The copy must hold a timecode of its own. If it shared the pointer, adding an hour would
    // also move the original from 02:00:00:00.
    copy->timecodeValue()->addHours(1);
    EXPECT_EQ(timecode->description(), "02:00:00:00");
    EXPECT_EQ(copy->timecodeValue()->description(), "03:00:00:00");

    // The value 3 lies above the maximum of 2. Limits are stored and copied, but neither the
    // factory nor the copy enforces them.
    auto doubles = A::doubleAttribute(3, 1, 2, 0)->copy();
    EXPECT_EQ(doubles->doubleValue(), 3.0); // not clamped
    EXPECT_EQ(doubles->doubleMinimumValue(), 1.0);
    auto index = A::indexAttribute(1, 2, std::vector<std::string>{"a", "b"}, 0)->copy();
    EXPECT_EQ(index->indexValue(), 1u);
    EXPECT_EQ(index->indexValueNames()->size(), 2u);
    // A type number without a known type is accepted and survives copying; the string getter
    // treats it like any foreign type.
    auto unknown = A::attributeOfType(12, 4);
    EXPECT_EQ(unknown->copy()->type(), 12);
    EXPECT_EQ(unknown->stringValue(), std::nullopt);
}

TEST_F(ProjectAttribute, InputPortValuesByType) {
    using zuv::Value;
    // True asks for the bare value, false for the full form, which adds limits or names where the
    // type has them.
    auto port = [](const A::Ptr &a, bool plain) { return a->dictionaryValueForInputPort(plain); };
    // std::get throws if the port value holds another kind, so this helper also checks that a
    // zuv::Value came back.
    auto value = [](const ZUVProjectPortValue &v) { return std::get<Value>(v); };

    const auto d = A::doubleAttribute(0.5, 0, 1, 0);
    EXPECT_EQ(value(port(d, true)), Value(0.5));
    EXPECT_EQ(value(port(d, false)),
              Value(Value::Dictionary{{"zuvDoubleValue", 0.5}, {"zuvDoubleMinimum", 0.0}, {"zuvDoubleMaximum", 1.0}}));
    const auto i = A::indexAttribute(2, 5, std::nullopt, 0);
    EXPECT_EQ(value(port(i, true)), Value(2));
    // The names have an entry only if the attribute has names, so this index without them gives
    // two entries.
    EXPECT_EQ(value(port(i, false)).size(), 2u);
    const auto named = A::indexAttribute(1, 5, std::vector<std::string>{"x", "y"}, 0);
    EXPECT_EQ(*value(port(named, false)).find("zuvIndexValueNames"), Value(Value::Array{"x", "y"}));
    EXPECT_EQ(value(port(A::integerAttribute(4, 0), false)), Value(4));
    EXPECT_EQ(value(port(A::boolAttribute(true, 0), false)), Value(true));
    EXPECT_EQ(value(port(A::stringAttribute("s", 0), false)), Value("s"));
    EXPECT_TRUE(value(port(A::stringAttribute(std::nullopt, 0), false)).isNull());
    const auto tc = A::timecodeAttribute(ZUVProjectTimecode::timecodeWithHours(1), 0);
    EXPECT_EQ(value(port(tc, true)), Value("01:00:00:00"));
    // The full form hands over the very timecode object, not a copy, so the receiver shares it
    // with the attribute. The plain form is text.
    EXPECT_EQ(std::get<ZUVProjectTimecode::Ptr>(port(tc, false)), tc->timecodeValue());
    EXPECT_EQ(std::get<zuv::Color>(port(A::colorAttribute(zuv::Color::clear(), 0), true)), zuv::Color::clear());
    EXPECT_EQ(std::get<ZUVProjectArray>(port(A::arrayAttribute(ZUVProjectArray{2.5}, 0), true)).size(), 1u);
    // Buttons and touchpads have no value for a port: the result holds a null value, here in the
    // full form for one and the plain form for the other.
    EXPECT_TRUE(value(port(A::buttonAttributeWithFlags(0), false)).isNull());
    EXPECT_TRUE(value(port(A::touchpadAttributeWithWithX(1, 1, 0), true)).isNull());
}

TEST_F(ProjectAttribute, Descriptions) {
    const auto all = oneOfEachType();
    // In the order of oneOfEachType. The null entry skips the colour, which is compared with the
    // description of zuv::Color below. Index 2 shows its name c, and the touchpad's 0.25 appears
    // as 0.
    const char *expected[] = {"text", "-7", "0.250000", "YES", "c", "Dictionary", "Array", "01:00:00:00",
                              nullptr, "Button", "Touchpad (0, 1)"};
    for (size_t type = 0; type < all.size(); ++type) {
        if (expected[type]) {
            EXPECT_EQ(all[type]->description(), expected[type]);
        }
    }
    EXPECT_EQ(all[8]->description(), zuv::Color::rgb(1, 0, 0, 1).description());
}

} // namespace
