// The libusb host: devices found through libusb's hotplug notifications (or
// one enumeration where the system has none), transfers served by one named
// event thread per process.
#include "platform/devices/ZUVUSBHost.h"

#include <libusb.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <set>
#include <thread>

namespace zuv::devices {

namespace {

// Control requests wait as long as the platform's default time-out.
constexpr unsigned kControlRequestTimeoutMs = 5000;

// Maps the result of a direct libusb call; the end of an asynchronous transfer goes through
// statusFromTransfer() instead. Codes without a case become kUSBError.
int32_t statusFromError(int error) {
    switch (error) {
    case LIBUSB_SUCCESS:
        return kUSBSuccess;
    case LIBUSB_ERROR_INVALID_PARAM:
        return kUSBBadArgument;
    case LIBUSB_ERROR_ACCESS:
        return kUSBNotPermitted;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return kUSBNoDevice;
    case LIBUSB_ERROR_BUSY:
        return kUSBExclusiveAccess;
    case LIBUSB_ERROR_TIMEOUT:
        return kUSBTransactionTimeout;
    case LIBUSB_ERROR_OVERFLOW:
        return kUSBOverrun;
    case LIBUSB_ERROR_PIPE:
        return kUSBPipeStalled;
    case LIBUSB_ERROR_INTERRUPTED:
        return kUSBAborted;
    case LIBUSB_ERROR_NO_MEM:
        return kUSBNoResources;
    default:
        return kUSBError;
    }
}

int32_t statusFromTransfer(libusb_transfer_status status) {
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return kUSBSuccess;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return kUSBTransactionTimeout;
    // This is how reads cancelled by abortPipe() come to end with kUSBAborted.
    case LIBUSB_TRANSFER_CANCELLED:
        return kUSBAborted;
    case LIBUSB_TRANSFER_STALL:
        return kUSBPipeStalled;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return kUSBNoDevice;
    case LIBUSB_TRANSFER_OVERFLOW:
        return kUSBOverrun;
    default:
        return kUSBError;
    }
}

// An open device handle, shared by the device and its interfaces.
struct Handle {
    // Takes over an open handle and closes it when the last shared_ptr to this object goes, so it
    // must be held through a shared_ptr and not copied.
    explicit Handle(libusb_device_handle *h) : handle(h) {}
    ~Handle() { libusb_close(handle); }
    libusb_device_handle *handle;
};

// The interval of an endpoint in milliseconds: high-speed endpoints count
// 2^(bInterval-1) microframes of 125 microseconds.
uint8_t intervalMilliseconds(uint8_t bInterval, int speed) {
    // Below high speed the descriptor's value is already in milliseconds and passes unchanged, as
    // does 0, which would underflow in the subtraction below.
    if (speed < LIBUSB_SPEED_HIGH || bInterval == 0) return bInterval;
    // At high speed a bInterval of 4 gives 1 << 3 = 8 microframes, which is 1 ms. A bInterval of 1
    // gives 1 / 8 = 0, raised to 1; 16 gives 32768 / 8 = 4096, capped at 255 to fit the result.
    const unsigned microframes = 1u << std::min<unsigned>(bInterval - 1u, 15u);
    return uint8_t(std::clamp(microframes / 8u, 1u, 255u));
}

// One claimed interface and its reads. A read lives in inFlight_ from its submission until
// readEnded() removes it, and close() waits for that set to empty. mutex_ orders the callers'
// threads against the thread that handles libusb's events.
class LibusbInterface final : public USBInterface {
  public:
    // The two vectors run in parallel: entry pipeRef - 1 of each describes the same endpoint.
    LibusbInterface(std::shared_ptr<Handle> handle, int number, std::vector<USBPipeProperties> pipes,
                    std::vector<uint8_t> addresses)
        : handle_(std::move(handle)), number_(number), pipes_(std::move(pipes)),
          addresses_(std::move(addresses)) {}
    // Closing has to happen here, since the base destructor runs after the members that close()
    // uses are gone.
    ~LibusbInterface() override { close(); }

