/*
 * Exercises the thread, mutex, semaphore, semaphore-thread and shared-memory wrappers on real
 * system objects, within one process and across forked ones. Where a second process is needed, a
 * Child runs a lambda and hands back its exit status, because a failed expectation inside the fork
 * would not reach the parent's results; a Baton pipe orders the steps where their order matters.
 * Semaphore names chosen here and shared memory keys carry the process id. Thread tests park a
 * routine on an atomic flag, so that the test knows what is running and what is queued before it
 * signals, drains, frees or cancels.
 */
#include "core/cs/ZUVCSMutex.h"
#include "core/cs/ZUVCSPThread.h"
#include "core/cs/ZUVCSSemaphore.h"
#include "core/cs/ZUVCSSharedMemory.h"

#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using zuv::test::waitUntil;

namespace {

// A forked child running fn; the test waits for it (or ends it) by its pid.
class Child {
  public:
    // The forked copy leaves through _exit, so it never returns into the test body or runs the
    // parent's exit handlers and static destructors. If fork fails, pid_ is -1 and started()
    // reports false.
    explicit Child(const std::function<int()> &fn) {
        pid_ = fork();
        if (pid_ == 0) _exit(fn());
    }
    // Ends and reaps a child that was not waited for, so a test that returns early from a failed
    // ASSERT leaves neither a running process nor a zombie.
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The child's exit status, -1 when it did not end normally.
    int wait() {
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return -1;
        // The pid is reaped and the system may reuse it; -1 keeps the destructor from killing a
        // stranger.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool started() const { return pid_ > 0; }

  private:
    pid_t pid_;
};

// One direction of a pipe between parent and child, to hand over steps.
class Baton {
  public:
    // A Baton has to exist before the Child is made, because the fork is what gives both processes
    // the same pipe.
    Baton() { EXPECT_EQ(pipe(fds_), 0); }
    ~Baton() {
        close(fds_[0]);
        close(fds_[1]);
    }
    void pass() { EXPECT_EQ(write(fds_[1], "x", 1), 1); }
    // Blocks until the other side has passed; each byte written satisfies one take.
    bool take() {
        char c;
        return read(fds_[0], &c, 1) == 1;
    }

