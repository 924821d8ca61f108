/*
 * Offers the board's video modes, opens and configures one receive stream for a chosen mode, and
 * turns each captured slot into a frame for the delegate. Mode selection claims the process-wide
 * board state and opens board and stream; starting needs that stream and launches the capture
 * thread; stopping joins the thread, then closes the handles and gives up the claim. The thread
 * checks signal and standard on each pass and hands good slots to captureSlot, which adds picture,
 * clock, audio, time code and captions. The handles and the selected mode live in the shared
 * state, so they may be touched only by the claiming device with its device lock held.
 */
#include "inputkit/ZUVDeltacastVideoDevice.h"

#include "inputkit/VRQDeviceDiscovery.h"
#include "inputkit/VRQFrame.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSPThread.h"
#include "core/cs/ZUVCSTimecode.h"
#include "inputkit/drivers/ZUVVideoMasterDriver.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <utility>

const std::vector<ZUVDeltacastMode> &supportedDeltacastModes()
{
    // The board's video standard of common modes 0 to 41.
    static constexpr std::array<uint32_t, 42> standards{
        7,  7,  6,  6,  4,  4,  5,  5,  5,  5,  8,  8,  8,  8,  2,  2,  3,  3,  3,  3,  10,
        10, 9,  9,  9,  9,  0,  0,  1,  1,  1,  1,  26, 26, 27, 28, 28, 26, 26, 27, 28, 28,
    };
    static const std::vector<ZUVDeltacastMode> table = [] {
        std::vector<ZUVDeltacastMode> modes;
        const auto &common = VRQVideoMode::commonModes();
        for (size_t index = 0; index < standards.size(); ++index) {
            // Both lists are paired by position: the first common mode gets standard 7, the NTSC
            // one. A change in the order of the common modes must be repeated in the numbers
            // above, or modes are captured with the wrong standard.
            const VRQVideoMode &mode = common.at(index);
            const bool tenBit = mode.pixelFormat == kVRQPixelFormatV210;
            // Frame rates are in hundredths, so 2997 is 29.97 frames a second and gets divisor 1,
            // while 3000 gets 0.
            const bool fractional = mode.framerate == 2398 || mode.framerate == 2997 || mode.framerate == 5994;
            modes.push_back({mode, standards[index], tenBit ? 2u : 0u, fractional ? 1u : 0u});
        }
        return modes;
    }();
    return table;
}

std::string GetNameVideoStandard(uint32_t videoStandard)
{
    switch (videoStandard) {
    case 0: return "SMPTE 274M - 1080p @ 25Hz";
    case 1: return "SMPTE 274M - 1080p @ 30Hz";
    case 2: return "SMPTE 274M - 1080i @ 50Hz";
    case 3: return "SMPTE 274M - 1080i @ 60Hz";
    case 4: return "SMPTE 296M - 720p @ 50Hz";
    case 5: return "SMPTE 296M - 720p @ 60Hz";
    case 6: return "SMPTE 259M - PAL";
    case 7: return "SMPTE 259M - NTSC";
    case 8: return "SMPTE 274M - 1080p @ 24Hz";
    case 9: return "SMPTE 274M - 1080p @ 60Hz";
    case 10: return "SMPTE 274M - 1080p @ 50Hz";
    default: return "Unknown video standard";
    }
}

std::string boardNameFromBoardType(uint32_t boardType)
{
    static constexpr const char *names[] = {"HD", "HD Key", "SD", "SD Key", "DVI", "CODEC", "3G", "3G Key"};
    // Eight names cover types 0 to 7; the bound check also catches the ~0u that channels() starts
    // from.
    return boardType < std::size(names) ? names[boardType] : "";
}

// Plain addition without a range check: it relies on the receive stream types being numbered
// consecutively, and the caller keeps the channel in range.
uint32_t GetRxStreamType(uint32_t channel) { return zuv::videomaster::kStreamTypeRx0 + channel; }

uint32_t ChnIdx2BpStatus(uint32_t channel) { return zuv::videomaster::kBoardPropertyRx0Status + channel; }

