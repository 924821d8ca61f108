// Helpers shared by the test programs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace zuv::test {

// What a test of a limit or a deadline may add to the bound it checks when
// the code runs under the address or thread sanitizer on a machine busy with
// other tests: a sanitized program runs several times slower and is kept
// from the processor for longer. A plain build checks the bound itself (plus
// the frame or small margin its test allows), with nothing added.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::milliseconds kSanitizerMargin{1000};
#else
inline constexpr std::chrono::milliseconds kSanitizerMargin{0};
#endif

// A fresh temporary folder, removed with everything in it on destruction.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Points ZUV_USER_ROOT and ZUV_SYSTEM_ROOT into a temporary folder while it lives
// and restores the previous values afterwards.
class TempRoots {
  public:
    TempRoots();
    ~TempRoots();

    std::string userRoot() const { return folder_.file("user"); }
    std::string systemRoot() const { return folder_.file("system"); }

  private:
    TempFolder folder_;
    std::string oldUser_, oldSystem_;
    bool hadUser_ = false, hadSystem_ = false;
};

// Sets an environment variable of this process (none: unsets it) while it
// lives, and gives it back its previous value afterwards.
class EnvironmentVariable {
  public:
    EnvironmentVariable(std::string name, const std::optional<std::string> &value);
    ~EnvironmentVariable();
    EnvironmentVariable(const EnvironmentVariable &) = delete;
    EnvironmentVariable &operator=(const EnvironmentVariable &) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Ends a child process this test started, by its id: SIGTERM, then SIGKILL
// when it has not ended within five seconds; reaps it and sets pid to -1.
void endChildProcess(pid_t &pid);

// Writes bytes to a file, creating parent folders; true on success.
bool writeFile(const std::string &path, const std::string &bytes);
// writeFile, then the file's modification time set that long ago.
bool writeFileChangedAgo(const std::string &path, const std::string &bytes, std::chrono::seconds age);
// The whole content of a file ("" when missing).
std::string readFile(const std::string &path);

// Polls done() every millisecond until it is true (true) or the limit has
// passed (false). For waiting on other threads and processes in tests.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// A full disk for the files of this process while it lives: no file grows
// past the given size (the process's file size limit), so a write across it
// is cut short and the next one fails, as on a disk that fills up. The
// signal the kernel adds (SIGXFSZ) is ignored meanwhile. release() gives
// the room back early, as when space returns.
class FullDisk {
  public:
    explicit FullDisk(uint64_t largestFileBytes);
    ~FullDisk() { release(); }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;
    void release();
    // False when the limit could not be set (then nothing is limited).
    bool active() const { return active_; }

  private:
    uint64_t oldSoft_ = 0, oldHard_ = 0; // the file size limit before
    void (*oldHandler_)(int) = nullptr;
    bool active_ = false;
};

} // namespace zuv::test