  private:
    int fds_[2];
};

// Names and keys unique to this test process: other test processes run at the same time.
std::string uniqueName(const char *what) { return "zuvtest-" + std::to_string(getpid()) + "-" + what; }
// Each process gets a block of 16 keys, so i must stay below 16: pid 1000 owns 0x30000000 + 16000
// up to + 16015. The tests here use 0 to 2 and 4 to 7.
int32_t uniqueKey(int i) { return 0x30000000 + getpid() * 16 + i; }

} // namespace

// ---- threads ---------------------------------------------------------------------

TEST(zuvCSThread, JoinDetachAndTheJoinOfItself) {
    struct Shared {
        ZUVCSThread record;
        std::atomic<bool> go{false};
        ZUVErr selfJoin = 0;
    } shared;
    // Waits for go because the thread may start before init has finished filling the record it is
    // about to join.
    auto routine = [](void *arg) -> void * {
        auto *s = static_cast<Shared *>(arg);
        while (!s->go) std::this_thread::sleep_for(1ms);
        s->selfJoin = zuvCSThread_join(&s->record);
        return nullptr;
    };
    ASSERT_EQ(zuvCSThread_init(&shared.record, &shared, routine), ZUVPLUGIN_NOERR);
    shared.go = true;
    EXPECT_EQ(zuvCSThread_join(&shared.record), ZUVPLUGIN_NOERR);
    // The plain field can be read here because the join above has already waited for the thread
    // that wrote it.
    EXPECT_EQ(shared.selfJoin, ZUVPLUGIN_PARAM_ERR) << "a thread cannot join itself";
    EXPECT_EQ(shared.record.m_flags, uint32_t(ZUVCS_THREAD_JOINED));
    EXPECT_EQ(zuvCSThread_join(&shared.record), ZUVPLUGIN_NOERR) << "second join returns at once";
    // Detaching a joined thread succeeds but changes nothing, which the unchanged flags confirm.
    EXPECT_EQ(zuvCSThread_detach(&shared.record), ZUVPLUGIN_NOERR);
    EXPECT_EQ(shared.record.m_flags, uint32_t(ZUVCS_THREAD_JOINED)) << "never joined and detached";
    EXPECT_EQ(zuvCSThread_free(&shared.record), ZUVPLUGIN_NOERR);
    EXPECT_EQ(shared.record.m_thread, pthread_t());

    // Free of a running thread detaches it and does not wait. The detached
    // thread may look at its flag once more after this test has returned.
    static std::atomic<bool> release;
    // Set on each run, since a static keeps the value true from an earlier run when the tests are
    // repeated in one process.
    release = false;
    ZUVCSThread runner;
    ASSERT_EQ(zuvCSThread_init(&runner, &release, [](void *arg) -> void * {
                  while (!*static_cast<std::atomic<bool> *>(arg)) std::this_thread::sleep_for(1ms);
                  return nullptr;
              }),
              ZUVPLUGIN_NOERR);
    // The runner cannot end before release is set on the next line, so a free that joined would
    // hang here.
    EXPECT_EQ(zuvCSThread_free(&runner), ZUVPLUGIN_NOERR);
    release = true;
}

TEST(zuvCSThread, NamesAreCutTo15BytesAtACharacterBoundary) {
    struct Case {
        const char *name, *expected;
    } cases[] = {
        {"ingest", "ingest"},
        {"0123456789abcdefghij", "0123456789abcde"},
        {"0123456789abcd\xC3\xA9xyz", "0123456789abcd"}, // the 15th byte starts a two-byte character
    };
    for (const auto &c : cases) {
        // A thread of its own takes the name, so the thread running the tests keeps its own.
        std::thread([&] {
            EXPECT_EQ(zuvCSThread_setCurrentThreadName(c.name), ZUVPLUGIN_NOERR);
            char got[32] = {};
            pthread_getname_np(pthread_self(), got, sizeof got);
            EXPECT_STREQ(got, c.expected);
        }).join();
    }
}

// Release builds report a bad record through the return code, while builds without NDEBUG must die
// with a message that contains the given text. An empty record is treated like a null one.
TEST(zuvCSThread, NullRecordsAreCallerErrors) {
#ifdef NDEBUG
    EXPECT_EQ(zuvCSThread_join(nullptr), ZUVPLUGIN_PARAM_ERR);
    ZUVCSThread empty{};
    EXPECT_EQ(zuvCSThread_join(&empty), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSMutex_lock(nullptr), ZUVPLUGIN_PARAM_ERR);
    ZUVCSMutex invalid{};
    EXPECT_EQ(zuvCSMutex_lock(&invalid), ZUVPLUGIN_PARAM_ERR);
    ZUVCSSemaphore closed{};
    EXPECT_EQ(zuvCSSemaphore_signal(&closed), ZUVPLUGIN_PARAM_ERR);
#else
    EXPECT_DEATH(zuvCSThread_join(nullptr), "pThread");
    ZUVCSSemaphore closed{};
    EXPECT_DEATH(zuvCSSemaphore_signal(&closed), "m_semaphore");
#endif
}

// ---- mutexes ---------------------------------------------------------------------

TEST(zuvCSMutex, TryLockRespectsOwnerAndRecursion) {
    for (uint32_t options : {0u, uint32_t(ZUVCS_MUTEX_RECURSIVE)}) {
        ZUVCSMutex mutex;
        ASSERT_EQ(zuvCSMutex_init(&mutex, options), ZUVPLUGIN_NOERR);
        EXPECT_EQ(mutex.m_valid, 1);
        ASSERT_EQ(zuvCSMutex_lock(&mutex), ZUVPLUGIN_NOERR);
        ZUVErr fromOther = 0;
        // Tried from a second thread because ownership matters: a recursive mutex would let its
        // owner in again, but must still refuse others.
        std::thread([&] { fromOther = zuvCSMutex_tryLock(&mutex); }).join();
        EXPECT_EQ(fromOther, ZUVPLUGIN_MUTEX_LOCKED_ERR) << options;
        ZUVErr again = zuvCSMutex_tryLock(&mutex);
        if (options & ZUVCS_MUTEX_RECURSIVE) {
            EXPECT_EQ(again, ZUVPLUGIN_NOERR);
            // Undoes the second hold. A recursive mutex needs one unlock per successful lock, so
            // the unlock after this branch is the one that releases it.
            EXPECT_EQ(zuvCSMutex_unlock(&mutex), ZUVPLUGIN_NOERR);
        } else {
            EXPECT_EQ(again, ZUVPLUGIN_MUTEX_LOCKED_ERR);
        }
        EXPECT_EQ(zuvCSMutex_unlock(&mutex), ZUVPLUGIN_NOERR);
        EXPECT_EQ(zuvCSMutex_free(&mutex), ZUVPLUGIN_NOERR);
        EXPECT_EQ(mutex.m_valid, 0);
    }
}

TEST(zuvCSMutex, SharedMutexInSharedMemoryGuardsTwoProcesses) {
    ZUVCSSharedMemory shm;
    ASSERT_EQ(zuvCSSharedMemory_init(&shm, uniqueKey(0), sizeof(ZUVCSMutex) + sizeof(int64_t), 1), ZUVPLUGIN_NOERR);
    auto *mutex = static_cast<ZUVCSMutex *>(shm.m_pointer);
    // The counter lies directly behind the mutex in the segment, which is why the size asked for
    // is the sum of both. Exclusion comes from the mutex; volatile only makes each pass really
    // read and write memory.
    auto *counter = reinterpret_cast<volatile int64_t *>(mutex + 1);
    // Initialised before the fork, so both processes use one ready mutex and neither sets it up a
    // second time.
    ASSERT_EQ(zuvCSMutex_init(mutex, ZUVCS_MUTEX_SHARED), ZUVPLUGIN_NOERR);
    auto addMany = [&] {
        for (int i = 0; i < 20000; ++i) {
            zuvCSMutex_lock(mutex);
            *counter = *counter + 1;
            zuvCSMutex_unlock(mutex);
        }
        return 0;
    };
    Child child(addMany); // the child inherits the attachment
    ASSERT_TRUE(child.started());
    addMany();
    EXPECT_EQ(child.wait(), 0);
    // Two processes add 20000 each. Without mutual exclusion, two could read the same value and
    // one addition would be lost, leaving less than 40000.
    EXPECT_EQ(*counter, 40000);
    // The mutex lives inside the segment, so it is freed while the memory is still attached.
    zuvCSMutex_free(mutex);
    zuvCSSharedMemory_free(&shm);
}

// ---- semaphores ------------------------------------------------------------------

TEST(zuvCSSemaphore, NameLengthsAndDrainOnOpen) {
    ZUVCSSemaphore sem;
    // One byte over the limit: 256 characters are refused, while the 255 used below are accepted
    // and kept whole in m_name.
    std::string tooLong(256, 'n');
    EXPECT_EQ(zuvCSSemaphore_init(&sem, tooLong.c_str()), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);

    std::string longest = uniqueName("longest");
    longest.resize(255, 'x');
    ASSERT_EQ(zuvCSSemaphore_init(&sem, longest.c_str()), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::string(sem.m_name), longest);
    // Raises the count to 3, so that the reset by the second open can be seen through the first
    // handle.
    for (int i = 0; i < 3; ++i) zuvCSSemaphore_signal(&sem);

    // Opening the same name again starts at count 0.
    ZUVCSSemaphore again;
    ASSERT_EQ(zuvCSSemaphore_init(&again, longest.c_str()), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSSemaphore_testWait(&sem), ZUVPLUGIN_SEMAPHORE_NOT_LOCKED);
    zuvCSSemaphore_signal(&again);
    EXPECT_EQ(zuvCSSemaphore_testWait(&sem), ZUVPLUGIN_NOERR) << "one name, one count";
    EXPECT_EQ(zuvCSSemaphore_free(&again), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSSemaphore_free(&sem), ZUVPLUGIN_NOERR);
    EXPECT_EQ(sem.m_semaphore, nullptr);
}

TEST(zuvCSSemaphore, UnnamedSemaphoresAreDistinctAndOwnerOnly) {
    ZUVCSSemaphore a, b;
    ASSERT_EQ(zuvCSSemaphore_init(&a, nullptr), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSSemaphore_init(&b, nullptr), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::strncmp(a.m_name, "zuvCS", 5), 0);
    EXPECT_STRNE(a.m_name, b.m_name);
    zuvCSSemaphore_signal(&a);
    EXPECT_EQ(zuvCSSemaphore_testWait(&b), ZUVPLUGIN_SEMAPHORE_NOT_LOCKED);
    EXPECT_EQ(zuvCSSemaphore_testWait(&a), ZUVPLUGIN_NOERR);
    struct stat st{};
    // On Linux a named semaphore appears as a file with the prefix sem. in /dev/shm, which lets
    // the test read its permission bits.
    ASSERT_EQ(stat((std::string("/dev/shm/sem.") + a.m_name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "nobody but the owner may use it";
    zuvCSSemaphore_free(&a);
    zuvCSSemaphore_free(&b);
}

TEST(zuvCSSemaphore, TwoProcessesShareOneNamedSemaphore) {
    // Names Linux would refuse as they are: too long, and with inner slashes.
    std::string longName = "/" + uniqueName("shared");
    longName.resize(255, 'q');
    std::string slashed = "/" + uniqueName("a/b/c");
    for (const std::string &name : {longName, slashed}) {
        ZUVCSSemaphore parentSide;
        // The parent opens before the fork because opening resets the count: a later open could
        // wipe out the child's signals.
        ASSERT_EQ(zuvCSSemaphore_init(&parentSide, name.c_str()), ZUVPLUGIN_NOERR);
        Baton opened;
        Child child([&] {
            ZUVCSSemaphore childSide;
            if (zuvCSSemaphore_init(&childSide, name.c_str()) != ZUVPLUGIN_NOERR) return 1;
            opened.pass();
            zuvCSSemaphore_signal(&childSide);
            zuvCSSemaphore_signal(&childSide);
            sem_close(childSide.m_semaphore); // leaves the name for the parent to remove
            return 0;
        });
        ASSERT_TRUE(opened.take());
        EXPECT_EQ(child.wait(), 0);
        EXPECT_EQ(zuvCSSemaphore_testWait(&parentSide), ZUVPLUGIN_NOERR) << name;
        EXPECT_EQ(zuvCSSemaphore_testWait(&parentSide), ZUVPLUGIN_NOERR) << name;
        // The child signalled twice, so a third wait must find the count at 0.
        EXPECT_EQ(zuvCSSemaphore_testWait(&parentSide), ZUVPLUGIN_SEMAPHORE_NOT_LOCKED) << name;
        zuvCSSemaphore_free(&parentSide);
    }
}

// ---- semaphore threads -------------------------------------------------------------

namespace {
// Context and counters for one semaphore thread. The callbacks get a pointer to it, so it must
// outlive the thread; the tests cancel or free the thread before it goes out of scope.
struct Worker {
    ZUVCSSemaphoreThread thread{};
    std::atomic<int> started{0}, runs{0}, shutdowns{0};
    std::atomic<bool> hold{false};      // keeps the signalled callback busy
    std::atomic<bool> inCallback{false};
    std::atomic<bool> cancelInside{false};
    ZUVErr cancelResult = 0xFFFFFFFF;

    ZUVErr init() {
        return zuvCSSemaphoreThread_init(
            &thread, this, [](void *c) { static_cast<Worker *>(c)->started++; },
            [](void *c) { static_cast<Worker *>(c)->shutdowns++; },
            [](void *c) {
                auto *w = static_cast<Worker *>(c);
                // Set before hold is looked at, so a test that set hold and then sees inCallback
                // knows the worker has taken its signal and is parked here.
                w->inCallback = true;
                while (w->hold) std::this_thread::sleep_for(1ms);
                // Cancels from the worker's own thread, where waiting for the worker to end would
                // mean waiting for itself.
                if (w->cancelInside) w->cancelResult = zuvCSSemaphoreThread_cancel(&w->thread);
                w->runs++;
                w->inCallback = false;
            });
    }
};
} // namespace

TEST(zuvCSSemaphoreThread, SignalsGivenWhileBusyEachMakeOneRun) {
    Worker w;
    w.hold = true;
    ASSERT_EQ(w.init(), ZUVPLUGIN_NOERR);
    zuvCSSemaphoreThread_signal(&w.thread);
    // The first signal must be taken before more are sent; then 1 running and 3 queued give the 4
    // runs expected below.
    ASSERT_TRUE(waitUntil([&] { return w.inCallback.load(); }));
    for (int i = 0; i < 3; ++i) zuvCSSemaphoreThread_signal(&w.thread);
    w.hold = false;
    EXPECT_TRUE(waitUntil([&] { return w.runs == 4; }));
    // Gives a surplus fifth run time to show itself, and the fourth time to clear inCallback,
    // which the next phase waits on.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(w.runs, 4) << "exactly one run per signal";
    EXPECT_EQ(w.started, 1);

    // Signals drained before the worker takes them are gone.
    w.hold = true;
    zuvCSSemaphoreThread_signal(&w.thread);
    ASSERT_TRUE(waitUntil([&] { return w.inCallback.load(); }));
    for (int i = 0; i < 3; ++i) zuvCSSemaphoreThread_signal(&w.thread);
    EXPECT_EQ(zuvCSSemaphoreThread_drain(&w.thread), ZUVPLUGIN_NOERR);
    w.hold = false;
    // Only the parked run is added to the earlier 4; the three drained signals add none.
    EXPECT_TRUE(waitUntil([&] { return w.runs == 5; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(w.runs, 5);

    EXPECT_EQ(zuvCSSemaphoreThread_cancel(&w.thread), ZUVPLUGIN_NOERR);
    // Checked without waiting, so cancel must not return before the shutdown callback has run. The
    // second cancel and the free must not run it again.
    EXPECT_EQ(w.shutdowns, 1);
    EXPECT_EQ(w.thread.m_executing, 1u) << "the worker left its loop on waking";
    EXPECT_EQ(zuvCSSemaphoreThread_cancel(&w.thread), ZUVPLUGIN_NOERR) << "second cancel";
    EXPECT_EQ(zuvCSSemaphoreThread_free(&w.thread), ZUVPLUGIN_NOERR);
    EXPECT_EQ(w.shutdowns, 1);
    EXPECT_EQ(w.thread.m_thread, pthread_t());
}

TEST(zuvCSSemaphoreThread, DrainAndBlockReturnsWhenTheCallbackIsOver) {
    Worker w;
    w.hold = true;
    ASSERT_EQ(w.init(), ZUVPLUGIN_NOERR);
    zuvCSSemaphoreThread_signal(&w.thread);
    ASSERT_TRUE(waitUntil([&] { return w.inCallback.load(); }));
    zuvCSSemaphoreThread_signal(&w.thread);
    // Another thread has to clear hold, since drainAndBlock keeps this one waiting for the
    // callback. Returning too early would show as 0 runs, keeping the pending signal could show as
    // 2.
    std::thread releaser([&] {
        std::this_thread::sleep_for(30ms);
        w.hold = false;
    });
    EXPECT_EQ(zuvCSSemaphoreThread_drainAndBlock(&w.thread), ZUVPLUGIN_NOERR);
    EXPECT_EQ(w.runs, 1) << "the running callback finished, the pending signal was dropped";
    releaser.join();
    zuvCSSemaphoreThread_free(&w.thread);
    EXPECT_EQ(w.runs, 1);
}

TEST(zuvCSSemaphoreThread, CancelFromTheSignalledCallbackDoesNotDeadlock) {
    Worker w;
    w.cancelInside = true;
    ASSERT_EQ(w.init(), ZUVPLUGIN_NOERR);
    zuvCSSemaphoreThread_signal(&w.thread);
    // The worker detaches itself here and cannot be joined, so the test polls for the shutdown. It
    // relies on that callback running after the signalled one has returned, when cancelResult and
    // runs are already written.
    ASSERT_TRUE(waitUntil([&] { return w.shutdowns == 1; }));
    EXPECT_EQ(w.cancelResult, ZUVPLUGIN_NOERR);
    EXPECT_EQ(w.thread.m_flags, uint32_t(ZUVCS_THREAD_DETACHED));
    EXPECT_EQ(w.runs, 1);
    EXPECT_EQ(zuvCSSemaphoreThread_free(&w.thread), ZUVPLUGIN_NOERR);
    EXPECT_EQ(w.shutdowns, 1);
}

// ---- shared memory -----------------------------------------------------------------

TEST(zuvCSSharedMemory, CreateAttachAndOwnerOnlyAccess) {
    ZUVCSSharedMemory missing;
    // A last argument of 0 only attaches, so an absent key is an error; 1 creates the segment.
    EXPECT_EQ(zuvCSSharedMemory_init(&missing, uniqueKey(1), 64, 0), ZUVPLUGIN_RESOURCE_NOT_FOUND_ERR);
    EXPECT_EQ(missing.m_error, ENOENT);
    EXPECT_LT(missing.m_id, 0);

    ZUVCSSharedMemory created, attached;
    ASSERT_EQ(zuvCSSharedMemory_init(&created, uniqueKey(1), 64, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(created.m_key, uniqueKey(1));
    ASSERT_EQ(zuvCSSharedMemory_init(&attached, uniqueKey(1), 64, 0), ZUVPLUGIN_NOERR);
    std::strcpy(static_cast<char *>(created.m_pointer), "on air");
    EXPECT_STREQ(static_cast<char *>(attached.m_pointer), "on air");
    shmid_ds status{};
    ASSERT_EQ(shmctl(created.m_id, IPC_STAT, &status), 0);
    // The mask drops status flags that the system keeps in the same mode field.
    EXPECT_EQ(status.shm_perm.mode & 0777, 0600u);

    ZUVCSSharedMemory tooBig;
    // The key already has a 64-byte segment, and the system answers a request for more than its
    // size with EINVAL, even when creating is allowed.
    EXPECT_EQ(zuvCSSharedMemory_init(&tooBig, uniqueKey(1), 4096, 1), ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(tooBig.m_error, EINVAL);
    zuvCSSharedMemory_free(&attached);
    zuvCSSharedMemory_free(&created);
    // Without a create flag shmget only looks the key up, so -1 means that the segment is gone.
    EXPECT_EQ(shmget(uniqueKey(1), 8, 0), -1) << "the last one out removes the segment";
}

TEST(zuvCSSharedMemory, TheLastProcessToFreeRemovesTheSegment) {
    const int32_t key = uniqueKey(2);
    Baton attached, parentFreed;
    Child child([&] {
        ZUVCSSharedMemory shm;
        if (zuvCSSharedMemory_init(&shm, key, 16, 1) != ZUVPLUGIN_NOERR) return 1;
        static_cast<char *>(shm.m_pointer)[0] = 'c';
        attached.pass();
        // Holds the child's attachment until the parent has freed its own, which makes the child
        // the last user.
        parentFreed.take();
        zuvCSSharedMemory_free(&shm);
        return 0;
    });
    ASSERT_TRUE(attached.take());
    ZUVCSSharedMemory shm;
    ASSERT_EQ(zuvCSSharedMemory_init(&shm, key, 16, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(static_cast<char *>(shm.m_pointer)[0], 'c');
    zuvCSSharedMemory_free(&shm);
    // Linux stops finding a segment by its key once it is marked for removal, so this lookup also
    // shows that the parent's free did not mark it.
    EXPECT_GE(shmget(key, 8, 0), 0) << "the child still has it attached";
    parentFreed.pass();
    // The child's free has finished once it has exited; only then is the next lookup meaningful.
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(shmget(key, 8, 0), -1);
}

TEST(zuvCSSharedMemory, FindKeySkipsTakenKeysAndGivesUpAfter10000) {
    const int32_t start = uniqueKey(4);
    ZUVCSSharedMemory taken[3];
    for (int i = 0; i < 3; ++i) ASSERT_EQ(zuvCSSharedMemory_init(&taken[i], start + i, 8, 1), ZUVPLUGIN_NOERR);
    int32_t found = 0;
    EXPECT_EQ(zuvCSSharedMemory_findKey(start, &found), ZUVPLUGIN_NOERR);
    // Offsets 0, 1 and 2 are taken, so the fourth key is the first free one. After the frees the
    // search must offer the start key itself.
    EXPECT_EQ(found, start + 3);
    for (auto &t : taken) zuvCSSharedMemory_free(&t);
    EXPECT_EQ(zuvCSSharedMemory_findKey(start, &found), ZUVPLUGIN_NOERR);
    EXPECT_EQ(found, start);

    // The system allows fewer segments than 10,000: the limit is shown with a probe.
    struct Probe {
        int32_t freeKey;
        uint32_t calls = 0;
    };
    auto probe = [](int32_t key, void *ctx) -> int32_t {
        auto *p = static_cast<Probe *>(ctx);
        ++p->calls;
        // 0 means free and anything else taken, so exactly one key counts as free.
        return key != p->freeKey;
    };
    Probe none{0};
    // Only 16 keys remain up to 0x7FFFFFFF, so the search has to carry on past the largest int32_t
    // and still make all its 10000 calls. Key 0, the only free one, is out of its reach.
    EXPECT_EQ(zuvCSSharedMemoryPrv_findKeyWithProbe(0x7FFFFFF0, &found, probe, &none), ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(none.calls, 10000u);
    // The start key counts as the first try, so start + 9999 is the 10000th and last one probed,
    // and start + 10000 below is just out of range.
    Probe last{static_cast<int32_t>(0xDEADBEEFu + 9999u)};
    EXPECT_EQ(zuvCSSharedMemoryPrv_findKeyWithProbe(static_cast<int32_t>(0xDEADBEEFu), &found, probe, &last),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(found, last.freeKey);
    Probe beyond{static_cast<int32_t>(0xDEADBEEFu + 10000u)};
    EXPECT_EQ(zuvCSSharedMemoryPrv_findKeyWithProbe(static_cast<int32_t>(0xDEADBEEFu), &found, probe, &beyond),
              ZUVPLUGIN_NOT_FOUND_ERR);
    // Key 0 would make a private segment every time: never offered.
    Probe privateKey{0};
    // The search passes 0 as its sixth key, after -5 to -1. The probe would call it free, yet the
    // result must be not found.
    EXPECT_EQ(zuvCSSharedMemoryPrv_findKeyWithProbe(-5, &found, probe, &privateKey), ZUVPLUGIN_NOT_FOUND_ERR);
}
