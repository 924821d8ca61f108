#include "ZUVDeckLinkDriver.h"

#include <mutex>
#include <utility>

namespace zuv::decklink {

namespace {
std::mutex driverLock;
std::shared_ptr<Driver> &installedDriver()
{
    static std::shared_ptr<Driver> driver;
    return driver;
}
} // namespace

std::shared_ptr<Driver> deckLinkDriver()
{
    std::lock_guard lock(driverLock);
    return installedDriver();
}

std::shared_ptr<Driver> setDeckLinkDriver(std::shared_ptr<Driver> driver)
{
    std::lock_guard lock(driverLock);
    return std::exchange(installedDriver(), std::move(driver));
}

} // namespace zuv::decklink
