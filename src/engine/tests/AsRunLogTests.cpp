// The as-run log: configuration element, columns, the fixed-width and CSV
// lines, broadcast-day files, and lines kept while the folder is blocked.
#include "engine/tests/EngineTestLog.h"
#include "model/ZUVAsRunLog.h"
#include "model/ZUVProjectNode.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace enginetest;

namespace {

// Items with fixed scheduled times are logged through a ZUVAsRunLog built from XML text, and the
// files it leaves in a temporary folder are compared byte for byte. The log asks an Item for its
// attributes, uid and aired state, picks the day's file from the start time and appends one line
// ending in CR LF. A test sets the log's folder before the first item and asks for the current
// path after it, since the item's time decides the file name. Failure tests also read the captured
// program log and the count of kept lines.
class Item : public ZUVAsRunLogTrack {
  public:
    Item(const std::string &start, const std::string &duration, std::string name = "Clip", std::string uid = "uid-1",
         bool aired = true)
        : uid_(std::move(uid)), aired_(aired) {
        attributes_[zuvNodeStartKey] = ZUVProjectAttribute::timecodeAttribute(ZUVProjectTimecode::timecodeWithString(start), 0);
        attributes_[zuvNodeDurationKey] =
            ZUVProjectAttribute::timecodeAttribute(ZUVProjectTimecode::timecodeWithString(duration), 0);
        attributes_[zuvNodeNameKey] = ZUVProjectAttribute::stringAttribute(std::move(name), 0);
    }
    // Start, duration and name are the keys an Item holds. Any other key yields null, so code
    // under test that asks for a further attribute has to cope with null here.
    ZUVProjectAttribute::Ptr attributeForKey(std::string_view key) const override {
        auto found = attributes_.find(std::string(key));
        return found == attributes_.end() ? nullptr : found->second;
    }
    std::optional<std::string> currentNodeUID() const override { return uid_; }
    bool currentNodeAired() const override { return aired_; }

  private:
    std::map<std::string, ZUVProjectAttribute::Ptr> attributes_;
    std::string uid_;
    bool aired_;
};

// Text that does not parse gives a test failure with the parser's error and a null log.
// ASSERT_TRUE cannot be used in a function that returns a value, so a caller that does not check
// the result would go on to dereference null.
std::unique_ptr<ZUVAsRunLog> logFromXML(const std::string &text) {
    std::string error;
    zuv::XMLNodePtr root = zuv::parseXML(text, &error);
    EXPECT_TRUE(root) << error;
    return root ? ZUVAsRunLog::initWithXML(*root) : nullptr;
}

// Only the named columns on.
std::string onlyColumns(const std::string &attributes, std::initializer_list<const char *> columns) {
    // The attributes go into the tag as they stand, so they need their own quotes and escapes.
    std::string text = "<asRunLog " + attributes + ">";
    // Every column is written out, also those that are off: a column without a child element keeps
    // its default, and several defaults are on, which would add unwanted columns to the expected
    // lines.
    for (const auto &field : ZUVAsRunLog::allFields()) {
        bool on = false;
        for (const char *column : columns) on = on || field->identifier() == column;
        text += "<" + field->identifier() + ">" + (on ? "T" : "F") + "</" + field->identifier() + ">";
    }
    return text + "</asRunLog>";
}

class AsRunLog : public ::testing::Test {
  protected:
    // Called for its effect, before a test parses a timecode. The expected texts count 25 frames
    // to the second, so 05:59:59:24 is the last frame before six o'clock.
    void SetUp() override { ZUVProjectTimecode::fps25(); }
    zuv::test::TempFolder folder;
};

} // namespace

