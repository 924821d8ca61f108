/*
 * Opens a USB box on demand, keeps its reads running on a thread of its own and turns its
 * interrupt packets into timed input samples. Operations such as GetInputValue pass through
 * AcquireAndWaitForReady, which opens the box, starts the task and waits for the first packet. On
 * the task an interrupt completion stores its packet, wakes waiting callers, queues its slot again
 * and runs the notification check. ReadInputValues then picks the sample of the stored packet that
 * matches the current time. Release sets closing_, wakes the waiters and ends reads and task;
 * unless the box was detached, its next use opens it again.
 */
#include "usbgpio/UsbGpioDriverX.h"

#include "platform/base/RunLoop.h"

#include <iconv.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <string>

using namespace zuv::devices;

namespace {

constexpr uint8_t kReadOutputsRequest = 0x55;
constexpr uint16_t kReadOutputsIndex = 0x0400;
constexpr uint16_t kReleaseOutputsIndex = 0x0500;
constexpr uint8_t kAnchorWriteRequest = 0xA0;

// The pipe classification of the box's bulk endpoints: channel index per
// endpoint number, or -1 (not used), for 8-bit and 16-bit boxes.
struct BulkEndpoint {
    uint8_t number;
    int8_t eightBit, sixteenBit;
};
// Endpoint 4 out, for example, is channel 1 of an 8-bit box but channel 0 of a 16-bit one. Bulk
// out endpoint 1 is missing here because ClassifyPipes takes it for the output pipe before it
// looks at this table.
constexpr BulkEndpoint kBulkOut[] = {{2, 0, -1}, {4, 1, 0}, {6, 2, 1}};
constexpr BulkEndpoint kBulkIn[] = {{2, 0, 0}, {4, 1, -1}, {6, 2, -1}, {8, -1, 1}};

// An endpoint that is not in the table gives -1, the same as one marked unused, so the caller
// needs a single test for both.
template <size_t N> int channelOf(const BulkEndpoint (&table)[N], uint8_t number, bool sixteenBit) {
    for (const auto &e : table)
        if (e.number == number) return sixteenBit ? e.sixteenBit : e.eightBit;
    return -1;
}

// The low byte comes first: the bytes 0x34 0x12 give 0x1234, whatever the byte order of the host.
uint16_t littleEndian16(const uint8_t *bytes) {
    return uint16_t(bytes[0] | bytes[1] << 8);
}

} // namespace

// Letters that look like the digits count as the digits, in either case; an unknown character
// leaves its bit alone.
UsbGpioBitAction UsbGpioBitActionOf(char character) {
    switch (character) {
    case '1':
    case 'I':
    case 'i':
        return UsbGpioBitAction::On;
    case '0':
    case 'O':
    case 'o':
        return UsbGpioBitAction::Off;
    case 'T':
    case 't':
        return UsbGpioBitAction::Toggle;
    default:
        return UsbGpioBitAction::Leave;
    }
}

// With value 0x0005, bit 1 and 'T' give 0x0007, while bit 2 and 'O' give 0x0001. A bit above 15
// returns the value unchanged, which also keeps the shift within range.
uint16_t UsbGpioApplyBitAction(uint16_t value, unsigned bit, char character) {
    if (bit > 15) return value;
    const uint16_t m = uint16_t(1u << bit);
    switch (UsbGpioBitActionOf(character)) {
    case UsbGpioBitAction::On:
        return uint16_t(value | m);
    case UsbGpioBitAction::Off:
        return uint16_t(value & ~m);
    case UsbGpioBitAction::Toggle:
        return uint16_t(value ^ m);
    case UsbGpioBitAction::Leave:
        break;
    }
    return value;
}

// The buffer must have room for 256 bytes: the length byte and up to 255 characters. A failure on
// the way shows as length 0, not in the status.
int32_t UsbGpioReadSerialNumber(USBDevice &service, unsigned char *buffer) {
    buffer[0] = 0;
    const std::optional<std::u16string> serial = service.serialNumber();
    if (!serial) return 0;
    // At most 256 units, converted whole or not at all.
    const size_t units = std::min<size_t>(serial->size(), 256);
    // The units are split into bytes by hand, low byte first, so that they match the UTF-16LE
    // named to iconv on any host.
    std::string utf16;
    for (size_t i = 0; i < units; ++i) {
        utf16.push_back(char((*serial)[i] & 0xFF));
        utf16.push_back(char((*serial)[i] >> 8));
    }
    iconv_t cd = iconv_open("MACINTOSH", "UTF-16LE");
    if (cd == iconv_t(-1)) return 0;
    char out[256];
    char *in = utf16.data();
    size_t inLeft = utf16.size();
    char *outPtr = out;
    // The length has to fit into one byte, so 255 is the limit. A serial number of 256 one-byte
    // characters overflows it, iconv reports an error and the result is the empty string.
    size_t outLeft = 255;
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || inLeft != 0) return 0;
    const size_t length = 255 - outLeft;
    buffer[0] = uint8_t(length);
    std::memcpy(buffer + 1, out, length);
    return 0;
}

