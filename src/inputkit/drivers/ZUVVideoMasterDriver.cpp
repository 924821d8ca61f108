#include "inputkit/drivers/ZUVVideoMasterDriver.h"

#include "inputkit/drivers/ZUVDriverRegistry.h"
#include "inputkit/drivers/ZUVSimulatedVideoMaster.h"

namespace zuv::videomaster {

std::shared_ptr<Driver> videoMasterDriver()
{
    // The boards of the simulated-cards file serve when nothing else was
    // installed by the first use.
    return ZUVDriverRegistry<Driver>::installedOr([] { return makeSimulatedCardsVideoMaster(); });
}

std::shared_ptr<Driver> setVideoMasterDriver(std::shared_ptr<Driver> driver)
{
    return ZUVDriverRegistry<Driver>::install(std::move(driver));
}

} // namespace zuv::videomaster