TEST_F(AsRunLog, ColumnsConfigurationAndItsElement) {
    const auto fields = ZUVAsRunLog::allFields();
    // Stops the test on a wrong count, because the lines below index up to 14 without a check.
    ASSERT_EQ(fields.size(), 15u);
    EXPECT_EQ(fields[0]->identifier(), "arlScheduledDate");
    EXPECT_EQ(fields[0]->title(), "Scheduled Start Date");
    EXPECT_EQ(fields[10]->characters(), 64);
    EXPECT_EQ(fields[11]->characters(), 256);
    EXPECT_EQ(fields[13]->characters(), 5);
    EXPECT_EQ(fields[13]->description(), "The item's aired status, such as \"Aired\" or \"Skipped\"");
    EXPECT_EQ(fields[14]->identifier(), "arlUUID");
    EXPECT_EQ(fields[0]->characters(), ZUVAsRunLogField::shortDateCharacters());
    // In the order of allFields(), so a column added or moved there shifts this table and the
    // fixed indexes used in this test.
    const bool enabled[15] = {true, true, false, false, true, true, true, false, false, true, true, false, false, true, true};
    for (size_t i = 0; i < 15; ++i) EXPECT_EQ(fields[i]->enabled(), enabled[i]) << fields[i]->identifier();

    // Booleans are read in several spellings: "Y" turns arlName (index 12) on and "no" turns
    // arlUUID (index 14) off, against its default. Encoding writes them back as T and F.
    auto log = logFromXML("<asRunLog arlNewFileHour=\"6\" arlNewFileOnStart=\"T\"><arlName>Y</arlName>"
                          "<arlUUID>no</arlUUID><arlPath>1</arlPath></asRunLog>");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->newFileHour(), 6);
    EXPECT_TRUE(log->includeTimeInFilename());
    EXPECT_EQ(log->format(), ZUVAsRunLog::kFormatCSV); // absent: CSV
    EXPECT_TRUE(log->fields()[12]->enabled());
    EXPECT_FALSE(log->fields()[14]->enabled());
    EXPECT_TRUE(log->fields()[0]->enabled()); // no child: the default
    const std::string encoded = log->encodeToXML()->XMLString();
    EXPECT_NE(encoded.find("arlNewFileHour=\"6\""), std::string::npos);
    EXPECT_NE(encoded.find("<arlName>T</arlName>"), std::string::npos);
    EXPECT_NE(encoded.find("<arlUUID>F</arlUUID>"), std::string::npos);
    // Reading the encoded text and encoding it again must change nothing, so a configuration stays
    // stable however often it is loaded and saved.
    auto again = logFromXML(encoded);
    EXPECT_EQ(again->encodeToXML()->XMLString(), encoded);

    // In a dictionary the settings and the columns lie side by side as keys, while in XML the
    // settings are attributes and the columns child elements.
    auto fromDictionary = ZUVAsRunLog::initWithDictionary(zuv::Value::Dictionary{{"arlName", true}, {"arlNewFileHour", 3}});
    EXPECT_EQ(fromDictionary->format(), ZUVAsRunLog::kFormatFixedWidth); // absent: fixed width
    EXPECT_EQ(fromDictionary->newFileHour(), 3);
    EXPECT_TRUE(fromDictionary->fields()[12]->enabled());
}

TEST_F(AsRunLog, FixedWidthLinesCutAndPadEachColumn) {
    // The list only switches columns on. Their order in the line is the log's own: the duration,
    // named last here, comes out second.
    auto log = logFromXML(onlyColumns("arlFormat=\"0\"", {"arlScheduledStart", "arlPath", "arlAiredStatus", "arlActualDuration"}));
    log->setFolder(folder.path());
    // With ".mov" the file name has 74 characters and the column 64, so the cut removes the
    // extension and six of the x's. The folder part does not appear, as arlPath gives the last
    // path component.
    const std::string longName(70, 'x');
    log->logNodeOnTrack(Item("5.3.2026 10:00:00:00", "00:00:10:00"), "/media/" + longName + ".mov");
    log->logNodeOnTrack(Item("5.3.2026 10:00:10:00", "00:00:01:00"), "short.mov");
    const std::string text = zuv::test::readFile(log->currentPath());
    // "short.mov" has 9 characters and gets 55 spaces to fill its 64. One more space separates it
    // from the next column.
    const std::string expected = std::string("\xEF\xBB\xBF") + "10:00:00:00 00:00:10:00 " + std::string(64, 'x') +
                                 " Aired\r\n" + "10:00:10:00 00:00:01:00 short.mov" + std::string(55, ' ') +
                                 " Aired\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_NE(log->currentPath().find("/Cendro As Run Log 5-3-2026.txt"), std::string::npos);
}

