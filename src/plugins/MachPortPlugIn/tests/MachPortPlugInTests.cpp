// The MachPortPlugIn bundle loaded by the plug-in engine: connecting to a
// companion process started by the TaskManager plug-in, sending to it,
// noticing its end; serving a port whose messages go to the observer; the
// synchronous and asynchronous connects with their time-outs; and instances
// freed while their port and tick are at work on other threads.
#include "plugins/MachPortPlugIn/MachPortPlugIn.h"
#include "plugins/MachPortPlugIn/tests/observer/MachPortTestObserver.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/base/RunLoop.h"
#include "plugins/TaskManager/TaskManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <future>
#include <thread>

using namespace zuv;
using namespace zuv::test;
using namespace std::chrono_literals;

namespace {

// Runs this thread's run loop until done() or the limit.
bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s) {
    // The deadline uses the steady clock, so a change of the wall clock can neither cut the wait
    // short nor stretch it.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Ticks and port callbacks scheduled on this thread's loop need this call to run; a plain
        // sleep would starve them. The short slice of 0.01 keeps done() polled often.
        RunLoop::current()->run(RunLoop::DefaultMode, 0.01);
    }
    return true;
}

// The condition is never true, so runUntil() ends at its limit and its false result is dropped.
// Tests use this to give a second, unwanted notification time to arrive.
void runFor(std::chrono::milliseconds time) {
    runUntil([] { return false; }, time);
}

struct Sent {
    int32_t success;
    std::string reply;
};

