// The emergency alert: the data-record and message wire forms, the payload
// files in the data folder, and the alert file.
#include "platform/base/ZUVDate.h"
#include "server/ZUVEASAlert.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Builds transmissions as byte strings, parses them into an alert and compares the records, the
// message and the files that come out. An item on the wire is a name in angle brackets, four
// length bytes and the payload. A successful parseData adds one record, while parseMessage
// replaces the message as a whole or leaves it alone. saveData and removeData then work on the
// records parsed so far, in the folder the alert was created with.
std::string item(const std::string &name, const std::string &payload) {
    std::string bytes;
    ZUVEASAlert::addData(payload, name, bytes);
    return bytes;
}

// An item header that claims a length without bringing the payload. The highest byte comes first,
// so 10 is written as 0, 0, 0, 10; followed by the five bytes of "short" it reaches past the end.
std::string lengthOnly(const std::string &name, uint32_t length) {
    std::string bytes = "<" + name + ">";
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char((length >> shift) & 0xFF);
    return bytes;
}

// The length is given because the text contains zero bytes: 8 characters of marker and 4 zero
// length bytes make 12. Without it the string would end at the first zero.
const std::string kStatus("<status>\0\0\0\0", 12);

std::string text(const ZUVEASAlert::Record &record, const char *field) {
    const auto found = record.find(field);
    return found != record.end() && found->second.isString() ? found->second.toString() : "<none>";
}

std::string bytesOf(const ZUVEASAlert::Record &record, const char *field) {
    const auto found = record.find(field);
    if (found == record.end() || !found->second.isData()) return "<none>";
    return std::string(found->second.data()->begin(), found->second.data()->end());
}

} // namespace

TEST(EASAlert, DataRecordsParseItemByItem) {
    struct Case {
        const char *what;
        std::string bytes;
        bool ok;
        std::string name, payload;
    };
    const std::string wav("\x01\x02\x00\x04", 4);
    const Case cases[] = {
        {"name, data and the end marker", item("name", "alert.wav") + item("data", wav) + kStatus, true, "alert.wav", wav},
        {"bytes before the first < are skipped", "junk\xff" + item("name", "a.wav") + "x" + item("data", "abc"), true, "a.wav", "abc"},
        {"a later item replaces an earlier one", item("name", "one") + item("name", "two"), true, "two", "<none>"},
        {"an item of length 0 sets nothing", item("name", "") + item("data", ""), true, "<none>", "<none>"},
        {"the empty transmission", "", true, "<none>", "<none>"},
        {"no < at all", "no marker here", false, "", ""},
        {"< as the last byte", item("name", "n") + "<", false, "", ""},
        {"no > after the <", item("name", "n") + "<name", false, "", ""},
        {"fewer than 4 length bytes", item("name", "n") + std::string("<data>\0\0", 8), false, "", ""},
        {"a length past the end", item("name", "n") + lengthOnly("data", 10) + "short", false, "", ""},
        {"a text field that is no UTF-8", item("name", "\xff\xfe"), false, "", ""},
    };
    for (const Case &c : cases) {
        ZUVEASAlert::Ptr alert = ZUVEASAlert::alertWithDataPath("/unused");
        EXPECT_EQ(alert->parseData(c.bytes), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_TRUE(alert->data().empty()) << c.what << ": no partial record is kept";
            continue;
        }
        // One call makes one record, however many items it holds. Even the empty transmission
        // counts and leaves a record without fields.
        ASSERT_EQ(alert->data().size(), 1u) << c.what;
        EXPECT_EQ(text(alert->data()[0], "name"), c.name) << c.what;
        EXPECT_EQ(bytesOf(alert->data()[0], "data"), c.payload) << c.what;
    }
}

TEST(EASAlert, FieldsTakeTheirTypesAndRecordsWriteBackTheSame) {
    ZUVEASAlert::Ptr alert = ZUVEASAlert::alertWithDataPath("/unused");
    ASSERT_TRUE(alert->parseData(item("name", "part.wav") + item("fileext", "wav") + item("id", "7") + item("type", "12") +
                                 item("data", std::string("\0\x01", 2)) + item("extra", "raw")));
    const ZUVEASAlert::Record &record = alert->data()[0];
    EXPECT_EQ(record.at("type").toInteger(), 12);
    EXPECT_EQ(text(record, "fileext"), "wav");
    EXPECT_EQ(bytesOf(record, "extra"), "raw");
    // Compared by address: the lookups return a pointer to the alert's own record, and null when
    // no id matches.
    EXPECT_EQ(alert->dataWithName("part.wav"), &record);
    EXPECT_EQ(alert->dataWithID("7"), &record);
    EXPECT_EQ(alert->dataWithID("8"), nullptr);

    // The writer puts the five known fields in order; "type" as "%f" reads back as the integer.
    const std::string written = alert->dataWithIndex(0);
    EXPECT_EQ(written.substr(0, 6), "<name>");
    // The number is written as text with six decimals, so the item's length is 9 and not 2.
    EXPECT_NE(written.find(item("type", "12.000000")), std::string::npos);
    ZUVEASAlert::Ptr again = ZUVEASAlert::alertWithDataPath("/unused");
    ASSERT_TRUE(again->parseData(written));
    EXPECT_EQ(again->data()[0].at("type").toInteger(), 12);
    EXPECT_EQ(bytesOf(again->data()[0], "data"), std::string("\0\x01", 2));
    // "extra" is not one of the five fields the writer knows, so it is lost on the way out.
    EXPECT_EQ(again->data()[0].count("extra"), 0u);
    // An index past the end gives an empty string.
    EXPECT_EQ(alert->dataWithIndex(5), "");
}