TEST_F(AsRunLog, AnItemThatDidNotAirIsSkippedWithNoActualTime) {
    auto log = logFromXML(onlyColumns("arlFormat=\"1\"", {"arlScheduledDuration", "arlActualStart", "arlActualEnd",
                                                           "arlActualDuration", "arlAiredStatus"}));
    log->setFolder(folder.path());
    log->logNodeOnTrack(Item("5.3.2026 10:00:00:00", "00:00:10:00", "Clip", "uid-1", false), "broken.mov");
    log->logNodeOnTrack(Item("5.3.2026 10:00:10:00", "00:00:01:00"), "short.mov");
    // The end time is the last frame played, not the one after it: one second from 10:00:10:00 is
    // 25 frames and ends at 10:00:10:24. The skipped item has its scheduled start as both start
    // and end and a duration of zero, but keeps its scheduled duration.
    EXPECT_EQ(zuv::test::readFile(log->currentPath()),
              "\xEF\xBB\xBF"
              "00:00:10:00,10:00:00:00,10:00:00:00,00:00:00:00,Skipped\r\n"
              "00:00:01:00,10:00:10:00,10:00:10:24,00:00:01:00,Aired\r\n");
}

TEST_F(AsRunLog, WithoutColumnsEachLineIsEmptyAndTheMarkIsWrittenOnce) {
    auto log = logFromXML(onlyColumns("arlFormat=\"1\"", {}));
    log->setFolder(folder.path());
    log->logNodeOnTrack(Item("5.3.2026 10:00:00:00", "00:00:10:00"), "a.mov");
    // a new log appends to the same non-empty file
    auto second = logFromXML(onlyColumns("arlFormat=\"1\"", {}));
    // This object knows nothing of what the first one wrote, so whether the byte order mark is due
    // has to follow from the file itself.
    second->setFolder(folder.path());
    second->logNodeOnTrack(Item("5.3.2026 11:00:00:00", "00:00:10:00"), "b.mov");
    EXPECT_EQ(second->currentPath(), log->currentPath());
    EXPECT_EQ(zuv::test::readFile(log->currentPath()), "\xEF\xBB\xBF\r\n\r\n");
}

TEST_F(AsRunLog, CSVQuotesOnlyWhatNeedsIt) {
    // Quotes inside a value are doubled, and a comma or a space at either end also calls for
    // quotes. An empty value stays bare, and so does one with a space only in the middle, such as
    // "Clip 1" in the full-disk test.
    const std::pair<const char *, const char *> cases[] = {
        {"plain", "plain"},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {" leading", "\" leading\""},
        {"trailing ", "\"trailing \""},
        {"a,b", "\"a,b\""},
        {"", ""},
    };
    for (const auto &[value, expected] : cases) EXPECT_EQ(ZUVAsRunLogCSVFile::quoted(value), expected) << value;

    auto log = logFromXML(onlyColumns("arlFormat=\"1\"", {"arlName", "arlFullPath", "arlUUID"}));
    log->setFolder(folder.path());
    log->logNodeOnTrack(Item("5.3.2026 10:00:00:00", "00:00:10:00", "News, late", "u-9"), "/media/a.mov");
    EXPECT_EQ(zuv::test::readFile(log->currentPath()), "\xEF\xBB\xBF/media/a.mov,\"News, late\",u-9\r\n");
}

TEST_F(AsRunLog, ItemsAreFiledUnderTheBroadcastDayThatBeginsAtTheNewFileHour) {
    auto log = logFromXML(onlyColumns("arlFormat=\"1\" arlNewFileHour=\"6\" arlNewFileOnStart=\"T\"", {"arlUUID"}));
    log->setFolder(folder.path());
    // The start time enters the first file's name, with dots in place of the colons.
    log->setStartTimecode(*ZUVProjectTimecode::timecodeWithString("4.3.2026 21:07:09:00"));
    // One frame before 06:00 on 5 March still belongs to the broadcast day of 4 March.
    log->logNodeOnTrack(Item("5.3.2026 05:59:59:24", "00:00:00:01", "", "one"), "a");
    EXPECT_EQ(log->currentPath(), folder.path() + "/Cendro As Run Log 4-3-2026 21.07.09.txt");
    log->logNodeOnTrack(Item("5.3.2026 06:00:00:00", "00:00:00:01", "", "two"), "b");
    EXPECT_EQ(log->currentPath(), folder.path() + "/Cendro As Run Log 5-3-2026.txt");
    // The configuration had switched this on. The log clears it itself, so that later days' files
    // carry the date alone.
    EXPECT_FALSE(log->includeTimeInFilename());
    // 05:00 on 6 March lies before the new-file hour, so the line joins "two" in the file of 5
    // March.
    log->logNodeOnTrack(Item("6.3.2026 05:00:00:00", "00:00:00:01", "", "three"), "c");
    EXPECT_EQ(log->currentPath(), folder.path() + "/Cendro As Run Log 5-3-2026.txt");
    EXPECT_EQ(zuv::test::readFile(log->currentPath()), "\xEF\xBB\xBFtwo\r\nthree\r\n");
}

