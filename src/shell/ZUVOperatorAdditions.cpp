#include "ZUVOperatorAdditions.h"

namespace zuv {

bool boolForKeyWithYESAsDefault(const UserDefaults &defaults, std::string_view key) {
    return !defaults.object(key) || defaults.boolean(key);
}

void addTimerToAllModesInCurrentRunLoop(const std::shared_ptr<RunLoopTimer> &timer) {
    const std::shared_ptr<RunLoop> loop = RunLoop::current();
    loop->addTimer(timer, RunLoop::EventTrackingMode);
    loop->addTimer(timer, RunLoop::ModalPanelMode);
}

} // namespace zuv