class MachPort : public BuiltPlugInTest {
  protected:
    // The observer's bundle goes into the engine's folder before loadInstance(), because its
    // instance is created by name right after. TearDown() frees the two instances made here.
    void SetUp() override {
        installBundle(engine.folder.path(), "MachPortTestObserver");
        loadInstance({"MachPortPlugIn", "TaskManager"}, "MachPortPlugIn");
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "MachPortTestObserver", &observer_),
                  ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "TaskManager", &taskManager_),
                  ZUVPLUGIN_NOERR);
    }
    // Tasks go first, then the base class's teardown, then the observer and the task manager. The
    // leak check comes last so that it also covers the frees above it.
    void TearDown() override {
        for (ZUVPlugInEntry *task : tasks_) {
            // a companion still running ends here, by its process id
            if (const int32_t pid = pidOf(task); pid > 0) kill(pid, SIGKILL);
            // A task reports process id 0 once its process has ended, and the task instance is
            // freed after that. The pid > 0 test above matters because kill() with 0 would signal
            // the test's own process group.
            EXPECT_TRUE(waitUntil([&] { return pidOf(task) == 0; }));
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, task), ZUVPLUGIN_NOERR);
        }
        BuiltPlugInTest::TearDown();
        // observer_ is null here when a test has already freed the observer itself.
        for (ZUVPlugInEntry *other : {observer_, taskManager_})
            if (other) {
                EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, other), ZUVPLUGIN_NOERR);
            }
        EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
    }

    // Reads the plug-in's own state directly, so tests can check fields that no selector returns.
    // Without an entry it means the fixture's instance.
    MachPortLocals &locals(ZUVPlugInEntry *entry = nullptr) {
        return *static_cast<MachPortLocals *>((entry ? entry : instance)->m_locals);
    }
    MachPortTestObserverLocals &observed() { return *static_cast<MachPortTestObserverLocals *>(observer_->m_locals); }

    // A program started by the task plug-in; its task is ended and freed at the end of the test.
    ZUVPlugInEntry *launch(const char *path, std::vector<const char *> arguments = {}) {
        SelectorBlock<TaskManagerLaunchParams> b;
        // An empty argument list is passed as null with a count of 0. m_task starts as null, so a
        // launch that writes nothing gives a null task, which is not added to tasks_.
        b.p = {path, arguments.empty() ? nullptr : arguments.data(), int32_t(arguments.size()), 0, nullptr};
        EXPECT_EQ(callSelector(&engine.engine, taskManager_, kTaskManagerLaunchTask, b), ZUVPLUGIN_NOERR);
        ZUVPlugInEntry *task = copyOf(b.p.m_task);
        if (task) tasks_.push_back(task);
        return task;
    }
    ZUVPlugInEntry *launchCompanion() { return launch(ZUV_MESSAGE_PORT_COMPANION); }
    // The selector's result is not checked here. Callers poll this value and take 0 to mean that
    // no process is running.
    int32_t pidOf(ZUVPlugInEntry *task) {
        SelectorBlock<TaskManagerProcessIDParams> b;
        callSelector(&engine.engine, task, kTaskManagerGetProcessID, b);
        return copyOf(b.p.m_pid);
    }
    ZUVErr endTask(ZUVPlugInEntry *task, int32_t force) {
        SelectorBlock<TaskManagerEndForceParams> b;
        b.p = {force, {0, 0}};
        return callSelector(&engine.engine, task, kTaskManagerSetEndForce, b);
    }

    // A null second argument means the fixture's instance, as in the helpers below. ASSERT_EQ
    // returns from this helper alone, so the calling test goes on after a failure.
    void setObserver(ZUVPlugInEntry *observer, ZUVPlugInEntry *of = nullptr) {
        SelectorBlock<MachPortSetObserverParams> b;
        b.p.m_observer = observer;
        ASSERT_EQ(callSelector(&engine.engine, of ? of : instance, kMachPortSetObserver, b), ZUVPLUGIN_NOERR);
    }
    // Returns before the outcome is known. The tests must then run this thread's run loop until
    // the observer is notified or m_valid changes.
    void connectAsync(const char *name, ZUVPlugInEntry *task, int32_t timeout, ZUVPlugInEntry *of = nullptr) {
        SelectorBlock<MachPortConnectWithTaskAsyncParams> b;
        b.p = {name, task, timeout};
        ASSERT_EQ(callSelector(&engine.engine, of ? of : instance, kMachPortConnectWithTaskAsync, b),
                  ZUVPLUGIN_NOERR);
    }
    // The result of 'ctsk'; 7 when it answered nothing.
    int32_t connectWithTask(const char *name, ZUVPlugInEntry *task, int32_t timeout) {
        SelectorBlock<MachPortConnectWithTaskParams> b;
        // 7 is neither of the real answers 0 and 1, so finding it afterwards proves that the
        // plug-in did not write the result.
        b.p = {name, task, timeout, 7};
        EXPECT_EQ(call(kMachPortConnectWithTask, b), ZUVPLUGIN_NOERR);
        // The records are packed, so the field is copied out instead of being bound by reference
        // at an address that may be misaligned.
        return copyOf(b.p.m_result);
    }
    int32_t connect(const char *name) {
        SelectorBlock<MachPortConnectParams> b;
        b.p = {name, 7};
        EXPECT_EQ(call(kMachPortConnect, b), ZUVPLUGIN_NOERR);
        return copyOf(b.p.m_result);
    }
    // The calling thread matters: the last test runs this through performSync() so that the port
    // is served by another thread's run loop.
    void serve(const char *name, ZUVPlugInEntry *of = nullptr) {
        SelectorBlock<MachPortCreateServerParams> b;
        b.p = {name, nullptr};
        ASSERT_EQ(callSelector(&engine.engine, of ? of : instance, kMachPortCreateServer, b), ZUVPLUGIN_NOERR);
    }
    // 'sndm'; success -1 when the plug-in left the block as it was.
    Sent send(int32_t type, const std::string &text, float timeout) {
        SelectorBlock<MachPortSendParams> b;
        ZUVValueRef data = createValueRef(Value(Value::Data(text.begin(), text.end())));
        // The reply starts as null and success as -1, so a call that returns without error but
        // writes nothing can be told from a failed send, which gives 0.
        b.p = {type, timeout, data, nullptr, -1};
        EXPECT_EQ(call(kMachPortSend, b), ZUVPLUGIN_NOERR);
        ZUVValueRelease(data);
        Sent sent{copyOf(b.p.m_success), "<none>"};
        // The reply reference belongs to the caller once the selector returns. Its bytes are
        // copied into the string before it is released.
        if (ZUVValueRef reply = copyOf(b.p.m_returnData)) {
            const Value::Data &bytes = *valueOf(reply)->data();
            sent.reply.assign(bytes.begin(), bytes.end());
            ZUVValueRelease(reply);
        }
        return sent;
    }

    TempRoots roots_; // the companions inherit these roots
    ZUVPlugInEntry *observer_ = nullptr;
    ZUVPlugInEntry *taskManager_ = nullptr;
    std::vector<ZUVPlugInEntry *> tasks_;
};

