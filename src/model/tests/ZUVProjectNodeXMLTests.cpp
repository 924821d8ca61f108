/*
 * Sends project nodes and attributes through XML and back, checking both the text written and the
 * objects rebuilt from it. Whole nodes go through roundTrip, which serialises and parses real
 * text, so escaping and number formats are covered as well as structure. Single attributes go
 * through written for the text form and reread for the value that returns. Later tests feed
 * hand-written XML to the reader, covering unknown classes, out-of-range values and input the
 * parser must refuse. The last test drives the streaming XML writer alone and needs no fixture.
 */
#include "model/ZUVProjectColourHelper.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTNode.h"
#include "model/ZUVProjectTrack.h"
#include "model/ZUVProjectXMLWriter.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using zuv::XMLNode;
using A = ZUVProjectAttribute;

class NodeXML : public ::testing::Test {
  protected:
    // The frame rate is global state of the timecode class, so it is set again before each test;
    // the tick and SMPTE figures below assume 25.
    void SetUp() override { ZUVProjectTimecode::fps25(); }

    // Written, serialised, parsed and read back.
    static ZUVProjectNode::Ptr roundTrip(const ZUVProjectNode &node, uint32_t flags = 0) {
        const std::string text = zuv::XMLDocumentString(*node.encodeToXMLWithFlags(flags));
        std::string error;
        auto element = zuv::parseXML(text, &error);
        // EXPECT rather than ASSERT, because ASSERT contains a plain return and cannot be used in
        // a function that returns a value. A parse failure therefore comes back as null, and
        // callers have to cope with that.
        EXPECT_TRUE(element) << error;
        return element ? ZUVProjectNode::nodeFromXML(*element) : nullptr;
    }
    // Gives null for attribute types that have no XML form, such as dictionaries.
    static zuv::XMLNodePtr written(const A &a, uint32_t flags = 0) { return a.encodeToXMLWithKey("k", flags); }
    // Dereferences the written element and the parsed one unchecked, so pass it only attributes
    // that do get written.
    static A::Ptr reread(const A &a) {
        auto e = zuv::parseXML(written(a)->XMLString());
        return A::attributeWithXML(*e);
    }
};

TEST_F(NodeXML, APlayReadsBackWithItsAttributesAndResource) {
    auto play = ZUVProjectPlay::create();
    play->setName("Clip");
    play->setStandardAttributesWithStart(ZUVProjectTimecode::timecodeWithHours(10), ZUVProjectTimecode::timecodeWithFrames(250));
    play->setName("Clip");
    play->setResource("News/Clip.mov", ZUVProjectResourceMovie);
    auto e = play->encodeToXML();
    EXPECT_EQ(*e->attribute("class"), "5");
    // No flags were set, and the XML then leaves the attribute out instead of writing 0.
    EXPECT_EQ(e->attribute("flags"), nullptr);
    // Name, start and duration. Setting the name twice must replace the first one, not add a
    // fourth attribute.
    EXPECT_EQ(e->elementsForName("attribute").size(), 3u);
    ASSERT_EQ(e->elementsForName("resource").size(), 1u);
    EXPECT_EQ(*e->firstElementForName("resource")->attribute("type"), "0");

    auto back = std::dynamic_pointer_cast<ZUVProjectPlay>(roundTrip(*play));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uid(), play->uid());
    EXPECT_EQ(back->type(), ZUVProjectNodeTypePlay);
    EXPECT_EQ(back->name(), "Clip");
    EXPECT_EQ(back->timecodeForKey(zuvNodeStartKey)->ticks(), play->timecodeForKey(zuvNodeStartKey)->ticks());
    EXPECT_EQ(back->timecodeForKey(zuvNodeDurationKey)->ticks(), 250u);
    EXPECT_EQ(back->resourceFile(), "News/Clip.mov");
    EXPECT_EQ(back->resourceType(), 0);
    // A play without a resource must come back with none, not with an empty path.
    EXPECT_FALSE(std::dynamic_pointer_cast<ZUVProjectPlay>(roundTrip(*ZUVProjectPlay::create()))->resourceFile());
    auto byId = ZUVProjectPlay::create();
    byId->setResource("x", ZUVProjectResourceComposition);
    byId->setResourceAsUID(play->uid());
    EXPECT_EQ(*byId->encodeToXML()->firstElementForName("resource")->attribute("type"), "257");
}

