/*
 * Runs the task library against real child processes on its three launch paths: a launch that
 * waits, an asynchronous launch with a thread of its own, and a launch through the forked task
 * server. Tests with a callback mostly pass a Completions record, whose callback frees the task
 * and then publishes the result for the waiting test; tests without one poll the task's state and
 * free it themselves. The server and the pipe made before it are shared by the whole program, and
 * main must have set up both before a test runs. Waits for completions and polled conditions end
 * after kPatience, so a lost completion fails a test instead of hanging it.
 */
#include "core/cs/ZUVCSTask.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <set>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare environ.
extern char **environ;
// Defined in the test program's main, which opens it before the server is forked.
extern int g_pipeBeforeServer[2];

namespace {

using namespace std::chrono_literals;
// Passing tests return as soon as their condition holds, so a generous limit costs time only on a
// failure.
constexpr auto kPatience = 10s;

// args holds the arguments after the program itself, and is taken by value so that the terminating
// null can be appended. The check is an EXPECT because GoogleTest's ASSERT macros work only in
// functions that return void.
ZUVCSTask *makeTask(const char *path, std::vector<const char *> args = {})
{
    args.push_back(nullptr);
    ZUVCSTask *task = nullptr;
    EXPECT_EQ(zuvCSTask_create(&task, path, args.data()), ZUVPLUGIN_NOERR);
    return task;
}

ZUVCSTask *shellTask(const std::string &script) { return makeTask("/bin/sh", {"-c", script.c_str()}); }

// Collects completions; the callback frees the task as the applications do.
struct Completions {
    // Guards exits and freeResults, which are written on the library's threads and read by the
    // test.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int32_t> exits;
    std::vector<ZUVErr> freeResults;
    // Set before the launch and called without the mutex held, so it may start other tasks or
    // block.
    std::function<void(ZUVCSTask *)> before; // runs first inside the callback

    static void callback(ZUVCSTask *task, void *self)
    {
        auto *c = static_cast<Completions *>(self);
        if (c->before)
            c->before(task);
        // The exit value is read before the free, since the record may be gone afterwards.
        const int32_t exitValue = task->m_exit;
        // The free comes before the result is published, so a test that has seen the completion
        // also knows that the task was released. REFUSE would return an error for a task that
        // still ran; the tests check freeResults for that.
        const ZUVErr freed = zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE);
        std::lock_guard<std::mutex> lock(c->mutex);
        c->exits.push_back(exitValue);
        c->freeResults.push_back(freed);
        // Notifying with the mutex held keeps the waiting test from returning, and destroying this
        // object, before the notification is done.
        c->changed.notify_all();
    }

    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Completions that arrived before the wait count as well. The result is false if fewer
        // than count came in time.
        return changed.wait_for(lock, kPatience, [&] { return exits.size() >= count; });
    }
};

template <typename Pred> bool eventually(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    // The condition is tested before the clock, so it is tried at least once. The steady clock
    // keeps changes of the system time out of the limit.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Signal 0 only asks whether the process exists. A child that has ended but has not been waited
// for still exists, so this turns true only after the child has been reaped.
bool processGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Whether an asynchronous task is done, read as the library publishes it.
bool isDone(ZUVCSTask *task) { return __atomic_load_n(&task->m_state, __ATOMIC_ACQUIRE) == ZUVCS_TASK_DONE; }

uint32_t tasksRunning()
{
    uint32_t count = 0;
    EXPECT_EQ(zuvCSTaskServer_tasksRunning(&count), ZUVPLUGIN_NOERR);
    return count;
}

// The inode numbers of the pipes behind the given descriptors.
std::set<std::string> pipeInodes(const std::vector<int> &fds)
{
    std::set<std::string> inodes;
    for (int fd : fds) {
        // Unset and closed descriptors are left out. Both ends of a pipe have the same inode, so a
        // pipe adds one entry however many of its ends are given.
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0)
            inodes.insert(std::to_string(st.st_ino));
    }
    return inodes;
}

