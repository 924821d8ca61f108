// Message ports: requests and replies between ports of this process and of a
// companion process, the private folder and socket, names held while a server
// lives, time-outs, servers that go away, untrusted records on both sides and
// peers of another user.
#include "platform/base/RunLoop.h"
#include "platform/base/ZUVMessagePort.h"
#include "platform/base/ZUVMessagePortRecord.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <grp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn, so that the companion starts with the environment of this process.
extern char **environ;

using namespace zuv;
using namespace std::chrono_literals;

namespace {

// unique_ptr calls this for non-null ports only, so a refused creation can be wrapped in a Port
// and tested directly, and a port created against expectation is still released.
struct PortDeleter {
    void operator()(ZUVMessagePortRef port) const { ZUVMessagePortRelease(port); }
};
using Port = std::unique_ptr<ZUVMessagePort, PortDeleter>;

// The caller owns the returned reference: request() releases its own, while Server::answer returns
// one as the reply.
ZUVValueRef bytesValue(const std::string &text) { return createValueRef(Value(Value::Data(text.begin(), text.end()))); }

// The text of reply data, "<none>" for none; releases the data.
std::string takeText(ZUVValueRef data) {
    if (!data) return "<none>";
    // A value of another kind gives a null pointer here, which is reported as text rather than
    // dereferenced.
    const Value::Data *bytes = valueOf(data)->data();
    std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : "<not data>";
    // Released only after the bytes were copied into text, since the pointer leads into the value.
    ZUVValueRelease(data);
    return text;
}

struct Sent {
    int32_t result;
    std::string reply;
};

// The time-outs are generous: a loaded machine running sanitized tests is slow.
Sent request(ZUVMessagePortRef port, int32_t id, const std::string &text, double receiveTimeout = 30,
             const char *mode = kZUVRunLoopDefaultMode) {
    ZUVValueRef data = bytesValue(text);
    ZUVValueRef reply = nullptr;
    const int32_t result = ZUVMessagePortSendRequest(port, id, data, 30, receiveTimeout, mode, &reply);
    ZUVValueRelease(data);
    return {result, takeText(reply)};
}

// A local port answering "<id>:<data>", counting its requests; id 0 answers without data.
struct Server {
    static ZUVValueRef answer(ZUVMessagePortRef port, int32_t id, ZUVValueRef data, void *info) {
        auto *self = static_cast<Server *>(info);
        // Atomic because the callout runs on the thread of the loop given to the constructor,
        // while the test reads the count from its own.
        self->requests.fetch_add(1);
        EXPECT_EQ(ZUVMessagePortGetInfo(port), info);
        // Returns before the data is looked at, so id 0 never depends on what was sent.
        if (id == 0) return nullptr;
        const Value::Data *bytes = valueOf(data)->data();
        return bytesValue(std::to_string(id) + ":" + std::string(bytes->begin(), bytes->end()));
    }
    // Creates the port with this object as its info and serves it on the given loop, by default
    // that of the calling thread. A refused name leaves port null, so tests check port before
    // going on.
    explicit Server(const char *name, const std::shared_ptr<RunLoop> &loop = RunLoop::current())
        : port(ZUVMessagePortCreateLocal(name, answer, this)) {
        if (port) loop->addFdSource(createMessagePortRunLoopSource(port.get()), RunLoop::CommonModes);
    }
    // A callout running elsewhere is over once the port is invalidated.
    ~Server() {
        // Must precede the destruction of the members, because a callout still running uses this
        // object through info.
        if (port) ZUVMessagePortInvalidate(port.get());
    }
    // Declared before port, so the counter exists before the port does and is destroyed after the
    // port is released.
    std::atomic<int> requests{0};
    Port port;
};

// Counts a port's invalidation callbacks (info: an std::atomic<int>).
void countInvalidation(ZUVMessagePortRef, void *info) { static_cast<std::atomic<int> *>(info)->fetch_add(1); }

// The companion process serving a name, ended by the test by its process id.
struct Companion {
    // Returns only once a remote port to the name can be made, so a test may connect at once
    // without racing the start of the process. Each attempt releases its trial port again.
    explicit Companion(const std::string &name) {
        const char *argv[] = {ZUV_MESSAGE_PORT_COMPANION, name.c_str(), nullptr};
        EXPECT_EQ(posix_spawn(&pid, ZUV_MESSAGE_PORT_COMPANION, nullptr, nullptr, const_cast<char **>(argv), environ),
                  0);
        EXPECT_TRUE(test::waitUntil([&] { return Port(ZUVMessagePortCreateRemote(name.c_str(), nullptr)) != nullptr; }))
            << "the companion never served " << name;
    }
    ~Companion() { end(SIGKILL); }
    void end(int signal) {
        // A pid of 0 means already ended. Passing it on would be harmful: kill with 0 signals the
        // whole process group of the test.
        if (pid <= 0) return;
        kill(pid, signal);
        // Reaping waits for the real end of the process, so its sockets are closed when end()
        // returns and tests can rely on the server being gone.
        waitpid(pid, nullptr, 0);
        pid = 0;
    }
    pid_t pid = 0;
};

// The socket's file name is the port's name itself, which is why names have to be valid file
// names.
std::string socketPath(const std::string &name) { return messagePortFolder() + "/" + name; }

// A raw client connection to a path (the ports' own checks left out).
int rawConnect(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed first, so the path stays terminated when strncpy fills all the bytes it is allowed.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const std::vector<uint8_t> &bytes) {
    // MSG_NOSIGNAL turns a write to a closed peer into a failed send instead of a SIGPIPE that
    // would end the test process. A partial send counts as failure too.
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// Runs this thread's loop until done() or the limit.
bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s) {
    // A condition that already holds returns true without running the loop. With a condition that
    // is never true this serves as a fixed wait, used to show that no further callback arrives.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Short slices let done() also watch things that do not wake the loop, such as a child's
        // exit or a raw socket.
        RunLoop::current()->run(RunLoop::DefaultMode, 0.01);
    }
    return true;
}

} // namespace

