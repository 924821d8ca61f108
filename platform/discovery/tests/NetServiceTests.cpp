// Discovery against a private avahi-daemon on loopback: publish, browse,
// resolve, removal and TXT-record changes.
#include "platform/discovery/ZUVNetService.h"
#include "platform/testsupport/ZUVTestDiscovery.h"

#include <dns_sd.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char *kType = "_zuvtest._tcp";

class NetServiceTest : public ::testing::Test {
  protected:
    // GTEST_SKIP in SetUp keeps the test body from running, so a machine without a ready daemon
    // reports skipped tests with the daemon's reason, not failures.
    void SetUp() override {
        auto &daemon = zuv::test::DiscoveryDaemon::shared();
        if (!daemon.ready()) GTEST_SKIP() << daemon.why();
    }
};

// A blocking discovery call on a thread of its own, ended and joined when
// the test leaves, also when an assertion ends it early.
class Background {
  public:
    // The thread starts here, so whatever body captures by reference must be declared before the
    // Background object. The tests keep to this: events and browser come first and are therefore
    // destroyed after the join.
    Background(std::function<void()> body, std::function<void()> stop)
        : stop_(std::move(stop)), thread_(std::move(body)) {}
    ~Background() { end(); }
    // Stops first, then joins; the other way round would wait for a call that nobody ends. A
    // joined thread is no longer joinable, so the destructor does nothing after an explicit end().
    void end() {
        if (!thread_.joinable()) return;
        stop_();
        thread_.join();
    }

  private:
    std::function<void()> stop_;
    // Declared last so that stop_ is already set when the thread starts running.
    std::thread thread_;
};

// Collects browse events for the test thread to wait on.
struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    // The whole history in arrival order, guarded by mutex. Events stay after a match, so one list
    // serves the wait for an arrival and the later wait for its removal.
    std::vector<std::pair<std::shared_ptr<zuv::NetService>, uint32_t>> seen;

    void add(const std::shared_ptr<zuv::NetService> &s, uint32_t flags) {
        std::lock_guard lock(mutex);
        seen.emplace_back(s, flags);
        changed.notify_all();
    }
    // The first event for the name with or without the removed flag.
    std::shared_ptr<zuv::NetService> waitFor(const std::string &name, bool removed, int seconds = 10) {
        std::unique_lock lock(mutex);
        std::shared_ptr<zuv::NetService> found;
        // The predicate runs before the first sleep and scans from the start, so an event that
        // came before the call still counts. After the time-out found stays null.
        changed.wait_for(lock, std::chrono::seconds(seconds), [&] {
            for (auto &[s, flags] : seen)
                if (s->name() == name && bool(flags & zuv::NetServiceBrowser::kRemoved) == removed) found = s;
            return found != nullptr;
        });
        return found;
    }
};

} // namespace

TEST_F(NetServiceTest, PublishedServiceIsFoundResolvedAndRemoved) {
    auto published = zuv::NetService::create("", kType, "Studio A", 5509);
    Background publisher(
        [&] {
            int32_t error = 0;
            EXPECT_TRUE(published->registerService(&error)) << error;
        },
        [&] { published->cancel(); });
    Events events;
    zuv::NetServiceBrowser browser;
    Background searcher(
        [&] {
            int32_t error = 0;
            EXPECT_TRUE(browser.search("", kType, [&](auto &s, uint32_t flags) { events.add(s, flags); }, &error))
                << error;
        },
        [&] { browser.stop(); });

    auto found = events.waitFor("Studio A", false);
    ASSERT_NE(found, nullptr);
    // A prefix test: rfind from position 0 matches at the start or not at all, so "_zuvtest._tcp."
    // with a trailing dot passes too.
    EXPECT_EQ(found->type().rfind(kType, 0), 0u);
    ASSERT_TRUE(found->resolve(5.0));
    EXPECT_EQ(found->port(), 5509);
    EXPECT_FALSE(found->targetHost().empty());
    auto addresses = found->addresses();
    // The A and AAAA answers may arrive in either order.
    auto v4 = std::find_if(addresses.begin(), addresses.end(), [](const auto &a) { return a.ss_family == AF_INET; });
    ASSERT_NE(v4, addresses.end());
    auto *in = reinterpret_cast<sockaddr_in *>(&*v4);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(ntohs(in->sin_port), 5509);

    // Ending the publication is reported as a removal of the same service.
    publisher.end();
    auto removed = events.waitFor("Studio A", true);
    // Compares pointers, not names: the browser must hand back the very object it reported on
    // arrival.
    EXPECT_EQ(removed, found);
}

