// What the analyzer's tests over real logs share: the shipped profiles, the
// programs' log files under the user root, each search's count of the logs
// taken two ways (the events the analyzer makes of them, and the lines that
// hold the search's words, counted apart), and the logs' lines read apart
// from any profile, as level and message.
#pragma once

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "loganalyzer/ZUVLogProfile.h"
#include "platform/base/ZUVPropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace loganalyzertest {

// The analyzer's resources beside its program.
inline std::string analyzerResources(const std::string &program) {
    return std::filesystem::path(program).parent_path().string() + "/ZUVLogAnalyzer.bundle/Contents/Resources";
}

inline zuv::Value shippedProfile(const std::string &resources, const std::string &name) {
    const auto list = zuv::readPropertyListFile(resources + "/ZUVLogProfiles.plist");
    const zuv::Value *profiles = list ? list->find("profiles") : nullptr;
    if (profiles && profiles->isArray())
        for (const zuv::Value &profile : *profiles->array())
            if (profile.find("name") && profile.find("name")->toString() == name) return profile;
    ADD_FAILURE() << "no shipped profile " << name;
    return zuv::Value();
}

// The program's log files (not the "latest" link) under the user root.
inline std::vector<std::string> logFiles(const std::string &program) {
    std::vector<std::string> paths;
    std::error_code error;
    const std::string folder = zuv::folders::mapLibraryPath("~/Library/Logs") + "/Quorvane/" + program;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".log") && name.find("latest") == std::string::npos) paths.push_back(entry.path().string());
    }
    return paths;
}

// Events per search title, as the profile reads the files.
inline std::map<std::string, size_t> eventsPerTitle(const zuv::Value &settings, const std::vector<std::string> &paths) {
    ZUVLogProfile profile(settings, std::make_shared<ZUVLogColorPalette>(std::string(48, '\x40'), 16));
    for (const std::string &path : paths) {
        const std::string bytes = zuv::readFileBytes(path).value_or("");
        std::optional<std::string> fileString;
        std::optional<double> date;
        EXPECT_TRUE(profile.fileRelevant(std::filesystem::path(path).filename().string(), &fileString, &date)) << path;
        profile.addStartForPath(path, nullptr, date, ZUVLogProfile::continuesEarlierFile(bytes));
        ZUVLogForEachRecord(profile, bytes,
                            [&](ZUVLogRange range) { profile.parseLog(fileString, path, nullptr, range, bytes.data()); });
        profile.finishedFile();
    }
    profile.finishedLoading();
    std::map<std::string, size_t> counts;
    for (const ZUVLogProfileSearch *s = profile.searches(); s; s = s->next)
        if (s->titles && !s->titles->empty()) counts[(*s->titles)[0]] += 0;
    for (const ZUVLogEntry *e = profile.logs(); e; e = e->nextInProfile) ++counts[(*e->search->titles)[0]];
    return counts;
}

// A line of a program's log as its system log writes it:
// "Dec 14 09:05:01 host sender[pid] <Level>: message".
struct LogLine {
    std::string level, message;
};

// The lines of the files that have that form, in order.
inline std::vector<LogLine> logLines(const std::vector<std::string> &paths) {
    static const std::regex form("^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 0-9][0-9] [0-9:]{8} "
                                 "\\S+ .+?\\[[0-9]+\\] <([A-Za-z]+)>: (.*)$");
    std::vector<LogLine> found;
    for (const std::string &path : paths) {
        std::istringstream lines(zuv::readFileBytes(path).value_or(""));
        std::smatch parts;
        for (std::string line; std::getline(lines, line);)
            if (std::regex_match(line, parts, form)) found.push_back({parts[2].str(), parts[3].str()});
    }
    return found;
}

inline size_t countLines(const std::vector<LogLine> &lines, const std::function<bool(const LogLine &)> &rule) {
    return size_t(std::count_if(lines.begin(), lines.end(), rule));
}

// The same, line by line with the profile's own words: a line that begins
// with a date is a record; the first search (in the profile's order) whose
// text it holds (at its end, for a search anchored backwards) counts it, and
// further ones too unless that search is exclusive. Every file is one start.
inline std::map<std::string, size_t> linesPerTitle(const zuv::Value &settings, const std::vector<std::string> &paths) {
    std::map<std::string, size_t> counts;
    const zuv::Value::Array &searches = *settings.find("logs")->array();
    const auto flag = [](const zuv::Value &search, const char *key) {
        const zuv::Value *value = search.find(key);
        return value && value->toBool();
    };
    for (const zuv::Value &search : searches) {
        const std::string title = search.find("titles")->array()->front().toString();
        counts[title] += search.find("type")->toInteger() == 3 ? paths.size() : 0;
    }
    static const std::regex record("^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 0-9][0-9] [0-9:]{8} ");
    for (const std::string &path : paths) {
        std::istringstream lines(zuv::readFileBytes(path).value_or(""));
        for (std::string line; std::getline(lines, line);) {
            if (!std::regex_search(line, record)) continue;
            for (const zuv::Value &search : searches) {
                const zuv::Value *text = search.find("search");
                if (!text || search.find("type")->toInteger() > 6) continue;
                const std::string words = text->toString();
                const bool found = flag(search, "backwards") && flag(search, "anchored")
                                       ? line.ends_with(words)
                                       : line.find(words) != std::string::npos;
                if (!found) continue;
                ++counts[search.find("titles")->array()->front().toString()];
                if (flag(search, "exclusive")) break;
            }
        }
    }
    return counts;
}

} // namespace loganalyzertest
