/*
 * Talks to a workflow daemon over a socket with one JSON message per line. A single thread per
 * client locates the daemon, connects, reads the project description and then waits for updates
 * and answers, while other threads send requests directly. Answers find their callers by id, and
 * updates find their watchers by workflow and port name. All shared state sits in a Link that the
 * client and the thread both hold, guarded by its mutex. Callbacks run without that mutex, so they
 * may call the client again. disconnect() ends the thread, and after it a client cannot connect
 * again.
 */
#include "platform/workflow/ZUVNKDURNIXDaemonClient.h"

#include "platform/base/ZUVNKJSON.h"
#include "platform/workflow/ZUVNKServer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Value = zuv::Value;
using Dictionary = zuv::Value::Dictionary;
using WorkflowPtr = ZUVNKDURNIXDaemonClient::WorkflowPtr;
using PortPtr = ZUVNKDURNIXDaemonClient::PortPtr;

// How long a client waits for its daemon: to connect, and for each answer it waits for.
constexpr double kConnectTimeout = 10.0;
constexpr auto kAnswerTimeout = std::chrono::seconds(10);
// How long quit waits for the daemon to agree before it only disconnects.
constexpr auto kQuitTimeout = std::chrono::seconds(3);

// An entry without a name string is dropped, and a missing list gives no ports. A missing
// valueType becomes 5 and a missing value an empty Value. The port type is the caller's: 0 for
// inputs, 1 for outputs.
std::vector<PortPtr> portsFrom(const Value *list, int portType) {
    std::vector<PortPtr> ports;
    if (!list || !list->isArray())
        return ports;
    for (const Value &entry : *list->array()) {
        const Value *name = entry.find("name");
        if (!name || !name->isString())
            continue;
        const Value *value = entry.find("value");
        ports.push_back(std::make_shared<ZUVNKWorkflowPort>(
            name->toString(), portType, int(entry.find("valueType") ? entry.find("valueType")->toInteger() : 5),
            value ? *value : Value()));
    }
    return ports;
}

// The workflows of a daemon's project description.
std::vector<WorkflowPtr> workflowsFrom(const Value &description) {
    // A workflow without a name is kept under an empty one, unlike a port, so indexes still match
    // the daemon's list.
    std::vector<WorkflowPtr> workflows;
    const Value *list = description.find("workflows");
    if (!list || !list->isArray())
        return workflows;
    for (const Value &entry : *list->array())
        workflows.push_back(std::make_shared<ZUVNKWorkflow>(entry.find("name") ? entry.find("name")->toString() : "",
                                                            portsFrom(entry.find("inputs"), 0),
                                                            portsFrom(entry.find("outputs"), 1)));
    return workflows;
}

} // namespace

// Everything the client's thread uses: it lives as long as either side.
struct ZUVNKDURNIXDaemonClient::Link {
    using Answer = std::function<void(const Value &)>;
    // Kept by name and not by pointer, so a watch goes on working after a new description has
    // replaced the workflow objects.
    struct Watch {
        std::string workflow;
        std::vector<std::string> ports;
        PortUpdate onUpdate;
    };

    // Guards the members below, except wake, which is set once, and the socket writes, which have
    // writeMutex. It is not held while a callback runs or while the socket is written to.
    mutable std::mutex mutex;
    // Signalled when an answer arrives for ask(), when the connection ends and when the client
    // closes.
    std::condition_variable changed;
    int fd = -1;
    // Written by close() to wake the thread. It is never read, so once signalled it stays readable
    // for whichever wait comes next.
    int wake = eventfd(0, EFD_CLOEXEC);
    // Goes from false to true once and is not reset.
    bool closing = false;
    bool connected = false;
    std::string host, projectFile;
    int port = 0;
    bool running = false;
    std::vector<WorkflowPtr> workflows;
    // Starts at 1 because the opening describe request uses 0.
    int64_t nextId = 1;
    std::map<int64_t, Answer> answers;
    std::vector<Watch> watches;
    std::mutex writeMutex;
    std::thread thread;

