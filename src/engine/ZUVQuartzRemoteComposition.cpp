/*
 * Shows pictures drawn by a separate program, which hands them over in a shared surface. start()
 * makes a small shared segment, launches the program with the segment's key and waits for a
 * surface ID to appear there. For each new picture prerender() writes a request into the segment,
 * and renderForFramerate() waits a limited time for the answer before it draws the surface. The
 * task server reports the program's end through taskExited(), which finds the composition's record
 * by token; after that nothing more is requested or drawn.
 */
#include "engine/ZUVQuartzRemoteComposition.h"

#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSTask.h"

#include <chrono>
#include <cstring>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The task record of the renderer program. The exit callback of the task
// server and the composition's tear-down both let go of the record: whoever
// comes first under the lock does it.
struct ZUVQuartzRemoteComposition::TaskState {
    std::mutex mutex;
    // Set only between a successful launch and the exit or tear-down; null means there is nothing
    // to free.
    ZUVCSTask *task = nullptr;
    // Atomic because the waits and renders read it without taking the mutex.
    std::atomic<bool> ended{false};
};

namespace {

// Two 32-bit words: the surface ID in bytes 0 to 3 and the request in bytes 4 to 7.
constexpr size_t kSegmentSize = 8;
constexpr size_t kSurfaceIDOffset = 0;
constexpr size_t kRequestOffset = 4;
// Any other value in the request word counts as answered.
constexpr int32_t kRequestPicture = 1;
// How often a wait looks at the segment again.
constexpr auto kPollInterval = std::chrono::microseconds(250);

// The exit callback finds its composition's task state by token, so that a
// composition that is gone is never touched.
std::mutex gTasksMutex;
// Weak, so the map does not keep a record alive; the type is erased here and cast back in
// taskExited().
std::map<uint64_t, std::weak_ptr<void>> gTasks;
// Counts up and is not reused, so a late exit callback cannot hit the record of a newer
// composition.
uint64_t gNextToken = 1;

int32_t *wordAt(const ZUVCSSharedMemory &segment, size_t offset) {
    return reinterpret_cast<int32_t *>(static_cast<uint8_t *>(segment.m_pointer) + offset);
}

} // namespace

std::string ZUVQuartzRemoteComposition::defaultRendererProgram() {
    // An executable at "/opt/zuv/engine" gives the folder "/opt/zuv"; a path without a slash gives
    // the current directory.
    std::string folder = zuv::executablePath();
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    return folder + "/" + kRendererProgramName;
}

ZUVQuartzRemoteComposition::Ptr ZUVQuartzRemoteComposition::create(
    std::string file, std::shared_ptr<ZUVCendroRenderContext> renderContext, const std::string &rendererProgram,
    double waitSeconds) {
    auto composition = std::make_shared<ZUVQuartzRemoteComposition>(std::move(file), std::move(renderContext), waitSeconds);
    // Blocks until the program has made its surface, has ended or has used up waitSeconds. A
    // failure is logged and the composition is returned all the same; it then draws nothing,
    // unless a late surface still turns up.
    composition->start(rendererProgram);
    return composition;
}

ZUVQuartzRemoteComposition::ZUVQuartzRemoteComposition(std::string file,
                                                       std::shared_ptr<ZUVCendroRenderContext> renderContext,
                                                       double waitSeconds)
    : ZUVQuartzComposition(std::move(file), std::move(renderContext)), waitSeconds_(waitSeconds) {
    sharedMemory_.m_id = -1;
}