TEST_F(NodeXML, FlagWordsAreSignedAndLoseTheTransientBits) {
    auto node = ZUVProjectContainer::create();
    node->setFlags(0x80000000u);
    // The 32 bits are written as a signed number, so the top bit alone gives -2147483648. The
    // reader has to accept the minus sign and restore the same bit pattern.
    EXPECT_EQ(*node->encodeToXML()->attribute("flags"), "-2147483648");
    EXPECT_EQ(roundTrip(*node)->flags(), 0x80000000u);
    // 6 is the bits 2 and 4. Neither survives the trip, so state kept in them is lost on saving.
    node->setFlags(6);
    EXPECT_EQ(roundTrip(*node)->flags(), 0u);
}

TEST_F(NodeXML, EveryClassReadsBackAsItself) {
    auto day = ZUVProjectDay::create();
    auto list = ZUVProjectContainer::create();
    // Three levels are built, day, list and the list's children, so that reading is shown to
    // recurse and to keep the order of siblings.
    day->insertChildNode(list);
    list->insertChildNode(ZUVProjectVideoTrack::create("v0"));
    list->insertChildNode(ZUVProjectGraphicTrack::create("g1"));
    auto rt = ZUVProjectRTNode::create();
    rt->setReferenceNode("REF");
    rt->setTrackIdentifier("g0");
    rt->setOnStopframe(true);
    list->insertChildNode(rt);
    auto back = roundTrip(*day);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->classType(), ZUVProjectNodeClassDay);
    auto backList = back->firstChildNode();
    ASSERT_EQ(backList->childNodeCount(), 3u);
    EXPECT_EQ(backList->childNode(0)->classType(), ZUVProjectNodeClassVideoTrack);
    EXPECT_EQ(std::static_pointer_cast<ZUVProjectTrack>(backList->childNode(1))->identifier(), "g1");
    auto backRt = std::static_pointer_cast<ZUVProjectRTNode>(backList->childNode(2));
    EXPECT_EQ(backRt->referenceNode(), "REF");
    EXPECT_EQ(backRt->trackIdentifier(), "g0");
    EXPECT_TRUE(backRt->onStopframe());
    // Reading must also set the parent link, and to the newly built list, not to the one that was
    // encoded.
    EXPECT_EQ(backRt->parent(), backList.get());
    // The links go only on the top node.
    auto e = list->encodeToXMLWithFlags(ZUVProjectXMLEncodeLinks);
    EXPECT_EQ(*e->attribute("parentId"), day->uid());
    for (const auto &child : e->elementsForName("node")) EXPECT_EQ(child->attribute("parentId"), nullptr);
    // The same child does get links once encoding starts at it. What counts is being the top of
    // this encoding, not of the project: the list above also had a parent.
    EXPECT_EQ(*list->firstChildNode()->encodeToXMLWithFlags(1)->attribute("nextId"), list->childNode(1)->uid());
    // The root and unknown classes give none; an unknown child is skipped.
    EXPECT_EQ(*ZUVProjectNode::create()->encodeToXML()->attribute("class"), "-1");
    EXPECT_EQ(ZUVProjectNode::nodeFromXML(*ZUVProjectNode::create()->encodeToXML()), nullptr);
    // Four children go in: two of known classes, one of an unknown class and one with no class at
    // all.
    auto odd = zuv::parseXML("<node class='2'><node class='5' id='a'/><node class='12'/><node id='x'/><node class='6' id='b'/></node>");
    auto read = ZUVProjectNode::nodeFromXML(*odd);
    ASSERT_EQ(read->childNodeCount(), 2u);
    // Sibling links must close over the skipped children, so a is followed directly by b.
    EXPECT_EQ(read->firstChildNode()->nextNode()->uid(), "b");
}

