// The shipped profiles read the logs the suite's own programs write.
#include "loganalyzer/ZUVLogProfile.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Returns a copy of the array, so the values outlive the parsed list they came from. A list that
// could not be read fails the expectation but still yields an empty vector, so a caller runs on
// and fails at its own checks.
std::vector<zuv::Value> shippedProfiles() {
    auto list = zuv::readPropertyListFile(ZUV_LOG_ANALYZER_RESOURCES "/ZUVLogProfiles.plist");
    EXPECT_TRUE(list);
    const zuv::Value *profiles = list ? list->find("profiles") : nullptr;
    return profiles && profiles->isArray() ? *profiles->array() : std::vector<zuv::Value>{};
}

std::string readBytes(const std::string &path) {
    // Binary mode keeps the bytes as they are on disk, which both the palette and the record
    // ranges into the log depend on.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST(SuiteLogProfile, ShippedPaletteAndOneProfilePerProgram) {
    const std::string palette = readBytes(ZUV_LOG_ANALYZER_RESOURCES "/Palette.act");
    EXPECT_EQ(ZUVLogColorPalette(palette, 16).colors().size(), 16u);
    std::vector<std::string> names;
    for (const auto &p : shippedProfiles()) names.push_back(p.find("name")->toString());
    // The name must match exactly, version and suffix included, for instance "dravik 2.0.0
    // standard".
    for (const char *program : {"cendro", "dravik", "astrel", "borvel", "ivrent"})
        EXPECT_NE(std::find(names.begin(), names.end(), std::string(program) + " 2.0.0 standard"), names.end())
            << program;
}

TEST(SuiteLogProfile, CendroProfileReadsTheEnginesOwnLogFile) {
    zuv::test::TempRoots roots;
    ASSERT_EQ(zuvCS_initHost("cendro", "", kZUVLogDebug, kZUVLogEmergency,
                             kZUVHostFlagLogToFile | kZUVHostFlagLogSystemInfo),
              ZUVPLUGIN_NOERR);
    // One line to log. The time is filled in just before logging and later compared with the stamp
    // the profile reads back.
    struct Written {
        const char *text;
        int level;
        double time;
    } lines[] = {
        {"Started decoding task for /media/a.mov with pid 12", kZUVLogInfo, 0},
        {"an ordinary line", kZUVLogInfo, 0},
        {"Skipping frame due to resync", kZUVLogInfo, 0},
        {"Duplicating frame due to resync", kZUVLogInfo, 0},
        {"output card lost", kZUVLogError, 0},
        {"reference drifts", kZUVLogWarning, 0},
        {"Finished decoding task for /media/a.mov with pid 12", kZUVLogInfo, 0},
    };
    for (auto &line : lines) {
        line.time = ZUVAbsoluteTimeGetCurrent();
        ZUVCSLogLevel(line.level, "%s", line.text);
    }
    ZUVPlugInEngine_free(&g_plugin_engine);

    std::string logPath;
    // The search covers the whole tree below the temporary user root, so the test does not depend
    // on the folder the log lands in.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(roots.userRoot())) {
        const std::string name = entry.path().filename().string();
        // Names ending in "latest.log" are passed over, because the name that is kept must also
        // supply the date further down. If several names match, the last one visited is used.
        if (entry.is_regular_file() && name.starts_with("cendro - ") && !name.ends_with("latest.log"))
            logPath = entry.path().string();
    }
    ASSERT_FALSE(logPath.empty());
    const std::string bytes = readBytes(logPath);
    const std::string name = std::filesystem::path(logPath).filename().string();

    auto profiles = shippedProfiles();
    auto cendro = std::find_if(profiles.begin(), profiles.end(),
                               [](const zuv::Value &p) { return p.find("name")->toString() == "cendro 2.0.0 standard"; });
    ASSERT_NE(cendro, profiles.end());
    // The 48 bytes are three for each of the 16 colours. Their values do not matter here, since no
    // check looks at a colour.
    ZUVLogProfile profile(*cendro, std::make_shared<ZUVLogColorPalette>(std::string(48, '\x40'), 16));
    std::optional<std::string> fileString;
    std::optional<double> date;
    // Only the bare file name goes in, so the date comes from the name and not from the contents.
    ASSERT_TRUE(profile.fileRelevant(name, &fileString, &date));
    ASSERT_TRUE(date);
    EXPECT_NEAR(*date, lines[0].time, 2.0);
    // This adds the start event that is expected at the head of the list below.
    profile.addStartForPath(logPath, nullptr, date);
    // Each range refers to positions in the bytes, which therefore have to stay unchanged until
    // the loop is done.
    ZUVLogForEachRecord(profile, bytes, [&](ZUVLogRange r) {
        profile.parseLog(fileString, logPath, nullptr, r, bytes.data());
    });
    // The file is finished before the loading as a whole, and the list of logs is walked only
    // after both.
    profile.finishedFile();
    profile.finishedLoading();

    std::vector<ZUVLogEntry *> events;
    for (ZUVLogEntry *e = profile.logs(); e; e = e->nextInProfile) events.push_back(e);
    // the start, then every line but the ordinary one
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0]->search, profile.searchStarts());
    EXPECT_EQ(events[0]->time, *date);
    // Index 0 is the start event, so the logged lines are matched from 1 on. Seven lines less the
    // ordinary one, plus the start, make the seven events.
    size_t next = 1;
    for (const auto &line : lines) {
        if (std::string(line.text) == "an ordinary line") continue;
        ASSERT_LT(next, events.size());
        const ZUVLogEntry *event = events[next++];
        EXPECT_NE(event->log->find(line.text), std::string::npos) << *event->log;
        // The stamp is cut to whole seconds from the system's coarse clock,
        // which may lag the precise one by a tick.
        EXPECT_LE(std::abs(event->time - line.time), 1.05) << line.text;
        const std::string &title = (*event->search->titles)[0];
        // Only the error and the warning line have a fixed title to compare. The others leave this
        // null and skip the check.
        const char *expected = line.level == kZUVLogError     ? "Errors"
                               : line.level == kZUVLogWarning ? "Warnings"
                                                              : nullptr;
        if (expected) {
            EXPECT_EQ(title, expected);
        }
    }
}