// The pipe inodes an "ls -l /proc/self/fd" listing shows above descriptor 2
// (lines ending in "<fd> -> pipe:[<inode>]").
std::set<std::string> inheritedPipes(const std::string &listing)
{
    std::set<std::string> found;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const size_t arrow = line.find(" -> pipe:[");
        if (arrow == std::string::npos)
            continue;
        // arrow is the space before "->", so the search for the previous space starts one
        // character earlier. In "... 00:00 5 -> pipe:[4242]" it finds the space before the 5, and
        // the number runs from there to the arrow.
        const size_t fdStart = line.rfind(' ', arrow - 1) + 1;
        // Descriptors 0 to 2 are the child's standard streams and may well be pipes made for it.
        // The 10 is the length of " -> pipe:[", so the example yields "4242".
        if (std::stoi(line.substr(fdStart, arrow - fdStart)) > 2)
            found.insert(line.substr(arrow + 10, line.find(']', arrow) - (arrow + 10)));
    }
    return found;
}

} // namespace

TEST(ZUVCSTask, PathsThatAreNotExecutableAreRefusedOnEveryLaunchPath)
{
    zuv::test::TempFolder folder;
    const std::string plain = folder.file("script.sh");
    ASSERT_TRUE(zuv::test::writeFile(plain, "#!/bin/sh\nexit 0\n"));
    chmod(plain.c_str(), 0644);
    // In order: a file without execute permission, a folder, a missing file, and two bare names,
    // which are refused because the path is not looked up in PATH.
    const std::string paths[] = {plain, folder.path(), folder.file("missing"), "sh", "true"};
    for (const auto &path : paths) {
        ZUVCSTask *task = makeTask(path.c_str());
        EXPECT_EQ(zuvCSTask_launch(task), ZUVPLUGIN_INVALID_EXECUTABLE_ERR) << path;
        EXPECT_EQ(zuvCSTask_launchAsync(task, nullptr, nullptr), ZUVPLUGIN_INVALID_EXECUTABLE_ERR) << path;
        EXPECT_EQ(zuvCSTaskServer_exec(task, nullptr, nullptr), ZUVPLUGIN_INVALID_EXECUTABLE_ERR) << path;
        // A refused launch leaves the task as created, which is why one task can go through all
        // three launch paths and still be freed.
        EXPECT_EQ(task->m_state, ZUVCS_TASK_CREATED) << path;
        EXPECT_EQ(zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE), ZUVPLUGIN_NOERR);
    }
}

TEST(ZUVCSTask, ATaskStartsOnlyOnce)
{
    ZUVCSTask *task = makeTask("/bin/true");
    ASSERT_EQ(zuvCSTask_launch(task), ZUVPLUGIN_NOERR);
    // The waiting launch leaves the task in the finished state, and from there each of the three
    // launch paths is refused.
    EXPECT_EQ(task->m_state, ZUVCS_TASK_FINISHED);
    EXPECT_EQ(zuvCSTask_launch(task), ZUVPLUGIN_WRONG_STATE_ERR);
    EXPECT_EQ(zuvCSTask_launchAsync(task, nullptr, nullptr), ZUVPLUGIN_WRONG_STATE_ERR);
    EXPECT_EQ(zuvCSTaskServer_exec(task, nullptr, nullptr), ZUVPLUGIN_WRONG_STATE_ERR);
    EXPECT_EQ(zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE), ZUVPLUGIN_NOERR);
}

TEST(ZUVCSTask, ExitCodeIsTheCodeWhenWaitedForAndTheRawStatusFromTheServer)
{
    ZUVCSTask *sync = shellTask("exit 3");
    ASSERT_EQ(zuvCSTask_launch(sync), ZUVPLUGIN_NOERR);
    EXPECT_EQ(sync->m_exit, 3);
    // A wait status holds the exit code in its second byte: 3 << 8 is 768. The waiting launch
    // keeps both forms, the decoded code in m_exit and the raw status in m_waitStatus.
    EXPECT_EQ(sync->m_waitStatus, 768);
    zuvCSTask_free(sync, ZUVCS_TASK_FREE_REFUSE);

    Completions async, served;
    ASSERT_EQ(zuvCSTask_launchAsync(shellTask("exit 3"), Completions::callback, &async), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSTaskServer_exec(shellTask("exit 3"), Completions::callback, &served), ZUVPLUGIN_NOERR);
    // Both completions are awaited before exits is indexed, and before the two records that the
    // callbacks write to go out of scope.
    ASSERT_TRUE(async.waitFor(1));
    ASSERT_TRUE(served.waitFor(1));
    EXPECT_EQ(async.exits[0], 3);
    // A task run by the server gets the raw status in m_exit, unlike one from the asynchronous
    // launch above.
    EXPECT_EQ(served.exits[0], 768);
    EXPECT_EQ(async.freeResults[0], ZUVPLUGIN_NOERR);
    EXPECT_EQ(served.freeResults[0], ZUVPLUGIN_NOERR);
}