const char *GetErrorDescription(uint32_t code)
{
    static constexpr const char *descriptions[] = {
        "No error",
        "Fatal error",
        "Operation failed",
        "Not enough resources",
        "Not implemented",
        "Not found",
        "Bad argument",
        "Invalid pointer",
        "Invalid handle",
        "Invalid property",
        "Invalid stream",
        "Resource locked",
        "Board not present",
        "Incoherent board state",
        "Incoherent driver state",
        "Incoherent library state",
        "Setup locked",
        "Channel already used",
        "Stream already used",
        "Read-only property",
        "Property cannot be changed while the stream runs",
        "Property of a transmit stream only",
        "Time-out",
        "Stream not running",
        "Bad input signal",
        "Bad reference signal",
        "Frame locked",
        "Frame unlocked",
        "Incompatible system",
        "Ancillary line is empty",
        "Ancillary line is full",
        "Buffer too small",
        "Bad ancillary data",
        "Bad configuration",
        "Firmware mismatch",
        "Library mismatch",
        "Fail-safe firmware loaded",
        "RS-422 port busy",
    };
    // The texts are indexed by the code itself, so an entry inserted in the middle shifts all
    // later ones. The strings are static; callers may keep the pointer.
    return code < std::size(descriptions) ? descriptions[code] : "Unknown code error";
}

namespace {

namespace vm = zuv::videomaster;

constexpr int32_t kLogError = 3;
constexpr int32_t kLogDebug = 7;

// The board, its stream and the caption records: one set for the process,
// held by one device at a time.
struct DeltacastBoardState {
    std::mutex mutex; // guards owner
    ZUVDeltacastVideoDevice *owner = nullptr;
    // Used only by the owner, under its device lock.
    vm::Handle boardHandle = vm::kNoHandle;
    vm::Handle videoStreamHandle = vm::kNoHandle;
    // Meaningful only between locking and unlocking a slot within one captureSlot call.
    vm::Handle videoSlotHandle = vm::kNoHandle;
    // The selected table entry; the capture thread compares the incoming standard with it and
    // takes the frame's size and pixel format from it.
    ZUVDeltacastMode deltacastMode;
    // Prepared by the mode selection with the caption type and lines, then passed again for every
    // slot of a mode with clock divisor 1.
    vm::CaptionSlot CCSlot;
    vm::CaptureLines pCaptureLines;
};

DeltacastBoardState &boardState()
{
    // Built on first use, so it exists whichever static initialiser or thread asks first.
    static DeltacastBoardState state;
    return state;
}

// Makes `device` the holder of the board; false when another device holds it.
bool claimBoard(ZUVDeltacastVideoDevice *device)
{
    DeltacastBoardState &state = boardState();
    std::lock_guard guard(state.mutex);
    // Test and assignment share one lock, so two devices cannot both succeed. The present owner
    // may claim again, which lets it select another mode without stopping first.
    if (state.owner && state.owner != device)
        return false;
    state.owner = device;
    return true;
}

bool holdsBoard(const ZUVDeltacastVideoDevice *device)
{
    DeltacastBoardState &state = boardState();
    std::lock_guard guard(state.mutex);
    return state.owner == device;
}

void giveUpBoard(const ZUVDeltacastVideoDevice *device)
{
    DeltacastBoardState &state = boardState();
    std::lock_guard guard(state.mutex);
    // Only the owner's own claim is cleared; a device that never held the board cannot release
    // another's.
    if (state.owner == device)
        state.owner = nullptr;
}

// The Deltacast device joins discovery when the kit is loaded.
const bool registered = [] {
    VRQDeviceDiscovery::registerFamily(
        VRQDeviceTypeDeltacast,
        {[](uint64_t) -> VRQDevice::Ptr { return std::make_shared<ZUVDeltacastVideoDevice>(); }, nullptr});
    return true;
}();

} // namespace

std::unique_lock<std::mutex> ZUVDeltacastVideoDevice::deviceLock() const
{
    // Counted before blocking, because std::mutex promises no fairness: the capture thread could
    // otherwise take the lock again at once, pass after pass. frameLoop yields while the count is
    // above zero.
    ++lockWaiters_;
    std::unique_lock device(lock_);
    --lockWaiters_;
    return device;
}

