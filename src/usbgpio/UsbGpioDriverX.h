// The driver object of one USB GPI box: opening the box, its pipes, the
// time-resolved sampling of its inputs, its byte channels, its outputs and
// its notifications.
//
// An acquired box has its task: a named thread running its own run loop, to
// which the transport delivers every pipe completion, so interrupt handling
// and notification callbacks run there. Callers of the operations may be on
// any thread; the waits for the first packet, for a new sample and for a new
// packet block on a condition and give up after a second without a packet,
// and the operation then answers its neutral value.
#pragma once

#include "usbgpio/MBExceptions.h"
#include "usbgpio/UsbGpioToolbox.h"
#include "platform/devices/ZUVUSBHost.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

namespace zuv {
class RunLoop;
}

static_assert(sizeof(NotificationData) == 28);
static_assert(offsetof(NotificationData, mask8) == 16 && offsetof(NotificationData, threshold) == 24 &&
              offsetof(NotificationData, channel) == 26 && offsetof(NotificationData, reserved) == 27);

// What a mask character asks of its bit.
enum class UsbGpioBitAction { On, Off, Toggle, Leave };
UsbGpioBitAction UsbGpioBitActionOf(char character);
// The value with the bit changed as the character asks.
uint16_t UsbGpioApplyBitAction(uint16_t value, unsigned bit, char character);

// The serial number of a box as a Pascal string in Mac Roman (empty without
// one, or when it does not fit); the status is 0.
int32_t UsbGpioReadSerialNumber(zuv::devices::USBDevice &service, unsigned char *buffer);

class UsbGpioDriver : public std::enable_shared_from_this<UsbGpioDriver> {
  public:
    static constexpr int kRingSlots = 20;
    static constexpr int kPacketBytes = 64;
    static constexpr uint32_t kReceiveBufferBytes = 1025;
    static constexpr uint32_t kBulkReadBytes = 64;
    // How long a caller waits for a packet before it gives up.
    static constexpr std::chrono::milliseconds kPacketWait{1000};

    UsbGpioDriver(std::shared_ptr<zuv::devices::USBHost> host,
                  std::shared_ptr<zuv::devices::USBDevice> service);
    ~UsbGpioDriver();
    UsbGpioDriver(const UsbGpioDriver &) = delete;
    UsbGpioDriver &operator=(const UsbGpioDriver &) = delete;

    const std::shared_ptr<zuv::devices::USBDevice> &service() const { return service_; }

    // Opens the box and starts its task (done by the first operation that
    // needs the box); true at once when the box is open.
    bool AquireDevice();
    // Closes the box: its reads end, its task ends, its interfaces close.
    // With stopTask the task ends before the interfaces close, otherwise
    // with them. A box released this way is opened anew by its next use.
    void ReleaseDevice(bool stopTask);
    // The box left the machine: it is released and never opened again.
    void Detach();

    bool Is16BitDevice();
    uint16_t GetDeviceROMVersion();
    static uint32_t GetUSBDriverVersion() { return kUsbGpio_DriverVersion; }
    int32_t GetDeviceSerialnumber(unsigned char *buffer) {
        return UsbGpioReadSerialNumber(*service_, buffer);
    }

    int32_t WriteBytes(int8_t channel, const void *data, uint32_t count, uint32_t timeout);
    void ReadBytesFromReadBuffer(int8_t channel, void *data, uint32_t *count);
    uint32_t GetBytesInReadBuffer(int8_t channel);
    int32_t SendVendorRequest(uint8_t request, uint16_t value, uint16_t index, uint32_t timeout);

    uint16_t GetOutputValue();
    int32_t SetOutputValue(uint16_t value, uint32_t timeout);

    uint16_t GetInputValue();
    uint16_t GetEXValue();
    uint16_t GetEYValue();
    // The next input sample; false (value untouched) when the box could not
    // be opened or sent nothing for a second.
    bool ReadInputValue(uint16_t &value);

    void RegisterNotification(uint32_t mode, const NotificationData *data,
                              UsbGpio_NotificationProcPtr callback, void *userValue);

    uint16_t GetInterruptPipeSize() const { return packetSize_; }
    uint8_t GetInterruptPollingInterval() const { return pollingInterval_; }

    // The firmware download request of the box's controller (never issued here).
    int32_t AnchorWrite(uint16_t address, uint16_t count, void *data);

  private:
    enum Reader { kInputsReader, kEXReader, kEYReader };

    struct BulkInChannel {
        std::atomic<uint8_t> pipe{0};
        std::shared_ptr<zuv::RunLoopSource> source;
        uint8_t transfer[kBulkReadBytes] = {};
        std::mutex busy; // guards the three fields below
        uint8_t receive[kReceiveBufferBytes] = {};
        uint32_t count = 0;
        bool readPending = false;
    };