// ---- life ----------------------------------------------------------------------------

UsbGpioDriver::UsbGpioDriver(std::shared_ptr<USBHost> host, std::shared_ptr<USBDevice> service)
    : host_(std::move(host)), service_(std::move(service)) {
    // 'X' is a character that leaves its bit alone, so no input is watched until a mask has been
    // registered.
    std::memset(mask_, 'X', sizeof mask_);
}

UsbGpioDriver::~UsbGpioDriver() {
    // An exception leaving a destructor would end the program, so it is swallowed here and the
    // threads below are still dealt with.
    try {
        ReleaseDevice(false);
    } catch (...) {
    }
    // The object may end on its own task, in a completion that held it last:
    // that thread ends by itself right after.
    for (std::thread *task : {&task_, &retiredTask_}) {
        if (!task->joinable()) continue;
        // A std::thread destroyed while joinable ends the program, so each one must be joined or
        // detached; a thread cannot join itself, which leaves detaching for the case on the task.
        if (task->get_id() == std::this_thread::get_id())
            task->detach();
        else
            task->join();
    }
}

// taskID_ is atomic, so this can be asked without lifecycleMutex_. With no task it holds the empty
// id, which equals that of no running thread.
bool UsbGpioDriver::OnTask() const {
    return taskID_.load() == std::this_thread::get_id();
}

bool UsbGpioDriver::AquireDevice() {
    // Tested before the lock is taken: a callback on the task that uses the box gets past here
    // while another thread holds lifecycleMutex_ and waits for that task to end. ReleaseDevice
    // clears acquired_ only after the join, so the two do not wait for each other.
    if (acquired_) return true;
    std::lock_guard lock(lifecycleMutex_);
    // Another thread may have opened the box while this one waited for the lock.
    if (acquired_) return true;
    if (detached_) return false;
    JoinRetiredTask();
    // A box released before is opened anew.
    closing_ = false;
    // Cleared before the task starts, because the first packet on the new task sets it again.
    ready_ = false;
    try {
        OpenDeviceAndInterface();
        StartTask();
        // Fills outputValue_ with the state the box reports, so that GetOutputValue has an answer
        // before anything is set. It comes after the opening because the width of the value
        // depends on is16Bit_.
        ThrowIfOSErr(HandleGetOutputValuesRequest(kReadOutputsRequest, 0, kReadOutputsIndex));
        acquired_ = true;
        return true;
    } catch (const MBExceptions &) {
    } catch (const std::exception &) {
    }
    // Undoes whatever was reached: closing_ keeps completions from queuing new reads, StopTask
    // returns at once when no task was started, and a missing interface is skipped when closing.
    // acquired_ is still false, so the next operation tries again.
    closing_ = true;
    WakeWaiters();
    StopTask();
    CloseInterfaceAndDevice();
    return false;
}

// A step that fails throws and leaves the cleaning up to AquireDevice.
void UsbGpioDriver::OpenDeviceAndInterface() {
    ThrowIfNil(service_.get());
    ThrowIfOSErr(service_->open());
    uint8_t configurations = 0;
    ThrowIfOSErr(service_->configurationCount(configurations));
    if (configurations == 0) ThrowOSErr(errUsbGpio_NoConfigurationsError);
    uint8_t configuration = 0;
    ThrowIfOSErr(service_->configurationValue(0, configuration));
    ThrowIfOSErr(service_->setConfiguration(configuration));
    std::shared_ptr<USBInterface> interface = service_->firstInterface();
    if (!interface) ThrowOSErr(errUsbGpio_CFNil);
    {
        std::lock_guard lock(interfaceMutex_);
        interface_ = interface;
    }

    // The release number decides the width: 0x0300 and above means a 16-bit box with two channels,
    // below it an 8-bit box with three. It must be known before ClassifyPipes, which reads the
    // endpoint tables by width.
    is16Bit_ = service_->releaseNumber() >= 0x0300;
    numChannels_ = is16Bit_ ? 2 : 3;
    ThrowIfOSErr(interface->open());
    numEndpoints_ = interface->endpointCount();
    ClassifyPipes(*interface);
}