ZUVDeltacastVideoDevice::~ZUVDeltacastVideoDevice()
{
    // The delegate is detached before the thread is stopped. stopStreaming must run here even if
    // capture never began: it gives up a claim left by a mode selection, and destroying a joinable
    // std::thread would terminate the process.
    setDelegate(nullptr);
    stopStreaming();
}

std::vector<VRQChannel::Ptr> ZUVDeltacastVideoDevice::channels()
{
    std::vector<VRQChannel::Ptr> result;
    auto driver = vm::videoMasterDriver();
    uint32_t version = 0, boards = 0;
    if (!driver || driver->GetApiInfo(version, boards) != vm::kNoError)
        return result;
    for (uint32_t b = 0; b < boards; ++b) {
        vm::Handle board = vm::kNoHandle;
        // A board that cannot be opened is left out, and the scan goes on with the next one.
        if (driver->OpenBoardHandle(b, board) != vm::kNoError)
            continue;
        uint32_t receivers = 0, boardType = ~0u;
        if (driver->GetBoardProperty(board, vm::kBoardPropertyNbRxChannels, receivers) != vm::kNoError)
            receivers = 0;
        driver->GetBoardProperty(board, vm::kBoardPropertyBoardType, boardType);
        // Type 6 on board 1 gives "Deltacast 3G 1". All receivers of a board share this name, so a
        // channel is identified by name and iterator together.
        const std::string name = "Deltacast " + boardNameFromBoardType(boardType) + " " + std::to_string(b);
        for (uint32_t i = 0; i < receivers; ++i)
            result.push_back(VRQChannel::create(name, std::nullopt, int32_t(i), VRQDeviceTypeDeltacast, int32_t(b)));
        driver->CloseBoardHandle(board);
    }
    return result;
}

bool ZUVDeltacastVideoDevice::setChannel(const VRQChannel::Ptr &channel)
{
    if (!channel)
        return true;
    // The channel is matched against a fresh scan instead of being trusted as given. The scan
    // opens and closes boards before the device lock is taken; without a match the earlier binding
    // stays.
    for (const VRQChannel::Ptr &candidate : channels()) {
        if (candidate->name() == channel->name() && candidate->iterator() == channel->iterator()) {
            auto device = deviceLock();
            boardIterator_ = uint32_t(candidate->boardIterator());
            device_ = candidate;
            break;
        }
    }
    return true;
}

uint32_t ZUVDeltacastVideoDevice::receiveChannel() const
{
    // A missing channel and an iterator of zero or below both give receiver 0. Call with the
    // device lock held, since setChannel replaces device_ under it.
    return device_ && device_->iterator() > 0 ? uint32_t(device_->iterator()) : 0;
}

std::vector<std::string> ZUVDeltacastVideoDevice::supportedVideoModes()
{
    std::vector<std::string> names;
    for (const auto &entry : supportedDeltacastModes())
        names.push_back(entry.mode.name);
    return names;
}

VRQVideoMode ZUVDeltacastVideoDevice::videoMode() const
{
    auto device = deviceLock();
    return videoMode_;
}

ZUVAudioProperties::Ptr ZUVDeltacastVideoDevice::audioProperties() const
{
    return ZUVAudioProperties::propertiesForDevice(VRQDeviceTypeDeltacast, audioBitrate_, 16);
}

