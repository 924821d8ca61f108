/*
 * Holds the state of controls, processors and nodes, and delivers simulated surface events to them
 * on one background thread. An event names its processor by persistence ID, waits in a queue and
 * is matched to a registered processor again when its turn comes. Each object guards its fields
 * with its own lock; the kit has one lock for the registry and another for the queue and the
 * running state. A surface must be set before Initialize succeeds, and a node can be registered
 * only while the kit runs.
 */
#include "platform/devices/ZUVEuCon.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

// ---- objects ------------------------------------------------------------------------------------------------

EuObject::~EuObject() = default;

// Numbers and texts share one map, so setting either kind replaces what the number held before,
// whichever kind that was.
void EuObject::SetAttribute(uint32_t number, int64_t value) {
    std::lock_guard lock(mutex_);
    attributes_[number] = value;
}

void EuObject::SetAttribute(uint32_t number, const std::string &text) {
    std::lock_guard lock(mutex_);
    attributes_[number] = text;
}

bool EuObject::HasAttribute(uint32_t number) const {
    std::lock_guard lock(mutex_);
    return attributes_.count(number) != 0;
}

// Gives 0 for a missing attribute and for one that holds a text, so only HasAttribute tells a
// stored 0 from none.
int64_t EuObject::GetAttribute(uint32_t number) const {
    std::lock_guard lock(mutex_);
    auto found = attributes_.find(number);
    if (found == attributes_.end()) return 0;
    const int64_t *value = std::get_if<int64_t>(&found->second);
    return value ? *value : 0;
}

std::string EuObject::GetTextAttribute(uint32_t number) const {
    std::lock_guard lock(mutex_);
    auto found = attributes_.find(number);
    if (found == attributes_.end()) return {};
    const std::string *text = std::get_if<std::string>(&found->second);
    return text ? *text : std::string();
}

// This is the ID that events are matched against at delivery, so changing it also affects events
// already in the queue.
void EuObject::SetPersistenceID(const std::string &id) {
    std::lock_guard lock(mutex_);
    persistenceID_ = id;
}

std::string EuObject::PersistenceID() const {
    std::lock_guard lock(mutex_);
    return persistenceID_;
}

// A plain flag, not a count: one Thaw ends any number of Freeze calls.
void EuObject::Freeze() {
    std::lock_guard lock(mutex_);
    frozen_ = true;
}

void EuObject::Thaw() {
    std::lock_guard lock(mutex_);
    frozen_ = false;
}

bool EuObject::IsFrozen() const {
    std::lock_guard lock(mutex_);
    return frozen_;
}

void EuPrimitiveControl::Init(uint32_t kind, uint32_t count) {
    std::lock_guard lock(mutex_);
    kind_ = kind;
    count_ = count;
}

uint32_t EuPrimitiveControl::Kind() const {
    std::lock_guard lock(mutex_);
    return kind_;
}

uint32_t EuPrimitiveControl::Count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

// Only the two ends and the number of steps are kept; ValueTable works out the values at each
// call.
void EuPrimitiveControl::SetValueTable(double from, double to, uint32_t steps) {
    std::lock_guard lock(mutex_);
    from_ = from;
    to_ = to;
    steps_ = steps;
}

std::vector<double> EuPrimitiveControl::ValueTable() const {
    std::lock_guard lock(mutex_);
    // A step count of 0 means the count given to Init. If that is 0 too, the table is empty.
    const uint32_t n = steps_ ? steps_ : count_;
    std::vector<double> table;
    // Evenly spaced with both ends included: 0 to 1 in 5 steps gives 0, 0.25, 0.5, 0.75, 1. A
    // single entry takes the lower end, as n - 1 would divide by zero.
    for (uint32_t i = 0; i < n; ++i) table.push_back(n == 1 ? from_ : from_ + (to_ - from_) * i / (n - 1));
    return table;
}

void EuPrimitiveControl::SetCurrentIndex(uint32_t index) {
    std::lock_guard lock(mutex_);
    currentIndex_ = index;
}

uint32_t EuPrimitiveControl::CurrentIndex() const {
    std::lock_guard lock(mutex_);
    return currentIndex_;
}

void EuPrimitiveControl::SetText(const std::string &text) {
    std::lock_guard lock(mutex_);
    text_ = text;
}

std::string EuPrimitiveControl::Text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void EuControl::SetID(uint32_t id) {
    std::lock_guard lock(mutex_);
    id_ = id;
}

uint32_t EuControl::ID() const {
    std::lock_guard lock(mutex_);
    return id_;
}