// Pipe references count from 1, so 0 marks a pipe that was not found. All results are reset first
// because the same object may be opened more than once.
void UsbGpioDriver::ClassifyPipes(USBInterface &interface) {
    interruptPipe_ = 0;
    outputPipe_ = 0;
    for (auto &pipe : bulkOutPipe_)
        pipe = 0;
    for (auto &channel : channels_)
        channel.pipe = 0;
    packetSize_ = 0;
    pollingInterval_ = 0;
    const bool wide = is16Bit_;
    for (unsigned ref = 1; ref <= numEndpoints_; ++ref) {
        USBPipeProperties p;
        // An endpoint whose properties cannot be read is passed over; the opening fails only if
        // the interrupt pipe turns out to be missing or unusable at the end.
        if (interface.pipeProperties(uint8_t(ref), p) != kUSBSuccess) continue;
        if (p.transferType == USBTransferType::Interrupt && p.direction == USBDirection::In) {
            interruptPipe_ = uint8_t(ref);
            // Endpoint properties are the device's word: nothing beyond the
            // packet buffers is read.
            packetSize_ = std::min<uint16_t>(p.maxPacketSize, kPacketBytes);
            pollingInterval_ = p.interval;
        } else if (p.transferType == USBTransferType::Bulk && p.direction == USBDirection::Out) {
            if (p.number == 1) {
                outputPipe_ = uint8_t(ref);
            } else if (int ch = channelOf(kBulkOut, p.number, wide); ch >= 0) {
                bulkOutPipe_[ch] = uint8_t(ref);
            }
        } else if (p.transferType == USBTransferType::Bulk && p.direction == USBDirection::In) {
            if (int ch = channelOf(kBulkIn, p.number, wide); ch >= 0) channels_[ch].pipe = uint8_t(ref);
        }
    }
    // Without a whole sample per packet or a polling interval the sample
    // period cannot be computed: such a box is not opened.
    if (interruptPipe_ == 0 || packetSize_ < (wide ? 6 : 3) || pollingInterval_ == 0)
        ThrowOSErr(errUsbGpio_DeviceNotFound);
}

// Returns once the new thread has queued its first reads and handed over its run loop. The promise
// lives on this stack and the thread refers to it, so the wait for the loop is also what keeps
// that reference valid.
void UsbGpioDriver::StartTask() {
    std::promise<std::shared_ptr<zuv::RunLoop>> started;
    auto loop = started.get_future();
    // The thread has its own share of the stop flag, so it can still test it after the driver
    // object is gone.
    taskStop_ = std::make_shared<std::atomic<bool>>(false);
    auto stop = taskStop_;
    // The thread reaches the object only while it runs completions (each
    // holds the object); after its loop ends it touches nothing of it.
    task_ = std::thread([this, stop, &started] {
        pthread_setname_np(pthread_self(), "usbgpio.task");
        auto current = zuv::RunLoop::current();
        // An exception must not keep set_value from being reached, or StartTask would wait without
        // end.
        try {
            RunTask(current);
        } catch (...) {
        }
        started.set_value(current);
        // The flag decides when the thread ends, not the return of run: when run comes back with
        // the flag still clear, the loop is entered again.
        while (!stop->load())
            current->run(zuv::RunLoop::DefaultMode, zuv::RunLoop::Forever);
    });
    taskID_ = task_.get_id();
    taskLoop_ = loop.get();
}

void UsbGpioDriver::RunTask(std::shared_ptr<zuv::RunLoop> loop) {
    std::shared_ptr<USBInterface> interface = CurrentInterface();
    if (!interface) return;
    // The event source is attached before any read is queued, so that the completions have this
    // loop to arrive on.
    loop->addSource(interface->asyncEventSource(), zuv::RunLoop::DefaultMode);
    OpenBulkInChannels(interface);
    OpenInterruptPipe(interface);
}

// May be called again after the task has ended, as ReleaseDevice does: task_ is then no longer
// joinable and the call does nothing.
void UsbGpioDriver::StopTask() {
    if (!task_.joinable()) return;
    // The flag is set before the loop is stopped; the other way round the thread could return from
    // run, find the flag clear and start running again.
    taskStop_->store(true);
    if (taskLoop_) taskLoop_->stop();
    if (task_.get_id() == std::this_thread::get_id())
        retiredTask_ = std::move(task_); // released from its own callback: it ends by itself
    else
        task_.join();
    taskID_ = std::thread::id();
    taskLoop_.reset();
}

void UsbGpioDriver::JoinRetiredTask() {
    // A thread cannot join itself, so a call from the retired task leaves the join to a later
    // caller or to the destructor.
    if (retiredTask_.joinable() && retiredTask_.get_id() != std::this_thread::get_id()) retiredTask_.join();
}

// The interface is taken out under the lock and closed outside it: from then on CurrentInterface
// answers null, and its callers do not wait for the closing.
void UsbGpioDriver::CloseInterfaceAndDevice() {
    std::shared_ptr<USBInterface> interface;
    {
        std::lock_guard lock(interfaceMutex_);
        interface.swap(interface_);
    }
    if (interface) interface->close();
    if (service_) service_->close();
}