// On success the board stays claimed with its stream open but not yet started. A failure to open
// the board ends the search, whereas a failure of the clock or stream closes the board and moves
// on to any later entry of the same name. When no entry works, the claim is given up.
bool ZUVDeltacastVideoDevice::setVideoModeWithName(const std::string &name)
{
    auto device = deviceLock();
    auto driver = vm::videoMasterDriver();
    if (!driver)
        return false;
    if (isStreaming_) {
        ZUVCSLogLevel(kLogError, "Deltacast: cannot select %s while capturing", name.c_str());
        return false;
    }
    if (!claimBoard(this)) {
        ZUVCSLogLevel(kLogError, "Deltacast: cannot select %s: another Deltacast device holds the board",
                      name.c_str());
        return false;
    }
    DeltacastBoardState &state = boardState();
    // A stream and board opened by an earlier selection are closed first.
    if (state.videoStreamHandle != vm::kNoHandle)
        driver->CloseStreamHandle(std::exchange(state.videoStreamHandle, vm::kNoHandle));
    // The board follows its stream, which was opened through it. std::exchange empties the stored
    // handle in the same step, so a later selection or releaseBoard cannot close it twice.
    if (state.boardHandle != vm::kNoHandle)
        driver->CloseBoardHandle(std::exchange(state.boardHandle, vm::kNoHandle));

    for (const ZUVDeltacastMode &entry : supportedDeltacastModes()) {
        if (entry.mode.name != name)
            continue;
        state.deltacastMode = entry;
        videoMode_ = entry.mode;
        if (driver->OpenBoardHandle(0, state.boardHandle) != vm::kNoError) {
            // Reset in case the failed call wrote to it; other code takes anything but kNoHandle
            // as an open board.
            state.boardHandle = vm::kNoHandle;
            giveUpBoard(this);
            return false;
        }
        driver->SetBoardProperty(state.boardHandle, vm::kBoardPropertyClearedAtSetup, 0);
        vm::Result result = driver->SetBoardProperty(state.boardHandle, vm::kBoardPropertyClockSystem,
                                                     entry.clockDivisor);
        if (result != vm::kNoError) {
            ZUVCSLogLevel(kLogError, "ERROR : Cannot set clock system. Result = 0x%08X (%s)\n", result,
                          GetErrorDescription(result));
            driver->CloseBoardHandle(std::exchange(state.boardHandle, vm::kNoHandle));
            continue;
        }
        // These are 1080p at 60 and 50 Hz, which need a 3G link. The interface is set before the
        // stream is opened, and a failure is only logged.
        if (entry.videoStandard == 9 || entry.videoStandard == 10) {
            result = driver->SetBoardProperty(state.boardHandle, vm::kBoardPropertyInterface, vm::kInterface3GA4251);
            if (result != vm::kNoError)
                ZUVCSLogLevel(kLogError, "Deltacast: Couldnt set Interface Type to VHD_INTERFACE_3G_A_425_1: %lu",
                              (unsigned long)result);
        }
        if (driver->OpenStreamHandle(state.boardHandle, GetRxStreamType(receiveChannel()),
                                     vm::kStreamProcessingSDIRaw, state.videoStreamHandle) != vm::kNoError) {
            state.videoStreamHandle = vm::kNoHandle;
            driver->CloseBoardHandle(std::exchange(state.boardHandle, vm::kNoHandle));
            continue;
        }
        const vm::Handle stream = state.videoStreamHandle;
        // A failure of this or the next three stream settings is logged but does not fail the
        // selection.
        if ((result = driver->SetStreamProperty(stream, vm::kStreamPropertyVideoStandard, entry.videoStandard)))
            ZUVCSLogLevel(kLogError, "Deltacast: Couldnt set Video Mode: %s - %i", name.c_str(), int(result));
        if ((result = driver->SetStreamProperty(stream, vm::kStreamPropertyTransferScheme, 1)))
            ZUVCSLogLevel(kLogError, "Deltacast: Couldnt set VHD_CORE_SP_TRANSFER_SCHEME: %i", int(result));
        if ((result = driver->SetStreamProperty(stream, vm::kStreamPropertyBufferPacking, entry.bufferPacking)))
            ZUVCSLogLevel(kLogError, "Deltacast: Couldnt set VHD_CORE_SP_BUFFER_PACKING: %i", int(result));
        if ((result = driver->SetStreamProperty(stream, vm::kStreamPropertyFieldMerge, 1)))
            ZUVCSLogLevel(kLogError, "Deltacast: Couldnt set VHD_CORE_SP_FIELD_MERGE: %i", int(result));
        if (entry.clockDivisor == 1) {
            state.CCSlot = vm::CaptionSlot{};
            state.pCaptureLines = vm::CaptureLines{};
            if (entry.mode.height > 719) {
                state.CCSlot.type = vm::kCaptionTypeCEA708;
                state.pCaptureLines.entries[0] = {0, 0, 1};
                state.pCaptureLines.entries[1] = {0, 0, 1};
            } else {
                state.CCSlot.type = vm::kCaptionTypeLine21;
                state.CCSlot.line1 = 21;
                state.CCSlot.line2 = 284;
                state.pCaptureLines.entries[0] = {21, 0, 1};
                state.pCaptureLines.entries[1] = {284, 0, 1};
            }
            driver->VbiSetCaptureLines(stream, state.pCaptureLines);
        }
        return true;
    }
    giveUpBoard(this);
    return false;
}

