/*
 * Turns wheel movement into jog frames or shuttle speeds for the transport device, while four
 * switches choose the wheel's function. Callback takes the state lock and passes wheel events to
 * Turned and switch events to Toggle, and both the switches and the application's calls change the
 * function through Select. The lock is not recursive and stays held during device calls, so the
 * device must not call back into a locking method on the same thread.
 */
#include "preview/devices/Euphonix/ExProcessorEditController.h"

#include "preview/devices/Euphonix/ExUtils.h"
#include "preview/devices/PlayoutEuMCTransportDevice.h"

#include <cmath>
#include <cstdio>

namespace {

struct FunctionSwitch {
    const char *label;
    int64_t function;
};
// Row i belongs to control id i + 1 and to the WheelFunction of that value, so the order must
// follow the enum.
const FunctionSwitch kFunctionSwitches[4] = {{"Jog", 6}, {"Shuttle", 7}, {"Zoom Horiz", 10}, {"Zoom Vert", 11}};

} // namespace

ExProcessorEditController::ExProcessorEditController(PlayoutEuMCTransportDevice &device, uint32_t order)
    : device_(device), order_(order) {
    using namespace ExUtils;
    SetAttribute(kAttrProcessorType, 1);
    SetAttribute(kAttrEditControllerKind, 5);
    SetAttribute(kAttrShowsOnSurface, 1);
    SetAttribute(kAttrPersistent, 1);
    SetAttribute(kAttrEditControllerSide, int64_t(order));
    SetName(order == 0 ? "Left Edit Control" : "Right Edit Control");
    SetPersistenceID(order == 0 ? "LeftEditControl" : "RightEditControl");
    InitWheel(*this, wheel_, 0);
    for (uint32_t i = 0; i < functionSwitches_.size(); ++i) {
        EuControlSwitch &control = functionSwitches_[i];
        InitSoftKey(*this, control, i + 1, kFunctionSwitches[i].function, kFunctionSwitches[i].label, 0, 0);
        control.SetLEDOverride(true);
        control.SetAttribute(kAttrFunctionSwitch, 1);
    }
    std::lock_guard lock(stateMutex_);
    Select(order == 0 ? kJog : kShuttle);
}

ExProcessorEditController::~ExProcessorEditController() {
    for (auto control = functionSwitches_.rbegin(); control != functionSwitches_.rend(); ++control)
        RemoveControl(&*control);
    RemoveControl(&wheel_);
}

uint32_t ExProcessorEditController::Function() const {
    std::lock_guard lock(stateMutex_);
    return function_;
}

double ExProcessorEditController::Position() const {
    std::lock_guard lock(stateMutex_);
    return position_;
}

void ExProcessorEditController::AppSetFunction(WheelFunction function, bool on) {
    std::lock_guard lock(stateMutex_);
    Select(on ? function : kNone);
}

void ExProcessorEditController::Select(uint32_t function) {
    // Functions count from 1 and switches from 0; kNone has no switch and would index below the
    // array. Choosing the current function again leaves its LED lit.
    if (function_ != kNone) functionSwitches_[function_ - 1].SetLED(false);
    function_ = function;
    if (function_ != kNone) functionSwitches_[function_ - 1].SetLED(true);
}

void ExProcessorEditController::Toggle(uint32_t function) {
    // Read before Select, which overwrites function_.
    const bool shuttleOff = function_ == kShuttle && function == kShuttle;
    Select(function_ == function ? kNone : function);
    if (shuttleOff && order_ == 1) {
        position_ = 0;
        lastSpeed_ = 0;
        device_.sendShuttle(0);
    }
    std::printf("%sWheel function: %u\n", Side(), function_);
}

void ExProcessorEditController::Turned(int32_t ticks, int32_t ticksPerRevolution) {
    // Guards the division below.
    if (ticksPerRevolution == 0) return;
    const double moved = double(ticks) / ticksPerRevolution;
    position_ += moved;
    std::printf("%sPercent moved: %f Cumulative: %f ticks: %d ticks/revolution: %d function: %u\n", Side(),
                moved * 100, position_, ticks, ticksPerRevolution, function_);
    if (function_ == kJog) {
        // At 50 frames a revolution, 30 ticks of 1000 make 0.03 revolutions or 1.5 frames: one
        // frame is sent and 0.01 revolutions stay for the next turn.
        const int32_t frames = int32_t(std::trunc(position_ * kFramesPerRevolution));
        if (frames == 0) return;
        device_.sendJog(frames);
        position_ -= double(frames) / kFramesPerRevolution; // the rest carries over
    } else {
        // Here the position is kept, so the speed follows the total turn: 0.2 revolutions give
        // 3.2, sent as 3. An unchanged speed is not sent again.
        const int32_t speed = int32_t(std::trunc(position_ * kSpeedPerRevolution));
        if (speed == lastSpeed_) return;
        lastSpeed_ = speed;
        device_.sendShuttle(speed);
    }
}

void ExProcessorEditController::Callback(const EuEvent &event) {
    if (event.type != kEuEventControlChanged) return;
    std::lock_guard lock(stateMutex_);
    if (event.controlID == 0) Turned(event.ticks, event.ticksPerRevolution);
    else if (event.controlID <= functionSwitches_.size()) Toggle(event.controlID);
}