// A request on a remote port of the test's own; "<none>" for no reply data.
std::string request(ZUVMessagePortRef port, int32_t id, const std::string &text) {
    ZUVValueRef data = createValueRef(Value(Value::Data(text.begin(), text.end())));
    ZUVValueRef reply = nullptr;
    // In the served-port test the thread that waits here is also the one that created the port, so
    // the request is answered while this call is waiting.
    const int32_t result = ZUVMessagePortSendRequest(port, id, data, 10, 10, kZUVRunLoopDefaultMode, &reply);
    ZUVValueRelease(data);
    // Failures become text such as "<failed -1>", which never equals an expected answer. A sender
    // in a loop can therefore compare one string and ignore errors.
    if (result != kZUVMessagePortSuccess) return "<failed " + std::to_string(result) + ">";
    if (!reply) return "<none>";
    const Value::Data &bytes = *valueOf(reply)->data();
    std::string text_(bytes.begin(), bytes.end());
    ZUVValueRelease(reply);
    return text_;
}

} // namespace

// The sizes follow from the packed fields. A connect takes 12 bytes, an 8-byte name and a 4-byte
// result; a send takes 28, from 4 + 4 + 8 + 8 + 4.
TEST_F(MachPort, DescribesItselfWithTheSizesOfItsRecords) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "MachPortPlugIn", &plugIn), ZUVPLUGIN_NOERR);
    expectIdentity(&engine.engine, plugIn,
                   {"MachPortPlugIn", "providing mach message port server/client", ZUV_FOURCC('P', 'L', 'U', 'G'),
                    ZUV_FOURCC('M', 'S', 'G', 'P'), 4, 96, "D173D9C7-CE5B-4FAD-82B3-07DC135DF0EA"},
                   {{kMachPortCreateServer, 16},
                    {kMachPortConnect, 12},
                    {kMachPortConnectWithTask, 24},
                    {kMachPortConnectWithTaskAsync, 20},
                    {kMachPortSend, 28},
                    {kMachPortSetObserver, 8},
                    {kMachPortInvalidate, 4},
                    {kMachPortStopConnectionLoop, 4}});
}

// Follows one connection from start to end: connect, answered send, timed-out send, death of the
// companion, and a send with no port left.
TEST_F(MachPort, ConnectsToACompanionStartedAsATaskSendsToItAndHearsOfItsEndOnce) {
    ZUVPlugInEntry *task = launchCompanion();
    ASSERT_NE(task, nullptr);
    setObserver(observer_);
    connectAsync(nullptr, task, 10000); // the companion's "<pid>_zuv.plugin.link"
    ASSERT_TRUE(runUntil([&] { return observed().connected.load() > 0; }));
    // The observer stores the sender before it raises a count, so once the count is seen the
    // sender belongs to that notification.
    EXPECT_EQ(observed().lastSender.load(), instance);
    EXPECT_EQ(locals().m_valid, 1);
    EXPECT_EQ(locals().m_connectionTimer, nullptr) << "the tick stopped once connected";
    char expectedName[64];
    std::snprintf(expectedName, sizeof expectedName, "%d_zuv.plugin.link", pidOf(task));
    EXPECT_STREQ(ZUVMessagePortGetName(locals().m_port), expectedName);

    const Sent hello = send(5, "hello", 10.0f);
    EXPECT_EQ(hello.success, 1);
    EXPECT_EQ(hello.reply, "frame:hello");
    // -1 sends with 0.02 s: too short for a reply that takes 300 ms
    const Sent hurried = send(9, "", -1.0f);
    EXPECT_EQ(hurried.success, 0);
    EXPECT_EQ(hurried.reply, "<none>");
    EXPECT_EQ(locals().m_valid, 1) << "a time-out leaves the port usable";
    EXPECT_EQ(send(5, "again", 10.0f).reply, "frame:again") << "the late reply is not taken for this one";

    // SIGKILL gives the companion no chance to say goodbye, so the invalidation has to come from
    // noticing that its port is gone.
    kill(pidOf(task), SIGKILL);
    ASSERT_TRUE(runUntil([&] { return observed().invalidated.load() > 0; }));
    EXPECT_EQ(locals().m_valid, 0);
    EXPECT_EQ(locals().m_port, nullptr);
    // Keeps the loop running after the first notification, so that a repeated one would be counted
    // before the next check.
    runFor(200ms);
    EXPECT_EQ(observed().invalidated.load(), 1);
    EXPECT_EQ(send(5, "late", 10.0f).success, -1) << "not connected: the block is left alone";
    EXPECT_EQ(observed().connected.load(), 1);
}