void UsbGpioDriver::ReleaseDevice(bool stopTask) {
    std::unique_lock lock(lifecycleMutex_, std::defer_lock);
    // The task must not wait for the lock, because its holder may be joining the task. It then
    // only sets closing_ and wakes the waiters; the thread with the lock does the rest.
    if (OnTask()) {
        // A callback of this box: when another thread is releasing it, that
        // thread waits for this one to return.
        if (!lock.try_lock()) {
            closing_ = true;
            WakeWaiters();
            return;
        }
    } else {
        lock.lock();
    }
    // Set before the wake-up, since the waiters test closing_ when they wake.
    closing_ = true;
    WakeWaiters();
    // The box is not open, so there is nothing to close; only a task that ended itself may still
    // need joining.
    if (!acquired_) {
        JoinRetiredTask();
        return;
    }

    // The status is ignored so that the release goes on when the box no longer answers. The index
    // differs from kReadOutputsIndex, so outputValue_ keeps its value.
    HandleGetOutputValuesRequest(kReadOutputsRequest, 0, kReleaseOutputsIndex);
    if (std::shared_ptr<USBInterface> interface = CurrentInterface()) {
        for (int ch = 0; ch < numChannels_; ++ch)
            interface->abortPipe(channels_[ch].pipe);
        if (taskLoop_) taskLoop_->removeItem(interface->asyncEventSource(), zuv::RunLoop::DefaultMode);
    }
    // The aborted reads need no time to settle: closing the interface ends
    // them. The task ends with its interface, or before it when asked.
    if (stopTask) StopTask();
    CloseInterfaceAndDevice();
    StopTask();
    // A released box reports nothing until it is registered again: its next
    // use opens it anew, and an old callback may belong to someone gone.
    {
        // The mutex is recursive, so a release made from within a callback, which already holds
        // it, gets through.
        std::lock_guard notification(notificationMutex_);
        callback_ = nullptr;
        mode_ = 0;
    }
    acquired_ = false;
    ready_ = false;
}

// detached_ is set under the lock under which AquireDevice tests it, so no opening can begin
// afterwards. The lock is given up before ReleaseDevice, which takes the same non-recursive mutex.
void UsbGpioDriver::Detach() {
    {
        std::lock_guard lock(lifecycleMutex_);
        detached_ = true;
    }
    ReleaseDevice(false);
}

// The caller receives a share of its own, so the interface object outlives a release in another
// thread; null means the box has been closed.
std::shared_ptr<USBInterface> UsbGpioDriver::CurrentInterface() {
    std::lock_guard lock(interfaceMutex_);
    return interface_;
}

// ---- the task: pipes and completions ---------------------------------------------------

void UsbGpioDriver::OpenBulkInChannels(const std::shared_ptr<USBInterface> &interface) {
    for (int ch = 0; ch < numChannels_; ++ch) {
        BulkInChannel &c = channels_[ch];
        c.source = interface->asyncEventSource();
        std::lock_guard busy(c.busy);
        c.count = 0;
        // Set before the read is queued, so that ReadBytesFromReadBuffer does not queue a second
        // one into the same transfer buffer.
        c.readPending = true;
        QueueBulkRead(*interface, ch);
    }
}

void UsbGpioDriver::OpenInterruptPipe(const std::shared_ptr<USBInterface> &interface) {
    // All twenty slots are queued at once, so that further reads stand ready while the task
    // handles a packet.
    ringIndex_ = 0;
    for (int slot = 0; slot < kRingSlots; ++slot) {
        std::memset(ring_[slot], 0, kPacketBytes);
        QueueInterruptRead(*interface, slot);
    }
}

int32_t UsbGpioDriver::QueueInterruptRead(USBInterface &interface, int slot) {
    // The completion holds the object weakly: a queued read does not keep a driver alive, and a
    // completion that comes after its end does nothing. While it runs it does hold the object,
    // which is why the destructor may run on the task.
    auto completion = [weak = weak_from_this(), slot](int32_t status, uint32_t) {
        if (auto self = weak.lock()) {
            try {
                self->HandleInterruptCompletion(slot, status);
            } catch (...) {
            }
        }
    };
    int32_t status = interface.readPipeAsync(interruptPipe_, ring_[slot], packetSize_, completion);
    // A stalled pipe is cleared and the read tried once more; the status of that second attempt is
    // final.
    if (status == kUSBPipeStalled) {
        interface.clearPipeStallBothEnds(interruptPipe_);
        status = interface.readPipeAsync(interruptPipe_, ring_[slot], packetSize_, completion);
    }
    return status;
}

int32_t UsbGpioDriver::QueueBulkRead(USBInterface &interface, int channel) {
    BulkInChannel &c = channels_[channel];
    auto completion = [weak = weak_from_this(), channel](int32_t status, uint32_t bytesRead) {
        if (auto self = weak.lock()) {
            try {
                self->HandleBulkInCompletion(channel, status, bytesRead);
            } catch (...) {
            }
        }
    };
    int32_t status = interface.readPipeAsync(c.pipe, c.transfer, kBulkReadBytes, completion);
    if (status == kUSBPipeStalled) {
        interface.clearPipeStallBothEnds(c.pipe);
        status = interface.readPipeAsync(c.pipe, c.transfer, kBulkReadBytes, completion);
    }
    return status;
}