TEST(ZUVCSTask, ARunningServerTaskIsCountedAndNotFreed)
{
    // The server is shared by all tests of the program, so the counts are compared with the number
    // found at the start.
    const uint32_t before = tasksRunning();
    Completions done;
    ZUVCSTask *task = makeTask("/usr/bin/sleep", {"30"});
    ASSERT_EQ(zuvCSTaskServer_exec(task, Completions::callback, &done), ZUVPLUGIN_NOERR);
    EXPECT_GT(task->m_pid, 0);
    EXPECT_EQ(tasksRunning(), before + 1);
    // A refused free changes nothing: the task stays valid, running and counted, and can still be
    // terminated below.
    EXPECT_EQ(zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE), ZUVPLUGIN_TASK_RUNNING_ERR);
    EXPECT_EQ(task->m_state, ZUVCS_TASK_RUNNING);
    EXPECT_EQ(tasksRunning(), before + 1);
    // From here on the task belongs to the callback, which frees it, so the test does not use the
    // pointer again.
    ASSERT_EQ(zuvCSTask_terminate(task), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(done.waitFor(1));
    // m_exit is the raw status for a server task, so the wait macros apply to it directly.
    EXPECT_TRUE(WIFSIGNALED(done.exits[0]) && WTERMSIG(done.exits[0]) == SIGTERM);
    EXPECT_EQ(tasksRunning(), before);
}