TEST_F(NodeXML, EndTimesAndSMPTETimecodes) {
    auto play = ZUVProjectPlay::create();
    // The end is not stored on the play but worked out while encoding: 10:00:00:00 plus 10 seconds
    // gives 10:00:10:00 on the same date.
    play->setStandardAttributesWithStart(ZUVProjectTimecode::timecodeWithString("1.2.2024 10:00:00:00"),
                                         ZUVProjectTimecode::timecodeWithHours(0, 0, 10, 0));
    auto e = play->encodeToXMLWithFlags(ZUVProjectXMLEncodeEndTimes | ZUVProjectXMLEncodeSMPTE);
    // Stays empty if no zuvEnd attribute is found, which makes the comparison below fail.
    std::string end;
    for (const auto &a : e->elementsForName("attribute"))
        if (*a->attribute("key") == "zuvEnd") end = a->stringValue();
    EXPECT_EQ(end, "1.2.2024 10:00:10:00");
    auto back = ZUVProjectNode::nodeFromXML(*e);
    // The SMPTE text has to carry the date too, or the ticks would differ after reading.
    EXPECT_EQ(back->timecodeForKey(zuvNodeStartKey)->ticks(), play->timecodeForKey(zuvNodeStartKey)->ticks());
}

TEST_F(NodeXML, DoublesInPlainAndRangeForms) {
    // With both limits at their extreme values there is no range to record, so the number is
    // written directly as the element's text.
    auto plain = A::doubleAttribute(0.5, A::kDoubleMinimum, A::kDoubleMaximum, 0);
    EXPECT_EQ(written(*plain)->XMLString(), "<attribute key=\"k\" type=\"2\">0.500000</attribute>");
    // One real limit is enough to switch to child elements. Exact comparison works after reading
    // because 0.5 and 2.25 fit both binary and six decimals; 1/3 would come back slightly changed.
    auto ranged = A::doubleAttribute(0.5, 0, 1, 0);
    auto e = written(*ranged);
    ASSERT_EQ(e->children().size(), 3u);
    EXPECT_EQ(e->children()[0]->XMLString(), "<value>0.500000</value>");
    EXPECT_EQ(e->children()[1]->XMLString(), "<min>0.000000</min>");
    EXPECT_EQ(e->children()[2]->XMLString(), "<max>1.000000</max>");
    auto back = reread(*ranged);
    EXPECT_EQ(back->doubleValue(), 0.5);
    EXPECT_EQ(back->doubleMaximumValue(), 1.0);
    // A missing limit must read back as the extreme value, not as 0.
    auto onlyMax = reread(*A::doubleAttribute(2.25, A::kDoubleMinimum, 3, 0));
    EXPECT_EQ(onlyMax->doubleMinimumValue(), A::kDoubleMinimum);
    EXPECT_EQ(onlyMax->doubleValue(), 2.25);
    // The decimal point stays a point whatever the locale says.
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the pointer from setlocale may refer to storage that the next setlocale call
    // overwrites.
    const std::string saved = previous ? previous : "C";
    // Both locales use a decimal comma. On a machine with neither installed these two checks do
    // not run.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        EXPECT_EQ(written(*plain)->stringValue(), "0.500000");
        EXPECT_EQ(reread(*plain)->doubleValue(), 0.5);
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above use EXPECT, which lets a failure still reach this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(NodeXML, IndexesInPlainAndFullForms) {
    // 0xFFFFFFFF means no maximum; without names either, the short form is enough.
    EXPECT_EQ(written(*A::indexAttribute(2, 0xFFFFFFFFu, std::nullopt, 0))->stringValue(), "2");
    auto full = A::indexAttribute(2, 3, std::vector<std::string>{"a", "b", "c", "d"}, 0);
    auto e = written(*full);
    EXPECT_EQ(e->textFromSingleChildElementWithName("value"), "2");
    EXPECT_EQ(e->textFromSingleChildElementWithName("max"), "3");
    EXPECT_EQ(e->firstElementForName("values")->children().size(), 4u);
    auto back = reread(*full);
    EXPECT_EQ(back->indexValue(), 2u);
    EXPECT_EQ(back->indexMaximumValue(), 3u);
    EXPECT_EQ(back->indexValueNames()->at(3), "d");
    // The names force the full form, and the missing maximum is then written signed, as -1.
    // Reading must turn it back into 0xFFFFFFFF.
    auto unbounded = A::indexAttribute(7, 0xFFFFFFFFu, std::vector<std::string>{"x"}, 0);
    EXPECT_EQ(written(*unbounded)->textFromSingleChildElementWithName("max"), "-1");
    EXPECT_EQ(reread(*unbounded)->indexMaximumValue(), 0xFFFFFFFFu);
    // An index above the maximum read stays 0.
    auto over = A::attributeWithXML(*zuv::parseXML("<attribute type='4'><value>5</value><max>3</max></attribute>"));
    EXPECT_EQ(over->indexValue(), 0u);
}

TEST_F(NodeXML, StringsLoseOnlyForbiddenCharacters) {
    // The literal is split because a hex escape takes in as many hex digits as follow: "\x07b"
    // would be the single character 0x7b.
    auto bell = A::stringAttribute(std::string("a\x07") + "b", 0);
    EXPECT_EQ(written(*bell)->stringValue(), "ab");
    // XML parsers normally turn a raw carriage return into a line feed, so it survives only if
    // written as a character reference. Leading and trailing blanks must not be trimmed either.
    const std::string spaced = "  Morning\tNews\n\r line ";
    EXPECT_EQ(reread(*A::stringAttribute(spaced, 0))->stringValue(), spaced);
    EXPECT_EQ(reread(*A::stringAttribute(std::string("x\x01 y"), 0))->stringValue(), "x y");
    // An unset string and an empty one are the same after reading.
    EXPECT_EQ(reread(*A::stringAttribute(std::nullopt, 0))->stringValue(), "");
    auto named = A::stringAttribute("s", 0x12);
    named->setName("Title & <more>");
    named->setCategory("Text");
    auto back = reread(*named);
    EXPECT_EQ(back->flags(), 0x12u);
    EXPECT_EQ(back->name(), "Title & <more>");
    EXPECT_EQ(back->category(), "Text");
}

TEST_F(NodeXML, ArraysReadBackNumbersBeforeTimecodes) {
    auto t = ZUVProjectTimecode::timecodeWithHours(1);
    // The original positions are lost: {1.5, t, 2.5} returns as {1.5, 2.5, t}. Code that mixes
    // both kinds cannot rely on the index of an item after loading.
    auto a = A::arrayAttribute(ZUVProjectArray{1.5, t, 2.5}, 0);
    auto back = reread(*a)->arrayValue();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3u);
    EXPECT_EQ(std::get<double>((*back)[0]), 1.5);
    EXPECT_EQ(std::get<double>((*back)[1]), 2.5);
    EXPECT_EQ(std::get<ZUVProjectTimecode::Ptr>((*back)[2])->ticks(), t->ticks());
    // An empty array reads back as no array, so callers must handle the missing value.
    EXPECT_FALSE(reread(*A::arrayAttribute(ZUVProjectArray{}, 0))->arrayValue());
}