void UsbGpioDriver::HandleInterruptCompletion(int slot, int32_t status) {
    // A read that ended in an error is not queued again.
    if (status != kUSBSuccess) return;
    const uint64_t now = host_->microseconds();
    // While a sample is being read, main_ must stay as it is. A further packet during that time
    // replaces the one in temp_, so the newest is kept.
    if (capture_) {
        // A reader works on the main buffer: the packet waits beside it.
        std::lock_guard b(lockB_);
        std::memcpy(temp_, ring_[slot], kPacketBytes);
        tempTime_ = now;
        tempData_ = true;
    } else {
        std::lock_guard a(lockA_);
        std::memcpy(main_, ring_[slot], kPacketBytes);
        mainTime_ = now;
        // The samples of a new packet have been read by nobody, so the marks of all three readers
        // are cleared.
        std::fill(std::begin(readMask_), std::end(readMask_), 0u);
    }
    // Counts the packet and wakes the readers before the notification check, whose callback may
    // take long.
    SignalPacket(false);

    int32_t queued = kUSBSuccess;
    if (!closing_) {
        std::memset(ring_[slot], 0, kPacketBytes);
        if (auto interface = CurrentInterface())
            queued = QueueInterruptRead(*interface, slot);
        else
            queued = kUSBNotOpen;
    }
    if (queued == kUSBSuccess) {
        // Completions come in the order of the reads; the one that ended
        // names its slot, so an error completion never shifts the ring.
        ringIndex_ = uint16_t((slot + 1) % kRingSlots);
        if (!closing_) HandleNotificationProc();
    }
    // Marks the box ready once a packet is stored, which is what WaitForReady waits for.
    SignalPacket(true);
}

void UsbGpioDriver::HandleBulkInCompletion(int channel, int32_t status, uint32_t bytesRead) {
    // Reads aborted at release are left alone.
    if (status == kUSBAborted) return;
    BulkInChannel &c = channels_[channel];
    std::lock_guard busy(c.busy);
    if (status == kUSBSuccess) {
        c.readPending = false;
        // The count is bounded by the transfer buffer and by the free space as well as by the
        // reported length, so the copy stays within both buffers.
        const uint32_t n = std::min({bytesRead, kBulkReadBytes, kReceiveBufferBytes - c.count});
        std::memcpy(c.receive + c.count, c.transfer, n);
        c.count += n;
    }
    // Reading goes on only while a whole transfer fits. With 961 bytes held, 64 are free and a
    // read is queued; if it brings 64 the buffer is full at 1025, readPending stays false and
    // ReadBytesFromReadBuffer restarts the reading later.
    if (kReceiveBufferBytes - c.count >= kBulkReadBytes) {
        c.readPending = true;
        if (!closing_)
            if (auto interface = CurrentInterface()) QueueBulkRead(*interface, channel);
    }
}

// Runs after a packet, with the mutex held through the callback; as it is recursive, the callback
// may change its own registration. ReadInputValues and BytesHeld are used directly because they do
// not try to open the box.
void UsbGpioDriver::HandleNotificationProc() {
    std::lock_guard lock(notificationMutex_);
    if (!callback_ || mode_ > 7) return;
    const uint32_t mode = mode_;
    switch (mode) {
    case 2:
    case 3:
    case 4:
    case 5: {
        const bool ex = mode <= 3;
        uint16_t value = 0;
        if (!ReadInputValues(ex ? kEXReader : kEYReader, value)) return;
        const uint16_t threshold = ex ? exThreshold_ : eyThreshold_;
        const bool above = mode == 2 || mode == 4;
        // Modes 2 and 4 report values above the threshold, 3 and 5 those below; an equal value
        // reports nothing. With threshold 500, mode 2 calls back at 501, and does so again on
        // later packets while the value stays above.
        if (above ? value > threshold : value < threshold) callback_(mode, value, userValue_);
        return;
    }
    case 6: {
        const uint32_t count = BytesHeld(notifyChannel_);
        if (count >= 1) callback_(mode, uint16_t(std::min<uint32_t>(count, 0xFFFF)), userValue_);
        return;
    }
    case 1:
    case 7: {
        uint16_t inputs = 0;
        if (!ReadInputValues(kInputsReader, inputs)) return;
        const unsigned width = is16Bit_ ? 16 : 8;
        bool watched = false, changed = false, levels = false;
        for (unsigned n = 0; n < width; ++n) {
            const bool on = (inputs >> n) & 1;
            // The mask reads like a written binary number: its last character, mask_[15], belongs
            // to bit 0. An 8-bit box therefore uses mask_[8] to mask_[15].
            switch (UsbGpioBitActionOf(mask_[15 - n])) {
            case UsbGpioBitAction::Off:
                levels = true;
                // One level that does not match ends the check. lastNotifiedInputs_ is left alone,
                // so a change on a toggle bit is still reported once the levels match.
                if (on) return;
                break;
            case UsbGpioBitAction::On:
                levels = true;
                if (!on) return;
                break;
            case UsbGpioBitAction::Toggle:
                watched = true;
                if (on != bool((lastNotifiedInputs_ >> n) & 1)) changed = true;
                break;
            case UsbGpioBitAction::Leave:
                break;
            }
        }
        // With a toggle bit in the mask, a change since the last report is needed; with levels
        // alone, each matching check reports. Take a mask ending in "1T", the rest 'X', and last
        // inputs 0x02: inputs 0x03 are reported, and a following 0x03 is not.
        if ((watched && changed) || (levels && !watched)) {
            // Stored before the call, because the callback may register anew and set its own
            // starting value.
            lastNotifiedInputs_ = inputs;
            callback_(mode, inputs, userValue_);
        }
        return;
    }
    default:
        return;
    }
}

