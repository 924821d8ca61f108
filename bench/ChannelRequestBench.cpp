// Schedule edits through a channel: requests applied per second with 50
// logged-in clients on loopback, alternating a (non-continuous) attribute
// change and a time-based insert on one day. A request counts once its reply
// has reached all 50 clients and its day is saved. With hostilePeer:1 one more
// logged-in session floods the channel with status requests meanwhile (and
// reads the answers).
#include "server/tests/support/ChannelPeers.h"
#include "server/ZUVAutomatorChannel.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <poll.h>
#include <unistd.h>

namespace {

using TC = ZUVProjectTimecode;
constexpr size_t kClients = 50;

// A one-second playlist of the benchmark's day at the second, with one clip.
ZUVProjectContainer::Ptr playlistAtSecond(uint32_t second) {
    TC start = TC::withString("1.6.2030 00:00:00:00");
    start.addFrames(second * TC::framesPerSecond());
    return servertest::playlistWithClip(start, TC::withFrames(TC::framesPerSecond()));
}

// Serves the channel (its callbacks run on the main loop) and reads the
// clients until each holds the count of messages; false after ten seconds.
bool serveUntilEveryClientHas(std::vector<std::unique_ptr<servertest::RawClient>> &clients, size_t count) {
    std::vector<pollfd> sockets;
    for (const auto &client : clients) sockets.push_back({client->fd(), POLLIN, 0});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0, true);
        bool all = true;
        for (const auto &client : clients) {
            client->poll();
            all = all && client->messages.size() >= count;
        }
        if (all) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::poll(sockets.data(), sockets.size(), 1);
    }
}

std::string attributeRequest(const std::string &id, uint64_t count) {
    return "<requestAttribute>" +
           ZUVProjectAttribute::stringAttribute("Name " + std::to_string(count), 0)->encodeToXMLWithKey("zuvName", 0)->XMLString() +
           "<node>" + id + "</node></requestAttribute>";
}

// A session that logs in and then asks for the status as fast as the channel
// takes the requests, reading what comes back, until told to stop.
void floodWithStatusRequests(uint16_t port, const std::atomic<bool> &stop) {
    const int fd = servertest::connectToLoopback(port);
    if (fd < 0) return;
    const std::string login = std::string("handshake") + '\0' + "host flood" + '\0' + "ipv4" + '\0' + "appID borvel" +
                              '\0' + "user anna" + '\0';
    (void)!::write(fd, login.data(), login.size());
    std::string burst;
    for (int i = 0; i < 64; ++i) burst += std::string("requestStatus v0") + '\0';
    char buffer[65536];
    while (!stop) {
        pollfd waiting{fd, POLLIN | POLLOUT, 0};
        if (::poll(&waiting, 1, 10) <= 0) continue;
        if ((waiting.revents & POLLIN) && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0) break;
        if (waiting.revents & POLLOUT) (void)!::send(fd, burst.data(), burst.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    ::close(fd);
}

void BM_ChannelEditRequests(benchmark::State &state) {
    TC::fps25();
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    zuvCS_initHost("ChannelRequestBench", folder.path().c_str(), kZUVLogInfo, kZUVLogError, 0);
    const std::string bundle = folder.file("Bench.zuvchannel");
    std::filesystem::create_directories(bundle + "/Schedule");
    zuv::test::writeFile(bundle + "/config.xml",
                         "<channel><format>HD 1080i25</format><tcpport>0</tcpport>"
                         "<track><identifier>v0</identifier><name>Video</name></track>"
                         "<users><user><name>anna</name><rights>1</rights></user></users></channel>");
    auto channel = ZUVAutomatorChannel::initWithPath(bundle, nullptr, nullptr, nullptr, nullptr);
    channel->setFormat("HD 1080i25");
    if (!channel->start()) {
        state.SkipWithError("the channel could not listen");
        return;
    }
    std::vector<std::unique_ptr<servertest::RawClient>> clients;
    for (size_t i = 0; i < kClients; i++) {
        clients.push_back(std::make_unique<servertest::RawClient>(channel->netService()->port(), "borvel"));
        clients.back()->send("user anna");
        if (!clients.back()->waitFor("channelConnected")) {
            state.SkipWithError("a client could not log in");
            return;
        }
        clients.back()->messages.clear();
    }
    struct Flood {
        std::atomic<bool> stop{false};
        std::thread thread;
        ~Flood() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    } flood;
    if (state.range(0)) flood.thread = std::thread(floodWithStatusRequests, channel->netService()->port(), std::cref(flood.stop));
    servertest::RawClient &sender = *clients.front();
    auto target = playlistAtSecond(0);
    sender.send(servertest::insertRequest(*target));
    if (!serveUntilEveryClientHas(clients, 1)) {
        state.SkipWithError("the first insert was not answered");
        return;
    }

    // Requests go out in batches, as operators send them; the channel thread
    // answers each in turn and the ones queued together share one save.
    constexpr size_t kBatch = 100;
    size_t expected = 1;
    uint32_t second = 1;
    uint64_t count = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; i++, count++)
            if (count % 2 == 0)
                sender.send(attributeRequest(target->uid(), count));
            else
                sender.send(servertest::insertRequest(*playlistAtSecond(second++)));
        expected += kBatch;
        if (!serveUntilEveryClientHas(clients, expected)) {
            state.SkipWithError("a reply did not reach every client");
            return;
        }
        // Every save is done once the channel thread has run everything queued before.
        channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, [] {}, true);
    }
    state.counters["requests/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
    flood.stop = true;
    if (flood.thread.joinable()) flood.thread.join();
    clients.clear();
    channel->cleanUp();
}
BENCHMARK(BM_ChannelEditRequests)->ArgName("hostilePeer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace
