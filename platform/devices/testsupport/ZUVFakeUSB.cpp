/*
 * Simulates USB boxes and the host they are plugged into, so that driver code can run without
 * hardware. A box records writes and control requests and queues asynchronous reads; a test ends
 * those reads by sending bytes, aborting the pipe or unplugging. Interfaces share the state of
 * their box and guard it with the box's mutex, while completions are handed on through the
 * interface, and tickets count when they are done with. The host keeps a clock that moves only
 * when told to and announces boxes to matching notifications. A box and its interface both have to
 * be opened before requests, reads and writes succeed.
 */
#include "platform/devices/testsupport/ZUVFakeUSB.h"

#include <algorithm>
#include <cstring>

namespace zuv::devices::test {

namespace {

USBPipeProperties pipe(USBDirection direction, uint8_t number, USBTransferType type, uint16_t size,
                       uint8_t interval = 0) {
    USBPipeProperties p;
    p.direction = direction;
    p.number = number;
    p.transferType = type;
    p.maxPacketSize = size;
    p.interval = interval;
    return p;
}

} // namespace

// The position in this list matters: a pipe reference is the index plus one, which is not the
// endpoint number. Bulk input on endpoint 2 is fourth and so has pipe reference 4; the extra input
// on endpoint 8 has 9.
std::vector<USBPipeProperties> gpioBoxEndpoints(bool sixteenBit, uint16_t packetSize, uint8_t interval) {
    using D = USBDirection;
    using T = USBTransferType;
    std::vector<USBPipeProperties> pipes = {
        pipe(D::In, 1, T::Interrupt, packetSize, interval),
        pipe(D::Out, 1, T::Bulk, 64),
        pipe(D::Out, 2, T::Bulk, 64),
        pipe(D::In, 2, T::Bulk, 64),
        pipe(D::Out, 4, T::Bulk, 64),
        pipe(D::In, 4, T::Bulk, 64),
        pipe(D::Out, 6, T::Bulk, 64),
        pipe(D::In, 6, T::Bulk, 64),
    };
    // A 16-bit box reads its second channel on 8; it still has the others.
    if (sixteenBit) pipes.push_back(pipe(D::In, 8, T::Bulk, 64));
    return pipes;
}

FakeBoxSetup FakeBoxSetup::eightBit(std::optional<std::u16string> serial) {
    FakeBoxSetup setup;
    setup.serial = std::move(serial);
    return setup;
}

FakeBoxSetup FakeBoxSetup::sixteenBit(std::optional<std::u16string> serial) {
    FakeBoxSetup setup;
    // The release number is what makes the box a 16-bit one: create compares it with 0x0300 when
    // it picks the default endpoints.
    setup.release = 0x0300;
    setup.packetSize = 48;
    setup.serial = std::move(serial);
    return setup;
}

class FakeUSBInterface;

// A read waiting for data. The owner is a plain pointer, which stays valid because an interface
// removes its reads when it is destroyed. The buffer belongs to the caller and must live until the
// read has ended.
struct FakeUSBBox::Read {
    FakeUSBInterface *owner;
    uint8_t pipeRef;
    uint8_t *buffer;
    uint32_t size;
    USBInterface::ReadCompletion completion;
};

// ---- interface -----------------------------------------------------------------------

class FakeUSBInterface final : public USBInterface {
  public:
    // Holding the box by shared pointer keeps its mutex and queues alive as long as an interface
    // uses them.
    explicit FakeUSBInterface(std::shared_ptr<FakeUSBBox> box) : box_(std::move(box)) {}
    // Closing here removes the reads that point back to this object, so the box never completes
    // one through a destroyed interface.
    ~FakeUSBInterface() override { close(); }

    int32_t open() override {
        std::lock_guard lock(box_->mutex_);
        if (box_->unplugged_) return kUSBNoDevice;
        open_ = true;
        return kUSBSuccess;
    }

    // Waiting reads are dropped without calling their completions, unlike abortPipe, which
    // completes them with kUSBAborted.
    void close() override {
        std::vector<FakeUSBBox::Read> dropped;
        {
            std::lock_guard lock(box_->mutex_);
            open_ = false;
            // The stable partition keeps the reads of other interfaces in the order they were
            // queued, which endRead relies on to serve the oldest first.
            auto mine = std::stable_partition(box_->reads_.begin(), box_->reads_.end(),
                                              [this](const FakeUSBBox::Read &r) { return r.owner != this; });
            std::move(mine, box_->reads_.end(), std::back_inserter(dropped));
            box_->reads_.erase(mine, box_->reads_.end());
        }
        // Both steps run after the lock is released. Destroying a completion can run code that
        // calls back into the box, and the ticket of a delivered one locks the box's mutex itself.
        dropped.clear();
        discardUndelivered();
    }