// ---- sampling ----------------------------------------------------------------------------

uint64_t UsbGpioDriver::PacketSequence() {
    std::lock_guard lock(waitMutex_);
    return packetSequence_;
}

// False counts a packet, true marks the box ready. Both change under waitMutex_, so a waiter
// cannot miss the change between its test and its sleep.
void UsbGpioDriver::SignalPacket(bool ready) {
    {
        std::lock_guard lock(waitMutex_);
        if (ready)
            ready_ = true;
        else
            ++packetSequence_;
    }
    packetSignal_.notify_all();
}

// closing_ changes without waitMutex_. Taking the mutex for a moment makes sure that a waiter
// which has just seen the old value is asleep before the notification is sent, so it is not lost.
void UsbGpioDriver::WakeWaiters() {
    { std::lock_guard lock(waitMutex_); }
    packetSignal_.notify_all();
}

// The caller passes the sequence it saw before it looked at the data; a packet that came since
// ends the wait at once. The return does not tell whether a packet, the closing or the time limit
// ended it.
void UsbGpioDriver::WaitForPacketUntil(uint64_t sequence, std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(waitMutex_);
    packetSignal_.wait_until(lock, until, [&] { return packetSequence_ != sequence || closing_; });
}

bool UsbGpioDriver::WaitForReady() {
    std::unique_lock lock(waitMutex_);
    return packetSignal_.wait_for(lock, kPacketWait, [&] { return ready_ || closing_; }) && ready_ &&
           !closing_;
}

bool UsbGpioDriver::AcquireAndWaitForReady() {
    return AquireDevice() && WaitForReady();
}

bool UsbGpioDriver::CopyDataFromTempBuffer() {
    std::lock_guard a(lockA_);
    std::lock_guard b(lockB_);
    // The exchange hands a waiting packet over once; of two readers that come here, the second
    // finds nothing.
    if (!tempData_.exchange(false)) return false;
    std::memcpy(main_, temp_, kPacketBytes);
    std::fill(std::begin(readMask_), std::end(readMask_), 0u);
    mainTime_ = tempTime_;
    return true;
}

// The number of sample periods since the main packet arrived: 2500 microseconds at a period of
// 1000 give index 2. It can run past the end of the packet, and the caller must limit it. The
// period must not be 0.
uint64_t UsbGpioDriver::CurrentSampleIndex(uint32_t samplePeriod) {
    uint64_t packetTime;
    {
        std::lock_guard a(lockA_);
        packetTime = mainTime_;
    }
    const uint64_t now = host_->microseconds();
    return now > packetTime ? (now - packetTime) / samplePeriod : 0;
}

// Waits until the current sample has not yet been given to this reader, then reads it; false
// leaves value untouched.
bool UsbGpioDriver::ReadInputValues(Reader reader, uint16_t &value) {
    const bool wide = is16Bit_;
    const uint32_t size = packetSize_;
    const uint32_t interval = pollingInterval_;
    const uint32_t sampleBytes = wide ? 6 : 3;
    if (size < sampleBytes || interval == 0) return false;
    // The period in microseconds is the polling interval shared out over the samples of a packet.
    // For 8-bit, interval 8 and 24 bytes give 8 * 3000 / 24 = 1000 with samples 0 to 7; for
    // 16-bit, 48 bytes give 500, doubled to 1000, again for 8 samples. With at most 64 bytes the
    // last index is 20 at most, which fits the 32 bits of a read mask.
    uint32_t samplePeriod = interval * 3000 / size;
    if (wide) samplePeriod *= 2;
    const uint64_t last = size / sampleBytes - 1;

    // From here on new packets go to temp_, and main_ changes only through CopyDataFromTempBuffer.
    capture_ = true;
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + kPacketWait;
    uint64_t seenSequence = PacketSequence();
    bool gotSample = true;
    for (;;) {
        // Taken before the sample is looked at, so that a packet arriving in between ends the wait
        // below.
        const uint64_t sequence = PacketSequence();
        if (sequence != seenSequence) {
            // A packet came: the second without one starts again.
            seenSequence = sequence;
            deadline = Clock::now() + kPacketWait;
        }
        const uint64_t index = CurrentSampleIndex(samplePeriod);
        const uint64_t sample = std::min(index, last);
        bool taken;
        {
            std::lock_guard a(lockA_);
            // The marks are kept per reader: reading an input sample does not use up the EX or EY
            // value of the same sample.
            taken = readMask_[reader] & (1u << sample);
        }
        if (!taken) break;
        if (closing_ || Clock::now() >= deadline) {
            gotSample = false;
            break;
        }
        if (index > last) {
            // Past the packet's last sample: the next packet, when it is not here yet.
            if (!CopyDataFromTempBuffer()) WaitForPacketUntil(sequence, deadline);
        } else {
            uint64_t packetTime;
            {
                std::lock_guard a(lockA_);
                packetTime = mainTime_;
            }
            // The next sample begins at the packet's time plus (index + 1) periods: for a packet
            // at 10000, index 2 and period 1000 that is 13000.
            const auto untilNextSample = host_->realTimeUntil(packetTime + (index + 1) * samplePeriod);
            WaitForPacketUntil(sequence, std::min(deadline, Clock::now() + untilNextSample));
        }
    }
    if (gotSample) {
        CopyDataFromTempBuffer();
        // Time has passed and a newer packet may just have moved in, so the index is worked out
        // again before reading.
        const uint64_t sample = std::min(CurrentSampleIndex(samplePeriod), last);
        std::lock_guard a(lockA_);
        // A sample holds the three values in the order of Reader. Sample 2 of a 16-bit box starts
        // at byte 12 and its EY value at 16; on an 8-bit box the same value is byte 8.
        const uint8_t *at = main_ + sample * sampleBytes;
        if (wide)
            value = littleEndian16(at + 2 * reader);
        else
            value = at[reader];
        readMask_[reader] |= 1u << sample;
    }
    // Cleared before the last copy, so that a packet which came during the reading is moved into
    // main_ and does not stay behind in temp_.
    capture_ = false;
    CopyDataFromTempBuffer();
    return gotSample;
}