TEST(ZUVCSTask, ACallbackMayStartTheNextTask)
{
    // second is declared before first so that it outlives it, since the hook in first refers to
    // second.
    Completions second;
    Completions first;
    first.before = [&](ZUVCSTask *) {
        // This runs inside a completion callback. It would hang if the library held a lock during
        // the callback that starting a task needs.
        EXPECT_EQ(zuvCSTaskServer_exec(shellTask("exit 5"), Completions::callback, &second), ZUVPLUGIN_NOERR);
    };
    ASSERT_EQ(zuvCSTaskServer_exec(makeTask("/bin/true"), Completions::callback, &first), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(first.waitFor(1));
    ASSERT_TRUE(second.waitFor(1));
    EXPECT_EQ(second.exits[0], 5 << 8);
}

TEST(ZUVCSTask, OtherCodeStillWaitsForItsOwnChildren)
{
    pid_t pid = 0;
    const char *argv[] = {"/bin/sh", "-c", "exit 7", nullptr};
    // The library knows nothing of this child. If it reaped any child it came across, the waitpid
    // below would fail with ECHILD instead of returning the pid.
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, (char **)argv, environ), 0);
    int status = 0;
    pid_t r;
    do
        r = waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    ASSERT_EQ(r, pid);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(ZUVCSTask, ADeadServerIsReplacedAtTheNextStart)
{
#if defined(__SANITIZE_THREAD__)
    // The replacement is forked from a process with threads; ThreadSanitizer
    // turns itself off in such a child and holds back its signal handlers,
    // so the new server never reports a child's end.
    GTEST_SKIP() << "a server forked from a threaded process cannot run under ThreadSanitizer";
#endif
    const pid_t old = g_CSTaskServer.m_serverPid;
    ASSERT_GT(old, 0);
    // SIGKILL cannot be caught, so the server gets no chance to say goodbye.
    ASSERT_EQ(kill(old, SIGKILL), 0);
    // Waiting until the process is gone makes the next start meet a dead server and not one that
    // is about to die.
    ASSERT_TRUE(eventually([&] { return processGone(old); }));
    Completions done;
    ASSERT_EQ(zuvCSTaskServer_exec(shellTask("exit 4"), Completions::callback, &done), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(done.waitFor(1));
    EXPECT_EQ(done.exits[0], 4 << 8);
    EXPECT_NE(g_CSTaskServer.m_serverPid, old);
}

TEST(ZUVCSTask, ChildrenGetSigtermWhenTheApplicationIsKilled)
{
    zuv::test::TempFolder folder;
    const std::string script = folder.file("child.sh"), marker = folder.file("marker");
    // $1 is the marker file. A shell runs a trap only once its foreground command has ended, so
    // the loop sleeps in steps of a tenth of a second to react soon after the signal.
    ASSERT_TRUE(zuv::test::writeFile(script, "trap 'echo TERM > \"$1\"; exit 0' TERM\n"
                                             "echo ready > \"$1\"\n"
                                             "while :; do /usr/bin/sleep 0.1; done\n"));
    char self[4096] = {};
    // readlink does not terminate its result; the zeroed buffer and the byte held back do.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    // The test program starts itself in its application role: that process starts the script
    // through a task server of its own and prints the script's process id.
    ZUVCSTask *app = makeTask(self, {"--server-app", script.c_str(), marker.c_str()});
    // The pipe brings the printed process id back to this test.
    ASSERT_EQ(zuvCSTask_setPipedIO(app, 1), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSTask_launchAsync(app, nullptr, nullptr), ZUVPLUGIN_NOERR);

    std::string line;
    char buffer[64];
    uint32_t count = 0;
    // Output can come in pieces, so reading goes on to the end of the line. An error or a count of
    // 0 ends the loop too, and the check of the number then fails.
    while (line.find('\n') == std::string::npos &&
           zuvCSTask_readOutput(app, 1, buffer, sizeof(buffer), &count) == ZUVPLUGIN_NOERR && count)
        line.append(buffer, count);
    const pid_t child = atoi(line.c_str());
    ASSERT_GT(child, 0) << line;
    // The script writes "ready" after it has set its trap. Killing the application earlier could
    // end the script before it is able to report the signal.
    ASSERT_TRUE(eventually([&] { return zuv::test::readFile(marker) == "ready\n"; }));

    int32_t result = -1;
    ASSERT_EQ(zuvCSTask_signal(app, SIGKILL, &result), ZUVPLUGIN_NOERR);
    EXPECT_EQ(result, 0);
    const auto killed = std::chrono::steady_clock::now();
    const bool terminated = eventually([&] { return zuv::test::readFile(marker) == "TERM\n"; });
    EXPECT_TRUE(terminated);
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 5s); // about a second, with room for slow machines
    // The script loops until it is signalled, so a failed test ends it here and does not leave it
    // running.
    if (!terminated)
        kill(child, SIGKILL);
    EXPECT_TRUE(eventually([&] { return isDone(app); }));
    // The application was launched asynchronously, so its raw status is in m_waitStatus and not in
    // m_exit.
    EXPECT_TRUE(WIFSIGNALED(app->m_waitStatus) && WTERMSIG(app->m_waitStatus) == SIGKILL);
    zuvCSTask_free(app, ZUVCS_TASK_FREE_REFUSE);
}

TEST(ZUVCSTask, ARedirectionFileIsTruncatedBeforeTheChildWrites)
{
    zuv::test::TempFolder folder;
    const std::string out = folder.file("out.txt"), err = folder.file("err.txt");
    // The old content is longer than the new. Without truncation the file would read
    // "XYZ3456789abcdef".
    ASSERT_TRUE(zuv::test::writeFile(out, "0123456789abcdef"));
    ZUVCSTask *task = shellTask("printf XYZ; printf oops >&2");
    ASSERT_EQ(zuvCSTask_setStdOutFile(task, out.c_str()), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSTask_setStdErrFile(task, err.c_str()), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSTask_launch(task), ZUVPLUGIN_NOERR);
    EXPECT_EQ(task->m_exit, 0);
    EXPECT_EQ(zuv::test::readFile(out), "XYZ");
    EXPECT_EQ(zuv::test::readFile(err), "oops");
    zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE);

    // A file the child cannot open shows as exit status 127.
    task = makeTask("/bin/true");
    // The folders above this file do not exist. The launch itself still reports no error, so a
    // caller learns of the failure only from the exit status.
    zuvCSTask_setStdOutFile(task, folder.file("no/such/folder").c_str());
    ASSERT_EQ(zuvCSTask_launch(task), ZUVPLUGIN_NOERR);
    EXPECT_EQ(task->m_exit, 127);
    zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE);
}

