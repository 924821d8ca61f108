// What the analyzer's tests share: a resource folder with small profiles,
// log files, archives and script profiles in temporary folders.
#pragma once

#include "apps/ZUVLogAnalyzer/ZUVDocument.h"
#include "apps/ZUVLogAnalyzer/ZUVDocumentController.h"
#include "loganalyzer/ZUVJSProfile.h"
#include "loganalyzer/tests/ZUVJSProfileTestStream.h"
#include "platform/base/ZUVPropertyList.h"
#include "apps/ZUVLogAnalyzer/tests/ZUVLogAnalyzerTestPaths.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVZipFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace zuv::analyzertest {

inline Value search(const char *text, const char *title) {
    Value s;
    s["search"] = text;
    s["type"] = 0;
    s["titles"] = Value(Value::Array{title});
    s["selected"] = true;
    s["selectable"] = true;
    s["searchable"] = true;
    return s;
}

// Profile 0 ("test"): files "t-<yyyy-MM-dd>..." and "system-<yyyy-MM-dd>...",
// records "yyyy-MM-dd HH:mm:ss text" with searches ON, OFF and the decoder
// tasks. Profile 1 ("lanes"): one lane per name before a date at the end.
inline Value testProfiles() {
    Value test;
    test["name"] = "test";
    test["filePrefixes"] = Value(Value::Array{"t-", "system-"});
    test["fileDateFormatter"] = "yyyy-MM-dd";
    test["fileDateLength"] = 10;
    test["logDateLocation"] = 0;
    test["logDateLength"] = 19;
    test["logDateFormatter"] = "yyyy-MM-dd HH:mm:ss";
    test["logFirstCharacterSet"] = "2";
    test["crashReportPrefixes"] = Value(Value::Array{"T_"});
    test["logs"] = Value(Value::Array{search(" ON ", "On"), search(" OFF ", "Off"),
                                      search("Started decoding task", "Decoding tasks started"),
                                      search("Finished decoding task", "Decoding tasks finished")});
    Value lanes = test;
    lanes["name"] = "lanes";
    lanes["filePrefixes"] = Value(Value::Array{"!PROFILE"});
    lanes["fileDateAtEnd"] = true;
    Value list;
    list["profiles"] = Value(Value::Array{test, lanes});
    return list;
}

// A resource folder with the test profiles (or the ones given), the shipped palette and images.
class TestResources {
  public:
    explicit TestResources(const Value &profiles = testProfiles()) {
        EXPECT_TRUE(writePropertyListFile(folder_.file("ZUVLogProfiles.plist"), profiles));
        for (const char *name : {"Palette.act", "CTI.png", "RangeFrom.png", "RangeTo.png"})
            std::filesystem::copy_file(std::string(ZUV_LOG_ANALYZER_RESOURCE_FOLDER) + "/" + name, folder_.file(name));
    }
    const std::string &path() const { return folder_.path(); }

  private:
    test::TempFolder folder_;
};

// A zip archive at the path with the entries (name, bytes).
inline void writeArchive(const std::string &path, const std::vector<std::pair<std::string, std::string>> &entries) {
    auto zip = ZUVZipFile::initNewZipFileAtPath(path);
    ASSERT_TRUE(zip);
    zip_fileinfo info{};
    ZUVZipFile::fileInfoForDate(info, 400000000);
    for (const auto &[name, bytes] : entries) ASSERT_TRUE(zip->addData(bytes, name, info));
    zip->close();
}

using jsprofiletest::Call;
// A script profile stream of 92-byte records.
inline std::string scriptProfile(const std::vector<Call> &calls) { return jsprofiletest::profileOf(calls); }

// An untitled document over the resources, loaded from the paths to the end.
inline std::unique_ptr<ZUVDocument> loadedDocument(const TestResources &resources, std::vector<std::string> paths,
                                                   ZUVDocumentController *controller = nullptr, int profile = 0) {
    auto document = std::make_unique<ZUVDocument>(controller, resources.path());
    document->resize(800, 600);
    if (profile != 0) document->selectLogProfile(profile);
    EXPECT_TRUE(document->loadLogs(std::move(paths)));
    document->waitUntilLoaded();
    EXPECT_FALSE(document->isLoading());
    return document;
}

// The log texts of a lane's events of the search with the title, in order.
inline std::vector<std::string> eventsOf(const ZUVLogProfile &lane, const std::string &title) {
    std::vector<std::string> texts;
    for (ZUVLogEntry *e = lane.logs(); e; e = e->nextInProfile)
        if (e->search && e->search->titles && !e->search->titles->empty() && (*e->search->titles)[0] == title)
            texts.push_back(e->log ? *e->log : std::string());
    return texts;
}

} // namespace zuv::analyzertest