// Makes the primitive on first use. It lives in its own heap block, so the reference stays good
// after the lock is released and when further primitives are added. MakePrimitive runs with the
// lock held.
EuPrimitiveControl &EuControl::Primitive(uint32_t index) {
    std::lock_guard lock(mutex_);
    std::unique_ptr<EuPrimitiveControl> &primitive = primitives_[index];
    if (!primitive) primitive = MakePrimitive();
    return *primitive;
}

std::unique_ptr<EuPrimitiveControl> EuControl::MakePrimitive() const { return std::make_unique<EuPrimitiveControl>(); }

void EuControl::SetSwitchMode(int32_t mode) {
    std::lock_guard lock(mutex_);
    switchMode_ = mode;
}

int32_t EuControl::SwitchMode() const {
    std::lock_guard lock(mutex_);
    return switchMode_;
}

void EuControlSwitch::SetLEDOverride(bool on) {
    std::lock_guard lock(mutex_);
    ledOverride_ = on;
}

bool EuControlSwitch::LEDOverride() const {
    std::lock_guard lock(mutex_);
    return ledOverride_;
}

// Lets Primitive() create the switch kind of primitive for switches.
std::unique_ptr<EuPrimitiveControl> EuControlSwitch::MakePrimitive() const {
    return std::make_unique<EuPrimitiveSwitch>();
}

// The returned index is the position in the list and stays valid, because entries are never
// erased. The array keeps a bare pointer and does not delete the switch.
uint32_t EuControlSwitchArray::AddSwitch(EuControlSwitch *control) {
    std::lock_guard lock(mutex_);
    switches_.push_back(control);
    return uint32_t(switches_.size() - 1);
}

void EuControlSwitchArray::RemoveSwitch(EuControlSwitch *control) {
    std::lock_guard lock(mutex_);
    // The slot is emptied, not erased, so that later indices do not shift: after adding A, B and C
    // and removing B, C is still at 2 and SwitchCount gives 2.
    std::replace(switches_.begin(), switches_.end(), control, static_cast<EuControlSwitch *>(nullptr));
}

size_t EuControlSwitchArray::SwitchCount() const {
    std::lock_guard lock(mutex_);
    return size_t(std::count_if(switches_.begin(), switches_.end(), [](auto *s) { return s != nullptr; }));
}

// Null stands both for an index past the end and for a switch that was removed.
EuControlSwitch *EuControlSwitchArray::Switch(uint32_t index) const {
    std::lock_guard lock(mutex_);
    return index < switches_.size() ? switches_[index] : nullptr;
}

// Adding a control twice stores it twice; RemoveControl then takes out both entries.
void EuProcessor::AddControl(EuControl *control) {
    std::lock_guard lock(mutex_);
    controls_.push_back(control);
}