TEST(ZUVCSTask, PipedInputAndOutput)
{
    ZUVCSTask *task = makeTask("/bin/cat");
    uint32_t count = 0;
    // Before the launch there is no child to write to, so the call fails whether or not pipes are
    // wanted.
    EXPECT_EQ(zuvCSTask_writeInput(task, "x", 1, &count), ZUVPLUGIN_TASK_NOT_RUNNING_ERR);
    ASSERT_EQ(zuvCSTask_setPipedIO(task, 1), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSTask_launchAsync(task, nullptr, nullptr), ZUVPLUGIN_NOERR);
    // Pipes are settled at the launch and cannot be switched off while the child runs.
    EXPECT_EQ(zuvCSTask_setPipedIO(task, 0), ZUVPLUGIN_TASK_RUNNING_ERR);
    // Both start at values the call should replace, so that a result left unwritten would show.
    int32_t finished = -1;
    ZUVErr result = 1;
    EXPECT_EQ(zuvCSTask_finishedAsync(task, &finished, &result), ZUVPLUGIN_NOERR);
    EXPECT_EQ(finished, 0);

    char buffer[32];
    // The second argument chooses whether to wait: with 0 an empty pipe gives ZUVPLUGIN_NO_DATA at
    // once, with 1, as below, the read waits for output. cat has had no input yet, so there is
    // nothing to read.
    EXPECT_EQ(zuvCSTask_readOutput(task, 0, buffer, sizeof(buffer), &count), ZUVPLUGIN_NO_DATA);
    ASSERT_EQ(zuvCSTask_writeInput(task, "hello\n", 6, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 6u);
    std::string echoed;
    // The six bytes may come back in several reads.
    while (echoed.size() < 6 && zuvCSTask_readOutput(task, 1, buffer, sizeof(buffer), &count) == 0 && count)
        echoed.append(buffer, count);
    EXPECT_EQ(echoed, "hello\n");
    EXPECT_EQ(zuvCSTask_readError(task, 0, buffer, sizeof(buffer), &count), ZUVPLUGIN_NO_DATA);

    ASSERT_EQ(zuvCSTask_closePipedIO(task), ZUVPLUGIN_NOERR); // cat sees the end of its input
    EXPECT_EQ(zuvCSTask_readOutput(task, 0, buffer, sizeof(buffer), &count), ZUVPLUGIN_WRONG_STATE_ERR);
    // Closing the pipes only lets cat end; its exit is noticed later on the launch thread, so the
    // state is polled.
    ASSERT_TRUE(eventually([&] {
        return zuvCSTask_finishedAsync(task, &finished, &result) == ZUVPLUGIN_NOERR && finished == 1;
    }));
    EXPECT_EQ(result, ZUVPLUGIN_NOERR);
    EXPECT_EQ(task->m_exit, 0);
    EXPECT_EQ(zuvCSTask_writeInput(task, "x", 1, &count), ZUVPLUGIN_TASK_NOT_RUNNING_ERR);
    zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE);
}

TEST(ZUVCSTask, AWriteToAChildThatHasGoneIsAnError)
{
    ZUVCSTask *task = makeTask("/bin/true");
    zuvCSTask_setPipedIO(task, 1);
    ASSERT_EQ(zuvCSTask_launchAsync(task, nullptr, nullptr), ZUVPLUGIN_NOERR);
    const pid_t pid = task->m_pid;
    // The process can be gone a moment before the task is reported done. Either one is enough, as
    // the pipe then has no reader.
    ASSERT_TRUE(eventually([&] { return processGone(pid) || isDone(task); }));
    // The 7 shows that a failed write sets the count to 0 and does not leave it as it was.
    uint32_t count = 7;
    // By default, writing to a pipe without a reader raises SIGPIPE, which would end the whole
    // test program.
    const ZUVErr err = zuvCSTask_writeInput(task, "x", 1, &count);
    // Either the task is already reported finished, or the write fails; this process lives on.
    EXPECT_TRUE(err == ZUVPLUGIN_SEND_ERR || err == ZUVPLUGIN_TASK_NOT_RUNNING_ERR) << std::hex << err;
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(eventually([&] { return isDone(task); }));
    zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE);
}

