// Helpers shared by the test programs.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace zuv::test {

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

// Writes bytes to a file, creating parent folders; true on success.
bool writeFile(const std::string &path, const std::string &bytes);
// The whole content of a file ("" when missing).
std::string readFile(const std::string &path);

// Polls done() every millisecond until it is true (true) or the limit has
// passed (false). For waiting on other threads and processes in tests.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace zuv::test