TEST_F(MachPort, EndForcesZeroAndFiveEachEndACompanion) {
    setObserver(observer_);
    for (int32_t force : {kTaskEndByItself, kTaskEndKill}) {
        SCOPED_TRACE(force);
        // The observer outlives both rounds and its counts add up, so each round compares with the
        // count at its own start.
        const int32_t before = observed().invalidated.load();
        ZUVPlugInEntry *task = launchCompanion();
        ASSERT_NE(task, nullptr);
        // The number is kept now because the task answers 0 once the process has ended, and the
        // reaping check below still needs it.
        const int32_t pid = pidOf(task);
        connectAsync(nullptr, task, 10000);
        // Waits for m_valid rather than the connected count, which is already above zero in the
        // second round.
        ASSERT_TRUE(runUntil([&] { return locals().m_valid == 1; }));
        // force 0: asked to end, it ends by itself
        if (force == kTaskEndByItself) {
            EXPECT_EQ(send(3, "", 10.0f).reply, "bye");
        }
        EXPECT_EQ(endTask(task, force), ZUVPLUGIN_NOERR);
        EXPECT_TRUE(runUntil([&] { return pidOf(task) == 0; }));
        // Signal 0 delivers nothing and only tests whether the process exists. A zombie still
        // exists, so this turns true only after the process has been reaped.
        EXPECT_TRUE(waitUntil([&] { return kill(pid, 0) != 0; })) << "and reaped";
        EXPECT_TRUE(runUntil([&] { return observed().invalidated.load() == before + 1; }));
    }
}

// Calls without time or task leave the result untouched, while a real wait answers 1 or 0. The
// calls share one instance, so each starts from the state the previous one left.
TEST_F(MachPort, ConnectWithTaskWaitsForTheProcessAndAnswersNothingWithoutATaskOrTime) {
    ZUVPlugInEntry *task = launchCompanion();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(connectWithTask("given", task, 0), 7) << "no time";
    EXPECT_EQ(connectWithTask("given", nullptr, 500), 7) << "no task";
    EXPECT_EQ(locals().m_port, nullptr);
    EXPECT_STREQ(locals().m_identifier, "given") << "the name is kept all the same";
    // With a null name the companion's own name is used, in place of "given" kept from the calls
    // above.
    EXPECT_EQ(connectWithTask(nullptr, task, 10000), 1);
    EXPECT_EQ(send(5, "sync", 10.0f).reply, "frame:sync");
    // a task that never has a process: false once the time has passed
    EXPECT_EQ(connectWithTask(nullptr, taskManager_, 150), 0);
    // The failed connect also dropped the port that the successful one had opened.
    EXPECT_EQ(locals().m_port, nullptr);
}