TEST(ZUVCSTask, ChildrenInheritNoneOfTheLibrarysOwnPipes)
{
    const std::set<std::string> ours =
        pipeInodes({g_CSTaskServer.m_fds, g_CSTaskServer.m_fds + 6});
    // Six descriptors with two ends to a pipe make three inodes. Another number means that a
    // descriptor was closed or is not what the test takes it for, and the comparison below would
    // prove nothing.
    ASSERT_EQ(ours.size(), 3u);

    // /proc/self is ls itself, so the listing shows what a child holds after its program has
    // started.
    ZUVCSTask *task = makeTask("/bin/ls", {"-l", "/proc/self/fd"});
    zuvCSTask_setPipedIO(task, 1);
    ASSERT_EQ(zuvCSTask_launchAsync(task, nullptr, nullptr), ZUVPLUGIN_NOERR);
    std::string listing;
    char buffer[256];
    uint32_t count = 0;
    // The output is read to its end before the test waits for the task to finish.
    while (zuvCSTask_readOutput(task, 1, buffer, sizeof(buffer), &count) == ZUVPLUGIN_NOERR && count)
        listing.append(buffer, count);
    // An empty or differently formatted listing would pass the loop below unnoticed, so one entry
    // that must be there is checked first.
    ASSERT_NE(listing.find(" 1 -> pipe:"), std::string::npos) << listing;
    for (const auto &inode : inheritedPipes(listing))
        EXPECT_EQ(ours.count(inode), 0u) << listing;
    ASSERT_TRUE(eventually([&] { return isDone(task); }));
    zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE);

    zuv::test::TempFolder folder;
    const std::string out = folder.file("fds.txt");
    Completions done;
    // The same check for a child of the server. exec lets ls take the shell's place, so the
    // descriptors listed are those the server's child was given.
    ASSERT_EQ(zuvCSTaskServer_exec(shellTask("exec /bin/ls -l /proc/self/fd > '" + out + "'"),
                                   Completions::callback, &done),
              ZUVPLUGIN_NOERR);
    ASSERT_TRUE(done.waitFor(1));
    listing = zuv::test::readFile(out);
    ASSERT_NE(listing.find(" 0 -> "), std::string::npos) << listing;
    for (const auto &inode : inheritedPipes(listing))
        EXPECT_EQ(ours.count(inode), 0u) << listing;
}