void EuProcessor::RemoveControl(EuControl *control) {
    std::lock_guard lock(mutex_);
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

// The first control added with this ID wins. Each control's lock is taken while the processor's is
// held.
EuControl *EuProcessor::Control(uint32_t id) const {
    std::lock_guard lock(mutex_);
    for (EuControl *control : controls_)
        if (control->ID() == id) return control;
    return nullptr;
}

size_t EuProcessor::ControlCount() const {
    std::lock_guard lock(mutex_);
    return controls_.size();
}

void EuProcessor::Callback(const EuEvent &) {}
void EuNode::Callback(const EuEvent &) {}

// ---- the kit --------------------------------------------------------------------------------------------------

namespace {

struct Kit {
    // The registered nodes and their processors. Held while a callback runs,
    // so that a processor unregistered is never called again.
    std::mutex registry;
    std::vector<EuNode *> nodes;
    // Filled by RegisterProcessor even for a node that is not registered yet. Lookups go by the
    // list of nodes, so such processors are not reached until their node is.
    std::map<EuNode *, std::vector<EuProcessor *>> processors;

    // Guards the members from here on, while the registry lock guards the two above.
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<std::pair<std::string, EuEvent>> events;
    // Events taken from the queue whose callback has not finished, so that an empty queue is not
    // mistaken for everything delivered.
    size_t inProgress = 0;
    bool running = false;
    size_t users = 0; // Initialize calls not yet matched by Destroy
    std::thread thread;
    // Initialize refuses to start without one.
    std::shared_ptr<EuConSimulatedSurface> surface;
    std::pair<int32_t, uint32_t> arguments{0, 0};
};

Kit &kit() {
    static Kit *k = new Kit; // outlives every static that might still call the kit
    return *k;
}

// Under the registry lock.
EuProcessor *registeredProcessor(Kit &k, const std::string &persistenceID) {
    // Goes in order of registration, so of two processors with the same ID the earlier one gets
    // the events. The [] adds an empty list for a node without processors, which is why the kit is
    // not const here.
    for (EuNode *node : k.nodes)
        for (EuProcessor *processor : k.processors[node])
            if (processor->PersistenceID() == persistenceID) return processor;
    return nullptr;
}

// The delivery loop. The queue lock is held except during a delivery, when the registry lock is
// held in its place. A callback may therefore call IsInitialized or Destroy, but nothing that
// takes the registry lock, such as RegisterProcessor or Text: that mutex is not recursive, and the
// thread would wait for itself.
void runKitThread() {
    pthread_setname_np(pthread_self(), "EuCon");
    Kit &k = kit();
    std::unique_lock queue(k.queueMutex);
    for (;;) {
        k.queueChanged.wait(queue, [&] { return !k.running || !k.events.empty(); });
        // Stopping comes before any events still waiting.
        if (!k.running) return;
        auto [persistenceID, event] = std::move(k.events.front());
        k.events.pop_front();
        ++k.inProgress;
        queue.unlock();
        {
            std::lock_guard registry(k.registry);
            // Looked up again because the processor may have been unregistered since the event was
            // posted; the event is then dropped.
            if (EuProcessor *processor = registeredProcessor(k, persistenceID)) processor->Callback(event);
        }
        queue.lock();
        --k.inProgress;
        k.queueChanged.notify_all();
    }
}

// True means that the event was queued, not that it was delivered. False means an unknown
// processor or a kit that is not running.
bool post(const std::string &processor, const EuEvent &event) {
    Kit &k = kit();
    {
        std::lock_guard registry(k.registry);
        if (!registeredProcessor(k, processor)) return false;
    }
    std::lock_guard queue(k.queueMutex);
    if (!k.running) return false;
    k.events.emplace_back(processor, event);
    // The delivery thread and WaitUntilDelivered wait on the same condition, so waking just one
    // could miss the thread that has work to do.
    k.queueChanged.notify_all();
    return true;
}

} // namespace

EuErr EuNode::RegisterProcessor(EuProcessor *processor) {
    Kit &k = kit();
    std::lock_guard registry(k.registry);
    std::vector<EuProcessor *> &list = k.processors[this];
    if (std::find(list.begin(), list.end(), processor) != list.end()) return kEuErrAlreadyRegistered;
    list.push_back(processor);
    return kEuErrNone;
}

// Waits for a callback in progress, which holds the registry lock. Once this returns, the
// processor gets no more events through this node.
EuErr EuNode::UnregisterProcessor(EuProcessor *processor) {
    Kit &k = kit();
    std::lock_guard registry(k.registry);
    std::vector<EuProcessor *> &list = k.processors[this];
    auto found = std::find(list.begin(), list.end(), processor);
    if (found == list.end()) return kEuErrNotRegistered;
    list.erase(found);
    return kEuErrNone;
}

// Returns a copy, so the caller can walk it without the lock. find is used so that asking about an
// unknown node adds no entry.
std::vector<EuProcessor *> EuNode::Processors() const {
    Kit &k = kit();
    std::lock_guard registry(k.registry);
    auto found = k.processors.find(const_cast<EuNode *>(this));
    return found == k.processors.end() ? std::vector<EuProcessor *>() : found->second;
}

EuCon *EuCon::GetInstance() {
    static EuCon instance;
    return &instance;
}

EuErr EuCon::RegisterNode(EuNode *node, const std::string &) {
    if (!EuConManager::IsInitialized()) return kEuErrNotInitialized;
    Kit &k = kit();
    std::lock_guard registry(k.registry);
    if (std::find(k.nodes.begin(), k.nodes.end(), node) != k.nodes.end()) return kEuErrAlreadyRegistered;
    k.nodes.push_back(node);
    return kEuErrNone;
}

EuErr EuCon::UnregisterNode(EuNode *node) {
    Kit &k = kit();
    std::lock_guard registry(k.registry);
    auto found = std::find(k.nodes.begin(), k.nodes.end(), node);
    if (found == k.nodes.end()) return kEuErrNotRegistered;
    k.nodes.erase(found);
    // The node's processors go with it; registering the same node again starts with none.
    k.processors.erase(node);
    return kEuErrNone;
}

// Calls are counted: two calls need two Destroy calls before the kit stops. Each call that finds a
// surface replaces the stored arguments, even when the kit is already running.
EuErr EuConManager::Initialize(int32_t threadPriority, uint32_t setting) {
    Kit &k = kit();
    std::lock_guard queue(k.queueMutex);
    if (!k.surface) return kEuErrNoClientLibrary;
    k.arguments = {threadPriority, setting};
    ++k.users;
    if (k.running) return kEuErrNone;
    k.running = true;
    if (k.thread.joinable()) k.thread.join(); // a thread told to stop from its own callback
    k.thread = std::thread(runKitThread);
    return kEuErrNone;
}

void EuConManager::Destroy() {
    Kit &k = kit();
    std::thread thread;
    {
        std::lock_guard queue(k.queueMutex);
        // From 2 users to 1 the kit goes on; from 1 to 0 it stops. A call with no users left falls
        // through and finds no thread to join.
        if (k.users > 0 && --k.users > 0) return; // another user keeps the kit running
        k.running = false;
        // Events not yet delivered are discarded, which also lets a waiting WaitUntilDelivered
        // finish.
        k.events.clear();
        k.queueChanged.notify_all();
        // Moved out so that the join below happens without the queue lock, which the thread needs
        // in order to see the stop and leave.
        thread = std::move(k.thread);
    }
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
        // From a callback: the thread ends when the callback returns.
        std::lock_guard queue(k.queueMutex);
        k.thread = std::move(thread);
        return;
    }
    // Returns only after a callback in progress has ended.
    thread.join();
}