    // Acquisition in steps; each throws its status.
    void OpenDeviceAndInterface();
    void ClassifyPipes(zuv::devices::USBInterface &interface);
    void StartTask();
    void StopTask();
    void JoinRetiredTask();
    void CloseInterfaceAndDevice();
    bool AcquireAndWaitForReady();
    bool WaitForReady();

    // On the task.
    void RunTask(std::shared_ptr<zuv::RunLoop> loop);
    void OpenBulkInChannels(const std::shared_ptr<zuv::devices::USBInterface> &interface);
    void OpenInterruptPipe(const std::shared_ptr<zuv::devices::USBInterface> &interface);
    void HandleInterruptCompletion(int slot, int32_t status);
    void HandleBulkInCompletion(int channel, int32_t status, uint32_t bytesRead);
    void HandleNotificationProc();

    int32_t QueueInterruptRead(zuv::devices::USBInterface &interface, int slot);
    int32_t QueueBulkRead(zuv::devices::USBInterface &interface, int channel);
    uint32_t BytesHeld(uint8_t channel);
    std::shared_ptr<zuv::devices::USBInterface> CurrentInterface();

    // Sampling.
    bool ReadInputValues(Reader reader, uint16_t &value);
    bool CopyDataFromTempBuffer();
    uint64_t CurrentSampleIndex(uint32_t samplePeriod);
    uint64_t PacketSequence();
    void WaitForPacketUntil(uint64_t sequence, std::chrono::steady_clock::time_point until);
    void SignalPacket(bool ready);
    void WakeWaiters();

    int32_t HandleGetOutputValuesRequest(uint8_t request, uint16_t value, uint16_t index);
    int32_t HandleSendVendorRequest(uint8_t request, uint16_t value, uint16_t index, uint8_t *data);

    bool OnTask() const;

    const std::shared_ptr<zuv::devices::USBHost> host_;
    const std::shared_ptr<zuv::devices::USBDevice> service_;

    std::atomic<bool> is16Bit_{false};
    std::atomic<bool> closing_{false};
    std::atomic<bool> acquired_{false};
    std::atomic<bool> ready_{false};
    bool detached_ = false; // guarded by lifecycleMutex_

    // Opening and closing; held by the thread that does it.
    std::mutex lifecycleMutex_;
    std::shared_ptr<zuv::RunLoop> taskLoop_;
    std::thread task_;
    // A task that ended itself (its box was released from its own
    // callback): joined by the next thread that opens or closes the box.
    std::thread retiredTask_;
    std::atomic<std::thread::id> taskID_{};
    std::shared_ptr<std::atomic<bool>> taskStop_;

    std::mutex interfaceMutex_; // guards interface_
    std::shared_ptr<zuv::devices::USBInterface> interface_;

    std::atomic<uint8_t> numEndpoints_{0};
    std::atomic<uint8_t> numChannels_{0};
    std::atomic<uint8_t> interruptPipe_{0};
    std::atomic<uint8_t> outputPipe_{0};
    std::atomic<uint8_t> bulkOutPipe_[3] = {};

    BulkInChannel channels_[3];

    // The interrupt ring: read by the transport, used on the task.
    uint8_t ring_[kRingSlots][kPacketBytes] = {};
    uint16_t ringIndex_ = 0;

    // Lock A guards the main sample buffer and the read masks, lock B the
    // temporary buffer; A is always taken before B.
    std::mutex lockA_, lockB_;
    uint8_t main_[kPacketBytes] = {};
    uint64_t mainTime_ = 0;
    uint32_t readMask_[3] = {};
    uint8_t temp_[kPacketBytes] = {};
    uint64_t tempTime_ = 0;
    std::atomic<bool> capture_{false};
    std::atomic<bool> tempData_{false};

    std::atomic<uint16_t> packetSize_{0};
    std::atomic<uint8_t> pollingInterval_{0};
    std::atomic<uint16_t> outputValue_{0};

    // Packet arrivals, for the waits.
    std::mutex waitMutex_;
    std::condition_variable packetSignal_;
    uint64_t packetSequence_ = 0;

    // Notification settings; held while the check and its callback run, so
    // that a change from another thread waits for a callback in progress.
    std::recursive_mutex notificationMutex_;
    UsbGpio_NotificationProcPtr callback_ = nullptr;
    uint32_t mode_ = 0;
    void *userValue_ = nullptr;
    char mask_[16] = {};
    uint16_t exThreshold_ = 0, eyThreshold_ = 0;
    uint8_t notifyChannel_ = 0;
    uint16_t lastNotifiedInputs_ = 0;
};