// Server and sender share one thread here, so a reply can only come if the send runs the loop in
// the given mode while it waits.
TEST(MessagePort, AnswersRequestsServedOnTheSendingThread) {
    test::TempRoots roots;
    Server server("sametime");
    ASSERT_TRUE(server.port);
    Port remote(ZUVMessagePortCreateRemote("sametime", nullptr));
    ASSERT_TRUE(remote);
    EXPECT_TRUE(ZUVMessagePortIsRemote(remote.get()));
    EXPECT_STREQ(ZUVMessagePortGetName(remote.get()), "sametime");
    struct Case {
        int32_t id;
        std::string data, reply;
    };
    // The 17 extra bytes keep the size off any round block boundary.
    const std::string large(3 * 1024 * 1024 + 17, 'x'); // larger than the socket buffers both ways
    for (const Case &c : {Case{5, "frame", "5:frame"}, Case{-7, "", "-7:"}, Case{0, "nothing back", "<none>"},
                          Case{9, large, "9:" + large}}) {
        const Sent sent = request(remote.get(), c.id, c.data);
        EXPECT_EQ(sent.result, kZUVMessagePortSuccess) << c.id;
        EXPECT_EQ(sent.reply.size(), c.reply.size()) << c.id;
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text; the
        // size check above gives the first hint.
        EXPECT_TRUE(sent.reply == c.reply) << c.id;
    }
    // null data arrives as empty data
    ZUVValueRef reply = nullptr;
    EXPECT_EQ(ZUVMessagePortSendRequest(remote.get(), 4, nullptr, 30, 30, kZUVRunLoopDefaultMode, &reply),
              kZUVMessagePortSuccess);
    EXPECT_EQ(takeText(reply), "4:");
    // Four cases and the null one make five; the refused sends below must leave this number
    // unchanged.
    EXPECT_EQ(server.requests.load(), 5);

    // what is no request to send
    ZUVValueRef text = createValueRef(Value("text"));
    // The value holds a string rather than data, so it is turned down before anything reaches the
    // server.
    EXPECT_EQ(ZUVMessagePortSendRequest(remote.get(), 1, text, 1, 1, kZUVRunLoopDefaultMode, nullptr),
              kZUVMessagePortTransportError);
    ZUVValueRelease(text);
    EXPECT_EQ(request(server.port.get(), 1, "to a local port").result, kZUVMessagePortTransportError);
    EXPECT_EQ(server.requests.load(), 5);
}

