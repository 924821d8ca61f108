// ZUVOmdalDaemon: runs one workflow project ("omp") for the workflow clients
// of the channel server.
//
//   ZUVOmdalDaemon -project <file> [-bindAddress <address>] [-controlAddress <address>] [-port <n>]
//
// It listens for clients on the control address (loopback unless given) and
// the port (any free one for 0), writes "port <n>" on its standard output
// once it listens, and serves each client's JSON lines: describe, load,
// start, stop, save, quit, set, trigger and watch (ZUVNKDURNIXDaemonClient.h
// speaks the other side). While the project runs, each workflow with an
// HTTP listener listens at the port of its port input on the bind address.
// It ends on "quit", on SIGTERM or SIGINT, and when its parent ends.
#include "apps/ZUVOmdalDaemon/OmdalProject.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVNKJSON.h"
#include "platform/workflow/ZUVNKServer.h"
#include "platform/base/ZUVQuitSignals.h"
#include "platform/base/ZUVUserDefaults.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using zuv::Value;
using Dictionary = zuv::Value::Dictionary;

// Longest request a client or an HTTP peer may send.
constexpr size_t kMaxControlMessage = 1 << 20;
// Checked while the blank line that ends the request head has not arrived; see serveHTTP.
constexpr size_t kMaxHTTPRequest = 8192;

// Serves everything from callouts of one run loop, so its state needs no locks, but a slow send
// delays all peers. A connection goes through accept and readPeer to serveControl or serveHTTP,
// depending on the listener it came from. Requests change the project, and refreshListeners then
// brings the HTTP listeners in line with it.
class Daemon {
  public:
    // Opens nothing yet: listen opens the control socket, and the HTTP listeners wait for a
    // "start" request.
    Daemon(OmdalProject project, std::string bindAddress, std::shared_ptr<zuv::RunLoop> loop)
        : project_(std::move(project)), bindAddress_(std::move(bindAddress)), loop_(std::move(loop)) {}

    // The callouts hold a plain pointer to this object, so their sources must be invalidated
    // before it goes away.
    ~Daemon() {
        for (auto &[fd, peer] : peers_)
            closePeerSocket(peer);
        for (auto &[workflow, listener] : listeners_)
            closeListener(listener);
        closeListener(control_);
    }

    // Listens for clients; the port, or 0 with *error.
    int listen(const std::string &address, int port, std::string *error) {
        control_.fd = zuv::nk::listenOn(address, port, error);
        if (control_.fd < 0)
            return 0;
        control_.source = watch(control_.fd, [this](unsigned) { accept(control_.fd, false); });
        // Asks the socket rather than returning the argument, since port 0 lets the system choose.
        return zuv::nk::boundPort(control_.fd);
    }

  private:
    // The port is the one an HTTP listener is bound to, and 0 means closed; refreshListeners
    // compares it with the wanted port. The control listener leaves it at 0.
    struct Listener {
        int fd = -1;
        int port = 0;
        std::shared_ptr<zuv::RunLoopFdSource> source;
    };
    // One accepted connection. The input holds bytes received but not yet used up. Watches are
    // kept by name, so they outlast a "load" and apply to equally named outputs of the new
    // project.
    struct Peer {
        int fd = -1;
        bool http = false;
        std::string input;
        std::set<std::pair<std::string, std::string>> watches; // (workflow, output port)
        std::shared_ptr<zuv::RunLoopFdSource> source;
    };

    std::shared_ptr<zuv::RunLoopFdSource> watch(int fd, zuv::RunLoopFdSource::Callout callout) {
        auto source = zuv::RunLoopFdSource::create(fd, zuv::RunLoopFdSource::Readable, std::move(callout));
        loop_->addFdSource(source, zuv::RunLoop::DefaultMode);
        return source;
    }

    // Takes the source off before closing the descriptor, whose number the system may hand out
    // again at once. The reset lets a closed listener be closed again without effect.
    static void closeListener(Listener &listener) {
        if (listener.source)
            listener.source->invalidate();
        if (listener.fd >= 0)
            close(listener.fd);
        listener = Listener{};
    }

    static void closePeerSocket(Peer &peer) {
        if (peer.source)
            peer.source->invalidate();
        close(peer.fd);
    }

