// Log lines in tests: the process becomes a plug-in host once (so that
// ZUVCSLog reaches the system log at every level), and a capture receives
// every line logged while it lives.
#pragma once

#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace zuv::test {

// The first call names the host.
inline void becomeLogHost(const char *hostName = "test host") {
    static const bool once = [hostName] {
        static TempFolder plugIns;
        return zuvCS_initHost(hostName, plugIns.path().c_str(), kZUVLogDebug, kZUVLogEmergency, 0) ==
               ZUVPLUGIN_NOERR;
    }();
    ASSERT_TRUE(once);
}

class HostLogCapture {
  public:
    HostLogCapture() {
        becomeLogHost();
        fd_ = ::open(folder_.file("log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        EXPECT_TRUE(systemlog::addOutput(fd_, false));
    }
    ~HostLogCapture() {
        systemlog::removeOutput(fd_);
        ::close(fd_);
    }
    HostLogCapture(const HostLogCapture &) = delete;
    HostLogCapture &operator=(const HostLogCapture &) = delete;
    std::string text() const { return readFile(folder_.file("log")); }
    bool contains(const std::string &line) const { return text().find(line) != std::string::npos; }

  private:
    TempFolder folder_;
    int fd_ = -1;
};

} // namespace zuv::test