bool ZUVDeltacastVideoDevice::startStreaming()
{
    // The thread lock is taken before the device lock here and in stopStreaming; the reverse order
    // in one of them could deadlock.
    std::lock_guard threads(threadLock_);
    auto device = deviceLock();
    auto driver = vm::videoMasterDriver();
    // A device without the claim must not start the stream of the one that has it, so it passes no
    // handle. A missing driver counts as result 1 and fails the same way.
    const vm::Handle stream = holdsBoard(this) ? boardState().videoStreamHandle : vm::kNoHandle;
    const vm::Result result = driver ? driver->StartStream(stream) : vm::Result(1);
    if (result != vm::kNoError) {
        isStreaming_ = false;
        ZUVCSLogLevel(kLogError, "Deltacast: Couldn't start video stream! %i", int(result));
        return false;
    }
    isStreaming_ = true;
    // A loop still running simply carries on, so a second start creates no second thread.
    // Otherwise the old thread must be joined first, because assigning to a joinable std::thread
    // terminates the process.
    if (!frameLoopRunning_) {
        // A thread that ended on its own is gone by now.
        if (frameThread_.joinable())
            frameThread_.join();
        // Set before the thread exists; set afterwards, it could overwrite the false of a loop
        // that ended at once.
        frameLoopRunning_ = true;
        frameThread_ = std::thread([this] { frameLoop(); });
    }
    return true;
}

bool ZUVDeltacastVideoDevice::stopStreaming()
{
    std::lock_guard threads(threadLock_);
    {
        auto device = deviceLock();
        // The flag changes under the device lock, which is then released: the loop needs that lock
        // to see the flag, so joining with it held would hang. For the same reason this method
        // must not run on the capture thread, which cannot join itself.
        isStreaming_ = false;
    }
    if (frameThread_.joinable())
        frameThread_.join();
    auto device = deviceLock();
    // Handles are closed only after the join, when no pass can be using them.
    releaseBoard();
    return true;
}

void ZUVDeltacastVideoDevice::releaseBoard()
{
    // Makes repeated stops harmless and keeps a device without the claim away from the owner's
    // handles.
    if (!holdsBoard(this))
        return;
    DeltacastBoardState &state = boardState();
    if (auto driver = vm::videoMasterDriver()) {
        if (state.videoStreamHandle != vm::kNoHandle) {
            // The order is stop, close the stream, close the board. The claim goes last, after the
            // handles are emptied, because another device may use the shared state as soon as it
            // is free.
            driver->StopStream(state.videoStreamHandle);
            driver->CloseStreamHandle(state.videoStreamHandle);
        }
        if (state.boardHandle != vm::kNoHandle)
            driver->CloseBoardHandle(state.boardHandle);
    }
    state.videoStreamHandle = state.boardHandle = vm::kNoHandle;
    giveUpBoard(this);
}

