// Naming conventions: the compact text form, the XML and archive forms, the
// meta entries and validation; and dictionaries as XML elements.
#include "network/tests/support/NetworkTestSupport.h"
#include "network/ZUVNamingConvention.h"
#include "network/ZUVXMLAdditions.h"

#include <gtest/gtest.h>

namespace {

struct EntryFields {
    std::string objectName, labelName, currentValue;
    bool visible;
    int32_t type;
};

void expectEntries(const ZUVNamingConvention::EntryList &entries, const std::vector<EntryFields> &expected) {
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i]->objectName(), expected[i].objectName);
        EXPECT_EQ(entries[i]->labelName(), expected[i].labelName);
        EXPECT_EQ(entries[i]->currentValue(), expected[i].currentValue);
        EXPECT_EQ(entries[i]->visible(), expected[i].visible);
        EXPECT_EQ(entries[i]->type(), expected[i].type);
    }
}

ZUVNamingConvention::Ptr sampleConvention() {
    auto convention = ZUVNamingConvention::create("News");
    convention->setSeparatorString("-");
    convention->setDateFormatString("yyyyMMdd");
    convention->setCounterStart(7);
    convention->setCounterLeadingZeros(3);
    convention->setSplitChunkNamingStrategy(2);
    convention->setGlobalVariable("Studio <A> & B");
    convention->addEntry(ZUVNamingConventionEntry::defaultEntry());
    convention->addEntry(ZUVNamingConventionEntry::entryWithObjectName("_", "_", "_", false, 2));
    convention->addEntry(ZUVNamingConventionEntry::entryWithObjectName("Date", "<META>", "<META>", false, 1));
    return convention;
}

void expectSameConvention(const ZUVNamingConvention &a, const ZUVNamingConvention &b) {
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.separatorString(), b.separatorString());
    EXPECT_EQ(a.dateFormatString(), b.dateFormatString());
    EXPECT_EQ(a.counterStart(), b.counterStart());
    EXPECT_EQ(a.counterLeadingZeros(), b.counterLeadingZeros());
    EXPECT_EQ(a.splitChunkNamingStrategy(), b.splitChunkNamingStrategy());
    EXPECT_EQ(a.globalVariable(), b.globalVariable());
    std::vector<EntryFields> expected;
    for (const auto &e : b.entries())
        expected.push_back({e->objectName(), e->labelName(), e->currentValue(), e->visible(), e->type()});
    expectEntries(a.entries(), expected);
}

} // namespace

TEST(NamingConvention, TheCompactTextReadsAsItsEntriesAndWritesBackTheSame) {
    const std::string format = "%Name,_,!Date,!Counter";
    auto convention = ZUVNamingConvention::create();
    convention->setEntries(ZUVNamingConventionConverter::namingConventionEntriesFromFormatString(format));
    expectEntries(convention->entries(), {{"Name", "Name", "Name", true, 0},
                                          {"_", "_", "_", false, 2},
                                          {"Date", "<META>", "<META>", false, 1},
                                          {"Counter", "<META>", "<META>", false, 1}});
    EXPECT_EQ(ZUVNamingConventionConverter::formatStringFromNamingConvention(*convention), format);
}

TEST(NamingConvention, CompactTextEdgeCases) {
    expectEntries(ZUVNamingConventionConverter::namingConventionEntriesFromFormatString(""), {{"", "", "", false, 2}});
    // An entry of an unknown type adds nothing but still its separator.
    auto convention = ZUVNamingConvention::create();
    convention->addEntry(ZUVNamingConventionEntry::entryWithObjectName("X", "X", "X", true, 5));
    convention->addEntry(ZUVNamingConventionEntry::defaultEntry());
    EXPECT_EQ(ZUVNamingConventionConverter::formatStringFromNamingConvention(*convention), ",%Name");
}

TEST(NamingConvention, NewConventionsAndTheirRules) {
    auto convention = ZUVNamingConvention::create();
    EXPECT_EQ(convention->name(), "New");
    EXPECT_EQ(convention->separatorString(), "_");
    EXPECT_EQ(convention->dateFormatString(), "dd.MM.yy");
    EXPECT_EQ(convention->counterStart(), 1u);
    EXPECT_EQ(convention->counterLeadingZeros(), 1u);
    EXPECT_EQ(convention->splitChunkNamingStrategy(), 0);
    EXPECT_TRUE(convention->entries().empty());
    convention->setCounterLeadingZeros(4);
    convention->setCounterLeadingZeros(0);
    EXPECT_EQ(convention->counterLeadingZeros(), 1u);

    auto channel = ZUVNamingConventionEntry::channelEntry();
    EXPECT_EQ(channel->type(), 0);
    EXPECT_FALSE(channel->visible());
    EXPECT_TRUE(ZUVNamingConvention::isMetaEntry(*channel));
    for (const char *name : {"Date", "Counter", "Time", "StartTimecode"})
        EXPECT_TRUE(ZUVNamingConvention::isMetaEntry(*ZUVNamingConventionEntry::entryWithObjectName(name, "", "", true, 0)));
    EXPECT_FALSE(ZUVNamingConvention::isMetaEntry(*ZUVNamingConventionEntry::defaultEntry()));
    EXPECT_EQ(ZUVNamingConventionEntry::defaultEntry()->dictionaryRepresentation(),
              (zuv::Value::Dictionary{{"Name", zuv::Value("Name")}}));
}