TEST_F(NetServiceTest, ResolvingAServiceNobodyPublishedTimesOut) {
    auto ghost = zuv::NetService::create("", kType, "Nobody Here", -1);
    const auto start = std::chrono::steady_clock::now();
    int32_t error = 0;
    EXPECT_FALSE(ghost->resolve(1.0, &error));
    EXPECT_EQ(error, zuv::kDiscoveryTimeoutError);
    // The bound is well above the one-second time-out, so a slow machine passes while a resolve
    // that ignores its time-out fails.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(NetServiceTest, StoppingBeforeTheSearchStartsEndsItAtOnce) {
    zuv::NetServiceBrowser browser;
    browser.stop();
    // Runs on the test's own thread, with nobody left to stop it: a browser that forgot the
    // earlier stop would hang here.
    EXPECT_TRUE(browser.search("", kType, [](auto &, uint32_t) {}));
    auto service = zuv::NetService::create("", kType, "Never", 1);
    service->cancel();
    EXPECT_TRUE(service->registerService());
}

TEST_F(NetServiceTest, MonitorReportsTXTRecordChanges) {
    // The suite publishes without a TXT record; another publisher changes one.
    DNSServiceRef registration = nullptr;
    // TXT wire format is a length byte followed by that many characters, and "state=1" has 7. With
    // the terminating zero the array takes 9 bytes, so sizeof first - 1 sends 8.
    const char first[] = "\x07state=1", second[] = "\x07state=2";
    ASSERT_EQ(DNSServiceRegister(&registration, 0, 0, "Tally", kType, nullptr, nullptr, htons(6000),
                                 sizeof first - 1, first, nullptr, nullptr),
              kDNSServiceErr_NoError);
    Events events;
    zuv::NetServiceBrowser browser;
    Background searcher([&] { browser.search("", kType, [&](auto &s, uint32_t f) { events.add(s, f); }); },
                        [&] { browser.stop(); });
    auto found = events.waitFor("Tally", false);
    ASSERT_NE(found, nullptr);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> records;
    zuv::NetServiceMonitor monitor(found);
    Background watcher([&] {
        int32_t error = 0;
        EXPECT_TRUE(monitor.start(
            [&](uint16_t type, const std::vector<uint8_t> &data) {
            EXPECT_EQ(type, zuv::NetServiceMonitor::kTXT);
            std::lock_guard lock(mutex);
            records.emplace_back(data.begin(), data.end());
                changed.notify_all();
            },
            &error))
            << error;
    }, [&] { monitor.stop(); });
    // Searches the records received so far, so a report that came before the wait is found too.
    auto waitForRecord = [&](const std::string &record) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (auto &r : records)
                if (r == record) return true;
            return false;
        });
    };
    // Must be seen before the update goes in, or the second value could replace the first before
    // the monitor had read it.
    EXPECT_TRUE(waitForRecord(first));
    // The registration's own connection must be served for the update to go out.
    ASSERT_EQ(DNSServiceUpdateRecord(registration, nullptr, 0, sizeof second - 1, second, 0), kDNSServiceErr_NoError);
    EXPECT_TRUE(waitForRecord(second));

    // Both threads are joined before the registration goes, so no callback is still running when
    // the service disappears.
    watcher.end();
    searcher.end();
    DNSServiceRefDeallocate(registration);
}