TEST(EASAlert, MessageLinesBecomeKeysAndValues) {
    struct Case {
        const char *line;
        std::string key, value;
    };
    // A line is split at its first equals sign, blanks and tabs around both parts are dropped, and
    // then one pair of outer quotes is removed. So 'a'b' becomes a'b, a lone quote is no pair and
    // stays, and a=b keeps its own equals sign.
    const Case cases[] = {
        {"EAS.ID = 'x'", "EAS.ID", "x"},
        {"\tEAS.ID\t=\t  plain text ", "EAS.ID", "plain text"},
        {"EAS.ID=''", "EAS.ID", ""},
        {"EAS.ID='", "EAS.ID", "'"},
        {"EAS.ID='a'b'", "EAS.ID", "a'b"},
        {"EAS.ID=a=b", "EAS.ID", "a=b"},
    };
    for (const Case &c : cases) {
        ZUVEASAlert::Ptr alert = ZUVEASAlert::alertWithDataPath("/unused");
        ASSERT_TRUE(alert->parseMessage(std::string("#BEGIN\n") + c.line + "\n#END\n")) << c.line;
        EXPECT_EQ(alert->messageValue(c.key), c.value) << c.line;
        EXPECT_EQ(alert->message()->size(), 1u) << c.line;
    }
}

TEST(EASAlert, AMessageNeedsItsEndLine) {
    ZUVEASAlert::Ptr alert = ZUVEASAlert::alertWithDataPath("/unused");
    // without "#BEGIN", with a repeated key and a line without "="; lines after "#END" are ignored
    ASSERT_TRUE(alert->parseMessage("EAS.ID=1\nnoise\nEAS.ID=2\n#END\nEAS.DURATION=9\n"));
    EXPECT_EQ(alert->messageValue("EAS.ID"), "2");
    EXPECT_FALSE(alert->messageValue("EAS.DURATION"));

    // In turn: with carriage returns the last line is "#END" plus one more character and does not
    // count as the end; no end line; nothing at all; and bytes that are not UTF-8.
    for (const char *bad : {"#BEGIN\r\nEAS.ID=3\r\n#END\r\n", "#BEGIN\nEAS.ID=3\n", "", "#BEGIN\nEAS.ID=\xff\n#END\n"}) {
        EXPECT_FALSE(alert->parseMessage(bad)) << bad;
        EXPECT_EQ(alert->messageValue("EAS.ID"), "2") << "the message stays as it was";
    }
}

TEST(EASAlert, MessageDataAndTimes) {
    ZUVEASAlert::Ptr alert = ZUVEASAlert::alertWithDataPath("/unused");
    ASSERT_TRUE(alert->parseMessage("#BEGIN\nEAS.START_TIME=1700000000.5\nEAS.DURATION=30\n#END\n"));
    // The message carries seconds since 1970, whereas startTime counts from the platform's own
    // reference date, hence the subtraction.
    EXPECT_DOUBLE_EQ(alert->startTime(), 1700000000.5 - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970);
    EXPECT_DOUBLE_EQ(alert->duration(), 30);
    // DURATION is written before START_TIME although it was read after it, and no newline follows
    // the end line.
    EXPECT_EQ(alert->messageData(), "#BEGIN\nEAS.DURATION=30\nEAS.START_TIME=1700000000.5\n#END");
    EXPECT_DOUBLE_EQ(ZUVEASAlert::alertWithDataPath("")->duration(), 0);

    // The clock is read before and after the call, so the start must lie between the two readings
    // plus 10 seconds, with a millisecond of tolerance.
    const double before = ZUVAbsoluteTimeGetCurrent();
    alert->startNow(10);
    EXPECT_GE(alert->startTime(), before + 10 - 0.001);
    EXPECT_LE(alert->startTime(), ZUVAbsoluteTimeGetCurrent() + 10 + 0.001);
    EXPECT_EQ(alert->debugDescription().rfind("Starting at ", 0), 0u);
    EXPECT_NE(alert->debugDescription().find(" for 30.000000 seconds"), std::string::npos);
}

TEST(EASAlert, DatedNamesPutTheDayBeforeTheMonth) {
    // The name is made from local time, so the zone is pinned; tzset makes the C library take up
    // the change. Both steps are undone below for the tests that follow.
    setenv("TZ", "UTC", 1);
    tzset();
    // 5 March 2024, 14:07:09 UTC
    const ZUVAbsoluteTime time = 1709647629.0 - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970;
    EXPECT_EQ(ZUVEASAlert::datedName("EASAlertBackup.bin", time), "2024-05-03-140709_EASAlertBackup.bin");
    unsetenv("TZ");
    tzset();
}