TEST(NamingConvention, ValidateFillsOnlyEmptyNameValueEntries) {
    auto convention = ZUVNamingConvention::create();
    auto empty = ZUVNamingConventionEntry::entryWithObjectName("Name", "Name", "", true, 0);
    auto filled = ZUVNamingConventionEntry::entryWithObjectName("Name", "Name", "Take", true, 0);
    auto meta = ZUVNamingConventionEntry::entryWithObjectName("Name", "Name", "", false, 1);
    auto fixed = ZUVNamingConventionEntry::entryWithObjectName("Name", "Name", "", false, 2);
    auto other = ZUVNamingConventionEntry::entryWithObjectName("Place", "Place", "", true, 0);
    for (const auto &e : {empty, filled, meta, fixed, other}) convention->addEntry(e);
    convention->validate();
    EXPECT_EQ(empty->currentValue(), "Name");
    EXPECT_EQ(filled->currentValue(), "Take");
    EXPECT_EQ(meta->currentValue(), "");
    EXPECT_EQ(fixed->currentValue(), "");
    EXPECT_EQ(other->currentValue(), "");
    EXPECT_EQ(convention->entryForName("Name"), empty);
    EXPECT_EQ(convention->entryForName("None"), nullptr);
    convention->removeEntry(empty);
    EXPECT_EQ(convention->entryForName("Name"), filled);
}

TEST(NamingConvention, TheXMLFormGoesThereAndBack) {
    auto convention = sampleConvention();
    zuv::XMLNodePtr element = convention->encodeToXML();
    std::vector<std::string> names;
    for (const auto &child : element->children()) names.push_back(child->name());
    EXPECT_EQ(names, (std::vector<std::string>{"name", "separatorString", "dateFormatString", "counterStart",
                                               "counterLeadingZeros", "splitChunkNamingStrategy", "globalVariable",
                                               "entry", "entry", "entry"}));
    EXPECT_EQ(element->elementsForName("entry")[0]->XMLString(),
              "<entry><objectName>Name</objectName><labelName>Name</labelName><currentValue>Name</currentValue>"
              "<visible>1</visible><type>0</type></entry>");
    // Through the text a peer would send.
    std::string error;
    zuv::XMLNodePtr parsed = zuv::parseXML(zuv::XMLDocumentString(*element), &error);
    ASSERT_TRUE(parsed) << error;
    expectSameConvention(*ZUVNamingConvention::conventionWithXMLElement(*parsed), *convention);

    convention->setGlobalVariable("");
    EXPECT_EQ(convention->encodeToXML()->firstElementForName("globalVariable"), nullptr);
}

TEST(NamingConvention, XMLReadingTakesSingleElementsOnlyAndMissingNumbersAsZero) {
    zuv::XMLNodePtr element = zuv::parseXML("<namingConvention><name>A</name><name>B</name>"
                                            "<separatorString>.</separatorString><entry><objectName>X</objectName>"
                                            "<visible>YES</visible><type>1</type></entry></namingConvention>");
    ASSERT_TRUE(element);
    auto convention = ZUVNamingConvention::conventionWithXMLElement(*element);
    EXPECT_EQ(convention->name(), "New"); // two "name" elements: none read
    EXPECT_EQ(convention->separatorString(), ".");
    EXPECT_EQ(convention->counterStart(), 0u);
    EXPECT_EQ(convention->counterLeadingZeros(), 1u);
    expectEntries(convention->entries(), {{"X", "", "", true, 1}});
}

TEST(NamingConvention, ArchivesGoThereAndBackAndOlderOnesHoldTheCompactText) {
    auto convention = sampleConvention();
    expectSameConvention(*ZUVNamingConvention::conventionWithArchive(convention->encodeToArchive()), *convention);

    zuv::Value older = convention->encodeToArchive();
    older.dictionary()->erase("entries");
    older["formatString"] = zuv::Value("%Take,!Counter");
    expectEntries(ZUVNamingConvention::conventionWithArchive(older)->entries(),
                  {{"Take", "Take", "Take", true, 0}, {"Counter", "<META>", "<META>", false, 1}});
}

TEST(XMLAdditions, DictionariesBecomeElementsAndOtherValuesAreLeftOut) {
    zuv::test::LogCapture log;
    zuv::Value::Dictionary nested{{"id", zuv::Value(12)}};
    zuv::Value::Dictionary metadata{{"title", zuv::Value("News & Weather")},
                                    {"duration", zuv::Value(1.5)},
                                    {"take", zuv::Value(3)},
                                    {"clip", zuv::Value(nested)},
                                    {"list", zuv::Value(zuv::Value::Array{zuv::Value(1)})}};
    zuv::XMLNodePtr element = XMLWithRootTag(metadata, "metadata");
    EXPECT_EQ(element->XMLString(), "<metadata><clip><id>12</id></clip><duration>1.5</duration><take>3</take>"
                                    "<title>News &amp; Weather</title></metadata>");
    EXPECT_TRUE(log.contains("Can't encode type array"));
}