    // The descriptor is closed only here, when neither the client nor the thread holds the link
    // any more. Until then its number cannot be given to another file while a sender still uses
    // its copy.
    ~Link() {
        if (fd >= 0)
            ::close(fd);
        if (wake >= 0)
            ::close(wake);
    }

    // Sends the request; the answer runs on the client's thread. False when not connected.
    bool send(Dictionary request, Answer answer = {}) {
        int socket;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!connected || closing)
                return false;
            const int64_t id = nextId++;
            request["id"] = id;
            // Stored before the request is written, because the answer may arrive before sendAll
            // returns.
            if (answer)
                answers[id] = std::move(answer);
            socket = fd;
        }
        // A second mutex keeps two requests from mixing within a line, and the thread can still
        // take the first one to handle messages while a write blocks. Requests may go out in
        // another order than their ids, which does no harm as answers are matched by id.
        std::lock_guard<std::mutex> lock(writeMutex);
        return zuv::nk::sendAll(socket, zuv::json::write(Value(std::move(request))) + "\n");
    }

    // Sends the request and waits for its answer (none after the time-out or when the connection ends).
    std::optional<Value> ask(Dictionary request, std::chrono::steady_clock::duration timeout) {
        // Shared with the callback, because an answer may come after the time-out, when this call
        // has long returned.
        auto slot = std::make_shared<std::optional<Value>>();
        auto done = std::make_shared<bool>(false);
        if (!send(std::move(request), [this, slot, done](const Value &answer) {
                std::lock_guard<std::mutex> lock(mutex);
                *slot = answer;
                *done = true;
                changed.notify_all();
            }))
            return std::nullopt;
        std::unique_lock<std::mutex> lock(mutex);
        // Also ends when the connection is lost or closed, with the slot still empty. On the
        // client's own thread this would wait out the whole time-out, since that thread is the one
        // that delivers answers.
        changed.wait_for(lock, timeout, [&] { return *done || !connected || closing; });
        return *slot;
    }

    void takeDescription(const Value &description) {
        // Parsed before the lock is taken, then swapped in. The objects are new: a workflow or
        // port obtained earlier keeps its old value and gets no more updates from the daemon.
        std::vector<WorkflowPtr> list = workflowsFrom(description);
        std::lock_guard<std::mutex> lock(mutex);
        workflows = std::move(list);
        // A description without a project keeps the known file name, whereas a missing "running"
        // counts as not running.
        if (const Value *file = description.find("project"); file && file->isString())
            projectFile = file->toString();
        running = description.find("running") && description.find("running")->toBool();
    }

    void close() {
        std::lock_guard<std::mutex> lock(mutex);
        // Set before the socket is shut down, so the thread sees a wanted end and does not report
        // a failure.
        closing = true;
        // shutdown ends a blocked recv but leaves the descriptor open, which a sender on another
        // thread may still be using.
        if (fd >= 0)
            shutdown(fd, SHUT_RDWR);
        // An eventfd takes exactly eight bytes. This reaches the thread while it is still
        // locating, connecting or polling.
        uint64_t one = 1;
        (void)!write(wake, &one, sizeof one);
        changed.notify_all();
    }

    bool isClosing() const {
        std::lock_guard<std::mutex> lock(mutex);
        return closing;
    }

    void handleMessage(const Value &message);
    // Static, with its own shared hold on the link, so the state outlives the client if need be.
    // The client itself is held only weakly, otherwise the thread would keep it alive.
    static void run(std::shared_ptr<Link> link, std::weak_ptr<ZUVNKDURNIXDaemonClient> owner, Locate locate,
                    Connected onConnected, Failed onFailed);
};

