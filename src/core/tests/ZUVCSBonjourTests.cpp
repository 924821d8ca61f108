// Bonjour publishing, browsing and TXT monitoring against a private
// avahi-daemon restricted to loopback.
#include "core/cs/ZUVCSBonjour.h"
#include "platform/testsupport/ZUVTestDiscovery.h"

#include <dns_sd.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char *kType = "_zuvchannel._tcp";
// Paired with kType under one service name, to show that the type is part of what identifies a
// service.
constexpr const char *kOtherType = "_zuvrouter._tcp";

using Clock = std::chrono::steady_clock;

// Gives each test a browser record of its own. GTEST_SKIP returns from SetUp before the record is
// initialised, and googletest still runs TearDown after that.
class ZUVCSBonjourTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto &daemon = zuv::test::DiscoveryDaemon::shared();
        if (!daemon.ready()) GTEST_SKIP() << daemon.why();
        ASSERT_EQ(zuvCSBonjour_initBrowserData(&browser_), ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        // A null m_browser means there is nothing to dispose, as after a skip in SetUp.
        if (browser_.m_browser) {
            EXPECT_EQ(zuvCSBonjour_diposeBrowserData(&browser_), ZUVPLUGIN_NOERR);
        }
    }
    // The braces zero the record, so m_browser is null until SetUp has initialised it; TearDown
    // relies on this.
    ZUVCSBonjourBrowserData browser_{};
};

// A service published for the life of the object, also when an assertion
// ends the test early.
struct Publication {
    // Must stay declared before started: members are initialised in declaration order, and the
    // call that initialises started fills in this publisher. The other way round, the zeroing
    // would wipe what the call stored.
    ZUVCSBonjourPublisher publisher{};
    ZUVErr started;
    Publication(const char *name, int32_t port, const char *type = kType)
        : started(zuvCSBonjour_startPublishingService(&publisher, "local.", type, name, port)) {}
    ~Publication() { end(); }
    // Answers the start error when nothing was published. The destructor calls this again after an
    // explicit end(), so ending the same publisher twice has to be harmless.
    ZUVErr end() { return started == ZUVPLUGIN_NOERR ? zuvCSBonjour_endPublishingService(&publisher) : started; }
};

// A browser record disposed with the object.
struct Browser {
    ZUVCSBonjourBrowserData data{};
    // Runs after data has been zeroed, again by declaration order. Tests assert on made before
    // they use the browser.
    ZUVErr made = zuvCSBonjour_initBrowserData(&data);
    ~Browser() {
        if (made == ZUVPLUGIN_NOERR) zuvCSBonjour_diposeBrowserData(&data);
    }
};

// A registration made directly with the discovery library (to publish a TXT record).
struct Registration {
    DNSServiceRef ref = nullptr;
    // A null ref means nothing was registered. Otherwise deallocating the reference also withdraws
    // the service.
    ~Registration() {
        if (ref) DNSServiceRefDeallocate(ref);
    }
};

// What a find-services callback saw: (name, removed) and the record, in order.
struct Reports {
    // Guards seen and records, which the callback fills while the test thread waits or reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, bool>> seen;
    // Parallel to seen: records[i] is the record of seen[i], so both must grow under the same
    // lock. The pointers are not owned here.
    std::vector<ZUVCSBonjourServiceData *> records;