    int32_t open() override {
        std::lock_guard lock(mutex_);
        if (claimed_) return kUSBSuccess;
        const int r = libusb_claim_interface(handle_->handle, number_);
        if (r != LIBUSB_SUCCESS) return statusFromError(r);
        claimed_ = true;
        // An interface that was closed can be opened again; this lets reads and writes through
        // once more.
        closed_ = false;
        return kUSBSuccess;
    }

    void close() override {
        std::unique_lock lock(mutex_);
        // Set before cancelling: from here readPipeAsync() refuses new reads, and readEnded()
        // discards completions instead of delivering them.
        closed_ = true;
        // Cancelling is only a request. Each transfer still ends through readEnded(), which needs
        // mutex_ and so cannot change the set during this loop.
        for (libusb_transfer *transfer : inFlight_)
            libusb_cancel_transfer(transfer);
        // The wait releases mutex_, which lets readEnded() take it and erase its transfer. It
        // needs another thread handling libusb's events, so close() must not be called from a
        // libusb callback.
        ended_.wait(lock, [this] { return inFlight_.empty(); });
        // Removes completions of reads that ended before closed_ was set but were not yet run by
        // the event source.
        discardUndelivered();
        if (claimed_) libusb_release_interface(handle_->handle, number_);
        claimed_ = false;
    }

    uint8_t endpointCount() override { return uint8_t(pipes_.size()); }

    int32_t pipeProperties(uint8_t pipeRef, USBPipeProperties &properties) override {
        // Pipe references start at 1, so 0 is refused before the subtraction below; with two
        // pipes, 1 and 2 are valid.
        if (pipeRef == 0 || pipeRef > pipes_.size()) return kUSBBadArgument;
        properties = pipes_[pipeRef - 1];
        return kUSBSuccess;
    }

    int32_t readPipeAsync(uint8_t pipeRef, void *buffer, uint32_t size, ReadCompletion completion) override {
        if (pipeRef == 0 || pipeRef > pipes_.size()) return kUSBBadArgument;
        const USBPipeProperties &pipe = pipes_[pipeRef - 1];
        const uint8_t address = addresses_[pipeRef - 1];
        // libusb takes the length as an int, so a larger size would turn negative in the cast
        // below.
        if (pipe.direction != USBDirection::In || size > 0x7FFFFFFF) return kUSBBadArgument;
        std::lock_guard lock(mutex_);
        if (!claimed_ || closed_) return kUSBNotOpen;
        // A stall seen by an earlier read blocks the endpoint until clearPipeStallBothEnds()
        // succeeds.
        if (halted_.count(address)) return kUSBPipeStalled;
        libusb_transfer *transfer = libusb_alloc_transfer(0);
        if (!transfer) return kUSBNoResources;
        // Once submission succeeds, readEnded() owns this record and the transfer; until then this
        // method has to free both.
        auto *read = new Read{this, std::move(completion), address};
        auto *bytes = static_cast<unsigned char *>(buffer);
        // Pipes of other types than interrupt are read as bulk. The time-out of 0 means none, so
        // an idle read stays pending until data, an error or a cancel ends it.
        if (pipe.transferType == USBTransferType::Interrupt)
            libusb_fill_interrupt_transfer(transfer, handle_->handle, address, bytes, int(size), &readEnded,
                                           read, 0);
        else
            libusb_fill_bulk_transfer(transfer, handle_->handle, address, bytes, int(size), &readEnded, read,
                                      0);
        // Submitted with mutex_ held: the transfer may end at once on the event thread, but
        // readEnded() then waits for the lock and finds the transfer in inFlight_. Without this it
        // could erase first, and the later insert would leave a freed pointer that close() waits
        // on.
        const int r = libusb_submit_transfer(transfer);
        if (r != LIBUSB_SUCCESS) {
            // A transfer that was refused gets no callback, so the completion is dropped uncalled
            // and the caller learns of the failure from the returned status.
            delete read;
            libusb_free_transfer(transfer);
            return statusFromError(r);
        }
        inFlight_.insert(transfer);
        return kUSBSuccess;
    }