bool EuConManager::IsInitialized() {
    Kit &k = kit();
    std::lock_guard queue(k.queueMutex);
    return k.running;
}

std::pair<int32_t, uint32_t> EuConManager::InitializeArguments() {
    Kit &k = kit();
    std::lock_guard queue(k.queueMutex);
    return k.arguments;
}

// Read by the next Initialize; taking the surface away does not stop a running kit.
void EuConManager::SetSurface(std::shared_ptr<EuConSimulatedSurface> surface) {
    Kit &k = kit();
    std::lock_guard queue(k.queueMutex);
    k.surface = std::move(surface);
}

// ---- the simulated surface --------------------------------------------------------------------------------

bool EuConSimulatedSurface::Press(const std::string &processor, uint32_t controlID, uint32_t elementIndex,
                                  double value) {
    EuEvent event;
    event.controlID = controlID;
    event.elementIndex = elementIndex;
    event.value = value;
    return post(processor, event);
}

// Fills in only the turn fields; the element index and value keep the defaults of EuEvent, just as
// Press leaves the ticks at theirs.
bool EuConSimulatedSurface::Turn(const std::string &processor, uint32_t controlID, int32_t ticks,
                                 int32_t ticksPerRevolution) {
    EuEvent event;
    event.controlID = controlID;
    event.ticks = ticks;
    event.ticksPerRevolution = ticksPerRevolution;
    return post(processor, event);
}

// False when the time runs out first. Called from a callback it can only time out, since that
// callback's own event is still in progress.
bool EuConSimulatedSurface::WaitUntilDelivered(double seconds) {
    Kit &k = kit();
    std::unique_lock queue(k.queueMutex);
    return k.queueChanged.wait_for(queue, std::chrono::duration<double>(seconds),
                                   [&] { return k.events.empty() && k.inProgress == 0; });
}

std::vector<std::string> EuConSimulatedSurface::Processors() const {
    Kit &k = kit();
    std::lock_guard registry(k.registry);
    std::vector<std::string> out;
    for (EuNode *node : k.nodes)
        for (EuProcessor *processor : k.processors[node]) out.push_back(processor->PersistenceID());
    return out;
}

// Only the first registered node is reported, or an empty name when there is none.
std::string EuConSimulatedSurface::NodeName() const {
    Kit &k = kit();
    std::lock_guard registry(k.registry);
    return k.nodes.empty() ? std::string() : k.nodes.front()->Name();
}

// Reads the text of primitive 0, which is created here if the control has none yet. An unknown
// processor or control gives an empty text.
std::string EuConSimulatedSurface::Text(const std::string &processor, uint32_t controlID) const {
    Kit &k = kit();
    std::lock_guard registry(k.registry);
    EuProcessor *p = registeredProcessor(k, processor);
    EuControl *control = p ? p->Control(controlID) : nullptr;
    return control ? control->Primitive(0).Text() : std::string();
}

// The LED state is the current index of primitive 0; -1 means that no such processor or control is
// registered.
int EuConSimulatedSurface::LED(const std::string &processor, uint32_t controlID) const {
    Kit &k = kit();
    std::lock_guard registry(k.registry);
    EuProcessor *p = registeredProcessor(k, processor);
    EuControl *control = p ? p->Control(controlID) : nullptr;
    return control ? int(control->Primitive(0).CurrentIndex()) : -1;
}
