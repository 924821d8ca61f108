/*
 * Takes a sleep inhibitor lock over the system bus and holds it as an open descriptor. The
 * constructor does the whole exchange and, when a bus step fails, leaves a log line in failure_
 * instead of throwing. beginForProcess keeps one instance in static storage for the whole process.
 */
#include "platform/base/ZUVSystemActivity.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace zuv {
namespace {

std::string errorText(int result, const sd_bus_error &error) {
    if (error.message && *error.message) return error.message;
    return std::strerror(-result);
}

} // namespace

SystemActivity::SystemActivity(const std::string &who, const std::string &why) {
    const std::string mayFail = "No logind: the machine may sleep while " + who + " runs (";
    sd_bus *bus = nullptr;
    int result = sd_bus_open_system(&bus);
    if (result < 0) {
        failure_ = mayFail + "no system bus: " + std::strerror(-result) + ")";
        return;
    }
    sd_bus_message *call = nullptr, *reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // From here each step runs only while result is not negative, so a failure falls through to
    // the shared clean-up, where pointers still null are accepted.
    result = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.login1", "/org/freedesktop/login1",
                                            "org.freedesktop.login1.Manager", "Inhibit");
    if (result >= 0)
        result = sd_bus_message_append(call, "ssss", "idle:sleep", who.c_str(), why.c_str(), "block");
    // The time limit is in microseconds: 5 seconds become 5000000.
    if (result >= 0) result = sd_bus_call(bus, call, uint64_t(kAnswerSeconds) * 1000000, &error, &reply);
    int lock = -1;
    if (result >= 0) result = sd_bus_message_read(reply, "h", &lock);
    // The reply owns its descriptor; the copy is this object's, closed on exec.
    if (result >= 0 && (lock_ = fcntl(lock, F_DUPFD_CLOEXEC, 3)) < 0) result = -errno;
    // Has to come before the error is freed, since the text may be the error's own message.
    if (result < 0) failure_ = mayFail + errorText(result, error) + ")";
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
}

SystemActivity::~SystemActivity() {
    if (lock_ >= 0) ::close(lock_);
}

std::optional<std::string> SystemActivity::beginForProcess(const std::string &who, const std::string &why) {
    // Callers arriving during the first call wait for it to finish; their own failure stays empty.
    static std::once_flag begun;
    // Held until the process ends (its exit closes the lock).
    static std::optional<SystemActivity> activity;
    std::optional<std::string> failure;
    std::call_once(begun, [&] {
        activity.emplace(who, why);
        if (!activity->isHeld()) failure = activity->failure();
    });
    return failure;
}

} // namespace zuv
