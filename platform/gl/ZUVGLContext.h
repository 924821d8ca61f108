// Headless OpenGL contexts: desktop OpenGL (compatibility profile) on EGL's
// surfaceless platform, with no window and no default framebuffer. Drawing
// goes into framebuffer objects that the users of a context make themselves.
//
// A context is current on one thread at a time. lock() takes the context's
// lock and makes it current on the calling thread; unlock() releases both.
// Locks nest on one thread. Whoever calls GL with a context locks it first.
// A context is what plug-ins receive as their "OpenGL context".
//
// A thread that waits for another to do work on its behalf lends it the
// contexts it holds (LendScope): while the scope lives, only that thread may
// lock them; when it ends (once the borrower has unlocked them) they are the
// lender's again, current and locked to the same depth.
#pragma once

#include "platform/base/zuv_export.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuv {

// Objects that outlive their user's lock (textures and programs that a
// renderer deletes when it goes) keep the context through shared_from_this.
class ZUV_EXPORT GLContext : public std::enable_shared_from_this<GLContext> {
  public:
    // A new context; null (with the reason) when EGL offers none. With
    // shareWith, the two contexts share their textures, buffers and programs.
    static std::shared_ptr<GLContext> create(std::string *error = nullptr, GLContext *shareWith = nullptr);
    ~GLContext();
    GLContext(const GLContext &) = delete;
    GLContext &operator=(const GLContext &) = delete;

    void lock();
    void unlock();
    // True while the calling thread holds the lock.
    bool isLockedByCurrentThread() const;

    // Read once at creation.
    const std::string &vendor() const { return vendor_; }
    const std::string &renderer() const { return renderer_; }
    const std::string &version() const { return version_; }
    bool hasExtension(const std::string &name) const;
    std::vector<std::string> extensions() const;
    // The largest texture side that users of the context should make: the
    // driver's, or the smaller limit set for the context (0 lifts it).
    int maxTextureSize() const;
    void limitMaxTextureSize(int limit) { textureSizeLimit_ = limit; }

    // Lends every context the calling thread holds to borrower until destroyed.
    class ZUV_EXPORT LendScope {
      public:
        explicit LendScope(std::thread::id borrower);
        ~LendScope();
        LendScope(const LendScope &) = delete;
        LendScope &operator=(const LendScope &) = delete;

      private:
        struct Lent {
            std::shared_ptr<GLContext> context;
            int depth;
            std::thread::id reservedBefore;
        };
        std::vector<Lent> lent_;
    };

    class Lock {
      public:
        explicit Lock(GLContext &context) : context_(context) { context_.lock(); }
        ~Lock() { context_.unlock(); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

      private:
        GLContext &context_;
    };

  private:
    GLContext() = default;
    bool makeCurrent();
    void releaseCurrent();
    void *display_ = nullptr;
    void *context_ = nullptr;
    std::mutex mutex_; // guards the lock's state below
    std::condition_variable changed_;
    std::atomic<std::thread::id> owner_{};
    std::atomic<int> depth_{0};
    std::atomic<bool> current_{false};
    std::thread::id reservedFor_{}; // while lent: the only thread that may lock
    std::string vendor_, renderer_, version_, extensions_;
    int driverMaxTextureSize_ = 0;
    std::atomic<int> textureSizeLimit_{0};
};

} // namespace zuv