TEST(MessagePort, FolderAndSocketArePrivateAndAFolderThatIsNotIsRefused) {
    test::TempRoots roots;
    Server server("private");
    ASSERT_TRUE(server.port);
    struct stat st {};
    // lstat looks at the entry itself, so a link in place of the folder or socket would not pass
    // as its target.
    ASSERT_EQ(lstat(messagePortFolder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask keeps the set-id and sticky bits as well, so the mode must be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat(socketPath("private").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The running server is left alone; only the creation of new ports is expected to fail while
    // others can read the folder.
    ASSERT_EQ(chmod(messagePortFolder().c_str(), 0755), 0);
    EXPECT_FALSE(Port(ZUVMessagePortCreateRemote("private", nullptr))) << "a client refuses the folder";
    EXPECT_FALSE(Port(ZUVMessagePortCreateLocal("another", nullptr, nullptr))) << "and a server does";
    ASSERT_EQ(chmod(messagePortFolder().c_str(), 0700), 0);
    // With the mode restored the same server is reachable again, so the refusal came from the
    // folder's mode and not from a lost server.
    EXPECT_TRUE(Port(ZUVMessagePortCreateRemote("private", nullptr)));

    // a folder that is a link to a private folder is refused as well
    test::TempRoots linked;
    test::TempFolder target;
    // Only the parent is created: symlink fails if the folder's own path already exists.
    std::filesystem::create_directories(linked.userRoot() + "/Quorvane");
    // The target has the right mode, so the link is the one thing left to refuse.
    ASSERT_EQ(chmod(target.path().c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.path().c_str(), messagePortFolder().c_str()), 0);
    EXPECT_FALSE(Port(ZUVMessagePortCreateLocal("linked", nullptr, nullptr)));
}

TEST(MessagePort, NamesThatAreNoFileNamesOrDoNotFitASocketAreRefused) {
    test::TempRoots roots;
    for (const char *name : {"", ".hidden", "a/b", "../up"}) {
        EXPECT_FALSE(Port(ZUVMessagePortCreateLocal(name, nullptr, nullptr))) << name;
        EXPECT_FALSE(Port(ZUVMessagePortCreateRemote(name, nullptr))) << name;
    }
    EXPECT_FALSE(Port(ZUVMessagePortCreateLocal(nullptr, nullptr, nullptr)));
    // A Unix socket address holds about a hundred bytes of path, so 120 characters are too long
    // whatever the folder is.
    EXPECT_FALSE(Port(ZUVMessagePortCreateLocal(std::string(120, 'n').c_str(), nullptr, nullptr)));
    // This name is well formed; it fails because nothing listens under it.
    EXPECT_FALSE(Port(ZUVMessagePortCreateRemote("nobody-serves-this", nullptr)));
}

TEST(MessagePort, ASecondLiveServerOfANameIsRefused) {
    test::TempRoots roots;
    Server first("single");
    ASSERT_TRUE(first.port);
    EXPECT_FALSE(Port(ZUVMessagePortCreateLocal("single", nullptr, nullptr))) << "in this process";
    // Invalidation alone frees the name, although the port object itself lives until the end of
    // the test.
    ZUVMessagePortInvalidate(first.port.get());
    EXPECT_FALSE(ZUVMessagePortIsValid(first.port.get()));
    EXPECT_FALSE(std::filesystem::exists(socketPath("single"))) << "the socket went with its server";
    {
        // Scoped so that the name is free again before the companion below tries to serve it.
        Server second("single");
        ASSERT_TRUE(second.port) << "free again once the first ended";
    }
    {
        Companion companion("single");
        EXPECT_FALSE(Port(ZUVMessagePortCreateLocal("single", nullptr, nullptr))) << "served by another process";
        Port remote(ZUVMessagePortCreateRemote("single", nullptr));
        ASSERT_TRUE(remote);
        EXPECT_EQ(request(remote.get(), 5, "x").reply, "frame:x");
    }
}

TEST(MessagePort, ASocketFileLeftByAKilledServerIsReplacedByTheNextServer) {
    test::TempRoots roots;
    Companion companion("phoenix");
    // SIGKILL leaves the process no chance to remove its socket file, which sets up the stale file
    // this test needs.
    companion.end(SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(socketPath("phoenix"))) << "the dead server's socket file stays";
    EXPECT_FALSE(Port(ZUVMessagePortCreateRemote("phoenix", nullptr))) << "nobody answers there";

    // Creation has to tell a dead file from a live server: a file nobody answers on is replaced,
    // while a served name is refused as in the test before.
    Server next("phoenix");
    ASSERT_TRUE(next.port);
    Port remote(ZUVMessagePortCreateRemote("phoenix", nullptr));
    ASSERT_TRUE(remote);
    EXPECT_EQ(request(remote.get(), 2, "again").reply, "2:again");
}

TEST(MessagePort, ALateReplyIsDroppedAndTheNextRequestGetsItsOwn) {
    test::TempRoots roots;
    Companion companion("slow");
    Port remote(ZUVMessagePortCreateRemote("slow", nullptr));
    ASSERT_TRUE(remote);
    // The companion takes longer than 0.05 seconds over id 9, so its answer is still to come when
    // the next request goes out on the same port.
    EXPECT_EQ(request(remote.get(), 9, "", 0.05).result, kZUVMessagePortReceiveTimeout);
    EXPECT_TRUE(ZUVMessagePortIsValid(remote.get()));
    // Were the late answer to id 9 taken for this one, the reply would not be "frame:mine".
    EXPECT_EQ(request(remote.get(), 5, "mine").reply, "frame:mine");
    EXPECT_EQ(request(remote.get(), 7, "").reply, "<none>");

    // one way: no reply is waited for, and it is not taken for the next one's
    ZUVValueRef data = bytesValue("one way");
    // The null mode and null reply pointer ask for no answer. A leftover one would show up as "one
    // way" in the request after it.
    EXPECT_EQ(ZUVMessagePortSendRequest(remote.get(), 1, data, 30, 30, nullptr, nullptr), kZUVMessagePortSuccess);
    ZUVValueRelease(data);
    EXPECT_EQ(request(remote.get(), 1, "two way").reply, "two way");
}

TEST(MessagePort, AServerThatDiesInvalidatesItsRemotePortOnceOnTheCreatingLoop) {
    test::TempRoots roots;
    Companion companion("mortal");
    std::atomic<int> invalidations{0};
    Port remote(ZUVMessagePortCreateRemote("mortal", &invalidations));
    ASSERT_TRUE(remote);
    ZUVMessagePortSetInvalidationCallBack(remote.get(), countInvalidation);
    companion.end(SIGKILL);
    // The process is already reaped, yet the port learns of it through its source on this thread's
    // loop, which has not run since.
    EXPECT_TRUE(ZUVMessagePortIsValid(remote.get())) << "not before the loop ran";
    ASSERT_TRUE(runUntil([&] { return invalidations.load() > 0; }));
    EXPECT_FALSE(ZUVMessagePortIsValid(remote.get()));
    // Runs on for a while, so that a second callback would be counted before the check for exactly
    // one.
    runUntil([] { return false; }, 100ms);
    EXPECT_EQ(invalidations.load(), 1);
    // A port known to be invalid answers IsInvalid; BecameInvalidError, in the next test, is for
    // the send that discovers it.
    EXPECT_EQ(request(remote.get(), 5, "x").result, kZUVMessagePortIsInvalid);
}

// The three blocks share one counter: it stays 0 when the send reports the loss, becomes 1 when
// the loop finds it, and stays 1 when the owner invalidates the port.
TEST(MessagePort, ASendThatFindsTheServerGoneAnswersBecameInvalidWithoutACallback) {
    test::TempRoots roots;
    std::atomic<int> invalidations{0};
    {
        Companion companion("gone");
        Port remote(ZUVMessagePortCreateRemote("gone", &invalidations));
        ASSERT_TRUE(remote);
        ZUVMessagePortSetInvalidationCallBack(remote.get(), countInvalidation);
        companion.end(SIGKILL);
        // No loop pass lies between the kill and this send, so the send is the first to notice,
        // and its result takes the place of the callback.
        EXPECT_EQ(request(remote.get(), 5, "x").result, kZUVMessagePortBecameInvalidError);
        EXPECT_FALSE(ZUVMessagePortIsValid(remote.get()));
        runUntil([] { return false; }, 100ms);
        EXPECT_EQ(invalidations.load(), 0);
    }
    {
        // the server's last reply arrives; its end is seen afterwards
        Companion companion("farewell");
        Port remote(ZUVMessagePortCreateRemote("farewell", &invalidations));
        ASSERT_TRUE(remote);
        ZUVMessagePortSetInvalidationCallBack(remote.get(), countInvalidation);
        // For id 3 the companion replies and then ends by itself, so this request still succeeds.
        EXPECT_EQ(request(remote.get(), 3, "").reply, "bye");
        ASSERT_TRUE(runUntil([&] { return invalidations.load() > 0; }));
        EXPECT_EQ(invalidations.load(), 1);
        waitpid(companion.pid, nullptr, 0);
        // The process was reaped without a signal; clearing the pid keeps the destructor from
        // killing a process that may have been given the same number.
        companion.pid = 0;
    }
    {
        // invalidated by its owner: no callback
        Server server("owner");
        Port remote(ZUVMessagePortCreateRemote("owner", &invalidations));
        ASSERT_TRUE(remote);
        ZUVMessagePortSetInvalidationCallBack(remote.get(), countInvalidation);
        ZUVMessagePortInvalidate(remote.get());
        EXPECT_EQ(request(remote.get(), 1, "x").result, kZUVMessagePortIsInvalid);
        ZUVMessagePortInvalidate(server.port.get());
        runUntil([] { return false; }, 50ms);
        EXPECT_EQ(invalidations.load(), 1);
    }
}

TEST(MessagePort, RepliesThatNoServerSendsInvalidateThePort) {
    test::TempRoots roots;
    using namespace zuv::messageport;
    const uint8_t frame[4] = {'f', 'r', 'a', 'm'};
    std::vector<uint8_t> tooLong = encodeRecord(kReplyWithData, nullptr, 0);
    const uint32_t overLimit = kMaxRecordLength + 1;
    // Overwrites the length field, which follows the four bytes of the status. No body is sent, so
    // the port has to refuse on the header alone.
    std::memcpy(tooLong.data() + 4, &overLimit, 4);
    std::vector<uint8_t> noDataWithLength = encodeRecord(kReplyWithoutData, frame, 4);
    std::vector<uint8_t> short_ = encodeRecord(kReplyWithData, frame, 4);
    // The header still announces four bytes but only two follow.
    short_.resize(short_.size() - 2);
    struct Case {
        const char *name;
        std::vector<uint8_t> reply;
    };
    const Case cases[] = {{"over 16 MiB", tooLong},
                          {"unknown status", encodeRecord(2, frame, 4)},
                          {"no data but a length", noDataWithLength},
                          {"short, then the end", short_}};
    // A server of the port's folder that reads one request and writes the reply as given.
    Server makesTheFolder("folder");
    ASSERT_TRUE(makesTheFolder.port);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = socketPath("raw");
        // The previous case left its socket file behind, and bind fails on a path that exists.
        unlink(path.c_str());
        int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // Listening starts before the thread and the remote port, so the connection is queued even
        // if accept comes later.
        ASSERT_EQ(listen(listener, 1), 0);
        // A thread of its own is needed because request() blocks this one until the reply is
        // judged.
        std::thread server([&] {
            int fd = accept(listener, nullptr, nullptr);
            uint8_t request[64];
            recv(fd, request, sizeof request, 0);
            writeAll(fd, c.reply);
            // Ends the reply stream while the connection stays open for reading; without it the
            // short record would look like one still on its way.
            shutdown(fd, SHUT_WR);
            recv(fd, request, sizeof request, 0); // until the client is done
            close(fd);
        });
        std::atomic<int> invalidations{0};
        Port remote(ZUVMessagePortCreateRemote("raw", &invalidations));
        ASSERT_TRUE(remote);
        ZUVMessagePortSetInvalidationCallBack(remote.get(), countInvalidation);
        EXPECT_EQ(request(remote.get(), 5, "x").result, kZUVMessagePortBecameInvalidError);
        EXPECT_FALSE(ZUVMessagePortIsValid(remote.get()));
        // Released before the join, because the thread's last recv returns only when the client's
        // end is closed.
        remote.reset();
        server.join();
        close(listener);
        EXPECT_EQ(invalidations.load(), 0) << "the send reported it";
    }
}

TEST(MessagePort, AServerDropsAClientThatSendsWhatIsNoRequestAndServesTheOthers) {
    test::TempRoots roots;
    Server server("strict");
    ASSERT_TRUE(server.port);
    using namespace zuv::messageport;
    std::vector<uint8_t> tooLong = encodeRecord(5, nullptr, 0);
    const uint32_t overLimit = kMaxRecordLength + 1;
    std::memcpy(tooLong.data() + 4, &overLimit, 4);
    // A complete id of 5 but one byte of the length, so not even the header is whole.
    const uint8_t half[5] = {5, 0, 0, 0, 9};
    for (const auto &bytes : {tooLong, std::vector<uint8_t>(half, half + 5)}) {
        int fd = rawConnect(socketPath("strict"));
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(writeAll(fd, bytes));
        // Tells the server that nothing more will come, so the incomplete header cannot be taken
        // for a slow one.
        shutdown(fd, SHUT_WR);
        uint8_t byte;
        ssize_t got = -1;
        // The server is served by this thread's loop, so a blocking recv would wait forever;
        // polling gives -1 until the server closes and then 0.
        ASSERT_TRUE(runUntil([&] { return (got = recv(fd, &byte, 1, MSG_DONTWAIT)) >= 0; }));
        EXPECT_EQ(got, 0) << "closed without a reply";
        close(fd);
    }
    EXPECT_EQ(server.requests.load(), 0);
    Port remote(ZUVMessagePortCreateRemote("strict", nullptr));
    ASSERT_TRUE(remote);
    // A proper client is served after both bad ones, so dropping them did not end the server.
    EXPECT_EQ(request(remote.get(), 1, "fine").reply, "1:fine");
}

TEST(MessagePort, PortsServedOnAnotherThreadAnswerSendersOfManyThreadsUntilInvalidated) {
    test::TempRoots roots;
    std::promise<std::shared_ptr<RunLoop>> loopReady;
    std::thread serving([&] {
        // RunLoop::current() belongs to the calling thread, so the serving thread has to hand over
        // its own loop.
        loopReady.set_value(RunLoop::current());
        RunLoop::current()->run(RunLoop::DefaultMode, RunLoop::Forever);
    });
    std::shared_ptr<RunLoop> loop = loopReady.get_future().get();
    for (int round = 0; round < 20; ++round) {
        // Each round takes the same name, which works only if the round before gave it up
        // completely.
        auto server = std::make_unique<Server>("threads", loop);
        ASSERT_TRUE(server->port);
        std::atomic<int> answered{0}, failed{0};
        std::vector<std::thread> senders;
        for (int s = 0; s < 3; ++s)
            senders.emplace_back([&, s] {
                Port remote(ZUVMessagePortCreateRemote("threads", nullptr));
                // In odd rounds the server may be gone before this sender connects. In even rounds
                // a missing port shows as a count below 60.
                if (!remote) return;
                for (int i = 0; i < 20; ++i) {
                    const Sent sent = request(remote.get(), s + 1, std::to_string(i));
                    // Sender s uses id s + 1, so s = 1 with i = 7 must get "2:7"; another sender's
                    // reply differs in its prefix. Sends that fail are not counted, as odd rounds
                    // provoke them.
                    if (sent.result == kZUVMessagePortSuccess && sent.reply == std::to_string(s + 1) + ":" + std::to_string(i))
                        answered.fetch_add(1);
                    else if (sent.result == kZUVMessagePortSuccess)
                        failed.fetch_add(1); // someone else's reply
                }
            });
        // the server ends while the senders are at work (every other round)
        if (round % 2) ZUVMessagePortInvalidate(server->port.get());
        for (auto &t : senders)
            t.join();
        EXPECT_EQ(failed.load(), 0);
        if (round % 2 == 0) {
            // Three senders with twenty requests each. In odd rounds the number depends on timing,
            // so only mixed-up replies are checked.
            EXPECT_EQ(answered.load(), 60);
        }
        server.reset();
    }
    // The serving thread runs its loop without a time limit, so it has to be stopped before the
    // join.
    loop->stop();
    serving.join();
}

TEST(MessagePort, AsRootAChildOfAnotherUserCannotConnectAndIsDroppedWhenItGetsThere) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch a child to another user id";
    test::TempRoots roots;
    Server server("rooted");
    ASSERT_TRUE(server.port);
    // A way around the folder: a hard link to the socket in an open folder,
    // the socket opened to everyone.
    test::TempFolder open;
    ASSERT_EQ(chmod(open.path().c_str(), 0777), 0);
    const std::string link = open.file("socket");
    // The leading colons are needed because the local string named link hides the function.
    ASSERT_EQ(::link(socketPath("rooted").c_str(), link.c_str()), 0);
    // Both names lead to the same socket, so its mode changes at the original path too, and there
    // only the folder still keeps others out.
    ASSERT_EQ(chmod(link.c_str(), 0666), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t nogroup = 65534;
        // Groups and group id go first: after setuid the child no longer has the right to change
        // them.
        if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(65534) != 0) _exit(10);
        // The child leaves through _exit, so it does not run the destructors and exit handlers it
        // copied from the parent. Each code names the step that went wrong.
        if (ZUVMessagePortCreateRemote("rooted", nullptr)) _exit(11);   // the port refuses
        if (rawConnect(socketPath("rooted")) >= 0) _exit(12);            // the folder refuses
        int fd = rawConnect(link);
        if (fd < 0) _exit(13);
        const auto request = messageport::encodeRecord(5, nullptr, 0);
        if (!writeAll(fd, request)) _exit(0); // dropped already
        uint8_t byte;
        // Ending in 0 is right both for an orderly close and for a reset; a byte received would
        // mean the server answered.
        _exit(recv(fd, &byte, 1, 0) <= 0 ? 0 : 14); // dropped (closed or reset), unanswered
    }
    int status = -1;
    // The parent must keep running its loop, because the server that is to drop the child is
    // served on this thread; WNOHANG lets it look for the exit in between.
    ASSERT_TRUE(runUntil([&] { return waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(server.requests.load(), 0);
}