    // Erases the entry, so references to this peer dangle afterwards. Callers therefore keep a
    // copy of the descriptor and use that.
    void closePeer(int fd) {
        auto found = peers_.find(fd);
        if (found == peers_.end())
            return;
        closePeerSocket(found->second);
        peers_.erase(found);
    }

    void accept(int listener, bool http) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        timeval timeout{5, 0}; // a peer that stops reading does not hold the daemon
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        // closePeer erases the entry along with the descriptor, so a reused number starts here
        // with empty input and no watches.
        Peer &peer = peers_[fd];
        peer.fd = fd;
        peer.http = http;
        peer.source = watch(fd, [this, fd](unsigned) { readPeer(fd); });
    }

    // Reads once per callout. The socket is blocking, so a second recv could wait for bytes that
    // have not been sent and hold up the whole loop.
    void readPeer(int fd) {
        auto found = peers_.find(fd);
        if (found == peers_.end())
            return;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        // Zero means the peer has closed its side; other errors end the connection in the same
        // way.
        if (n <= 0) {
            closePeer(fd);
            return;
        }
        found->second.input.append(buffer, size_t(n));
        if (found->second.http)
            serveHTTP(found->second);
        else
            serveControl(found->second);
    }

    // ---- the clients' requests ----

    void serveControl(Peer &peer) {
        // Copied because the peer may be erased while its lines are served.
        const int fd = peer.fd;
        std::vector<std::string> lines;
        // One read may bring several requests or part of one. The lines taken are answered first,
        // and a peer over the limit is closed after that.
        const bool fits = zuv::nk::takeLines(peer.input, lines, kMaxControlMessage);
        for (const std::string &line : lines) {
            std::optional<Value> request = zuv::json::parse(line);
            if (!request || !request->isDictionary()) {
                closePeer(fd);
                return;
            }
            // Looked up again for each line; every path that removes the peer leaves the loop, so
            // at() finds it.
            Value answer = handle(*request, peers_.at(fd));
            if (!peers_.count(fd))
                return; // its updates could not be written: closed meanwhile
            // The id comes back unchanged, so a client can match answers to requests. Updates
            // carry none, and those from a "trigger" go out before its answer.
            if (const Value *id = request->find("id"))
                answer["id"] = *id;
            if (!zuv::nk::sendAll(fd, zuv::json::write(answer) + "\n")) {
                closePeer(fd);
                return;
            }
            // Checked after sending, so the client gets its answer to "quit" before the loop
            // stops. Lines after it are not served.
            if (quitting_) {
                loop_->stop();
                return;
            }
        }
        if (!fits)
            closePeer(fd);
    }

    // Carries out one request and returns its answer without the id. Missing fields read as empty
    // text, so a request without "op" ends at the unknown op error.
    Value handle(const Value &request, Peer &peer) {
        const std::string op = request.find("op") ? request.find("op")->toString() : "";
        const std::string workflow = request.find("workflow") ? request.find("workflow")->toString() : "";
        const std::string port = request.find("port") ? request.find("port")->toString() : "";
        std::string error;
        if (op == "describe")
            return project_.describe();
        if (op == "load") {
            std::optional<OmdalProject> loaded =
                OmdalProject::load(request.find("file") ? request.find("file")->toString() : "", &error);
            // A failed load leaves the current project and its listeners as they were.
            if (!loaded)
                return Dictionary{{"error", error}};
            // The listeners belong to the old project's workflows. The new project is not running,
            // so they stay closed until the next "start".
            for (auto &[name, listener] : listeners_)
                closeListener(listener);
            project_ = std::move(*loaded);
            return project_.describe();
        }
        if (op == "start" || op == "stop") {
            project_.setRunning(op == "start");
            refreshListeners();
            return Dictionary{{"running", project_.running()}};
        }
        if (op == "save")
            return project_.save(&error) ? Dictionary{{"ok", true}} : Dictionary{{"error", error}};
        if (op == "quit") {
            quitting_ = true;
            return Dictionary{{"ok", true}};
        }
        if (op == "set") {
            if (!project_.set(workflow, port, request.find("value") ? *request.find("value") : Value(), &error))
                return Dictionary{{"error", error}};
            // The input may be the one that holds an HTTP port: setting it from 8080 to 8081 while
            // running moves the listener.
            refreshListeners();
            return Dictionary{{"ok", true}};
        }
        if (op == "trigger") {
            std::vector<std::pair<std::string, std::string>> changed;
            if (!project_.trigger(workflow, port, changed, &error))
                return Dictionary{{"error", error}};
            // Sent after all actions have run, so an output set twice is reported twice, both
            // times with its final value.
            for (const auto &output : changed)
                sendUpdate(output.first, output.second);
            return Dictionary{{"ok", true}};
        }
        if (op == "watch") {
            const Value *ports = request.find("ports");
            // Adds to the earlier watches; repeated names have no effect. Names are not checked
            // against the project, and one without a matching output simply gets no updates.
            for (const Value &name : ports && ports->isArray() ? *ports->array() : Value::Array{})
                peer.watches.emplace(workflow, name.toString());
            return Dictionary{{"ok", true}};
        }
        return Dictionary{{"error", "unknown op " + op}};
    }

    // Tells every client that watches the output its new value.
    void sendUpdate(const std::string &workflowName, const std::string &portName) {
        OmdalWorkflow *workflow = project_.workflow(workflowName);
        const OmdalPort *port = workflow ? workflow->output(portName) : nullptr;
        if (!port)
            return;
        const std::string line =
            zuv::json::write(Dictionary{{"update", Dictionary{{"workflow", workflowName},
                                                              {"port", portName},
                                                              {"value", port->value}}}}) +
            "\n";
        // Failed peers are closed after the loop, because erasing one inside it would invalidate
        // the iterator. The requesting client may be among them, which serveControl checks for.
        std::vector<int> failed;
        for (auto &[fd, peer] : peers_)
            if (!peer.http && peer.watches.count({workflowName, portName}) && !zuv::nk::sendAll(fd, line))
                failed.push_back(fd);
        for (int fd : failed)
            closePeer(fd);
    }

    // ---- the HTTP listeners ----

    // Each workflow with an HTTP listener listens while the project runs, at its port input's port.
    void refreshListeners() {
        // Touches just the listeners whose port differs from the wanted one, so calling it after
        // any change is cheap and leaves the others open.
        for (OmdalWorkflow &workflow : project_.workflows()) {
            if (workflow.httpPortInput.empty())
                continue;
            const int wanted = project_.running() ? workflow.httpPort() : 0;
            // A first lookup creates a closed listener with port 0, which already matches a
            // workflow that should not listen.
            Listener &listener = listeners_[workflow.name];
            if (listener.port == wanted)
                continue;
            closeListener(listener);
            if (wanted == 0)
                continue;
            std::string error;
            listener.fd = zuv::nk::listenOn(bindAddress_, wanted, &error);
            // A port that cannot be bound is reported, and the project keeps running. The
            // listener's port stays 0, so the next "start" or "set" tries again.
            if (listener.fd < 0) {
                std::fprintf(stderr, "ZUVOmdalDaemon: workflow %s: %s\n", workflow.name.c_str(), error.c_str());
                listener = Listener{};
                continue;
            }
            listener.port = wanted;
            const std::string name = workflow.name;
            // The callout captures a copy of the name and finds the descriptor when it runs, since
            // the references of this loop do not last that long.
            listener.source = watch(listener.fd, [this, name](unsigned) { accept(listeners_[name].fd, true); });
            httpWorkflowOfPort_[wanted] = name;
        }
    }

    // Answers one request per connection and then closes it. Until the blank line has arrived it
    // returns and waits for more input; a request body is not looked at.
    void serveHTTP(Peer &peer) {
        const int fd = peer.fd;
        const size_t end = peer.input.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (peer.input.size() > kMaxHTTPRequest)
                closePeer(fd);
            return;
        }
        const std::string requestLine = peer.input.substr(0, peer.input.find("\r\n"));
        const size_t space = requestLine.find(' ');
        // Skips the second search when there is no first space, because npos + 1 would wrap to 0.
        // For "GET /channels?x=1 HTTP/1.1" the method is "GET" and the path, cut at the question
        // mark, is "/channels".
        const size_t secondSpace = space == std::string::npos ? space : requestLine.find(' ', space + 1);
        const std::string method = requestLine.substr(0, space);
        std::string path = space == std::string::npos ? "" : requestLine.substr(space + 1, secondSpace - space - 1);
        path = path.substr(0, path.find('?'));
        // The default answer covers other methods, unknown paths and ports without a workflow.
        std::string status = "404 Not Found", type = "text/plain", body = "Not Found\n";
        if (method == "GET")
            if (std::optional<Value> answer = routeAnswer(localPort(fd), path)) {
                status = "200 OK";
                type = "application/json";
                body = zuv::json::write(*answer);
            }
        zuv::nk::sendAll(fd, "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                                 "\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body);
        closePeer(fd);
    }

    // An accepted socket has the local port of its listener, which tells the workflows' listeners
    // apart.
    static int localPort(int fd) { return zuv::nk::boundPort(fd); }

    // The JSON array a route of the workflow listening at that port answers, or none.
    std::optional<Value> routeAnswer(int port, const std::string &path) {
        auto named = httpWorkflowOfPort_.find(port);
        OmdalWorkflow *workflow = named == httpWorkflowOfPort_.end() ? nullptr : project_.workflow(named->second);
        // Entries for former ports stay in the map. After a move from 8080 to 8081, a connection
        // still open on 8080 finds the workflow here but gets no answer from it.
        if (!workflow || workflow->httpPort() != port)
            return std::nullopt;
        auto route = workflow->httpRoutes.find(path);
        if (route == workflow->httpRoutes.end())
            return std::nullopt;
        Value::Array values;
        // Loading has checked that each route's inputs exist, so the lookup cannot give null.
        for (const std::string &input : route->second)
            values.push_back(workflow->input(input)->value);
        return values;
    }

    OmdalProject project_;
    std::string bindAddress_;
    std::shared_ptr<zuv::RunLoop> loop_;
    Listener control_;
    // Closed listeners keep their entry, so a name stays here even after a "load" has dropped its
    // workflow.
    std::map<std::string, Listener> listeners_; // by workflow name
    std::map<int, std::string> httpWorkflowOfPort_;
    std::map<int, Peer> peers_;
    // Set by handle and read by serveControl once the answer has been sent.
    bool quitting_ = false;
};

} // namespace

