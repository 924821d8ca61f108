// Bonjour publishing, browsing and TXT monitoring against a private
// avahi-daemon restricted to loopback.
#include "ZUVCSBonjour.h"
#include "ZUVTestDiscovery.h"

#include <dns_sd.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char *kType = "_zuvchannel._tcp";

using Clock = std::chrono::steady_clock;

class ZUVCSBonjourTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto &daemon = zuv::test::DiscoveryDaemon::shared();
        if (!daemon.ready()) GTEST_SKIP() << daemon.why();
        ASSERT_EQ(zuvCSBonjour_initBrowserData(&browser_), ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        if (browser_.m_browser) {
            EXPECT_EQ(zuvCSBonjour_diposeBrowserData(&browser_), ZUVPLUGIN_NOERR);
        }
    }
    ZUVCSBonjourBrowserData browser_{};
};

// A service published for the life of the object, also when an assertion
// ends the test early.
struct Publication {
    ZUVCSBonjourPublisher publisher{};
    ZUVErr started;
    Publication(const char *name, int32_t port)
        : started(zuvCSBonjour_startPublishingService(&publisher, "local.", kType, name, port)) {}
    ~Publication() { end(); }
    ZUVErr end() { return started == ZUVPLUGIN_NOERR ? zuvCSBonjour_endPublishingService(&publisher) : started; }
};

// A browser record disposed with the object.
struct Browser {
    ZUVCSBonjourBrowserData data{};
    ZUVErr made = zuvCSBonjour_initBrowserData(&data);
    ~Browser() {
        if (made == ZUVPLUGIN_NOERR) zuvCSBonjour_diposeBrowserData(&data);
    }
};

// A registration made directly with the discovery library (to publish a TXT record).
struct Registration {
    DNSServiceRef ref = nullptr;
    ~Registration() {
        if (ref) DNSServiceRefDeallocate(ref);
    }
};

// What a find-services callback saw: (name, removed) in order.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, bool>> seen;

    static void callback(ZUVCSBonjourBrowserData *, ZUVCSBonjourServiceData *service, void *user) {
        auto *r = static_cast<Reports *>(user);
        std::lock_guard lock(r->mutex);
        r->seen.emplace_back(service->m_serviceName, service->m_removed != 0);
        r->changed.notify_all();
    }
    bool waitFor(const std::string &name, bool removed, int seconds = 10) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(seconds), [&] {
            for (auto &[n, r] : seen)
                if (n == name && r == removed) return true;
            return false;
        });
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
};

} // namespace

