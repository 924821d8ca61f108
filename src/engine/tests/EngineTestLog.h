// The engine's log lines in tests: the process becomes a plug-in host once
// (so that ZUVCSLog reaches the system log), and a capture receives every
// line logged while it lives.
#pragma once

#include "ZUVCSLog.h"
#include "ZUVCoreServicesHost.h"
#include "ZUVSystemLog.h"
#include "ZUVTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace enginetest {

inline void becomeLogHost() {
    static const bool once = [] {
        static zuv::test::TempFolder plugIns;
        return zuvCS_initHost("engine test", plugIns.path().c_str(), kZUVLogDebug, kZUVLogEmergency, 0) ==
               ZUVPLUGIN_NOERR;
    }();
    ASSERT_TRUE(once);
}

class LogCapture {
  public:
    LogCapture() {
        becomeLogHost();
        fd_ = ::open(folder_.file("log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        EXPECT_TRUE(zuv::systemlog::addOutput(fd_, false));
    }
    ~LogCapture() {
        zuv::systemlog::removeOutput(fd_);
        ::close(fd_);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    std::string text() const { return zuv::test::readFile(folder_.file("log")); }
    bool contains(const std::string &line) const { return text().find(line) != std::string::npos; }

  private:
    zuv::test::TempFolder folder_;
    int fd_ = -1;
};

} // namespace enginetest
