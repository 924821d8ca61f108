#include "inputkit/drivers/ZUVDeckLinkDriver.h"

#include "inputkit/drivers/ZUVDriverRegistry.h"
#include "inputkit/drivers/ZUVSimulatedDeckLink.h"

namespace zuv::decklink {

std::shared_ptr<Driver> deckLinkDriver()
{
    // The cards of the simulated-cards file serve when nothing else was
    // installed by the first use.
    return ZUVDriverRegistry<Driver>::installedOr([] { return makeSimulatedCardsDeckLinkDriver(); });
}

std::shared_ptr<Driver> setDeckLinkDriver(std::shared_ptr<Driver> driver)
{
    return ZUVDriverRegistry<Driver>::install(std::move(driver));
}

} // namespace zuv::decklink