void ZUVDeltacastVideoDevice::frameLoop()
{
    zuvCSThread_setCurrentThreadName("Deltacast capture");
    auto driver = vm::videoMasterDriver();
    DeltacastBoardState &state = boardState();
    while (driver) {
        // The loop locks directly, so lockWaiters_ counts callers from outside and not this
        // thread.
        std::unique_lock device(lock_);
        // Read under the lock that stopStreaming holds while clearing it, so no new pass touches
        // the board after that.
        if (!isStreaming_)
            break;
        std::chrono::milliseconds pause{0};
        bool checkStandard = false, capture = false;
        uint32_t status = 0;
        vm::Result result = driver->GetBoardProperty(state.boardHandle, ChnIdx2BpStatus(receiveChannel()), status);
        if (result != vm::kNoError) {
            ZUVCSLogLevel(kLogError, "ERROR : Couldn't get channel status. Result = 0x%08X (%s)\n", result,
                          GetErrorDescription(result));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            checkStandard = true;
        } else if (status & vm::kChannelStatusNoSignal) {
            // A null frame tells the delegate that there is no picture. With the 50 ms pause this
            // repeats at most about 20 times a second.
            sendFrameToDelegate(nullptr);
            pause = std::chrono::milliseconds(50);
        } else if (status & vm::kChannelStatusUnrecognizedStandard) {
            ZUVCSLogLevel(kLogError, "Unrecognized video standard!");
            pause = std::chrono::milliseconds(50);
        } else if (status & vm::kChannelStatusCorrupted) {
            ZUVCSLogLevel(kLogError, "SDI signal present, but corrupted!");
            pause = std::chrono::milliseconds(50);
        } else {
            checkStandard = true;
        }
        if (checkStandard) {
            uint32_t standard = 0;
            result = driver->GetStreamProperty(state.videoStreamHandle, vm::kStreamPropertyVideoStandard, standard);
            if (result != vm::kNoError) {
                ZUVCSLogLevel(kLogError, "ERROR : Couldn't get channel status. Result = 0x%08X (%s)\n", result,
                              GetErrorDescription(result));
                // An unreadable standard does not stop capture; only a standard known to differ
                // does.
                capture = true;
            } else if (standard == state.deltacastMode.videoStandard) {
                capture = true;
            } else {
                // The slot is skipped because its frame would be described with the selected
                // mode's size: with 1080i at 60 Hz selected (3), a 720p signal at 60 Hz (5) ends
                // here.
                sendFrameToDelegate(nullptr);
                ZUVCSLogLevel(kLogError, "ERROR : Wrong video standard. Expected: \"%s\" - Actual: \"%s\"",
                              GetNameVideoStandard(state.deltacastMode.videoStandard).c_str(),
                              GetNameVideoStandard(standard).c_str());
                pause = std::chrono::milliseconds(50);
            }
        }
        if (capture && !captureSlot(*driver))
            break;
        // Released before the waits below; a caller blocked in deviceLock() could otherwise never
        // lower the count this thread is waiting on.
        device.unlock();
        // A caller waiting for the lock goes first.
        while (lockWaiters_.load() > 0)
            std::this_thread::yield();
        // The pause between status checks is waited out without the lock.
        if (pause.count())
            std::this_thread::sleep_for(pause);
    }
    // Leaving the loop has already released the device lock, so startStreaming, seeing false here,
    // can join this thread while holding that lock.
    frameLoopRunning_ = false;
}

