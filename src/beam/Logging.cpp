#include "beam/Logging.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

namespace zuv::beam::logging {

class Core::Impl {
  public:
    virtual ~Impl() = default;

    std::shared_mutex lock;
    std::atomic<int32_t> verbosity{0};
    // Ordered by callback address, then by user data address.
    std::set<std::pair<ListenerCallback, void *>> listeners;
};

Core::Core() : impl_(std::make_unique<Impl>()) {}
Core::~Core() = default;

Core &Core::get() {
    static Core core;
    return core;
}

void Core::add_client(ListenerCallback callback, void *userData) {
    std::unique_lock guard(impl_->lock);
    if (!impl_->listeners.emplace(callback, userData).second)
        throw std::invalid_argument("Can't add logging client, already exists.");
}

void Core::remove_client(ListenerCallback callback, void *userData) {
    std::unique_lock guard(impl_->lock);
    if (impl_->listeners.erase({callback, userData}) == 0)
        throw std::invalid_argument("Can't find entry for log listener, could not remove it.");
}

void Core::push_record_to_clients(const Record &record) {
    std::shared_lock guard(impl_->lock);
    for (const auto &[callback, userData] : impl_->listeners)
        callback(record.severity, record.file, record.line, record.time, record.thread, record.message,
                 record.length, userData);
}

int32_t Core::verbosity_level() const {
    return impl_->verbosity.load(std::memory_order_relaxed);
}
void Core::set_verbosity_level(int32_t level) {
    impl_->verbosity.store(level);
}

namespace detail {

Pump::Pump(const char *sourcePath, int32_t line, int32_t severity) : line_(line) {
    if (severity >= kInfo && severity <= kError) severity_ = severity;
    std::string path = sourcePath ? sourcePath : "";
    auto slash = path.rfind('/');
    if (slash != std::string::npos) file_ = path.substr(slash + 1);
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &time_);
}

Pump::~Pump() {
    std::string message = message_.str();
    std::ostringstream thread;
    thread << reinterpret_cast<const void *>(pthread_self());
    std::string threadText = thread.str();
    Record record{severity_,
                  file_.c_str(),
                  line_,
                  &time_,
                  threadText.c_str(),
                  message.c_str(),
                  static_cast<uint32_t>(message.size())};
    Core::get().push_record_to_clients(record);
}

} // namespace detail
void log_and_throw_invalid_argument(const std::string &logged, const std::string &thrown) {
    ZUVBEAM_LOG(kError) << logged;
    throw std::invalid_argument(thrown);
}

void log_and_throw_runtime_error(const std::string &logged, const std::string &thrown) {
    ZUVBEAM_LOG(kError) << logged;
    throw std::runtime_error(thrown);
}

} // namespace zuv::beam::logging