TEST_F(ZUVCSBonjourTest, PublishedServiceIsFoundWithItsHostAndAddress) {
    Publication channel("Channel 1", 5509);
    ASSERT_EQ(channel.started, ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSBonjour_findFirstService(&browser_, "local.", kType, "Channel 1", 10000), ZUVPLUGIN_NOERR);

    const char *name = nullptr, *host = nullptr;
    EXPECT_EQ(zuvCSBonjour_getServiceName(&browser_, nullptr, &name), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(name, "Channel 1");
    EXPECT_EQ(zuvCSBonjour_getHostname(&browser_, nullptr, &host), ZUVPLUGIN_NOERR);
    EXPECT_GT(std::strlen(host), 0u);
    uint16_t port = 0;
    EXPECT_EQ(zuvCSBonjour_getFirstPort(&browser_, nullptr, &port), ZUVPLUGIN_NOERR);
    EXPECT_EQ(port, 5509);
    ZUVCSBonjourAddress *address = nullptr;
    ASSERT_EQ(zuvCSBonjour_getAddressesList(&browser_, nullptr, &address), ZUVPLUGIN_NOERR);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->m_address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(xplLinkList_getElem(&browser_.m_foundServices, 1), nullptr); // only the wanted one

    EXPECT_EQ(channel.end(), ZUVPLUGIN_NOERR);
    EXPECT_EQ(channel.publisher.m_service, nullptr);
    EXPECT_EQ(channel.end(), ZUVPLUGIN_NOERR); // a second end does nothing
}

TEST_F(ZUVCSBonjourTest, FindingAServiceNobodyPublishedTimesOut) {
    const auto start = Clock::now();
    EXPECT_EQ(zuvCSBonjour_findFirstService(&browser_, "local.", kType, "Nobody", 1500), ZUVPLUGIN_TIMEOUT_ERR);
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(waited, 1.4);
    EXPECT_LT(waited, 10.0);
    EXPECT_EQ(browser_.m_foundServices.m_next, nullptr);
    const char *host = nullptr;
    EXPECT_EQ(zuvCSBonjour_getHostname(&browser_, nullptr, &host), ZUVPLUGIN_PARAM_ERR); // none found
}

TEST_F(ZUVCSBonjourTest, BrowsersKeepTheirOwnFoundStateAndReportRemovals) {
    Publication master("Master", 7001);
    ASSERT_EQ(master.started, ZUVPLUGIN_NOERR);
    // One browser's successful find-first search does not silence the others.
    ASSERT_EQ(zuvCSBonjour_findFirstService(&browser_, "local.", kType, "Master", 10000), ZUVPLUGIN_NOERR);

    Reports reports; // outlives the browser that reports to it
    Browser watcher;
    ASSERT_EQ(watcher.made, ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSBonjour_findServices(&watcher.data, "local.", kType, Reports::callback, &reports),
              ZUVPLUGIN_NOERR);
    EXPECT_TRUE(reports.waitFor("Master", false));
    Publication slave("Slave", 7002);
    ASSERT_EQ(slave.started, ZUVPLUGIN_NOERR);
    EXPECT_TRUE(reports.waitFor("Slave", false));

    // A service that goes away is reported as removed, not as found again.
    EXPECT_EQ(slave.end(), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(reports.waitFor("Slave", true));
    {
        std::lock_guard lock(reports.mutex);
        int slaveFound = 0;
        for (auto &[n, removed] : reports.seen) slaveFound += n == "Slave" && !removed;
        EXPECT_EQ(slaveFound, 1);
    }

    // After stop, events the platform still delivers are ignored.
    EXPECT_EQ(zuvCSBonjour_stopServiceBrowser(&watcher.data), ZUVPLUGIN_NOERR);
    const size_t before = reports.count();
    Publication late("Late", 7003);
    ASSERT_EQ(late.started, ZUVPLUGIN_NOERR);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(reports.count(), before);
}

TEST_F(ZUVCSBonjourTest, MonitorReportsTheTXTRecord) {
    // The suite publishes without TXT records; another publisher sets one.
    Registration registration;
    const char record[] = "\x0Bstate=ready";
    ASSERT_EQ(DNSServiceRegister(&registration.ref, 0, 0, "Router", kType, nullptr, nullptr, htons(7010),
                                 sizeof record - 1, record, nullptr, nullptr),
              kDNSServiceErr_NoError);
    ASSERT_EQ(zuvCSBonjour_findFirstService(&browser_, "local.", kType, "Router", 10000), ZUVPLUGIN_NOERR);
    auto *service = reinterpret_cast<ZUVCSBonjourServiceData *>(browser_.m_foundServices.m_next);
    ASSERT_NE(service, nullptr);

    struct Seen {
        std::atomic<int> calls{0};
        std::string data;
        int32_t type = 0;
        std::mutex mutex;
    } seen;
    auto callback = [](ZUVCSBonjourServiceData *s, void *user) {
        auto *out = static_cast<Seen *>(user);
        std::lock_guard lock(out->mutex);
        out->type = s->m_lastMonitorType;
        out->data.assign(reinterpret_cast<const char *>(s->m_lastMonitorData), s->m_lastMonitorDataLength);
        ++out->calls;
    };
    ASSERT_EQ(zuvCSBonjour_startServiceMonitor(service, callback, &seen), ZUVPLUGIN_NOERR);
    struct StopMonitor { // before seen goes, also when an assertion ends the test
        ZUVCSBonjourServiceData *service;
        ~StopMonitor() { zuvCSBonjour_stopServiceMonitor(service); }
    } stopMonitor{service};
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (seen.calls == 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GT(seen.calls.load(), 0);
    {
        std::lock_guard lock(seen.mutex);
        EXPECT_EQ(seen.type, 16);
        EXPECT_EQ(seen.data, std::string(record, sizeof record - 1));
    }
    EXPECT_EQ(zuvCSBonjour_stopServiceMonitor(service), ZUVPLUGIN_NOERR);
    EXPECT_EQ(service->m_monitor, nullptr);
}

TEST_F(ZUVCSBonjourTest, MissingArguments) {
    ZUVCSBonjourPublisher publisher{};
    EXPECT_EQ(zuvCSBonjour_startPublishingService(&publisher, "local.", nullptr, "x", 1), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSBonjour_startPublishingService(nullptr, "local.", kType, "x", 1), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSBonjour_findFirstService(&browser_, "local.", kType, nullptr, 10), ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(zuvCSBonjour_findServices(&browser_, "local.", nullptr, Reports::callback, nullptr),
              ZUVPLUGIN_MEMALLOC_ERR);
    uint16_t port = 1;
    EXPECT_EQ(zuvCSBonjour_getFirstPort(&browser_, nullptr, &port), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(port, 0);
    // Stopping a browser that is not searching, twice, is harmless; it can search afterwards.
    EXPECT_EQ(zuvCSBonjour_stopServiceBrowser(&browser_), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSBonjour_stopServiceBrowser(&browser_), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSBonjour_findFirstService(&browser_, "local.", kType, "Nobody", 100), ZUVPLUGIN_TIMEOUT_ERR);
}