// Once the slot is locked, each way out must unlock it. Only a missing picture ends capture;
// failures of clock, audio, time code or captions leave that part out and the frame is still
// delivered.
bool ZUVDeltacastVideoDevice::captureSlot(vm::Driver &driver)
{
    DeltacastBoardState &state = boardState();
    vm::Result result = driver.LockSlotHandle(state.videoStreamHandle, state.videoSlotHandle);
    if (result != vm::kNoError) {
        ZUVCSLogLevel(kLogError, "ERROR : Couldn't lock slot handle. Result = 0x%08X (%s)\n", result,
                      GetErrorDescription(result));
        // Nothing was locked, so there is nothing to unlock, and the next pass tries again.
        return true;
    }
    const vm::Handle slot = state.videoSlotHandle;
    const uint8_t *buffer = nullptr;
    uint32_t bufferSize = 0;
    result = driver.GetSlotBuffer(slot, vm::kSlotBufferVideo, buffer, bufferSize);
    if (result != vm::kNoError || !buffer) {
        ZUVCSLogLevel(kLogError, "\nERROR : Cannot get slot buffer. Result = 0x%08X (%s)\n", result,
                      GetErrorDescription(result));
        driver.UnlockSlotHandle(slot);
        return false;
    }
    const ZUVDeltacastMode &mode = state.deltacastMode;
    auto frame = VRQFrame::create();
    // The picture is copied because the buffer belongs to the slot, which is unlocked below while
    // the frame may live on.
    frame->setVideoData(VRQFrame::makeData(std::vector<uint8_t>(buffer, buffer + bufferSize)));
    // The 486-line mode is treated as 487 rows, which also sets the row length: a buffer of 487
    // rows of 1920 bytes (935040) gives 1920, whereas dividing by 486 would give 1923 and slant
    // the picture.
    const uint32_t height = mode.mode.height == 486 ? 487 : uint32_t(mode.mode.height);
    frame->setHeight(height);
    frame->setWidth(uint32_t(mode.mode.width));
    frame->setBytesPerRow(height ? bufferSize / height : 0);
    frame->setPixelFormat(uint32_t(mode.mode.pixelFormat));
    frame->setDuration(100);
    // Counts 100 per captured frame and is not reset by a restart, so timestamps keep rising over
    // the device's life.
    timestamp_ += 100;
    frame->setTimestamp(int64_t(timestamp_));
    frame->setFlags(frame->flags() | 0x1);

    uint64_t systemTime = 0;
    result = driver.GetSlotSystemTime(slot, systemTime);
    if (result != vm::kNoError) {
        ZUVCSLogLevel(kLogError, "ERROR : Couldn't extract mastertimestamp. Result = 0x%08X (%s)\n", result,
                      GetErrorDescription(result));
    } else if (mode.mode.framerate > 0) {
        // One frame in microseconds, cut to a whole number: 2997 gives 33366 and 5000 gives 20000.
        // The test above keeps a zero rate from dividing.
        const auto duration = int64_t(100000000.0f / float(mode.mode.framerate));
        frame->setHardwareReferenceClockTimestamp(int64_t(systemTime));
        frame->setHardwareReferenceClockDuration(duration);
        ZUVCSLogLevel(kLogDebug, "HWTS: %lld HWFD: %lld div: %lld", (long long)systemTime, (long long)duration,
                      duration ? (long long)(int64_t(systemTime) / duration) : 0LL);
    }

    // Audio: 16 channels in 4 groups, interleaved sample by sample.
    const uint32_t bufferFormat = audioBitrate_ == 16 ? vm::kAudioBufferFormat16 : vm::kAudioBufferFormat24;
    // Any bitrate other than 16, including the initial 0, selects the 24-bit format. The block is
    // the size of one sample of one channel, and room is one channel's share for a frame.
    const uint32_t block = driver.GetBlockSize(bufferFormat, vm::kAudioChannelModeMono);
    const uint32_t room = driver.GetNbSamples(mode.videoStandard, mode.clockDivisor, 0, 0) * block;
    constexpr int kChannels = vm::kAudioGroups * vm::kAudioChannelsPerGroup;
    // Zero-filled, so bytes the board does not write stay silent. The audio record points into
    // these vectors, so they must not be resized before the interleaving is done.
    std::vector<std::vector<uint8_t>> channels(kChannels, std::vector<uint8_t>(room));
    vm::AudioInfo audio{};
    for (int i = 0; i < kChannels; ++i) {
        // Channel 6, for example, is channel 2 of group 1.
        vm::AudioChannel &channel = audio.groups[i / 4].channels[i % 4];
        channel.mode = vm::kAudioChannelModeMono;
        channel.bufferFormat = bufferFormat;
        channel.dataSize = room;
        channel.data = channels[size_t(i)].data();
    }
    result = driver.SlotExtractAudio(slot, audio);
    if (result != vm::kNoError) {
        ZUVCSLogLevel(kLogError, "ERROR : Extract Audio Failed!. Result = 0x%08X (%s)\n", result,
                      GetErrorDescription(result));
    } else if (block > 0) {
        // The board's count is limited to the buffers' room.
        const uint32_t count = std::min(audio.groups[0].channels[0].dataSize, room);
        // The first channel's count serves for all 16, and a trailing partial sample is dropped.
        const uint32_t samples = count / block;
        std::vector<uint8_t> interleaved(size_t(samples) * block * kChannels);
        uint8_t *out = interleaved.data();
        // Sample s of channel i lands at (s * 16 + i) * block: with 3-byte blocks, sample 1 of
        // channel 2 starts at byte 54.
        for (uint32_t s = 0; s < samples; ++s)
            for (int i = 0; i < kChannels; ++i, out += block)
                std::memcpy(out, channels[size_t(i)].data() + size_t(s) * block, block);
        frame->setAudioData(VRQFrame::makeData(std::move(interleaved)));
    }

    vm::Timecode timecode{};
    timecode.source = 0;
    timecode.reserved = 0xFFFFFFFFu;
    result = driver.SlotExtractTimecode(slot, timecode);
    if (result != vm::kNoError) {
        ZUVCSLogLevel(kLogError, "ERROR : Cannot extract time code. Result = 0x%08X (%s)\n", result,
                      GetErrorDescription(result));
    } else {
        // Without a process frame rate the fields make no time code.
        ZUVCSTimecodeValue tc = 0, now = 0;
        if (zuvCSTimecode_initWithTimecodeFields(&tc, timecode.hours, timecode.minutes, timecode.seconds,
                                                 timecode.frames) == ZUVPLUGIN_NOERR &&
            zuvCSTimecode_initWithNow(&now) == ZUVPLUGIN_NOERR) {
            // The board supplies only hours to frames, so the date is taken from the current time.
            zuvCSTimecode_copyDate(&tc, &now);
            frame->setRP188LTCTimecode(tc);
            frame->setValidRP188LTCTimecode(true);
        }
    }

    if (mode.clockDivisor == 1) {
        result = driver.SlotExtractClosedCaptions(slot, state.CCSlot);
        // The board's count is limited to the record's room.
        const uint32_t count = std::min<uint32_t>(state.CCSlot.byteCount, vm::kCaptionDataBytes);
        if (mode.mode.height > 719) {
            if (result != vm::kNoError) {
                ZUVCSLogLevel(kLogDebug, "ERROR : Cannot extract closed captions. Result = 0x%08X (%s)\n", result,
                              GetErrorDescription(result));
            } else {
                // Size goes in as the packet's room and is used afterwards as its length. The
                // sequence number is the frame count modulo 65535: 1 for the first frame, 0 for
                // the 65535th.
                uint8_t packet[263];
                uint32_t size = sizeof packet;
                if (zuvCSClosedCaptions_pack708CaptionsIntoSMPTE334CDP708Packet(
                        state.CCSlot.data, count, packet, &size, uint16_t((timestamp_ / 100) % 65535)) ==
                    ZUVPLUGIN_NOERR) {
                    frame->setClosedCaptionData(VRQFrame::makeData(std::vector<uint8_t>(packet, packet + size)));
                    frame->setFlags(frame->flags() | 0x8);
                }
            }
        } else if (result != vm::kNoError) {
            // A slot without captions is ordinary and is not logged.
            if (result != vm::kErrorSlotCaptionsMissing)
                ZUVCSLogLevel(kLogError, "ERROR : Cannot extract closed captions. Result = 0x%08X (%s)\n", result,
                              GetErrorDescription(result));
        } else if (count >= 2) {
            // Bit 7 of a CEA-608 byte is parity and is removed: 0x94 becomes 0x14. Fewer than two
            // bytes make no pair and are ignored.
            frame->setClosedCaptionData(VRQFrame::makeData(
                {uint8_t(state.CCSlot.data[0] & 0x7F), uint8_t(state.CCSlot.data[1] & 0x7F)}));
            frame->setFlags(frame->flags() | 0x4);
        }
    }

    // The device lock is still held, so a delegate called on this thread must not call methods
    // that take it, such as videoMode().
    sendFrameToDelegate(frame);

    uint32_t received = 0, dropped = 0;
    driver.GetStreamProperty(state.videoStreamHandle, vm::kStreamPropertySlotsCount, received);
    driver.GetStreamProperty(state.videoStreamHandle, vm::kStreamPropertySlotsDropped, dropped);
    ZUVCSLogLevel(kLogDebug, "Deltacast: %lu received, %lu dropped", (unsigned long)received, (unsigned long)dropped);
    driver.UnlockSlotHandle(slot);
    return true;
}