TEST_F(MachPort, AConnectWhoseTaskNeverComesUpTimesOutOnceAndStopsItsTick) {
    setObserver(observer_);
    connectAsync("never", taskManager_, 300); // an instance that launched nothing: process id 0
    // The tick exists as soon as the call returns, before the run loop has run at all.
    EXPECT_NE(locals().m_connectionTimer, nullptr);
    ASSERT_TRUE(runUntil([&] { return observed().timedOut.load() > 0; }));
    EXPECT_EQ(locals().m_connectionTimer, nullptr);
    // Another full time-out period passes, so a tick that was still alive could report a second
    // time.
    runFor(300ms);
    EXPECT_EQ(observed().timedOut.load(), 1);
    EXPECT_EQ(observed().connected.load(), 0);
    // and nothing at all without a task or a time
    connectAsync("never", nullptr, 300);
    connectAsync("never", taskManager_, 0);
    EXPECT_EQ(locals().m_connectionTimer, nullptr);
}

TEST_F(MachPort, TheAsynchronousConnectKeepsItsOwnCopyOfTheName) {
    // The process id in the name keeps test processes running at the same time from reaching each
    // other's ports.
    const std::string name = "copied-" + std::to_string(getpid());
    ZUVPlugInEntry *server = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "MachPortPlugIn", &server), ZUVPLUGIN_NOERR);
    serve(name.c_str(), server);
    // The serving instance needs an observer as well, since the reply data checked below comes
    // from it.
    setObserver(observer_, server);
    ZUVPlugInEntry *task = launch("/bin/sleep", {"30"}); // any process: the name is given
    ASSERT_NE(task, nullptr);
    setObserver(observer_);
    {
        std::string caller = name; // the caller's text, gone before the first tick
        // The text is overwritten and freed before this thread's run loop runs again, so the later
        // connection can succeed only with a name the plug-in copied.
        connectAsync(caller.c_str(), task, 10000);
        std::fill(caller.begin(), caller.end(), 'x');
    }
    ASSERT_TRUE(runUntil([&] { return observed().connected.load() > 0; }));
    EXPECT_EQ(send(6, "to the server", 10.0f).reply, "observed 6:to the server");
    // The connect notification had stored the client instance here; the message then replaced it
    // with the serving one.
    EXPECT_EQ(observed().lastSender.load(), server) << "the serving instance told its observer";
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, server), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(runUntil([&] { return observed().invalidated.load() > 0; }))
        << "the served port went with its instance";
}

// The port stays the same throughout while the observer goes from unset to set to freed, and the
// same request shows the difference each time.
TEST_F(MachPort, AServedPortAnswersWithoutDataUntilAnObserverIsSet) {
    const std::string name = "served-" + std::to_string(getpid());
    serve(name.c_str());
    ASSERT_NE(locals().m_port, nullptr);
    EXPECT_FALSE(ZUVMessagePortIsRemote(locals().m_port));
    ZUVMessagePortRef remote = ZUVMessagePortCreateRemote(name.c_str(), nullptr);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(request(remote, 4, "ping"), "<none>");
    EXPECT_EQ(observed().messages.load(), 0);
    setObserver(observer_);
    EXPECT_EQ(request(remote, 4, "ping"), "observed 4:ping");
    EXPECT_EQ(observed().messages.load(), 1);
    EXPECT_EQ(observed().lastMessageType, 4);
    EXPECT_STREQ(observed().lastRequest, "ping");
    EXPECT_EQ(observed().lastSender.load(), instance);
    // an observer that is gone is not called
    ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, observer_), ZUVPLUGIN_NOERR);
    // Nulled so that TearDown() does not free it again. observed() must not be used after this,
    // since its memory went with the instance.
    observer_ = nullptr;
    // Earlier reports are dropped so that the error found below must come from the next request.
    reportedErrors().clear();
    EXPECT_EQ(request(remote, 4, "ping"), "<none>");
    // The port still holds the freed observer's pointer. The engine refuses it as no instance, and
    // the sender gets an answer without data.
    EXPECT_TRUE(wasReported(ZUVPLUGIN_NOT_AN_INSTANCE_ERR));
    ZUVMessagePortInvalidate(remote);
    ZUVMessagePortRelease(remote);
}