// ---- operations --------------------------------------------------------------------------

bool UsbGpioDriver::Is16BitDevice() {
    return AcquireAndWaitForReady() && is16Bit_;
}

uint16_t UsbGpioDriver::GetDeviceROMVersion() {
    return AcquireAndWaitForReady() ? service_->releaseNumber() : 0;
}

bool UsbGpioDriver::ReadInputValue(uint16_t &value) {
    return AcquireAndWaitForReady() && ReadInputValues(kInputsReader, value);
}

// A 0 may be a real reading or the neutral answer; ReadInputValue tells them apart.
uint16_t UsbGpioDriver::GetInputValue() {
    uint16_t value = 0;
    return ReadInputValue(value) ? value : 0;
}

uint16_t UsbGpioDriver::GetEXValue() {
    uint16_t value = 0;
    return AcquireAndWaitForReady() && ReadInputValues(kEXReader, value) ? value : 0;
}

uint16_t UsbGpioDriver::GetEYValue() {
    uint16_t value = 0;
    return AcquireAndWaitForReady() && ReadInputValues(kEYReader, value) ? value : 0;
}

uint16_t UsbGpioDriver::GetOutputValue() {
    // Answers from the stored value without asking the box.
    return AcquireAndWaitForReady() ? outputValue_.load() : 0;
}

int32_t UsbGpioDriver::SetOutputValue(uint16_t value, uint32_t) {
    if (!AcquireAndWaitForReady()) return errUsbGpio_DeviceNotFound;
    outputValue_ = value;
    // The low byte goes first: 0x1234 is sent as 0x34 0x12 to a 16-bit box, and as 0x34 alone to
    // an 8-bit one.
    const uint8_t bytes[2] = {uint8_t(value & 0xFF), uint8_t(value >> 8)};
    auto interface = CurrentInterface();
    if (!interface) return errUsbGpio_DeviceNotFound;
    return interface->writePipe(outputPipe_, bytes, is16Bit_ ? 2 : 1, 0);
}

int32_t UsbGpioDriver::WriteBytes(int8_t channel, const void *data, uint32_t count, uint32_t timeout) {
    // A box that cannot be opened reports it, as an output write does.
    if (!AcquireAndWaitForReady()) return errUsbGpio_DeviceNotFound;
    if (channel < 0 || channel >= numChannels_) return errUsbGpio_WrongPipeIndex;
    auto interface = CurrentInterface();
    if (!interface) return errUsbGpio_DeviceNotFound;
    // The timeout comes in sixtieths of a second: 60 becomes 1000 ms, 90 becomes 1500 and 1
    // becomes 16. The product is formed in 64 bits so that it cannot overflow before the division.
    const uint32_t timeoutMs = uint32_t(uint64_t(timeout) * 1000 / 60);
    const int32_t status = interface->writePipe(bulkOutPipe_[channel], data, count, timeoutMs);
    return status == kUSBTransactionTimeout ? errUsbGpio_Timeout : status;
}

void UsbGpioDriver::ReadBytesFromReadBuffer(int8_t channel, void *data, uint32_t *count) {
    if (!AcquireAndWaitForReady()) return;
    if (!count) return;
    if (channel < 0 || channel >= numChannels_ || *count == 0) {
        *count = 0;
        return;
    }
    BulkInChannel &c = channels_[channel];
    std::lock_guard busy(c.busy);
    const uint32_t n = std::min(*count, c.count);
    // Without a destination the bytes are still taken out of the buffer, so a null pointer
    // discards them.
    if (data) std::memcpy(data, c.receive, n);
    // The rest moves to the front, with memmove because the ranges may overlap: of 100 bytes held,
    // reading 30 leaves 70 at the start.
    std::memmove(c.receive, c.receive + n, c.count - n);
    c.count -= n;
    *count = n;
    // Restarts the reading that stopped when the buffer was too full for another transfer. The
    // test of readPending keeps a second read out of the transfer buffer.
    if (!closing_ && kReceiveBufferBytes - c.count >= kBulkReadBytes && !c.readPending) {
        c.readPending = true;
        if (auto interface = CurrentInterface()) QueueBulkRead(*interface, channel);
    }
}