TEST_F(AsRunLog, FilesOlderThanTheirAgeGoWithTheFirstLineAndWithEachNewDaysFile) {
    // An ASSERT in a lambda leaves only the lambda: a failed placement is reported, but the test
    // runs on.
    const auto place = [&](const std::string &name, int daysOld) {
        ASSERT_TRUE(zuv::test::writeFileChangedAgo(folder.file(name), "old", std::chrono::hours(24 * daysOld)));
    };
    // The limit set below is 10 days, so 11 is over it and 9 is not. The last two names share just
    // the prefix or just the extension with a log file and stay although they are 11 days old.
    const struct Case {
        const char *name;
        int daysOld;
        bool kept;
    } cases[] = {
        {"Cendro As Run Log 1-1-2026.txt", 11, false},
        {"Cendro As Run Log 2-1-2026 06.00.00.txt", 11, false},
        {"Cendro As Run Log 20-1-2026.txt", 9, true},
        {"Cendro As Run Log notes.rtf", 11, true},
        {"schedule.txt", 11, true},
    };
    for (const Case &c : cases) place(c.name, c.daysOld);
    auto log = logFromXML(onlyColumns("arlFormat=\"1\"", {"arlUUID"}));
    log->setFolder(folder.path());
    // In seconds: 10 days are 864000.
    log->setMaxFileAge(10 * 86400.0);
    log->logNodeOnTrack(Item("5.3.2026 10:00:00:00", "00:00:10:00"), "a");
    for (const Case &c : cases) EXPECT_EQ(std::filesystem::exists(folder.file(c.name)), c.kept) << c.name;
    // Placed after the first line's clean-up. It outlives the next line, which opens no new file,
    // and goes when the item of 6 March starts one.
    place("Cendro As Run Log 3-1-2026.txt", 11);
    log->logNodeOnTrack(Item("5.3.2026 11:00:00:00", "00:00:10:00"), "b");
    EXPECT_TRUE(std::filesystem::exists(folder.file("Cendro As Run Log 3-1-2026.txt"))); // the same day's file
    log->logNodeOnTrack(Item("6.3.2026 10:00:00:00", "00:00:10:00"), "c");
    EXPECT_FALSE(std::filesystem::exists(folder.file("Cendro As Run Log 3-1-2026.txt")));
    EXPECT_TRUE(std::filesystem::exists(folder.file("Cendro As Run Log 5-3-2026.txt")));
}

TEST_F(AsRunLog, AnUnknownFormatWritesNothingAndSaysSoOnce) {
    LogCapture capture;
    auto log = logFromXML(onlyColumns("arlFormat=\"2\"", {"arlUUID"}));
    // A subfolder that does not exist yet, so the stat below can show that not even the folder was
    // created.
    log->setFolder(folder.path() + "/logs");
    log->logNodeOnTrack(Item("5.3.2026 10:00:00:00", "00:00:10:00"), "a");
    // The log object itself is still made for an unknown format, but its file stays null even
    // after an item was logged. Callers have to check it.
    EXPECT_FALSE(log->file());
    struct stat st {};
    EXPECT_NE(stat((folder.path() + "/logs").c_str(), &st), 0);
    EXPECT_TRUE(capture.contains("As-run log format 2 is not known"));
}