// A message is either an update, which goes to the watchers, or the answer to a request. One that
// has "update" is not looked at for an id.
void ZUVNKDURNIXDaemonClient::Link::handleMessage(const Value &message) {
    if (const Value *update = message.find("update")) {
        const std::string workflowName = update->find("workflow") ? update->find("workflow")->toString() : "";
        const std::string portName = update->find("port") ? update->find("port")->toString() : "";
        WorkflowPtr workflow;
        // Copied under the lock and called after it, so a watcher may register another workflow or
        // send a request without blocking on the mutex.
        std::vector<PortUpdate> calls;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const WorkflowPtr &candidate : workflows)
                if (candidate->name() == workflowName)
                    workflow = candidate;
            for (const Watch &watch : watches)
                if (watch.workflow == workflowName &&
                    std::find(watch.ports.begin(), watch.ports.end(), portName) != watch.ports.end())
                    calls.push_back(watch.onUpdate);
        }
        PortPtr port = workflow ? workflow->portWithName(portName) : nullptr;
        if (!port)
            return;
        // The port has its new value before the watchers run. An update without a value still
        // calls them and leaves the old one in place.
        if (const Value *value = update->find("value"))
            port->setValue(*value);
        for (const PortUpdate &call : calls)
            call(workflow, port);
        return;
    }
    const Value *id = message.find("id");
    if (!id || !id->isInteger())
        return;
    Answer answer;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Ids that nobody waits for are ignored, such as answers to requests sent without a
        // callback.
        auto found = answers.find(id->toInteger());
        if (found == answers.end())
            return;
        // Taken out of the map before the call, so a repeated id cannot run the same callback
        // twice.
        answer = std::move(found->second);
        answers.erase(found);
    }
    answer(message);
}

void ZUVNKDURNIXDaemonClient::Link::run(std::shared_ptr<Link> link, std::weak_ptr<ZUVNKDURNIXDaemonClient> owner,
                                        Locate locate, Connected onConnected, Failed onFailed) {
    pthread_setname_np(pthread_self(), "ZUVNKDURNIXClient");
    // Marks the link as not connected and wakes waiting callers first, then tells the owner,
    // unless the owner closed the client itself.
    auto fail = [&](const std::string &reason) {
        {
            std::lock_guard<std::mutex> lock(link->mutex);
            link->connected = false;
            link->changed.notify_all();
        }
        if (!link->isClosing() && onFailed)
            onFailed(reason);
    };
    std::string host, reason;
    int port = 0;
    // Runs on this thread, so finding the daemon may take its time without holding up the caller.
    // The wake descriptor lets it stop early.
    if (!locate(host, port, reason, link->wake))
        return fail(reason);
    const int fd = zuv::nk::connectTo(host, port, kConnectTimeout, &reason, link->wake);
    if (fd < 0)
        return fail(reason);
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        link->fd = fd; // closed with the link
        link->host = host;
        link->port = port;
        // close() may have come while connecting, when the link had no descriptor to shut down.
        // Checking under the same lock that stores fd leaves no gap between the two.
        if (link->closing)
            return;
        link->connected = true;
    }
    // The project's description comes first; only then is the client connected for its owner.
    std::string input;
    std::vector<std::string> lines; // the answer first, then whatever came with it
    std::optional<Value> description;
    bool open = true;
    // Written directly and not through send(), because the message loop that delivers answers has
    // not started yet.
    if (zuv::nk::sendAll(fd, zuv::json::write(Value(Dictionary{{"id", 0}, {"op", "describe"}})) + "\n")) {
        char buffer[4096];
        ssize_t n;
        // Reads until the first full line is there. One recv may bring part of a line or several,
        // so the rest stays in input and further lines wait in lines.
        while (open && lines.empty() && !link->isClosing() && (n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
            input.append(buffer, size_t(n));
            // False means that the input cannot be continued, and the connection ends once the
            // lines already taken are handled.
            open = zuv::nk::takeLines(input, lines, kMaxMessageBytes);
        }
        if (!lines.empty()) {
            description = zuv::json::parse(lines.front());
            lines.erase(lines.begin());
        }
    }
    if (!description || !description->find("workflows"))
        return fail("the daemon at " + host + " port " + std::to_string(port) + " answered no project");
    link->takeDescription(*description);
    // A time of zero lifts the receive limit. An idle daemon may stay silent for as long as it
    // likes.
    timeval none{};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none); // from now on the loop waits
    // If the owner let go of the client meanwhile, nobody is called. The locked pointer lives only
    // for this statement, and when it is the last one the client is destroyed on this thread.
    if (Ptr client = owner.lock(); client && !link->isClosing() && onConnected)
        onConnected(client);
    onConnected = nullptr; // the block may hold its client: not kept by the thread

    for (;;) {
        // Handled before the first poll, since updates that came along with the description would
        // otherwise lie here until the daemon sent something more.
        for (const std::string &line : lines)
            if (std::optional<Value> message = zuv::json::parse(line); message && message->isDictionary())
                link->handleMessage(*message);
        lines.clear();
        if (!open || link->isClosing())
            break;
        pollfd fds[2] = {{fd, POLLIN, 0}, {link->wake, POLLIN, 0}};
        // An interrupted poll is no error: revents is still 0 then, and the loop simply starts
        // over.
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents)
            break;
        if (!fds[0].revents)
            continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // 0 means that the daemon closed the connection. Only an interrupted call is tried again.
        if (n <= 0 && !(n < 0 && errno == EINTR))
            break;
        if (n > 0) {
            input.append(buffer, size_t(n));
            open = zuv::nk::takeLines(input, lines, kMaxMessageBytes);
        }
    }
    // Callbacks still waiting are dropped without being called, and ask() returns empty because
    // connected is now false. onFailed is not called for a connection that had once been
    // established.
    std::lock_guard<std::mutex> lock(link->mutex);
    link->connected = false;
    link->answers.clear();
    link->changed.notify_all();
}