    static void callback(ZUVCSBonjourBrowserData *, ZUVCSBonjourServiceData *service, void *user) {
        auto *r = static_cast<Reports *>(user);
        std::lock_guard lock(r->mutex);
        // Name and state are copied at the time of the report, because m_removed in the same
        // record can change later while the history must not.
        r->seen.emplace_back(service->m_serviceName, service->m_removed != 0);
        r->records.push_back(service);
        r->changed.notify_all();
    }
    // Also satisfied at once by a report that came in before the call, since the whole history is
    // searched.
    bool waitFor(const std::string &name, bool removed, int seconds = 10) {
        return waitForCount(name, removed, 1, seconds) != nullptr;
    }
    // Waits for the count-th report of the name in that state and answers its record (null on time-out).
    ZUVCSBonjourServiceData *waitForCount(const std::string &name, bool removed, int count, int seconds = 10) {
        std::unique_lock lock(mutex);
        ZUVCSBonjourServiceData *found = nullptr;
        // The predicate rescans the history from the start on each wake-up, so no report is missed
        // between calls. n rises only on entries that match both name and state. For found,
        // removed, found of one name, (false, 2) answers records[2] and (true, 1) answers
        // records[1]. Past the wanted count n no longer equals it, so found is not overwritten.
        changed.wait_for(lock, std::chrono::seconds(seconds), [&] {
            int n = 0;
            for (size_t i = 0; i < seen.size(); ++i)
                if (seen[i].first == name && seen[i].second == removed && ++n == count) found = records[i];
            return found != nullptr;
        });
        return found;
    }
    // Counts reports of all names and both states, not distinct services.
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
    // With a null service the getters answer from what the browser itself has found; firstPort()
    // below uses the opposite form, a record without a browser.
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
    // The address is held in network byte order, hence htonl, while the port above is compared in
    // host order.
    EXPECT_EQ(address->m_address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(xplLinkList_getElem(&browser_.m_foundServices, 1), nullptr); // only the wanted one

    EXPECT_EQ(channel.end(), ZUVPLUGIN_NOERR);
    EXPECT_EQ(channel.publisher.m_service, nullptr);
    EXPECT_EQ(channel.end(), ZUVPLUGIN_NOERR); // a second end does nothing
}

TEST_F(ZUVCSBonjourTest, FindingAServiceNobodyPublishedTimesOut) {
    const auto start = Clock::now();
    // The timeout is in milliseconds. The lower bound of 1.4 s leaves a little slack below 1500
    // ms, and the generous upper bound only catches a search that hangs.
    EXPECT_EQ(zuvCSBonjour_findFirstService(&browser_, "local.", kType, "Nobody", 1500), ZUVPLUGIN_TIMEOUT_ERR);
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(waited, 1.4);
    EXPECT_LT(waited, 10.0);
    // The list head is a link of its own, so an empty list shows as a null m_next.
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
    // Published after the search began, so the report proves that the search goes on after its
    // first results.
    Publication slave("Slave", 7002);
    ASSERT_EQ(slave.started, ZUVPLUGIN_NOERR);
    EXPECT_TRUE(reports.waitFor("Slave", false));

    // A service that goes away is reported as removed, not as found again.
    EXPECT_EQ(slave.end(), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(reports.waitFor("Slave", true));
    {
        // The search is still running, so the history may grow while it is read.
        std::lock_guard lock(reports.mutex);
        int slaveFound = 0;
        // Each match adds 1 and everything else 0. A removal wrongly reported as a find would make
        // the sum 2.
        for (auto &[n, removed] : reports.seen) slaveFound += n == "Slave" && !removed;
        EXPECT_EQ(slaveFound, 1);
    }

    // After stop, events the platform still delivers are ignored.
    EXPECT_EQ(zuvCSBonjour_stopServiceBrowser(&watcher.data), ZUVPLUGIN_NOERR);
    // Taken after the stop, so reports delivered before it do not count against the check below.
    const size_t before = reports.count();
    Publication late("Late", 7003);
    ASSERT_EQ(late.started, ZUVPLUGIN_NOERR);
    // There is no event to wait for when the expected outcome is silence, so the test gives the
    // new service a fixed time to be announced.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(reports.count(), before);
}

// Uses EXPECT because ASSERT can only be used in functions returning void. If the call fails the
// test goes on with whatever port holds, initially 0.
uint16_t firstPort(ZUVCSBonjourServiceData *service) {
    uint16_t port = 0;
    EXPECT_EQ(zuvCSBonjour_getFirstPort(nullptr, service, &port), ZUVPLUGIN_NOERR);
    return port;
}

TEST_F(ZUVCSBonjourTest, AServiceThatComesBackGetsANewRecordAndTheOldOneKeepsItsAddresses) {
    Reports reports;
    Browser watcher;
    ASSERT_EQ(watcher.made, ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSBonjour_findServices(&watcher.data, "local.", kType, Reports::callback, &reports),
              ZUVPLUGIN_NOERR);
    // Held by pointer so that the service can be withdrawn in the middle of the test.
    auto gone = std::make_unique<Publication>("Returning", 7101);
    ASSERT_EQ(gone->started, ZUVPLUGIN_NOERR);
    ZUVCSBonjourServiceData *before = reports.waitForCount("Returning", false, 1);
    ASSERT_NE(before, nullptr);
    ZUVCSBonjourAddress *held = nullptr; // what a caller keeps while the service goes and returns
    ASSERT_EQ(zuvCSBonjour_getAddressesList(&watcher.data, before, &held), ZUVPLUGIN_NOERR);
    ASSERT_NE(held, nullptr);

    gone.reset();
    // Waiting for the removal before publishing again keeps the two lives of the service apart.
    // The removal has to arrive with the very record that reported the find.
    ASSERT_EQ(reports.waitForCount("Returning", true, 1), before);
    // The different port tells the two records apart: 7101 must remain in the old one and 7102
    // appear in the new one.
    Publication back("Returning", 7102);
    ASSERT_EQ(back.started, ZUVPLUGIN_NOERR);
    // The count is 2 because the first find is still in the history.
    ZUVCSBonjourServiceData *after = reports.waitForCount("Returning", false, 2);
    ASSERT_NE(after, nullptr);

    EXPECT_NE(after, before);
    EXPECT_EQ(after->m_removed, 0);
    EXPECT_EQ(firstPort(after), 7102);
    // The first record and the address entry held from it are untouched.
    EXPECT_EQ(before->m_removed, 1);
    ZUVCSBonjourAddress *first = nullptr;
    EXPECT_EQ(zuvCSBonjour_getAddressesList(&watcher.data, before, &first), ZUVPLUGIN_NOERR);
    EXPECT_EQ(first, held);
    EXPECT_EQ(held->m_port, 7101);
    EXPECT_EQ(held->m_address, htonl(INADDR_LOOPBACK));
    EXPECT_STREQ(before->m_serviceName, "Returning");
    // Both findings are on the found list, in order (other tests' services may be there too).
    std::vector<ZUVCSBonjourServiceData *> listed;
    // The search is still running and may append to the list, so the walk holds the browser's
    // lock.
    zuvCSMutex_lock(&watcher.data.m_lock);
    for (xplLinkElem *e = watcher.data.m_foundServices.m_next; e; e = e->m_next) {
        // The cast relies on the link being at the very start of the service record.
        auto *s = reinterpret_cast<ZUVCSBonjourServiceData *>(e);
        if (std::strcmp(s->m_serviceName, "Returning") == 0) listed.push_back(s);
    }
    zuvCSMutex_unlock(&watcher.data.m_lock);
    EXPECT_EQ(listed, (std::vector<ZUVCSBonjourServiceData *>{before, after}));
}

TEST_F(ZUVCSBonjourTest, RecordsAreMatchedByNameTypeAndDomain) {
    Reports reports;
    Publication channel("Twin", 7201);
    ASSERT_EQ(channel.started, ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSBonjour_findServices(&browser_, "local.", kType, Reports::callback, &reports), ZUVPLUGIN_NOERR);
    ZUVCSBonjourServiceData *ofChannelType = reports.waitForCount("Twin", false, 1);
    ASSERT_NE(ofChannelType, nullptr);
    // Stopping the search does not end the life of its records: ofChannelType is read again at the
    // end of the test.
    ASSERT_EQ(zuvCSBonjour_stopServiceBrowser(&browser_), ZUVPLUGIN_NOERR);

    // The same name under another type is another service.
    ASSERT_EQ(zuvCSBonjour_findServices(&browser_, "local.", kOtherType, Reports::callback, &reports),
              ZUVPLUGIN_NOERR);
    auto router = std::make_unique<Publication>("Twin", 7202, kOtherType);
    ASSERT_EQ(router->started, ZUVPLUGIN_NOERR);
    // Both searches report to the same object, so the second find of the name is the one made
    // under the other type.
    ZUVCSBonjourServiceData *ofOtherType = reports.waitForCount("Twin", false, 2);
    ASSERT_NE(ofOtherType, nullptr);
    EXPECT_NE(ofOtherType, ofChannelType);
    EXPECT_EQ(firstPort(ofOtherType), 7202);

    // Its removal marks its own record only.
    router.reset();
    EXPECT_EQ(reports.waitForCount("Twin", true, 1), ofOtherType);
    EXPECT_EQ(ofChannelType->m_removed, 0);
    EXPECT_EQ(firstPort(ofChannelType), 7201);
}

TEST_F(ZUVCSBonjourTest, ABrowserStoppedFromItsOwnCallbackEndsItsSearchAndCanSearchAgain) {
    struct Stopper {
        // Atomic because the callback raises it while the test thread polls it.
        std::atomic<int> calls{0};
        static void callback(ZUVCSBonjourBrowserData *browser, ZUVCSBonjourServiceData *, void *user) {
            // The search is still running on this thread while it is stopped.
            EXPECT_EQ(zuvCSBonjour_stopServiceBrowser(browser), ZUVPLUGIN_NOERR);
            EXPECT_EQ(zuvCSBonjour_stopServiceBrowser(browser), ZUVPLUGIN_NOERR);
            // Even after the stop, a new search is refused here, because the old one cannot finish
            // until this callback returns.
            EXPECT_EQ(zuvCSBonjour_findServices(browser, "local.", kType, callback, user), ZUVPLUGIN_GENERIC_ERR);
            // Counted last, so the test thread moves on only after the checks above. It may then
            // call findServices before this callback has returned, and that call must still
            // succeed.
            ++static_cast<Stopper *>(user)->calls;
        }
    } stopper;
    Publication channel("Stopper", 7301);
    ASSERT_EQ(channel.started, ZUVPLUGIN_NOERR);
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(zuvCSBonjour_findServices(&browser_, "local.", kType, Stopper::callback, &stopper), ZUVPLUGIN_NOERR)
            << "round " << round;
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (stopper.calls < round && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Exact equality also shows that a stopped search makes no further calls.
        ASSERT_EQ(stopper.calls.load(), round);
    }
    // The last search, stopped from its callback, ends with the dispose.
    EXPECT_EQ(zuvCSBonjour_diposeBrowserData(&browser_), ZUVPLUGIN_NOERR);
    EXPECT_EQ(stopper.calls.load(), 3);
}

TEST_F(ZUVCSBonjourTest, MonitorReportsTheTXTRecord) {
    // The suite publishes without TXT records; another publisher sets one.
    Registration registration;
    // A TXT string starts with its length: 0x0B is 11, the size of "state=ready". The array has 13
    // bytes, and the sizeof minus 1 below passes 12, leaving out the terminating zero.
    const char record[] = "\x0Bstate=ready";
    // This library takes the port in network byte order, hence htons. Without a callback the
    // outcome of the registration is not reported, so the search below is what confirms it.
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
        // The data is binary with an explicit length, and its first byte is a count, so it is
        // copied by length and not as a C string.
        out->data.assign(reinterpret_cast<const char *>(s->m_lastMonitorData), s->m_lastMonitorDataLength);
        // Raised after type and data are stored, so the polling loop below cannot leave before
        // there is something to compare.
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
        // The monitor is still running and may report again, so the atomic counter alone does not
        // protect the string.
        std::lock_guard lock(seen.mutex);
        // 16 is the DNS record type number of TXT.
        EXPECT_EQ(seen.type, 16);
        EXPECT_EQ(seen.data, std::string(record, sizeof record - 1));
    }
    // StopMonitor stops the same service once more when the test ends, so a second stop has to be
    // tolerated.
    EXPECT_EQ(zuvCSBonjour_stopServiceMonitor(service), ZUVPLUGIN_NOERR);
    EXPECT_EQ(service->m_monitor, nullptr);
}

TEST_F(ZUVCSBonjourTest, MissingArguments) {
    ZUVCSBonjourPublisher publisher{};
    EXPECT_EQ(zuvCSBonjour_startPublishingService(&publisher, "local.", nullptr, "x", 1), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSBonjour_startPublishingService(nullptr, "local.", kType, "x", 1), ZUVPLUGIN_PARAM_ERR);
    // A missing name or type in a search gives the memory error code, unlike publishing above,
    // which gives the parameter error.
    EXPECT_EQ(zuvCSBonjour_findFirstService(&browser_, "local.", kType, nullptr, 10), ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(zuvCSBonjour_findServices(&browser_, "local.", nullptr, Reports::callback, nullptr),
              ZUVPLUGIN_MEMALLOC_ERR);
    // Starts non-zero to show that the getter clears its output even when it fails.
    uint16_t port = 1;
    EXPECT_EQ(zuvCSBonjour_getFirstPort(&browser_, nullptr, &port), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(port, 0);
    // Stopping a browser that is not searching, twice, is harmless; it can search afterwards.
    EXPECT_EQ(zuvCSBonjour_stopServiceBrowser(&browser_), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSBonjour_stopServiceBrowser(&browser_), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSBonjour_findFirstService(&browser_, "local.", kType, "Nobody", 100), ZUVPLUGIN_TIMEOUT_ERR);
}