TEST_F(NodeXML, ColoursAndOtherTypes) {
    // Clear and fully transparent black look alike but are distinct values. The short "#00" keeps
    // them apart, and each must write the same text again after being read.
    auto clear = A::colorAttribute(zuv::Color::clear(), 0);
    EXPECT_EQ(written(*clear)->stringValue(), "#00");
    auto backClear = reread(*clear);
    EXPECT_TRUE(ZUVProjectColourHelper::isClearColour(*backClear->colorValue()));
    EXPECT_EQ(written(*backClear)->stringValue(), "#00");
    auto black = A::colorAttribute(zuv::Color::rgb(0, 0, 0, 0), 0);
    EXPECT_EQ(written(*black)->stringValue(), "#00000000");
    EXPECT_EQ(written(*reread(*black))->stringValue(), "#00000000");
    auto red = zuv::Color::rgb(1, 0.5f, 0, 1);
    // Components are cut, not rounded: 0.5 * 255 is 127.5 and becomes 7f.
    EXPECT_EQ(ZUVProjectColourHelper::hexRepresentation(red), "#ff7f00ff");
    auto fromText = [](const char *text) {
        return A::attributeWithXML(*zuv::parseXML(std::string("<attribute type='8'>") + text + "</attribute>"))->colorValue();
    };
    auto grey = fromText("0.5,0.5,0.5,1");
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->space, zuv::Color::Space::CalibratedRGB);
    EXPECT_FLOAT_EQ(grey->green, 0.5f);
    // The comma form needs its four components; two give no colour instead of a partly filled one.
    EXPECT_FALSE(fromText("0.5,1"));
    // 7F reads as 127/255, about 0.498, not 0.5, so this equality cannot be an exact comparison of
    // floats. Upper-case digits are accepted too.
    EXPECT_TRUE(ZUVProjectColourHelper::projectColourIsEqualTo(fromText("#FF7F00FF"), red));
    EXPECT_FALSE(ZUVProjectColourHelper::projectColourIsEqualTo(std::nullopt, red));
    // Digits that are not hexadecimal count as 00, and the other components are kept.
    EXPECT_EQ(ZUVProjectColourHelper::hexRepresentation(*fromText("#zz0000ff")), "#000000ff");

    EXPECT_EQ(written(*A::boolAttribute(true, 0))->stringValue(), "T");
    EXPECT_TRUE(reread(*A::boolAttribute(true, 0))->boolValue());
    EXPECT_EQ(reread(*A::integerAttribute(-12, 0))->integerValue(), -12);
    EXPECT_EQ(written(*A::touchpadAttributeWithWithX(1, 1, 0))->stringValue(), "4294967295");
    // x fills the upper 16 bits and y the lower: 1 gives FFFF, and 0.5 * 65535 is 32767.5, cut to
    // 7FFF. Unlike flags, the packed number is written unsigned.
    EXPECT_EQ(reread(*A::touchpadAttributeWithWithX(1, 0.5, 0))->touchpadValue(), 0xFFFF7FFFu);
    EXPECT_EQ(written(*A::dictionaryAttribute(zuv::Value(zuv::Value::Dictionary{}), 0)), nullptr);
    auto unknown = A::attributeWithXML(*zuv::parseXML("<attribute type='40'>x</attribute>"));
    // An unknown type number is kept on the attribute, yet the attribute is not written again.
    EXPECT_EQ(unknown->type(), 40);
    EXPECT_EQ(written(*unknown), nullptr);
    // A dictionary attribute is not written with its node.
    auto node = ZUVProjectContainer::create();
    node->setAttribute(A::dictionaryAttribute(zuv::Value(zuv::Value::Dictionary{}), 0), "d");
    for (const auto &a : node->encodeToXML()->elementsForName("attribute")) EXPECT_NE(*a->attribute("key"), "d");
}