// A plain file where the folder should be stops even root; the lines are kept
// and written, in order, once the path is free.
TEST_F(AsRunLog, ABlockedFolderLosesNoLine) {
    LogCapture capture;
    const std::string logs = folder.path() + "/logs";
    zuv::test::writeFile(logs, "in the way");
    auto log = logFromXML(onlyColumns("arlFormat=\"1\"", {"arlUUID"}));
    log->setFolder(logs);
    log->logNodeOnTrack(Item("5.3.2026 10:00:00:00", "00:00:10:00", "", "first"), "a");
    log->logNodeOnTrack(Item("5.3.2026 10:00:10:00", "00:00:10:00", "", "second"), "b");
    EXPECT_EQ(log->file()->keptLines(), 2u);
    const std::string text = capture.text();
    const size_t report = text.find("cannot be written");
    ASSERT_NE(report, std::string::npos);
    EXPECT_EQ(text.find("cannot be written", report + 1), std::string::npos); // once per file name

    ASSERT_EQ(unlink(logs.c_str()), 0);
    // True means the kept lines are on disk. They go out before "third" is logged, which keeps the
    // order of airing.
    EXPECT_TRUE(log->writeKeptLines());
    log->logNodeOnTrack(Item("5.3.2026 10:00:20:00", "00:00:10:00", "", "third"), "c");
    // The literal is split because a hex escape takes in every hex digit that follows: joined, the
    // "f" of "first" would become part of the last escape.
    EXPECT_EQ(zuv::test::readFile(log->currentPath()), "\xEF\xBB\xBF" "first\r\nsecond\r\nthird\r\n");
}

// A full disk cuts a line short: the file is cut back to where the line
// began, the line is kept with those after it, the failure is logged once,
// and once there is room every line is written whole, in order.
TEST_F(AsRunLog, AFullDiskTearsNoLineAndLosesNone) {
    LogCapture capture;
    auto log = logFromXML(onlyColumns("arlFormat=\"1\"", {"arlName", "arlFullPath", "arlUUID"}));
    log->setFolder(folder.path());
    const auto item = [](int n) {
        return Item("5.3.2026 10:00:" + std::to_string(10 + n) + ":00", "00:00:01:00", "Clip " + std::to_string(n),
                    "uid-" + std::to_string(n));
    };
    // Written while there is room, so the file already holds the mark and one whole line to be
    // preserved.
    log->logNodeOnTrack(item(0), "/media/0.mov");
    const std::string before = zuv::test::readFile(log->currentPath());
    {
        // The next line, "/media/1.mov,Clip 1,uid-1" with its line end, takes 27 bytes. Ten fit,
        // so without cutting back the file would end in "/media/1.m". The limit ends with this
        // block.
        zuv::test::FullDisk disk(before.size() + 10); // room for part of the next line
        ASSERT_TRUE(disk.active());
        for (int n = 1; n <= 3; ++n) log->logNodeOnTrack(item(n), "/media/" + std::to_string(n) + ".mov");
        EXPECT_EQ(zuv::test::readFile(log->currentPath()), before);
        EXPECT_EQ(log->file()->keptLines(), 3u);
    }
    // Logging the next item is enough to write the three kept lines ahead of it. No call of
    // writeKeptLines is needed.
    log->logNodeOnTrack(item(4), "/media/4.mov");
    EXPECT_EQ(log->file()->keptLines(), 0u);
    std::string expected = "\xEF\xBB\xBF";
    for (int n = 0; n <= 4; ++n)
        expected += "/media/" + std::to_string(n) + ".mov,Clip " + std::to_string(n) + ",uid-" + std::to_string(n) + "\r\n";
    EXPECT_EQ(zuv::test::readFile(log->currentPath()), expected);
    // The capture is a log file on the same full disk: its lines are whole too.
    const std::string text = capture.text();
    const size_t report = text.find("could not take a line (File too large)");
    ASSERT_NE(report, std::string::npos) << text;
    EXPECT_EQ(text.find("could not take a line", report + 1), std::string::npos) << "once per failure";
    EXPECT_NE(text.find("is written again"), std::string::npos);
    // Each line of the program log carries this process mark once. A fragment without its
    // beginning would show none, and a torn line run together with the next would show two.
    const std::string mark = "[" + std::to_string(getpid()) + "] <";
    // Walks from one line end to the next. Text after the last line end is not checked.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        const size_t first = line.find(mark);
        EXPECT_TRUE(first != std::string::npos && line.find(mark, first + 1) == std::string::npos) << line;
    }
}

