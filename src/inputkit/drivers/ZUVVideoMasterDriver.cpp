#include "ZUVVideoMasterDriver.h"

#include "ZUVDriverRegistry.h"

namespace zuv::videomaster {

std::shared_ptr<Driver> videoMasterDriver() { return ZUVDriverRegistry<Driver>::installed(); }

std::shared_ptr<Driver> setVideoMasterDriver(std::shared_ptr<Driver> driver)
{
    return ZUVDriverRegistry<Driver>::install(std::move(driver));
}

} // namespace zuv::videomaster