    int32_t writePipe(uint8_t pipeRef, const void *data, uint32_t size, uint32_t timeoutMs) override {
        if (pipeRef == 0 || pipeRef > pipes_.size()) return kUSBBadArgument;
        const USBPipeProperties &pipe = pipes_[pipeRef - 1];
        if (pipe.direction != USBDirection::Out || size > 0x7FFFFFFF) return kUSBBadArgument;
        {
            // Held just for the check. The write below blocks, and keeping the mutex would hold up
            // readEnded() and with it every read's end.
            std::lock_guard lock(mutex_);
            if (!claimed_ || closed_) return kUSBNotOpen;
        }
        // libusb uses one non-const buffer parameter for both directions; an outgoing transfer
        // only reads from it.
        auto *bytes = static_cast<unsigned char *>(const_cast<void *>(data));
        int done = 0;
        const int r = pipe.transferType == USBTransferType::Interrupt
                          ? libusb_interrupt_transfer(handle_->handle, addresses_[pipeRef - 1], bytes,
                                                      int(size), &done, timeoutMs)
                          : libusb_bulk_transfer(handle_->handle, addresses_[pipeRef - 1], bytes, int(size),
                                                 &done, timeoutMs);
        return statusFromError(r);
    }

    // Returns without waiting: the reads end later through readEnded(), each with its own
    // completion. A read that finished before the cancel took effect keeps its own status.
    int32_t abortPipe(uint8_t pipeRef) override {
        if (pipeRef == 0 || pipeRef > pipes_.size()) return kUSBBadArgument;
        std::lock_guard lock(mutex_);
        for (libusb_transfer *transfer : inFlight_)
            if (transfer->endpoint == addresses_[pipeRef - 1]) libusb_cancel_transfer(transfer);
        return kUSBSuccess;
    }

    int32_t clearPipeStallBothEnds(uint8_t pipeRef) override {
        if (pipeRef == 0 || pipeRef > pipes_.size()) return kUSBBadArgument;
        // This call blocks on the device, so it is made before taking mutex_.
        const int r = libusb_clear_halt(handle_->handle, addresses_[pipeRef - 1]);
        std::lock_guard lock(mutex_);
        // After a failed clear the endpoint stays marked and new reads are still refused.
        if (r == LIBUSB_SUCCESS) halted_.erase(addresses_[pipeRef - 1]);
        return statusFromError(r);
    }

  private:
    // Travels as the transfer's user data and is deleted by readEnded(). The owner is a plain
    // pointer, which is why close() has to wait for the reads.
    struct Read {
        LibusbInterface *owner;
        ReadCompletion completion;
        uint8_t address;
    };

    // On the event thread: hands the end to the event source, then lets a
    // waiting close() go on.
    static void LIBUSB_CALL readEnded(libusb_transfer *transfer) {
        auto *read = static_cast<Read *>(transfer->user_data);
        LibusbInterface *self = read->owner;
        const int32_t status = statusFromTransfer(transfer->status);
        {
            std::lock_guard lock(self->mutex_);
            // Recorded before the completion is queued, so a completion that reads again at once
            // gets kUSBPipeStalled.
            if (status == kUSBPipeStalled) self->halted_.insert(read->address);
            // deliver() only queues, so no caller code runs under mutex_. The byte count is passed
            // for failed reads too, as a transfer may have moved data before it ended.
            if (!self->closed_)
                self->deliver(std::move(read->completion), status, uint32_t(transfer->actual_length));
            // Erased after the delivery and under the same lock, so close() cannot see an empty
            // set while a completion is still to be queued.
            self->inFlight_.erase(transfer);
        }
        self->ended_.notify_all();
        delete read;
        libusb_free_transfer(transfer);
    }