uint32_t UsbGpioDriver::GetBytesInReadBuffer(int8_t channel) {
    return AcquireAndWaitForReady() && channel >= 0 ? BytesHeld(uint8_t(channel)) : 0;
}

// Does not open the box or wait for it, so the notification check can use it on the task. A
// channel the box does not have counts as empty.
uint32_t UsbGpioDriver::BytesHeld(uint8_t channel) {
    if (channel >= numChannels_) return 0;
    BulkInChannel &c = channels_[channel];
    std::lock_guard busy(c.busy);
    return c.count;
}

int32_t UsbGpioDriver::SendVendorRequest(uint8_t request, uint16_t value, uint16_t index, uint32_t) {
    // A box that cannot be opened reports it, as an output write does.
    if (!AcquireAndWaitForReady()) return errUsbGpio_DeviceNotFound;
    // This request brings an answer, so it goes the reading way, where it can also refresh
    // outputValue_; the others are sent without data.
    if (request == kReadOutputsRequest) return HandleGetOutputValuesRequest(request, value, index);
    return HandleSendVendorRequest(request, value, index, nullptr);
}

int32_t UsbGpioDriver::HandleGetOutputValuesRequest(uint8_t request, uint16_t value, uint16_t index) {
    uint8_t buffer[8];
    // Filled beforehand, so that bytes the box does not send have a fixed value.
    std::memset(buffer, 0x2A, sizeof buffer);
    USBDeviceRequest r;
    r.requestType = kUSBVendorRequestIn;
    r.request = request;
    r.value = value;
    r.index = index;
    r.length = sizeof buffer;
    r.data = buffer;
    const int32_t status = service_->deviceRequest(r);
    if (status == kUSBSuccess && index == kReadOutputsIndex)
        outputValue_ = is16Bit_ ? littleEndian16(buffer) : buffer[0];
    return status;
}

// With data the request reads one byte into it, which is 0 if nothing arrives; without data it is
// an outgoing request.
int32_t UsbGpioDriver::HandleSendVendorRequest(uint8_t request, uint16_t value, uint16_t index,
                                               uint8_t *data) {
    USBDeviceRequest r;
    r.request = request;
    r.value = value;
    r.index = index;
    if (data) {
        *data = 0;
        r.requestType = kUSBVendorRequestIn;
        r.length = 1;
        r.data = data;
    } else {
        r.requestType = kUSBVendorRequestOut;
    }
    return service_->deviceRequest(r);
}

// The address travels in the request's value field; data must hold count bytes. The box is not
// opened here.
int32_t UsbGpioDriver::AnchorWrite(uint16_t address, uint16_t count, void *data) {
    USBDeviceRequest r;
    r.requestType = kUSBVendorRequestOut;
    r.request = kAnchorWriteRequest;
    r.value = address;
    r.length = count;
    r.data = data;
    return service_->deviceRequest(r);
}

void UsbGpioDriver::RegisterNotification(uint32_t mode, const NotificationData *data,
                                         UsbGpio_NotificationProcPtr callback, void *userValue) {
    // A callback is stored only once the box is ready: the check's own
    // reads need a packet that the task has delivered.
    if (callback && !AcquireAndWaitForReady()) return;
    const bool inputMask = mode == 1 || (mode == 7 && !is16Bit_);
    uint16_t current = 0;
    // Read before notificationMutex_ is taken: the reading may wait for a packet from the task,
    // and the task needs that mutex for its own check.
    if (callback && data && (mode == 1 || mode == 7)) ReadInputValues(kInputsReader, current);

    std::lock_guard lock(notificationMutex_);
    callback_ = callback;
    mode_ = mode;
    userValue_ = userValue;
    switch (mode) {
    case 0:
        callback_ = nullptr;
        break;
    case 1:
    case 7:
        // Without data the earlier mask and the earlier starting inputs stay in force.
        if (!data) break;
        if (inputMask) {
            // Eight characters go to the end of the mask, where bits 7 to 0 are looked up; the
            // upper eight bits are left unwatched.
            std::memset(mask_, 'X', 8);
            std::memcpy(mask_ + 8, data->mask8, 8);
        } else {
            std::memcpy(mask_, data->mask16, 16);
        }
        // Changes count from the inputs at registration, so a bit that is already on is not
        // reported until it changes.
        lastNotifiedInputs_ = current;
        break;
    case 2:
    case 3:
        if (data) exThreshold_ = data->threshold;
        break;
    case 4:
    case 5:
        if (data) eyThreshold_ = data->threshold;
        break;
    case 6:
        if (data) notifyChannel_ = data->channel;
        break;
    default:
        break;
    }
}