ZUVNKDURNIXDaemonClient::ZUVNKDURNIXDaemonClient() : link_(std::make_shared<Link>()) {}

ZUVNKDURNIXDaemonClient::Ptr ZUVNKDURNIXDaemonClient::initWithContext(ZUVNKContext &) {
    return std::make_shared<ZUVNKDURNIXDaemonClient>();
}

ZUVNKDURNIXDaemonClient::~ZUVNKDURNIXDaemonClient() { disconnect(); }

// A fixed address takes the same path as a searched one, through a locate step that succeeds at
// once.
void ZUVNKDURNIXDaemonClient::connectToHost(const std::string &host, int port, Connected onConnected, Failed onFailed) {
    connectWhenLocated(
        [host, port](std::string &toHost, int &toPort, std::string &, int) {
            toHost = host;
            toPort = port;
            return true;
        },
        std::move(onConnected), std::move(onFailed));
}

void ZUVNKDURNIXDaemonClient::connectWhenLocated(Locate locate, Connected onConnected, Failed onFailed) {
    std::lock_guard<std::mutex> lock(link_->mutex);
    // One connection per client: a second call, or one after disconnect(), does nothing and calls
    // neither block.
    if (link_->thread.joinable() || link_->closing)
        return;
    // Started under the lock, so link_->thread is set before another thread can look at it. The
    // weak pointer works only for a client held by a shared_ptr.
    link_->thread = std::thread(&Link::run, link_, weak_from_this(), std::move(locate), std::move(onConnected),
                                std::move(onFailed));
}

void ZUVNKDURNIXDaemonClient::disconnect() {
    link_->close();
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        // Moved out under the lock, so of two calls only one joins. The join itself runs without
        // the mutex, which the ending thread still has to take.
        thread = std::move(link_->thread);
    }
    if (!thread.joinable())
        return;
    // The last owner may let go inside one of the client's own blocks.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

void ZUVNKDURNIXDaemonClient::quit() {
    const bool onOwnThread = [&] {
        std::lock_guard<std::mutex> lock(link_->mutex);
        return link_->thread.get_id() == std::this_thread::get_id();
    }();
    // On the client's own thread the answer could not arrive while waiting for it, so the request
    // is only sent there.
    if (onOwnThread)
        link_->send({{"op", "quit"}});
    else
        link_->ask({{"op", "quit"}}, kQuitTimeout);
    disconnect();
}