void ZUVQuartzRemoteComposition::start(const std::string &rendererProgram) {
    int32_t key = 0;
    // Without a segment no program is launched: task_ stays null, and rendererRunning() is false.
    if (ZUV_FAILED(zuvCSSharedMemory_findKey(kFirstSharedMemoryKey, &key)) ||
        ZUV_FAILED(zuvCSSharedMemory_init(&sharedMemory_, key, kSegmentSize, 1))) {
        ZUVCSLogLevel(kZUVLogError, "Could not make the shared segment for the composition %s", file().c_str());
        sharedMemory_.m_pointer = nullptr;
        return;
    }
    const auto &context = renderContext();
    // These strings own the text that argv points into, so they have to outlive the creation of
    // the task.
    const std::string arguments[] = {std::to_string(key), std::to_string(context ? context->frameWidth() : 0),
                                     std::to_string(context ? context->frameHeight() : 0), "Render QTZ", file()};
    const char *argv[] = {arguments[0].c_str(), arguments[1].c_str(), arguments[2].c_str(), arguments[3].c_str(),
                          arguments[4].c_str(), nullptr};
    auto state = std::make_shared<TaskState>();
    {
        std::lock_guard<std::mutex> lock(gTasksMutex);
        taskToken_ = gNextToken++;
        // Registered before the launch, so that a program that exits at once already has a record
        // for taskExited() to find.
        gTasks[taskToken_] = state;
    }
    task_ = state;
    ZUVCSTask *task = nullptr;
    ZUVErr err = access(rendererProgram.c_str(), X_OK) == 0 ? zuvCSTask_create(&task, rendererProgram.c_str(), argv)
                                                            : ZUVErr(ZUVPLUGIN_INVALID_EXECUTABLE_ERR);
    if (!err) {
        // Held across the launch and the assignment. A program that exits at once makes
        // taskExited() wait here; otherwise it would compare against a null task, return, and
        // leave ended false.
        std::lock_guard<std::mutex> lock(state->mutex);
        err = zuvCSTaskServer_exec(task, taskExited, reinterpret_cast<void *>(uintptr_t(taskToken_)));
        if (!err) state->task = task;
    }
    if (err) {
        ZUVCSLogLevel(kZUVLogError, "Could not start the renderer program %s for %s (%08x)", rendererProgram.c_str(),
                      file().c_str(), uint32_t(err));
        // The launch failed, so no exit callback will free the task.
        if (task) zuvCSTask_free(task, ZUVCS_TASK_FREE_TERMINATE);
        state->ended.store(true);
        endReported_ = true; // reported here
        return;
    }
    if (!waitFor([this] { return surfaceIDWord() != 0; })) {
        if (!reportIfEnded())
            ZUVCSLogLevel(kZUVLogError, "The renderer program of %s made no surface within %g seconds", file().c_str(),
                          waitSeconds_);
        // The timeout or the end is already logged. Later renders still try takeSurface(), so a
        // program that is merely slow gets its surface used, without a second message if that
        // fails.
        surfaceReported_ = true;
        return;
    }
    takeSurface();
}

ZUVQuartzRemoteComposition::~ZUVQuartzRemoteComposition() {
    if (task_) {
        {
            // This mutex is released before gTasksMutex is taken. taskExited() does not hold the
            // two together either, so they cannot deadlock.
            std::lock_guard<std::mutex> lock(task_->mutex);
            if (task_->task) zuvCSTask_free(task_->task, ZUVCS_TASK_FREE_TERMINATE);
            task_->task = nullptr;
        }
        std::lock_guard<std::mutex> lock(gTasksMutex);
        gTasks.erase(taskToken_);
    }
    ioSurface_.reset();
    if (segmentReady()) zuvCSSharedMemory_free(&sharedMemory_);
}

void ZUVQuartzRemoteComposition::taskExited(ZUVCSTask *task, void *userData) {
    std::shared_ptr<TaskState> state;
    {
        std::lock_guard<std::mutex> lock(gTasksMutex);
        const auto found = gTasks.find(uint64_t(reinterpret_cast<uintptr_t>(userData)));
        if (found != gTasks.end()) state = std::static_pointer_cast<TaskState>(found->second.lock());
    }
    if (!state) return; // its composition let go of it
    std::lock_guard<std::mutex> lock(state->mutex);
    // After the tear-down the record's task is null, so the callback leaves before it touches a
    // task that was already freed.
    if (state->task != task) return;
    uint32_t running = 0;
    zuvCSTaskServer_tasksRunning(&running);
    // exit(3) is logged as 3. A program ended by a signal has no exit code, so the raw wait status
    // is logged instead.
    const int32_t status = WIFEXITED(task->m_exit) ? WEXITSTATUS(task->m_exit) : task->m_exit;
    ZUVCSLog("Task %i exited with status %i (%lu tasks running)", task->m_pid, status, (unsigned long)running);
    zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE);
    state->task = nullptr;
    state->ended.store(true);
}