    std::shared_ptr<Handle> handle_;
    const int number_;
    const std::vector<USBPipeProperties> pipes_;
    const std::vector<uint8_t> addresses_;
    std::mutex mutex_; // guards the fields below
    std::condition_variable ended_;
    std::set<libusb_transfer *> inFlight_;
    // Holds full endpoint addresses with the direction bit, so 0x81 and 0x01 are separate entries.
    std::set<uint8_t> halted_;
    bool claimed_ = false;
    bool closed_ = false;
};

// A device as libusb lists it. Its numbers come from the descriptor read at construction and need
// no open handle; configuring, requests and interfaces need open() first.
class LibusbDevice final : public USBDevice {
  public:
    // The extra reference keeps the libusb_device valid after the hotplug callback returns or the
    // device list is freed.
    explicit LibusbDevice(libusb_device *device) : device_(libusb_ref_device(device)) {
        libusb_get_device_descriptor(device_, &descriptor_);
    }
    ~LibusbDevice() override { libusb_unref_device(device_); }

    uint16_t vendorID() override { return descriptor_.idVendor; }
    uint16_t productID() override { return descriptor_.idProduct; }
    uint16_t releaseNumber() override { return descriptor_.bcdDevice; }

    std::optional<std::u16string> serialNumber() override {
        std::lock_guard lock(mutex_);
        if (!serialRead_) {
            // Read once, while the device is there; a removal still finds it.
            serialRead_ = true;
            // A failure is kept as well: serialRead_ is already set, so later calls answer nullopt
            // without asking the device again.
            serial_ = readSerialNumber();
        }
        return serial_;
    }

    int32_t open() override {
        std::lock_guard lock(mutex_);
        // Opens are not counted: after two open() calls a single close() drops the handle.
        if (handle_) return kUSBSuccess;
        libusb_device_handle *h = nullptr;
        const int r = libusb_open(device_, &h);
        if (r != LIBUSB_SUCCESS) return statusFromError(r);
        handle_ = std::make_shared<Handle>(h);
        return kUSBSuccess;
    }

    void close() override {
        std::lock_guard lock(mutex_);
        // Drops only the device's share. An interface from firstInterface() holds its own, so the
        // libusb handle stays open until that interface goes too.
        handle_.reset();
    }

    int32_t configurationCount(uint8_t &count) override {
        count = descriptor_.bNumConfigurations;
        return kUSBSuccess;
    }

    int32_t configurationValue(uint8_t index, uint8_t &value) override {
        libusb_config_descriptor *config = nullptr;
        // The index is a position from 0 to the count less one, not the value that
        // setConfiguration() takes. Past the end libusb answers NOT_FOUND, which callers see as
        // kUSBNoDevice.
        const int r = libusb_get_config_descriptor(device_, index, &config);
        if (r != LIBUSB_SUCCESS) return statusFromError(r);
        value = config->bConfigurationValue;
        libusb_free_config_descriptor(config);
        return kUSBSuccess;
    }

    int32_t setConfiguration(uint8_t value) override {
        // The local share keeps the handle open for the whole call, even if close() runs on
        // another thread meanwhile.
        auto handle = openHandle();
        if (!handle) return kUSBNotOpen;
        // Setting the active configuration again would reset the device's state.
        int active = -1;
        // If the query fails, the configuration is set anyway.
        if (libusb_get_configuration(handle->handle, &active) == LIBUSB_SUCCESS && active == value)
            return kUSBSuccess;
        return statusFromError(libusb_set_configuration(handle->handle, value));
    }