bool ZUVNKDURNIXDaemonClient::running() const {
    std::lock_guard<std::mutex> lock(link_->mutex);
    return link_->running;
}

void ZUVNKDURNIXDaemonClient::startProject(std::function<void()> done) { changeRunning("start", std::move(done)); }

void ZUVNKDURNIXDaemonClient::stopProject(std::function<void()> done) { changeRunning("stop", std::move(done)); }

void ZUVNKDURNIXDaemonClient::changeRunning(const char *op, std::function<void()> done) {
    // Weak, because the callback is stored in the link itself: a shared pointer would make the
    // link keep itself alive.
    std::weak_ptr<Link> weak = link_;
    // done runs on the client's thread once the daemon has answered. Without a connection the
    // request is not sent and done is not called.
    link_->send({{"op", op}}, [weak, done = std::move(done)](const Value &answer) {
        if (auto link = weak.lock()) {
            std::lock_guard<std::mutex> lock(link->mutex);
            // The daemon's answer decides, not the request: a start that it refuses leaves running
            // false.
            link->running = answer.find("running") && answer.find("running")->toBool();
        }
        if (done)
            done();
    });
}

void ZUVNKDURNIXDaemonClient::save() { link_->send({{"op", "save"}}); }

std::string ZUVNKDURNIXDaemonClient::projectFile() const {
    std::lock_guard<std::mutex> lock(link_->mutex);
    return link_->projectFile;
}

std::string ZUVNKDURNIXDaemonClient::host() const {
    std::lock_guard<std::mutex> lock(link_->mutex);
    return link_->host;
}

int ZUVNKDURNIXDaemonClient::port() const {
    std::lock_guard<std::mutex> lock(link_->mutex);
    return link_->port;
}

void ZUVNKDURNIXDaemonClient::registerWorkflow(const WorkflowPtr &workflow, const std::vector<std::string> &portNames,
                                               PortUpdate onUpdate) {
    if (!workflow)
        return;
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        // Stored before the request goes out, so the first update already finds its watcher.
        link_->watches.push_back({workflow->name(), portNames, std::move(onUpdate)});
    }
    Value::Array names(portNames.begin(), portNames.end());
    link_->send({{"op", "watch"}, {"workflow", workflow->name()}, {"ports", std::move(names)}});
}

void ZUVNKDURNIXDaemonClient::loadProject(const std::string &path, std::function<void()> onLoaded) {
    // Blocks the caller for up to kAnswerTimeout, so it does not belong in one of the client's own
    // blocks. An answer without workflows leaves the old project in place.
    if (std::optional<Value> answer = link_->ask({{"op", "load"}, {"file", path}}, kAnswerTimeout);
        answer && answer->find("workflows"))
        link_->takeDescription(*answer);
    // Called on the caller's thread whether or not the project was loaded, so the owner has to
    // look at the workflows to tell.
    if (onLoaded)
        onLoaded();
}

WorkflowPtr ZUVNKDURNIXDaemonClient::workflowWithIndex(int index) {
    std::lock_guard<std::mutex> lock(link_->mutex);
    // An index outside the list, negative ones included, gives a null workflow.
    return index >= 0 && size_t(index) < link_->workflows.size() ? link_->workflows[size_t(index)] : nullptr;
}

void ZUVNKDURNIXDaemonClient::setWorkflow(const WorkflowPtr &workflow, const PortPtr &port, const Value &value) {
    if (!workflow || !port)
        return;
    // The local port changes at once and keeps the value even when the request cannot be sent. No
    // answer is awaited.
    port->setValue(value);
    link_->send({{"op", "set"}, {"workflow", workflow->name()}, {"port", port->name()}, {"value", value}});
}

// Sends only the names and changes nothing locally. Any result comes back as an update to the
// watchers.
void ZUVNKDURNIXDaemonClient::triggerWorkflow(const WorkflowPtr &workflow, const std::string &portName) {
    if (workflow)
        link_->send({{"op", "trigger"}, {"workflow", workflow->name()}, {"port", portName}});
}
