// The streaming library's log: records written through a Pump are handed,
// on the emitting thread, to the listeners registered with the Core.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>

namespace zuv::beam::logging {

enum Severity : int32_t { kInfo = 0, kWarning = 1, kError = 2 };

struct Record {
    int32_t severity;
    const char *file;
    int32_t line;
    const struct tm *time;
    const char *thread;
    const char *message;
    uint32_t length;
};

// Listener: the record's seven fields, then the user data given with it.
using ListenerCallback = void (*)(int32_t severity, const char *file, int32_t line, const struct tm *time,
                                  const char *thread, const char *message, uint32_t length, void *userData);

class Core {
  public:
    virtual ~Core();

    static Core &get();

    void add_client(ListenerCallback callback, void *userData);
    void remove_client(ListenerCallback callback, void *userData);
    void push_record_to_clients(const Record &record);

    int32_t verbosity_level() const;
    void set_verbosity_level(int32_t level);

    class Impl;

  private:
    Core();
    std::unique_ptr<Impl> impl_;
};

namespace detail {

class Pump {
  public:
    Pump(const char *sourcePath, int32_t line, int32_t severity);
    virtual ~Pump();
    Pump(const Pump &) = delete;
    Pump &operator=(const Pump &) = delete;

    std::ostream &stream() { return message_; }

  private:
    struct tm time_ {};
    std::string file_;
    int32_t line_;
    int32_t severity_ = kError;
    std::ostringstream message_;
};

} // namespace detail

// Logs the first text at error severity, then throws the second as an
// invalid-argument or a runtime error.
[[noreturn]] void log_and_throw_invalid_argument(const std::string &logged, const std::string &thrown);
[[noreturn]] void log_and_throw_runtime_error(const std::string &logged, const std::string &thrown);

// True when per-frame and per-packet traces are switched on.
inline bool tracing() {
    return Core::get().verbosity_level() > 2;
}

} // namespace zuv::beam::logging

// One record: ZUVBEAM_LOG(1) << "text " << value;
#define ZUVBEAM_LOG(severity) ::zuv::beam::logging::detail::Pump(__FILE__, __LINE__, (severity)).stream()