    uint8_t endpointCount() override { return uint8_t(box_->setup_.endpoints.size()); }

    int32_t pipeProperties(uint8_t pipeRef, USBPipeProperties &properties) override {
        if (pipeRef == 0 || pipeRef > box_->setup_.endpoints.size()) return kUSBBadArgument;
        properties = box_->setup_.endpoints[pipeRef - 1];
        return kUSBSuccess;
    }

    // Only queues the read; the bytes come later through endRead. The checks have a fixed order,
    // so an unplugged box answers kUSBNoDevice even when the interface is closed or the pipe is
    // wrong. A refused read never gets its completion called.
    int32_t readPipeAsync(uint8_t pipeRef, void *buffer, uint32_t size, ReadCompletion completion) override {
        std::lock_guard lock(box_->mutex_);
        if (box_->unplugged_) return kUSBNoDevice;
        if (!open_) return kUSBNotOpen;
        if (pipeRef == 0 || pipeRef > box_->setup_.endpoints.size() ||
            box_->setup_.endpoints[pipeRef - 1].direction != USBDirection::In)
            return kUSBBadArgument;
        if (std::count(box_->stalled_.begin(), box_->stalled_.end(), pipeRef)) return kUSBPipeStalled;
        box_->reads_.push_back({this, pipeRef, static_cast<uint8_t *>(buffer), size, std::move(completion)});
        // Wakes a test that sits in waitForPendingReads.
        box_->changed_.notify_all();
        return kUSBSuccess;
    }

    // Completes at once and ignores the timeout. With a failing write status set, nothing is
    // recorded and the outputs stay as they were.
    int32_t writePipe(uint8_t pipeRef, const void *data, uint32_t size, uint32_t) override {
        std::lock_guard lock(box_->mutex_);
        if (box_->unplugged_) return kUSBNoDevice;
        if (!open_) return kUSBNotOpen;
        if (pipeRef == 0 || pipeRef > box_->setup_.endpoints.size() ||
            box_->setup_.endpoints[pipeRef - 1].direction != USBDirection::Out)
            return kUSBBadArgument;
        if (box_->writeStatus_ != kUSBSuccess) return box_->writeStatus_;
        const auto *bytes = static_cast<const uint8_t *>(data);
        // Writes are recorded under the endpoint number, not the pipe reference the caller used.
        const uint8_t endpoint = box_->setup_.endpoints[pipeRef - 1].number;
        box_->writes_.push_back({endpoint, std::vector<uint8_t>(bytes, bytes + size)});
        // Endpoint 1 sets the outputs, low byte first: the bytes 0x34 0x12 give 0x1234. A single
        // byte also clears the upper eight outputs.
        if (endpoint == 1 && size > 0) box_->outputs_ = uint16_t(bytes[0] | (size > 1 ? bytes[1] << 8 : 0));
        box_->changed_.notify_all();
        return kUSBSuccess;
    }

    int32_t abortPipe(uint8_t pipeRef) override {
        std::lock_guard lock(box_->mutex_);
        for (auto it = box_->reads_.begin(); it != box_->reads_.end();) {
            if (it->owner == this && it->pipeRef == pipeRef) {
                // Delivery moves the completion out of the entry, so it has to come before the
                // erase.
                box_->deliverLocked(*it, kUSBAborted, 0);
                it = box_->reads_.erase(it);
            } else {
                ++it;
            }
        }
        return kUSBSuccess;
    }

    int32_t clearPipeStallBothEnds(uint8_t pipeRef) override {
        std::lock_guard lock(box_->mutex_);
        // Removes the pipe however many times it was stalled. The counter below goes up even if
        // the pipe was not stalled at all.
        std::erase(box_->stalled_, pipeRef);
        ++box_->stallsCleared_;
        return kUSBSuccess;
    }

    // Gives the box a way to the delivery of the base class, which it calls while holding its own
    // lock.
    void complete(ReadCompletion completion, int32_t status, uint32_t bytes) {
        deliver(std::move(completion), status, bytes);
    }

