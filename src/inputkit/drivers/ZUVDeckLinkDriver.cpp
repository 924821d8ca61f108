#include "ZUVDeckLinkDriver.h"

#include "ZUVDriverRegistry.h"
#include "ZUVSimulatedDeckLink.h"

#include <mutex>

namespace zuv::decklink {

std::shared_ptr<Driver> deckLinkDriver()
{
    // The cards of the simulated-cards file serve when nothing else was
    // installed by the first use.
    static std::once_flag declared;
    std::call_once(declared, [] {
        if (!ZUVDriverRegistry<Driver>::installed())
            if (auto simulated = makeSimulatedCardsDeckLinkDriver())
                ZUVDriverRegistry<Driver>::install(std::move(simulated));
    });
    return ZUVDriverRegistry<Driver>::installed();
}

std::shared_ptr<Driver> setDeckLinkDriver(std::shared_ptr<Driver> driver)
{
    return ZUVDriverRegistry<Driver>::install(std::move(driver));
}

} // namespace zuv::decklink