// What a child started through the server writes to descriptor fd of the
// pipe made before the server, with or without the task keeping it.
std::string writtenThroughKeptDescriptor(bool keep)
{
    const int fd = g_pipeBeforeServer[1];
    // The child uses the descriptor by its number. If it is closed, the echo fails, and the final
    // exit 0 lets the shell end normally all the same.
    ZUVCSTask *task = shellTask("echo kept >&" + std::to_string(fd) + " 2>/dev/null; exit 0");
    if (keep) {
        EXPECT_EQ(zuvCSTask_setInheritedDescriptors(task, &fd, 1), ZUVPLUGIN_NOERR);
    }
    Completions done;
    EXPECT_EQ(zuvCSTaskServer_exec(task, Completions::callback, &done), ZUVPLUGIN_NOERR);
    // Once the child has ended, whatever it wrote is already in the pipe.
    EXPECT_TRUE(done.waitFor(1));
    std::string text;
    char buffer[64];
    struct pollfd p = {g_pipeBeforeServer[0], POLLIN, 0};
    // This process holds the write end open too, so a read on the empty pipe would block and never
    // report the end. Polling without a wait is what ends the loop.
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        const ssize_t n = read(g_pipeBeforeServer[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    return text;
}

TEST(ZUVCSTask, AServerChildKeepsOnlyTheDescriptorsItsTaskNames)
{
    EXPECT_EQ(writtenThroughKeptDescriptor(true), "kept\n");
    EXPECT_EQ(writtenThroughKeptDescriptor(false), "");
    ZUVCSTask *task = makeTask("/bin/true");
    const int32_t bad = -1;
    // A negative descriptor is refused, and so is a null list with a count of 1; a null list with
    // a count of 0 is a valid empty list.
    EXPECT_EQ(zuvCSTask_setInheritedDescriptors(task, &bad, 1), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSTask_setInheritedDescriptors(task, nullptr, 1), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSTask_setInheritedDescriptors(task, nullptr, 0), ZUVPLUGIN_NOERR);
    zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE);
}

TEST(ZUVCSTask, KillingAllChildProcessesReachesTheDescendantsOnly)
{
    zuv::test::TempFolder folder;
    const std::string pidFile = folder.file("pid");
    Completions done;
    // The shell starts the sleep in the background, writes down its process id and waits for it,
    // so the sleep is a child of the task's process and not the task itself.
    ZUVCSTask *task = shellTask("/usr/bin/sleep 30 & echo $! > '" + pidFile + "'; wait $!");
    ASSERT_EQ(zuvCSTask_launchAsync(task, Completions::callback, &done), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(eventually([&] { return !zuv::test::readFile(pidFile).empty(); }));
    const pid_t sleeper = atoi(zuv::test::readFile(pidFile).c_str());
    ASSERT_GT(sleeper, 0);
    EXPECT_EQ(zuvCSTask_killAllChildProcesses(task), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(done.waitFor(1));
    // The shell's wait returns 128 plus the signal number for a child ended by a signal: 128 + 15
    // = 143. A signal to the shell itself would show differently.
    EXPECT_EQ(done.exits[0], 128 + SIGTERM); // the shell itself ended normally after its wait
    EXPECT_TRUE(eventually([&] { return processGone(sleeper); }));
}

TEST(ZUVCSTask, FreeingWithAbortLeavesTheRecordToTheLaunchThread)
{
    Completions never;
    ZUVCSTask *task = makeTask("/usr/bin/sleep", {"30"});
    ASSERT_EQ(zuvCSTask_launchAsync(task, Completions::callback, &never), ZUVPLUGIN_NOERR);
    // The process id is copied now because the record may not be touched after the free.
    const pid_t pid = task->m_pid;
    EXPECT_EQ(zuvCSTask_free(task, ZUVCS_TASK_FREE_ABORT), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(eventually([&] { return processGone(pid); }));
    // A callback that came in spite of the free would have these 50 ms to show up.
    std::this_thread::sleep_for(50ms);
    std::lock_guard<std::mutex> lock(never.mutex);
    EXPECT_TRUE(never.exits.empty()); // the owner let go: no callback
}

TEST(ZUVCSTask, FreeingARunningTaskEndsItAndWaits)
{
    for (int how : {ZUVCS_TASK_FREE_INTERRUPT, ZUVCS_TASK_FREE_TERMINATE, ZUVCS_TASK_FREE_TERMINATE_ALL}) {
        // One record serves both tasks, since neither callback may run once the owner has freed
        // its task.
        Completions never;
        ZUVCSTask *async = makeTask("/usr/bin/sleep", {"30"});
        ASSERT_EQ(zuvCSTask_launchAsync(async, Completions::callback, &never), ZUVPLUGIN_NOERR);
        const pid_t asyncPid = async->m_pid;
        ZUVCSTask *served = makeTask("/usr/bin/sleep", {"30"});
        ASSERT_EQ(zuvCSTaskServer_exec(served, Completions::callback, &never), ZUVPLUGIN_NOERR);
        const pid_t servedPid = served->m_pid;
        // An unknown mode is refused and leaves the task as it was, so the next line can still
        // free it.
        EXPECT_EQ(zuvCSTask_free(async, 9), ZUVPLUGIN_PARAM_ERR);
        EXPECT_EQ(zuvCSTask_free(async, how), ZUVPLUGIN_NOERR) << how;
        EXPECT_TRUE(processGone(asyncPid)) << how; // reaped by the launch thread before free returned
        EXPECT_EQ(zuvCSTask_free(served, how), ZUVPLUGIN_NOERR) << how;
        // A server task's process is not reaped by this process's launch thread, so it may exist a
        // little longer after the free has returned.
        EXPECT_TRUE(eventually([&] { return processGone(servedPid); })) << how;
        std::lock_guard<std::mutex> lock(never.mutex);
        EXPECT_TRUE(never.exits.empty()) << how;
    }
}

TEST(ZUVCSTask, FreeingWhileTheCallbackRunsLeavesTheRecordToIt)
{
    // Holds the callback at a known point: it sets entered, waits for open, and sets left when it
    // has finished with the task.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, open = false, left = false;
        bool freeInside = false;
    };
    // In one round only the owner frees the task, in the other the callback frees it as well,
    // after the owner has. Both must release the record just once.
    for (bool freeInside : {false, true}) {
        Gate gate;
        gate.freeInside = freeInside;
        auto callback = [](ZUVCSTask *task, void *data) {
            auto *g = static_cast<Gate *>(data);
            std::unique_lock<std::mutex> lock(g->mutex);
            g->entered = true;
            g->changed.notify_all();
            // The wait gives up the mutex, which lets the test see entered and free the task while
            // the callback is still inside.
            g->changed.wait(lock, [&] { return g->open; });
            if (g->freeInside)
                zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE);
            g->left = true;
            // The mutex is still held here and the test needs it to return from its wait, so the
            // gate outlives this notification.
            g->changed.notify_all();
        };
        ZUVCSTask *task = makeTask("/bin/true");
        ASSERT_EQ(zuvCSTask_launchAsync(task, callback, &gate), ZUVPLUGIN_NOERR);
        {
            std::unique_lock<std::mutex> lock(gate.mutex);
            ASSERT_TRUE(gate.changed.wait_for(lock, kPatience, [&] { return gate.entered; }));
        }
        // The owner lets go while the callback still uses the record: no wait, no double release.
        EXPECT_EQ(zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE), ZUVPLUGIN_NOERR);
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.open = true;
        gate.changed.notify_all();
        ASSERT_TRUE(gate.changed.wait_for(lock, kPatience, [&] { return gate.left; }));
    }
}

// The launch thread of a program that cannot start ends at once, and its
// callback frees the task while the launching thread may still be inside
// zuvCSTask_launchAsync: on one core, many times over, that call must not
// touch the task once the thread runs (shown by the address and thread
// sanitizers).
TEST(ZUVCSTask, ACallbackMayFreeTheTaskBeforeLaunchAsyncReturns)
{
    zuv::test::TempFolder folder;
    const std::string script = folder.file("missing-interpreter");
    // The file exists and is made executable, so it passes the library's check, but the system
    // cannot start it without its interpreter. The child then ends with status 127.
    zuv::test::writeFile(script, "#!/nonexistent/interpreter\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);

    cpu_set_t saved, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    CPU_ZERO(&one);
    // Picks the first processor this thread is allowed to use, since processor 0 need not be among
    // them.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    // On Linux a new thread inherits the affinity of the thread that creates it, so the launch
    // threads share this one processor with the loop below.
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    constexpr size_t kTasks = 2000;
    Completions done;
    for (size_t i = 0; i < kTasks; ++i)
        ASSERT_EQ(zuvCSTask_launchAsync(makeTask(script.c_str()), Completions::callback, &done), ZUVPLUGIN_NOERR);
    const bool allDone = done.waitFor(kTasks);
    // The affinity is restored before the result is asserted, so that a failure does not leave
    // later tests on one processor.
    sched_setaffinity(0, sizeof(saved), &saved);
    ASSERT_TRUE(allDone);
    std::lock_guard<std::mutex> lock(done.mutex);
    for (size_t i = 0; i < kTasks; ++i) {
        EXPECT_EQ(done.exits[i], 127);
        EXPECT_EQ(done.freeResults[i], ZUVPLUGIN_NOERR);
    }
}