  private:
    std::shared_ptr<FakeUSBBox> box_;
    bool open_ = false; // guarded by the box's mutex
};

// ---- box -------------------------------------------------------------------------------

namespace {
// Counts a completion as handled when it has run or was dropped.
struct HandledTicket {
    std::function<void()> done;
    ~HandledTicket() { done(); }
};
} // namespace

// Boxes are handed out as shared pointers because firstInterface and deliverLocked need
// shared_from_this and weak_from_this. An empty endpoint list is replaced by the default layout; a
// list that was given is kept as it is.
std::shared_ptr<FakeUSBBox> FakeUSBBox::create(FakeBoxSetup setup) {
    if (setup.endpoints.empty())
        setup.endpoints = gpioBoxEndpoints(setup.release >= 0x0300, setup.packetSize, setup.interval);
    return std::shared_ptr<FakeUSBBox>(new FakeUSBBox(std::move(setup)));
}

FakeUSBBox::FakeUSBBox(FakeBoxSetup setup) : setup_(std::move(setup)) {}

FakeUSBBox::~FakeUSBBox() = default;

// Needs the box's mutex held by the caller, who also has to take the read out of the queue
// afterwards, since its completion is moved away here.
void FakeUSBBox::deliverLocked(Read &read, int32_t status, uint32_t bytes) {
    ++delivered_;
    // A weak pointer, so a completion still waiting to run doesn't keep the box alive; if the box
    // is gone, the ticket does nothing.
    std::weak_ptr<FakeUSBBox> self = weak_from_this();
    auto ticket = std::make_shared<HandledTicket>();
    ticket->done = [self] {
        if (auto box = self.lock()) {
            std::lock_guard lock(box->mutex_);
            ++box->handled_;
            box->changed_.notify_all();
        }
    };
    // The completion holds the only reference: the ticket never ends here,
    // under the box's lock.
    read.owner->complete(
        [completion = std::move(read.completion), ticket = std::move(ticket)](int32_t s, uint32_t n) {
            if (completion) completion(s, n);
        },
        status, bytes);
}

// Opening an open box succeeds and counts again, while a failed attempt is not counted.
int32_t FakeUSBBox::open() {
    std::lock_guard lock(mutex_);
    if (unplugged_) return kUSBNoDevice;
    if (setup_.openStatus != kUSBSuccess) return setup_.openStatus;
    open_ = true;
    ++openCount_;
    return kUSBSuccess;
}

void FakeUSBBox::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
}

int32_t FakeUSBBox::configurationCount(uint8_t &count) {
    std::lock_guard lock(mutex_);
    if (unplugged_) return kUSBNoDevice;
    count = setup_.configurations;
    return kUSBSuccess;
}

// Values start at 1 where indexes start at 0: index 0 gives value 1, matching the range that
// setConfiguration accepts.
int32_t FakeUSBBox::configurationValue(uint8_t index, uint8_t &value) {
    if (index >= setup_.configurations) return kUSBBadArgument;
    value = uint8_t(index + 1);
    return kUSBSuccess;
}

int32_t FakeUSBBox::setConfiguration(uint8_t value) {
    std::lock_guard lock(mutex_);
    if (unplugged_) return kUSBNoDevice;
    if (!open_) return kUSBNotOpen;
    return value >= 1 && value <= setup_.configurations ? kUSBSuccess : kUSBBadArgument;
}

// Each call makes a new interface with its own open state, though all of them work on the same
// box.
std::shared_ptr<USBInterface> FakeUSBBox::firstInterface() {
    if (!setup_.hasInterface) return nullptr;
    return std::make_shared<FakeUSBInterface>(shared_from_this());
}

int32_t FakeUSBBox::deviceRequest(USBDeviceRequest &request) {
    std::lock_guard lock(mutex_);
    if (unplugged_) return kUSBNoDevice;
    if (!open_) return kUSBNotOpen;
    // The request is recorded before its outcome is decided, so a request that fails through the
    // set status still shows in requests().
    Request recorded{request.requestType, request.request, request.value, request.index, request.length, {},
                     request.noDataTimeoutMs, request.completionTimeoutMs};
    // In USB the top bit of the request type gives the direction; set means from device to host.
    // Only requests towards the device carry data to copy and are affected by setRequestStatus.
    const bool out = !(request.requestType & 0x80);
    if (out && request.data) {
        const auto *bytes = static_cast<const uint8_t *>(request.data);
        recorded.data.assign(bytes, bytes + request.length);
    }
    requests_.push_back(std::move(recorded));
    changed_.notify_all();
    request.lengthDone = 0;
    if (out) {
        if (requestStatus_ != kUSBSuccess) return requestStatus_;
        request.lengthDone = request.data ? request.length : 0;
        return kUSBSuccess;
    }
    if (!request.data) return kUSBSuccess;
    auto *data = static_cast<uint8_t *>(request.data);
    if (request.request == 0x55) {
        // The box answers with its outputs, low byte first.
        const uint8_t outputs[2] = {uint8_t(outputs_ & 0xFF), uint8_t(outputs_ >> 8)};
        // At most two bytes are returned. With outputs 0x1234 a request for one byte gets 0x34
        // only.
        request.lengthDone = std::min<uint32_t>(request.length, 2);
        std::memcpy(data, outputs, request.lengthDone);
    } else {
        // Other reading requests are answered with zeros for the full length, so the caller's
        // buffer is never left unset.
        std::memset(data, 0, request.length);
        request.lengthDone = request.length;
    }
    return kUSBSuccess;
}