    std::shared_ptr<USBInterface> firstInterface() override {
        auto handle = openHandle();
        if (!handle) return nullptr;
        libusb_config_descriptor *config = nullptr;
        // Also fails for a device that is not configured, so setConfiguration() may have to come
        // first.
        if (libusb_get_active_config_descriptor(device_, &config) != LIBUSB_SUCCESS) return nullptr;
        std::shared_ptr<USBInterface> found;
        if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
            const libusb_interface_descriptor &alt = config->interface[0].altsetting[0];
            const int speed = libusb_get_device_speed(device_);
            std::vector<USBPipeProperties> pipes;
            std::vector<uint8_t> addresses;
            // The descriptor's order fixes the pipe references: endpoint i becomes pipe i + 1.
            for (int i = 0; i < alt.bNumEndpoints; ++i) {
                const libusb_endpoint_descriptor &e = alt.endpoint[i];
                USBPipeProperties p;
                p.direction =
                    (e.bEndpointAddress & LIBUSB_ENDPOINT_IN) ? USBDirection::In : USBDirection::Out;
                // An address of 0x82 splits into direction In and number 2.
                p.number = e.bEndpointAddress & 0x0F;
                // The low two bits are the transfer type, numbered as in USBTransferType: 3 is
                // Interrupt.
                p.transferType = USBTransferType(e.bmAttributes & 0x03);
                // The bits above the low 11 do not belong to the size: 0x1400 gives 0x400, or 1024
                // bytes.
                p.maxPacketSize = e.wMaxPacketSize & 0x07FF;
                p.interval = intervalMilliseconds(e.bInterval, speed);
                pipes.push_back(p);
                addresses.push_back(e.bEndpointAddress);
            }
            // Claiming goes by bInterfaceNumber, which need not be 0 for the first entry.
            // Everything needed is copied by now, so the descriptor can be freed below.
            found = std::make_shared<LibusbInterface>(handle, alt.bInterfaceNumber, std::move(pipes),
                                                      std::move(addresses));
        }
        libusb_free_config_descriptor(config);
        return found;
    }

    int32_t deviceRequest(USBDeviceRequest &request) override {
        auto handle = openHandle();
        if (!handle) return kUSBNotOpen;
        // Cleared first, so a failed transfer reports no bytes.
        request.lengthDone = 0;
        // libusb knows one time-out for the whole request: the shorter one given.
        unsigned timeoutMs = kControlRequestTimeoutMs;
        // Given values can only shorten the default: 0 and 2000 give 2000, 0 and 8000 stay at
        // 5000, and two zeros leave 5000.
        for (uint32_t t : {request.noDataTimeoutMs, request.completionTimeoutMs})
            if (t != 0 && t < timeoutMs) timeoutMs = t;
        const int r = libusb_control_transfer(
            handle->handle, request.requestType, request.request, request.value, request.index,
            static_cast<unsigned char *>(request.data), request.length, timeoutMs);
        // A result of 0 or more is the number of bytes moved, which may be less than the length
        // asked for.
        if (r < 0) return statusFromError(r);
        request.lengthDone = uint32_t(r);
        return kUSBSuccess;
    }

  private:
    std::shared_ptr<Handle> openHandle() {
        std::lock_guard lock(mutex_);
        return handle_;
    }

    // The serial number string descriptor in the device's first language.
    std::optional<std::u16string> readSerialNumber() {
        if (descriptor_.iSerialNumber == 0) return std::nullopt;
        // Read directly because serialNumber() already holds mutex_; calling openHandle() here
        // would lock it a second time and deadlock.
        std::shared_ptr<Handle> handle = handle_;
        if (!handle) {
            libusb_device_handle *h = nullptr;
            if (libusb_open(device_, &h) != LIBUSB_SUCCESS) return std::nullopt;
            // Opened just for this read: the handle closes on return and handle_ stays empty, so
            // the device does not count as open.
            handle = std::make_shared<Handle>(h);
        }
        unsigned char languages[4] = {};
        // String index 0 holds the language list: two header bytes, then two bytes per language.
        // Fewer than 4 bytes means no language to ask for.
        if (libusb_get_string_descriptor(handle->handle, 0, 0, languages, sizeof languages) < 4)
            return std::nullopt;
        // Low byte first: 0x09 followed by 0x04 gives 0x0409.
        const uint16_t language = uint16_t(languages[2] | languages[3] << 8);
        unsigned char text[255] = {};
        const int n = libusb_get_string_descriptor(handle->handle, descriptor_.iSerialNumber, language, text,
                                                   sizeof text);
        if (n < 2 || text[1] != LIBUSB_DT_STRING) return std::nullopt;
        // Trusts neither length alone: the smaller of the bytes received and the descriptor's own
        // length byte bounds the loop. A length of 8 gives three units, at offsets 2, 4 and 6; an
        // odd last byte is left out.
        const int length = std::min<int>(n, text[0]);
        std::u16string serial;
        for (int i = 2; i + 1 < length; i += 2)
            serial.push_back(char16_t(text[i] | text[i + 1] << 8));
        return serial;
    }