int main() {
    zuv::QuitSignals::block();
    prctl(PR_SET_PDEATHSIG, SIGTERM); // a daemon does not outlive the server that spawned it
    // Writing to a peer that has gone then fails with an error instead of ending the process, and
    // the send paths close that peer.
    std::signal(SIGPIPE, SIG_IGN);
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    const std::string projectPath = defaults.string("project");
    std::string error;
    std::optional<OmdalProject> project = OmdalProject::load(projectPath, &error);
    if (!project) {
        std::fprintf(stderr, "ZUVOmdalDaemon: %s\n", error.c_str());
        return 1;
    }
    std::shared_ptr<zuv::RunLoop> loop = zuv::RunLoop::current();
    Daemon daemon(std::move(*project), defaults.string("bindAddress", "127.0.0.1"), loop);
    const int port = daemon.listen(defaults.string("controlAddress", "127.0.0.1"), int(defaults.integer("port", 0)), &error);
    // On failure nothing is written to standard output; the reason goes to standard error and the
    // exit status is 1.
    if (port == 0) {
        std::fprintf(stderr, "ZUVOmdalDaemon: %s\n", error.c_str());
        return 1;
    }
    std::printf("port %d\n", port);
    // Output to a pipe is buffered in full, so without the flush the spawner would keep waiting
    // for the port.
    std::fflush(stdout);
    // Replacing descriptor 1 rather than closing it keeps its number from going to a later socket,
    // which stray output would then reach.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO); // the spawner reads the announcement only
        close(null);
    }
    // Stopping the loop lets main return normally, so the daemon's destructor closes its sockets.
    zuv::QuitSignals quit(loop, [&loop](int) { loop->stop(); });
    loop->run(zuv::RunLoop::DefaultMode, zuv::RunLoop::Forever);
    return 0;
}
