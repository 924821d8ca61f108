#include "ZUVDeckLinkDriver.h"

#include "ZUVDriverRegistry.h"

namespace zuv::decklink {

std::shared_ptr<Driver> deckLinkDriver() { return ZUVDriverRegistry<Driver>::installed(); }

std::shared_ptr<Driver> setDeckLinkDriver(std::shared_ptr<Driver> driver)
{
    return ZUVDriverRegistry<Driver>::install(std::move(driver));
}

} // namespace zuv::decklink
