// UsbGpioFirmwareLoader: loads firmware into the USB GPI boxes that come up
// without it, for as long as it runs. It takes no arguments, runs in a
// session of its own and ends with status 0 on SIGINT or SIGTERM.
#include "apps/UsbGpioFirmwareLoader/FirmwareLoader.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVQuitSignals.h"

#include <unistd.h>

int main() {
    // Before any thread starts: the quit signals are read on the main loop.
    zuv::QuitSignals::block();
    setsid();

    const std::shared_ptr<zuv::RunLoop> loop = zuv::RunLoop::current();
    zuv::QuitSignals quit(loop, [&loop](int) { loop->stop(); });
    auto watched = WatchUsbGpioRawDevices(loop);
    loop->run(zuv::RunLoop::DefaultMode, zuv::RunLoop::Forever);
    for (const auto &notification : watched)
        notification->cancel();
    return 0;
}