// Finds the pipe reference for an input endpoint, where 0 stands for the interrupt pipe and not
// for endpoint zero. In the default layout 0 gives 1 and 2 gives 4, while 1 gives 0, not found,
// because input 1 is no bulk pipe.
uint8_t FakeUSBBox::inPipeRef(uint8_t endpoint) const {
    for (size_t i = 0; i < setup_.endpoints.size(); ++i) {
        const auto &p = setup_.endpoints[i];
        if (p.direction != USBDirection::In) continue;
        if (endpoint == 0 ? p.transferType == USBTransferType::Interrupt
                          : p.transferType == USBTransferType::Bulk && p.number == endpoint)
            return uint8_t(i + 1);
    }
    return 0;
}

size_t FakeUSBBox::pendingLocked(uint8_t pipeRef) const {
    return size_t(
        std::count_if(reads_.begin(), reads_.end(), [&](const Read &r) { return r.pipeRef == pipeRef; }));
}

// Ends the oldest read on the pipe. With no read waiting it returns false and the bytes are lost,
// not kept for a later read.
bool FakeUSBBox::endRead(uint8_t pipeRef, const std::vector<uint8_t> &bytes) {
    std::lock_guard lock(mutex_);
    if (pipeRef == 0 || unplugged_) return false;
    auto it = std::find_if(reads_.begin(), reads_.end(), [&](const Read &r) { return r.pipeRef == pipeRef; });
    if (it == reads_.end()) return false;
    // Bytes beyond the size of the read are cut off: 64 bytes sent to a 48-byte read deliver 48.
    const uint32_t n = std::min<uint32_t>(it->size, uint32_t(bytes.size()));
    if (n) std::memcpy(it->buffer, bytes.data(), n);
    deliverLocked(*it, kUSBSuccess, n);
    reads_.erase(it);
    return true;
}

bool FakeUSBBox::sendInterruptPacket(const std::vector<uint8_t> &bytes) {
    return endRead(inPipeRef(0), bytes);
}

bool FakeUSBBox::sendBulkIn(uint8_t endpoint, const std::vector<uint8_t> &bytes) {
    // Endpoint 0 is turned away here because inPipeRef would take it for the interrupt pipe.
    return endpoint != 0 && endRead(inPipeRef(endpoint), bytes);
}

size_t FakeUSBBox::pendingReads(uint8_t endpoint) const {
    std::lock_guard lock(mutex_);
    const uint8_t ref = inPipeRef(endpoint);
    return ref ? pendingLocked(ref) : 0;
}

bool FakeUSBBox::waitForPendingReads(size_t count, uint8_t endpoint, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    const uint8_t ref = inPipeRef(endpoint);
    // Waits for exactly this many reads, not at least as many. The wait gives up the mutex, so
    // reads can be queued meanwhile. An endpoint that doesn't exist has no reads, so only a count
    // of 0 succeeds for it.
    return changed_.wait_for(lock, limit, [&] { return pendingLocked(ref) == count; });
}

// Covers the reads delivered so far, and returns true at once if there were none.
bool FakeUSBBox::waitUntilHandled(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return handled_ >= delivered_; });
}

std::vector<FakeUSBBox::Write> FakeUSBBox::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<FakeUSBBox::Request> FakeUSBBox::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

uint16_t FakeUSBBox::outputs() const {
    std::lock_guard lock(mutex_);
    return outputs_;
}

void FakeUSBBox::setOutputs(uint16_t outputs) {
    std::lock_guard lock(mutex_);
    outputs_ = outputs;
}

void FakeUSBBox::setWriteStatus(int32_t status) {
    std::lock_guard lock(mutex_);
    writeStatus_ = status;
}

