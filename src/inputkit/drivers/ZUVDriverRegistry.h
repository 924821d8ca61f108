// The process-wide slot that holds a card maker's installed driver backend.
// Each driver interface keeps one: the simulated cards install theirs, and
// a missing backend reads as "the maker's software is not installed".
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace zuv {

template <class Driver> class ZUVDriverRegistry {
public:
    static std::shared_ptr<Driver> installed()
    {
        std::lock_guard lock(mutex());
        return slot();
    }
    // The installed backend; at the first call, when none was installed yet,
    // the one `declared` makes (it may make none).
    template <class Make> static std::shared_ptr<Driver> installedOr(Make declared)
    {
        static std::once_flag once;
        std::call_once(once, [&] {
            if (!installed())
                if (auto made = declared())
                    install(std::move(made));
        });
        return installed();
    }
    // Installs `driver` (null removes the backend); returns the one replaced.
    static std::shared_ptr<Driver> install(std::shared_ptr<Driver> driver)
    {
        std::lock_guard lock(mutex());
        return std::exchange(slot(), std::move(driver));
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::shared_ptr<Driver> &slot()
    {
        static std::shared_ptr<Driver> d;
        return d;
    }
};

} // namespace zuv