TEST_F(NodeXML, HostileInputIsRefusedBeforeItBecomesNodes) {
    std::string deep;
    // A recursive reader uses stack for each level, so the parser must give up with a null result
    // instead of descending 100000 levels.
    for (int i = 0; i < 100000; ++i) deep += "<node class='2'>";
    std::string error;
    EXPECT_FALSE(zuv::parseXML(deep, &error));
    // Even a harmless internal entity makes the parser refuse the whole document; it neither
    // expands the entity nor drops it and carries on.
    const std::string entities = "<!DOCTYPE node [<!ENTITY a 'x'>]><node class='2'><attribute key='zuvName' type='0'>&a;</attribute></node>";
    EXPECT_FALSE(zuv::parseXML(entities, &error));
}

TEST(ProjectXMLWriter, WritesTagsAndEscapesText) {
    auto w = ZUVProjectXMLWriter::xmlWriter();
    // Order matters: attributes can be added only until endTagAttributes closes the opening tag,
    // and text or child tags come after that.
    w->beginTagWithAttributes("request");
    w->addAttribute("id", "a\"b");
    w->endTagAttributes();
    w->tag("name", "News & <Weather>");
    w->writeText("line\nbreak");
    w->endTag("request");
    // The quote is escaped inside the attribute value, while the line break in the text is passed
    // through unchanged.
    EXPECT_EQ(w->xml(), "<request id=\"a&quot;b\"><name>News &amp; &lt;Weather&gt;</name>line\nbreak</request>");
    EXPECT_TRUE(zuv::parseXML(w->xml()));
}

} // namespace