    libusb_device *device_;
    libusb_device_descriptor descriptor_{};
    std::mutex mutex_; // guards the fields below
    std::shared_ptr<Handle> handle_;
    bool serialRead_ = false;
    std::optional<std::u16string> serial_;
};

// Owns the libusb context, the thread that handles its events and the registrations. The callbacks
// get plain Registration pointers, so a registration has to outlive both its callback and the
// event thread.
class LibusbHost final : public USBHost {
  public:
    LibusbHost() {
        if (libusb_init(&context_) != LIBUSB_SUCCESS) {
            // A null context marks a failed start: no thread runs, the clock still works, and
            // notifications are made but hear of no devices.
            context_ = nullptr;
            return;
        }
        eventThread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "zuv.usb");
            while (!stopping_) {
                // Bounds each wait to a second, so stopping_ is looked at even when no event
                // comes.
                timeval tv{1, 0};
                libusb_handle_events_timeout_completed(context_, &tv, nullptr);
            }
        });
    }

    ~LibusbHost() override {
        if (!context_) return;
        for (auto &registration : registrations_)
            if (registration->hotplug) libusb_hotplug_deregister_callback(context_, registration->handle);
        // Set before the interrupt, so the woken thread sees it and leaves its loop.
        stopping_ = true;
        libusb_interrupt_event_handler(context_);
        eventThread_.join();
        // Cleared after the join, when the event thread can no longer use a registration, and
        // before libusb_exit(), so the device references held here are given back while the
        // context exists.
        registrations_.clear();
        libusb_exit(context_);
    }

    uint64_t microseconds() override { return usbMonotonicMicroseconds(); }

    std::shared_ptr<USBMatchingNotification> addMatchingNotification(uint16_t vendorID, uint16_t productID,
                                                                     const std::shared_ptr<RunLoop> &loop,
                                                                     USBMatchingNotification::Handler arrived,
                                                                     USBMatchingNotification::Handler removed,
                                                                     USBDevices &attached) override {
        auto notification = std::make_shared<USBMatchingNotification>(vendorID, productID, loop,
                                                                      std::move(arrived), std::move(removed));
        if (!context_) return notification;
        auto registration = std::make_unique<Registration>();
        // The plain pointer stays valid when the vector grows, since only the unique_ptr moves.
        // Entries stay until the host is destroyed, even after their notification is cancelled.
        Registration *r = registration.get();
        r->notification = notification;
        {
            std::lock_guard lock(mutex_);
            registrations_.push_back(std::move(registration));
        }
        if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
            {
                std::lock_guard lock(r->mutex);
                // LIBUSB_HOTPLUG_ENUMERATE calls hotplugEvent() on this thread from inside the
                // registration. The mark sends those devices to enumerated, and the lock is
                // released first because the callback takes it.
                r->enumerating = std::this_thread::get_id();
            }
            const int result = libusb_hotplug_register_callback(
                context_, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
                LIBUSB_HOTPLUG_ENUMERATE, vendorID, productID, LIBUSB_HOTPLUG_MATCH_ANY, &hotplugEvent, r,
                &r->handle);
            std::lock_guard lock(r->mutex);
            // The empty id matches no running thread, so arrivals from now on go to the handlers.
            r->enumerating = {};
            r->hotplug = result == LIBUSB_SUCCESS;
            attached.insert(attached.end(), r->enumerated.begin(), r->enumerated.end());
            r->enumerated.clear();
        } else {
            // No hotplug on this system: the devices attached now, once.
            libusb_device **list = nullptr;
            const ssize_t n = libusb_get_device_list(context_, &list);
            // On an error n is negative: the loop is skipped and there is no list to free.
            for (ssize_t i = 0; i < n; ++i) {
                libusb_device_descriptor d{};
                if (libusb_get_device_descriptor(list[i], &d) == LIBUSB_SUCCESS && d.idVendor == vendorID &&
                    d.idProduct == productID)
                    attached.push_back(std::make_shared<LibusbDevice>(list[i]));
            }
            if (n >= 0) libusb_free_device_list(list, 1);
        }
        // A cancelled notification hears no more of libusb.
        std::weak_ptr<int> alive = alive_;
        // Captures no share of the notification, which owns this handler and would otherwise keep
        // itself alive.
        notification->setCancelHandler([this, r, alive] {
            // The notification may outlive the host, and r would then dangle; alive_ expires with
            // the host.
            if (alive.expired()) return;
            std::lock_guard lock(r->mutex);
            r->notification.reset();
        });
        return notification;
    }

  private:
    struct Registration {
        std::mutex mutex; // guards the fields below
        // Weak, so the caller alone decides how long the notification lives; once it is gone,
        // events find nothing to tell.
        std::weak_ptr<USBMatchingNotification> notification;
        // Lets a removal pass on the same object as the arrival. Each object holds a libusb
        // reference, so a pointer used as a key cannot be reused for another device while its
        // entry exists.
        std::map<libusb_device *, std::shared_ptr<LibusbDevice>> devices;
        std::thread::id enumerating; // the registering thread while libusb lists the attached devices
        USBDevices enumerated;       // what it listed
        libusb_hotplug_callback_handle handle = 0;
        bool hotplug = false;
    };

    // On the event thread (or the registering thread for the devices
    // attached at registration, which libusb may report twice).
    static int LIBUSB_CALL hotplugEvent(libusb_context *, libusb_device *device, libusb_hotplug_event event,
                                        void *user) {
        auto *r = static_cast<Registration *>(user);
        std::shared_ptr<USBMatchingNotification> notification;
        std::shared_ptr<LibusbDevice> object;
        {
            std::lock_guard lock(r->mutex);
            if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED) {
                // A device reported twice yields one object and one arrival.
                if (r->devices.count(device)) return 0;
                object = std::make_shared<LibusbDevice>(device);
                r->devices[device] = object;
                if (r->enumerating == std::this_thread::get_id()) {
                    r->enumerated.push_back(object);
                    return 0;
                }
            } else {
                auto it = r->devices.find(device);
                if (it == r->devices.end()) return 0;
                object = it->second;
                r->devices.erase(it);
            }
            // Takes a share, so the notification cannot be destroyed between here and the calls
            // below.
            notification = r->notification.lock();
        }
        // Called with r->mutex released: if the share taken above turns out to be the last,
        // letting it go runs cancel(), whose handler locks that mutex.
        if (notification) {
            if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)
                notification->deviceArrived(object);
            else
                notification->deviceRemoved(object);
        }
        // Zero keeps the callback registered; libusb removes a hotplug callback that returns 1.
        return 0;
    }

    libusb_context *context_ = nullptr;
    std::thread eventThread_;
    // Written by the destroying thread and read by the event thread without a lock, hence atomic.
    std::atomic<bool> stopping_{false};
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::mutex mutex_;
    std::vector<std::unique_ptr<Registration>> registrations_;
};

} // namespace

std::shared_ptr<USBHost> libusbHost() {
    static std::mutex mutex;
    static std::shared_ptr<USBHost> host;
    std::lock_guard lock(mutex);
    // Made once under the lock, so concurrent first callers share one host and one event thread. A
    // host whose libusb_init() failed is kept too and not tried again.
    if (!host) host = std::make_shared<LibusbHost>();
    return host;
}

} // namespace zuv::devices