TEST_F(MachPort, ConnectAndInvalidateByName) {
    const std::string name = "named-" + std::to_string(getpid());
    // A missing server is a normal answer of 0, not a selector error; connect() itself expects no
    // error.
    EXPECT_EQ(connect(name.c_str()), 0) << "nobody serves it yet";
    EXPECT_EQ(locals().m_valid, 0);
    ZUVPlugInEntry *server = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "MachPortPlugIn", &server), ZUVPLUGIN_NOERR);
    serve(name.c_str(), server);
    std::string caller = name;
    EXPECT_EQ(connect(caller.c_str()), 1);
    EXPECT_EQ(locals().m_valid, 1);
    EXPECT_STREQ(locals().m_identifier, name.c_str());
    EXPECT_NE(locals().m_identifier, caller.c_str()) << "a copy of its own";
    EXPECT_EQ(send(1, "x", 10.0f).success, 1);

    SelectorBlock<MachPortInvalidateParams> invalidate;
    EXPECT_EQ(call(kMachPortInvalidate, invalidate), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(invalidate.p.m_result), 1);
    EXPECT_EQ(locals().m_port, nullptr);
    // A new block is used because the first already holds a 1, which would hide that the second
    // call writes nothing.
    SelectorBlock<MachPortInvalidateParams> again;
    EXPECT_EQ(call(kMachPortInvalidate, again), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(again.p.m_result), 0) << "no port: nothing written";
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, server), ZUVPLUGIN_NOERR);
}

TEST_F(MachPort, InstancesFreedWhileTheirPortAndTickWorkOnOtherThreads) {
    // A thread whose run loop serves the ports; senders on a thread of their
    // own; the main run loop runs the ticks; each instance is freed from yet
    // another thread while all of them are at work.
    std::promise<std::shared_ptr<RunLoop>> ready;
    std::thread serving([&] {
        // The loop is handed over before it starts running, and get() below blocks until then, so
        // the main thread never sees an unset loop.
        ready.set_value(RunLoop::current());
        RunLoop::current()->run(RunLoop::DefaultMode, RunLoop::Forever);
    });
    std::shared_ptr<RunLoop> loop = ready.get_future().get();
    setObserver(observer_);
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        // A name for each round keeps a late request from reaching the port of the next round.
        const std::string name = "busy-" + std::to_string(getpid()) + "-" + std::to_string(round);
        ZUVPlugInEntry *busy = nullptr;
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "MachPortPlugIn", &busy),
                  ZUVPLUGIN_NOERR);
        setObserver(observer_, busy);
        loop->performSync([&] { serve(name.c_str(), busy); });
        ZUVPlugInEntry *ticking = nullptr;
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "MachPortPlugIn", &ticking),
                  ZUVPLUGIN_NOERR);
        setObserver(observer_, ticking);
        // The task manager instance has launched nothing, so the connect can't succeed, and 60
        // seconds outlast the test. The tick is therefore still active when the instance is freed.
        connectAsync("nobody", taskManager_, 60000, ticking);

        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};
        // Once the port is freed, requests fail and are simply not counted; the thread goes on
        // sending until stop is set, so sends overlap the free.
        std::thread sender([&] {
            ZUVMessagePortRef remote = ZUVMessagePortCreateRemote(name.c_str(), nullptr);
            while (remote && !stop.load())
                if (request(remote, 2, "busy") == "observed 2:busy") answered.fetch_add(1);
            if (remote) ZUVMessagePortRelease(remote);
        });
        std::thread freeing([&] {
            // Varies the moment of the free: round 0 waits for 1 answer, round 3 for 4 and round 5
            // for 2. After 2 seconds it frees anyway, so a stalled sender can't hang the test.
            waitUntil([&] { return answered.load() > round % 4; }, 2s);
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, busy), ZUVPLUGIN_NOERR);
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, ticking), ZUVPLUGIN_NOERR);
            stop.store(true);
        });
        // The main thread has to keep its run loop going here, since the ticks run on it while the
        // other thread frees their instance.
        runUntil([&] { return stop.load(); });
        freeing.join();
        sender.join();
        runFor(20ms);
    }
    // stop() ends the endless run so that join() can return; destroying a thread that is still
    // joinable would terminate the process.
    loop->stop();
    serving.join();
    EXPECT_EQ(observed().timedOut.load(), 0);
}
