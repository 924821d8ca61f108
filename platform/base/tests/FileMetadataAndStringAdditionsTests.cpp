#include "platform/base/ZUVFileMetadata.h"
#include "platform/base/ZUVStringAdditions.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <set>

using namespace zuv;

namespace {

class FileMetadataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test::writeFile(file, "clip"));
        if (!ZUVFileMetadata::setTagsForItem(file, {"probe"}))
            GTEST_SKIP() << "no user attributes on " << folder.path();
    }
    test::TempFolder folder;
    const std::string file = folder.file("clip.mov");
};

} // namespace

TEST_F(FileMetadataTest, FirstTagThatIsALabelGivesTheColour) {
    struct Case {
        std::vector<std::string> tags;
        Color expected;
    };
    const Case cases[] = {
        {{"Project", "Red"}, Color::rgb(252 / 255.f, 99 / 255.f, 89 / 255.f, 1)},
        {{"Blue", "Red"}, Color::rgb(92 / 255.f, 160 / 255.f, 1, 1)},
        {{"Gray"}, Color::rgb(168 / 255.f, 168 / 255.f, 168 / 255.f, 1)},
        {{"red", "None"}, Color::clear()}, // names are matched exactly; "None" is no label
        {{}, Color::clear()},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(ZUVFileMetadata::setTagsForItem(file, c.tags));
        EXPECT_EQ(ZUVFileMetadata::tagsForItem(file), c.tags);
        EXPECT_EQ(ZUVFileMetadata::firstTagColorForItem(file), c.expected) << c.tags.size();
        EXPECT_EQ(ZUVFileMetadata::finderLabelColorForItem(file), c.expected);
    }
}

TEST_F(FileMetadataTest, MetadataOfAFileAndOfNone) {
    ASSERT_TRUE(ZUVFileMetadata::setTagsForItem(file, {"Take 2", "Orange"}));
    const auto metadata = ZUVFileMetadata::metadataForItem(file);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->at(std::string(kMDItemFSName)), Value("clip.mov"));
    EXPECT_EQ(metadata->at(std::string(kMDItemFSSize)), Value(4));
    EXPECT_EQ(metadata->at(std::string(kMDItemFSLabel)), Value(7));
    EXPECT_EQ(metadata->at(std::string(kMDItemUserTags)), Value(Value::Array{"Take 2", "Orange"}));
    const Value::Date *changed = metadata->at(std::string(kMDItemFSContentChangeDate)).date();
    ASSERT_TRUE(changed);
    EXPECT_GT(changed->seconds, 8e8); // written this century, in seconds since 2001
    EXPECT_EQ(ZUVFileMetadata::metadataForItem(file, "kMDItemNoSuchThing"), std::nullopt);

    EXPECT_FALSE(ZUVFileMetadata::setTagsForItem(file, {"a,b"}));
    const std::string missing = folder.file("missing.mov");
    EXPECT_EQ(ZUVFileMetadata::metadataForItem(missing), std::nullopt);
    EXPECT_EQ(ZUVFileMetadata::firstTagColorForItem(missing), std::nullopt);
    EXPECT_EQ(ZUVFileMetadata::finderLabelColorForItem(missing), std::nullopt);
    EXPECT_EQ(ZUVFileMetadata::labelColor(8), Color::clear());
}

TEST(StringAdditions, RemovingCharactersOfASet) {
    const CharacterSet controls = CharacterSet::controlCharacters();
    EXPECT_EQ(stringRemovingCharactersInSet("a\x01"
                                            "b",
                                            controls),
              "ab");
    EXPECT_EQ(stringRemovingCharactersInSet("\t\x02\n", controls), "");
    EXPECT_EQ(stringRemovingCharactersInSet("h\xC3\xA9llo w\xC3\xB6rld",
                                            CharacterSet::withCharactersInString("\xC3\xB6l")),
              "h\xC3\xA9o wrd");

    ZUVStringRef clean = ZUVStringCreateWithUTF8("caf\xC3\xA9", size_t(-1));
    ZUVStringRef same = ZUVStringCreateByRemovingCharactersInSet(clean, controls);
    EXPECT_EQ(same, clean);
    ZUVStringRef dirty = ZUVStringCreateWithUTF8("x\x1fy", size_t(-1));
    ZUVStringRef cleaned = ZUVStringCreateByRemovingCharactersInSet(dirty, controls);
    EXPECT_NE(cleaned, dirty);
    EXPECT_STREQ(ZUVStringGetUTF8(cleaned), "xy");
    for (ZUVStringRef s : {clean, same, dirty, cleaned})
        ZUVStringRelease(s);
}

TEST(StringAdditions, ComposedCharacters) {
    const std::string accented = "e\xCC\x81t\xC3\xA9"; // e + combining acute, t, é
    const std::string outsidePlane = "\xF0\x9F\x8E\xAC"
                                     "A"; // clapper board, A
    EXPECT_EQ(discreteCharacters(accented), 3u);
    EXPECT_EQ(discreteCharacters(outsidePlane), 2u);
    EXPECT_EQ(discreteCharacters(""), 0u);
    EXPECT_EQ(substringToDiscreteCharacterWithIndex(accented, 1), "e\xCC\x81");
    EXPECT_EQ(substringToDiscreteCharacterWithIndex(outsidePlane, 1), "\xF0\x9F\x8E\xAC");
    EXPECT_EQ(substringToDiscreteCharacterWithIndex(accented, 0), "");
    EXPECT_EQ(substringToDiscreteCharacterWithIndex(accented, 9), accented);
}

TEST(StringAdditions, ShuffleKeepsTheElementsAndReachesEveryOrder) {
    std::vector<int> empty, one{7};
    shuffle(empty);
    shuffle(one);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(one, std::vector<int>{7});

    std::set<std::vector<int>> orders;
    for (int round = 0; round < 400; ++round) {
        std::vector<int> v{1, 2, 3};
        shuffle(v);
        std::vector<int> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (std::vector<int>{1, 2, 3}));
        orders.insert(v);
    }
    EXPECT_EQ(orders.size(), 6u); // each of the six orders has chance 1/6 per round
}