void FakeUSBBox::setRequestStatus(int32_t status) {
    std::lock_guard lock(mutex_);
    requestStatus_ = status;
}

void FakeUSBBox::stallPipe(uint8_t endpoint) {
    std::lock_guard lock(mutex_);
    // Refuses reads issued from now on; those already queued stay and can still be completed. An
    // unknown endpoint changes nothing.
    if (const uint8_t ref = inPipeRef(endpoint)) stalled_.push_back(ref);
}

size_t FakeUSBBox::stallsCleared() const {
    std::lock_guard lock(mutex_);
    return stallsCleared_;
}

bool FakeUSBBox::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

size_t FakeUSBBox::openCount() const {
    std::lock_guard lock(mutex_);
    return openCount_;
}

void FakeUSBBox::unplug() {
    std::lock_guard lock(mutex_);
    // A second call must not deliver anything again. None of the methods here plugs the box back
    // in, so a test that needs it again creates a new one.
    if (unplugged_) return;
    unplugged_ = true;
    for (Read &read : reads_)
        deliverLocked(read, kUSBNoDevice, 0);
    // The queue is emptied only after the loop, as delivery works on the entries in place.
    reads_.clear();
    changed_.notify_all();
}

// ---- host ------------------------------------------------------------------------------

uint64_t FakeUSBHost::microseconds() {
    std::lock_guard lock(mutex_);
    return now_;
}

// Answers how long to really sleep for a simulated time. Until that time is reached it says 1 ms,
// however far off it is, so the caller soon asks again and notices an advance. With the clock at 0
// and a target of 5000 it gives 1000 microseconds, and after advance(5000) it gives 0.
std::chrono::microseconds FakeUSBHost::realTimeUntil(uint64_t microseconds) {
    std::lock_guard lock(mutex_);
    if (microseconds <= now_) return std::chrono::microseconds(0);
    ++clockWaits_;
    return std::chrono::microseconds(1000);
}

// Lets a test see that the code under test has begun to wait before it moves the clock.
size_t FakeUSBHost::clockWaits() const {
    std::lock_guard lock(mutex_);
    return clockWaits_;
}

void FakeUSBHost::advance(uint64_t microseconds) {
    std::lock_guard lock(mutex_);
    now_ += microseconds;
}

std::shared_ptr<USBMatchingNotification>
FakeUSBHost::addMatchingNotification(uint16_t vendorID, uint16_t productID,
                                     const std::shared_ptr<RunLoop> &loop,
                                     USBMatchingNotification::Handler arrived,
                                     USBMatchingNotification::Handler removed, USBDevices &attached) {
    auto notification = std::make_shared<USBMatchingNotification>(vendorID, productID, loop,
                                                                  std::move(arrived), std::move(removed));
    // Registering and listing happen under one lock, so a box attached at the same moment is
    // either in the returned list or announced by attach, never both or neither.
    std::lock_guard lock(mutex_);
    notifications_.push_back(notification);
    // Boxes already present are returned through attached and don't go through the arrived
    // handler.
    for (const auto &box : attached_)
        if (notification->matches(box->vendorID(), box->productID())) attached.push_back(box);
    return notification;
}

void FakeUSBHost::attach(const std::shared_ptr<FakeUSBBox> &box) {
    std::vector<std::shared_ptr<USBMatchingNotification>> told;
    {
        std::lock_guard lock(mutex_);
        attached_.push_back(box);
        // The list holds weak pointers, so a notification whose owner has let go of it is skipped.
        for (const auto &weak : notifications_)
            if (auto n = weak.lock(); n && n->matches(box->vendorID(), box->productID())) told.push_back(n);
    }
    // Told after the lock is released, so a handler can call the host again without blocking on
    // its mutex.
    for (const auto &n : told)
        n->deviceArrived(box);
}

void FakeUSBHost::detach(const std::shared_ptr<FakeUSBBox> &box) {
    // Unplugging comes first, so the waiting reads have been ended with kUSBNoDevice, and new
    // calls fail, before the removal is announced.
    box->unplug();
    std::vector<std::shared_ptr<USBMatchingNotification>> told;
    {
        std::lock_guard lock(mutex_);
        std::erase(attached_, box);
        for (const auto &weak : notifications_)
            if (auto n = weak.lock(); n && n->matches(box->vendorID(), box->productID())) told.push_back(n);
    }
    for (const auto &n : told)
        n->deviceRemoved(box);
}

} // namespace zuv::devices::test