bool ZUVQuartzRemoteComposition::rendererRunning() const { return task_ && !task_->ended.load(); }

int32_t ZUVQuartzRemoteComposition::surfaceIDWord() const {
    // The word is shared with another process, so it is read atomically; acquire makes what the
    // writer released before it visible too.
    return __atomic_load_n(wordAt(sharedMemory_, kSurfaceIDOffset), __ATOMIC_ACQUIRE);
}

int32_t ZUVQuartzRemoteComposition::requestWord() const {
    return __atomic_load_n(wordAt(sharedMemory_, kRequestOffset), __ATOMIC_ACQUIRE);
}

void ZUVQuartzRemoteComposition::setRequestWord(int32_t value) {
    __atomic_store_n(wordAt(sharedMemory_, kRequestOffset), value, __ATOMIC_RELEASE);
}

template <typename Condition> bool ZUVQuartzRemoteComposition::waitFor(Condition condition) const {
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds_);
    while (!condition()) {
        // The condition is tested once more on giving up, so an answer that came just before the
        // program's end or the deadline still counts.
        if (!rendererRunning() || std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

bool ZUVQuartzRemoteComposition::takeSurface() {
    if (ioSurface_) return true;
    const int32_t surfaceID = surfaceIDWord();
    // 0 means that the program has not made its surface yet.
    if (surfaceID == 0) return false;
    // Tried again at each render until it succeeds, but a failure is logged only once; a surface
    // once taken is kept.
    ioSurface_ = ZUVCendroIOSurface::initWithIOSurfaceID(uint32_t(surfaceID), renderContext());
    if (!ioSurface_ && !surfaceReported_) {
        ZUVCSLogLevel(kZUVLogError, "No surface %i for the composition %s", surfaceID, file().c_str());
        surfaceReported_ = true;
    }
    return ioSurface_ != nullptr;
}

bool ZUVQuartzRemoteComposition::reportIfEnded() {
    // A null task_ means that start() stopped before any launch and logged that itself.
    if (!task_ || !task_->ended.load()) return false;
    if (!endReported_) {
        ZUVCSLogLevel(kZUVLogError, "The renderer program of %s has ended: the composition draws nothing",
                      file().c_str());
        endReported_ = true;
    }
    return true;
}

void ZUVQuartzRemoteComposition::prerender() {
    if (!segmentReady() || !rendererRunning()) return;
    // A picture asked for earlier and still not there is not asked for twice.
    if (requestWord() == kRequestPicture) return;
    // A new request earns a full wait again; while an old one is pending, stalled_ stays as it is.
    stalled_ = false;
    setRequestWord(kRequestPicture);
}

void ZUVQuartzRemoteComposition::renderForFramerate(double timeStep, ZUVFrame *frame, int32_t interlacedField) {
    // The order matters: an ended program is reported before its surface is looked for, and
    // nothing is drawn from it any more.
    if (segmentReady() && !reportIfEnded() && takeSurface()) {
        // While the program is behind, frames do not wait for it again.
        const bool ready = stalled_ ? requestWord() != kRequestPicture
                                    : waitFor([this] { return requestWord() != kRequestPicture; });
        if (ready) {
            stalled_ = false;
            // If no picture was requested, the word does not hold the request value, and the
            // surface is drawn at once as it stands.
            ioSurface_->render();
        } else if (!reportIfEnded() && !stalled_) {
            ZUVCSLogLevel(kZUVLogError, "The renderer program of %s gave no picture within %g seconds", file().c_str(),
                          waitSeconds_);
            stalled_ = true;
        }
    }
    // Reached even when nothing was drawn, so a missing picture does not hold back the base
    // class's part of the frame.
    ZUVQuartzComposition::renderForFramerate(timeStep, frame, interlacedField);
}