TEST(EASAlert, PayloadNamesStayInsideTheDataFolder) {
    struct Case {
        const char *name;
        std::optional<std::string> safe;
    };
    // Only the last part of a path is kept. Where that part is empty, a single dot or two dots,
    // there is no usable name and the result is empty.
    const Case cases[] = {{"alert.wav", "alert.wav"}, {"../../escape.wav", "escape.wav"}, {"/etc/passwd", "passwd"},
                          {"", std::nullopt},         {".", std::nullopt},                {"a/..", std::nullopt},
                          {"dir/", std::nullopt}};
    for (const Case &c : cases) EXPECT_EQ(ZUVEASAlert::safeFileName(c.name), c.safe) << c.name;

    zuv::test::TempFolder root;
    const std::string folder = root.file("data");
    std::filesystem::create_directories(folder);
    ZUVEASAlert::Ptr alert = ZUVEASAlert::alertWithDataPath(folder);
    ASSERT_TRUE(alert->parseData(item("name", "../../escape.wav") + item("data", "AUDIO")));
    ASSERT_TRUE(alert->parseData(item("name", "linked.wav") + item("data", "NEW")));
    ASSERT_TRUE(alert->parseData(item("data", "no name"))); // skipped, logged
    // a link planted under a payload's name is replaced, its target untouched
    const std::string target = root.file("target.txt");
    ASSERT_TRUE(zuv::test::writeFile(target, "KEEP"));
    ASSERT_EQ(symlink(target.c_str(), (folder + "/linked.wav").c_str()), 0);

    // Succeeds although the third record has no name: such a record is skipped and does not count
    // as a failure.
    ASSERT_TRUE(alert->saveData());
    EXPECT_EQ(zuv::test::readFile(folder + "/escape.wav"), "AUDIO");
    EXPECT_FALSE(std::filesystem::exists(root.file("escape.wav")));
    EXPECT_FALSE(std::filesystem::is_symlink(folder + "/linked.wav"));
    EXPECT_EQ(zuv::test::readFile(folder + "/linked.wav"), "NEW");
    EXPECT_EQ(zuv::test::readFile(target), "KEEP");
    size_t files = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder)) files++;
    // The two named payloads and nothing else.
    EXPECT_EQ(files, 2u) << "no temporary file is left behind";

    // Deletes under the same reduced names that saving used, so the file outside the folder is not
    // touched.
    alert->removeData();
    EXPECT_FALSE(std::filesystem::exists(folder + "/escape.wav"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/linked.wav"));
    EXPECT_TRUE(std::filesystem::exists(target));
}

TEST(EASAlert, SavingFailsAtAPayloadThatCannotBeWritten) {
    zuv::test::TempFolder root;
    // The folder does not exist, and saving does not create it.
    ZUVEASAlert::Ptr alert = ZUVEASAlert::alertWithDataPath(root.file("missing"));
    ASSERT_TRUE(alert->parseData(item("name", "a.wav") + item("data", "A")));
    EXPECT_FALSE(alert->saveData());
    ZUVEASAlert::Ptr refused = ZUVEASAlert::alertWithDataPath(root.path());
    // A name that is present but cannot be used makes saving fail, unlike a record without a name,
    // which is passed over.
    ASSERT_TRUE(refused->parseData(item("name", "..") + item("data", "A")));
    EXPECT_FALSE(refused->saveData());
}

TEST(EASAlert, AlertFilesRoundTrip) {
    zuv::test::TempFolder folder;
    ZUVEASAlert::Ptr alert = ZUVEASAlert::alertWithDataPath(folder.path());
    ASSERT_TRUE(alert->parseData(item("name", "a.wav") + item("type", "3") + item("data", std::string("\0A", 2))));
    ASSERT_TRUE(alert->parseMessage("#BEGIN\nEAS.ID=42\nEAS.AUDIO.FILE=a.wav\n#END"));
    const std::string path = folder.file("alert.bin");
    ASSERT_TRUE(alert->writeToFile(path, true));
    // The signature of a binary property list.
    EXPECT_EQ(zuv::test::readFile(path).substr(0, 8), "bplist00");

    ZUVEASAlert::Ptr read = ZUVEASAlert::alertWithContentsOfFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->message(), alert->message());
    EXPECT_EQ(read->data(), alert->data());
    // The folder is not stored in the file, so an alert that has been read back has none of its
    // own.
    EXPECT_EQ(read->dataPath(), "");

    // A well-formed property list whose root is an array, not an alert. It gives null, just as a
    // file that does not exist.
    ASSERT_TRUE(zuv::test::writeFile(folder.file("other.bin"), "<plist><array/></plist>"));
    EXPECT_FALSE(ZUVEASAlert::alertWithContentsOfFile(folder.file("other.bin")));
    EXPECT_FALSE(ZUVEASAlert::alertWithContentsOfFile(folder.file("none.bin")));
}
