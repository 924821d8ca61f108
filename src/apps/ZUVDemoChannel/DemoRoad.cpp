/*
 * Sets up a playout channel for a demo or test, runs the programs it needs as child processes,
 * drives the channel as a network client and measures what comes out. The steps build on one
 * another: clips are encoded, a simulated card is declared with a named pipe for its frames, and a
 * channel folder is written with its engines on loopback addresses. A reader thread counts and
 * times the frames from the pipe, while the client's requests wait by turning the main run loop
 * until the channel answers or a limit passes. Frame times, node states and deadlines use one wall
 * clock, so they can be compared. Most steps report failure through an optional error string and
 * an empty result.
 */
#include "apps/ZUVDemoChannel/DemoRoad.h"

#include "beam/testsupport/ClipMaker.h"
#include "platform/base/RunLoop.h"
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/devices/ZUVOutputDevice.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectTrack.h"
#include "network/ZUVStringDigest.h"
#include "platform/base/ZUVPropertyList.h"
#include "engine/ZUVVantorDiagnostics.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The C library's environment of this process; ChildProcess::start builds the child's environment
// from it.
extern char **environ;

namespace zuv::demo {

namespace {

using TC = ZUVProjectTimecode;

constexpr int32_t kAJADevice = 1; // the engine's device kind: the first AJA card

// The port is given in host order and converted here. Port 0 in a bind leaves the choice to the
// kernel, which freeLoopbackPort uses.
sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads exactly the bytes unless the pipe ends or the reader is told to stop.
bool readExactly(int fd, void *into, size_t length, const std::atomic<bool> &stop) {
    auto *bytes = static_cast<uint8_t *>(into);
    while (length > 0) {
        // The poll gives up after 100 ms, so a reader on a silent pipe still notices the stop flag
        // within about a tenth of a second. A plain blocking read would hang the join in
        // ~FrameCounter.
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, 100);
        if (stop) return false;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t got = ::read(fd, bytes, length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        // A pipe may hand over fewer bytes than asked for, as a frame is larger than a pipe's
        // usual buffer, so the loop goes on from where the last read ended.
        bytes += got;
        length -= size_t(got);
    }
    return true;
}

// A movie read with an empty selection gets in and out points on its first
// frame: the play is trimmed out to the movie's whole length, as an operator would.
void playWholeClip(ZUVProjectPlay &play) {
    const TC::Ptr natural = play.timecodeForKey(zuvNodeNaturalDurationKey);
    const ZUVProjectAttribute::Ptr out = play.attributeForKey(zuvNodeOutPointKey);
    const TC::Ptr in = play.timecodeForKey(zuvNodeInPointKey);
    // Nothing is changed when the play already covers the clip's natural length, or when there is
    // no natural length or out point to work with. duration() is used without a test, which
    // playOfClip makes before it calls this.
    if (!natural || !out || natural->framesSinceMidnight() <= play.duration()->framesSinceMidnight()) return;
    TC last = in ? *in : TC();
    // The out point names the last frame played, not the one after it. With 250 natural frames and
    // the in point on frame 10, 250 - 1 - 10 = 239 frames are added to 10, which gives 249, the
    // last frame counted from 0.
    last.addFrames(natural->framesSinceMidnight() - 1 - (in ? in->framesSinceMidnight() : 0));
    play.requestSetAttributeWithObject(out, last.copy());
}

// A missing child and an empty one both give an empty string, so callers need only one test.
std::string childText(const zuv::XMLNode &document, const char *name) {
    const zuv::XMLNodePtr child = document.firstElementForName(name);
    return child ? child->stringValue() : std::string();
}

} // namespace

// Seconds since the epoch with a fraction. Card frames and node states are stamped with this same
// clock, so the difference of two such times is a delay in seconds.
double wallClock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Turns the main run loop in slices of at most 0.05 s and asks again after each one, so the
// answers a caller waits for can still be delivered. The condition is tested before the limit: one
// that already holds returns true even with 0 seconds.
bool runMainUntil(const std::function<bool()> &done, double seconds) {
    const double limit = wallClock() + seconds;
    while (!done()) {
        if (wallClock() >= limit) return false;
        zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0.05);
    }
    return true;
}

// ---- media ----------------------------------------------------------------------------------------------

std::optional<std::vector<std::string>> makeClips(const std::string &folder, const std::vector<ClipRequest> &clips,
                                                  int width, int height, std::string *error) {
    // An error from making the folder is not tested here; an unusable folder shows up when the
    // first clip cannot be written.
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    std::vector<std::string> paths;
    for (const ClipRequest &request : clips) {
        zuv::beam::test::ClipSpec spec;
        spec.width = width;
        spec.height = height;
        // The rate stays at the spec's default and its numerator is taken as whole frames a
        // second: at 25, a request of 4 seconds becomes 100 frames.
        spec.frames = request.seconds * spec.frameRateNum;
        spec.videoCodec = "libx264";
        // Without B-frames the frames are stored in the order they are shown, and a group of 25
        // puts a key frame at least every 25 frames.
        spec.bFrames = 0;
        spec.gopSize = 25;
        spec.videoSource = request.pattern;
        spec.videoFilter = request.filters;
        spec.audioSource = request.sound;
        spec.audioCodec = "pcm_s16le";
        spec.container = "mov";
        const std::string path = folder + "/" + request.name + ".mov";
        // FFmpeg's own remarks on the muxing stay out of the demo's output.
        const int level = av_log_get_level();
        // FFmpeg's log level belongs to the whole process, so the old one is put back right after
        // the call, before the result is looked at, on success and failure alike.
        av_log_set_level(AV_LOG_FATAL);
        const bool made = zuv::beam::test::makeClip(path, spec, error);
        av_log_set_level(level);
        // The first failure ends the whole request; clips made before it stay on disk, but their
        // paths are not returned.
        if (!made) return std::nullopt;
        paths.push_back(path);
    }
    return paths;
}

// ---- the output ------------------------------------------------------------------------------------------

std::string simulatedCardsFile(const std::string &userRoot) {
    return userRoot + "/Application Support/Quorvane/SimulatedCards.plist";
}

bool declareSimulatedCard(const std::string &framePipe, const std::string &cardsFile, std::string *error,
                          const Value::Dictionary &otherDevices, const CardRecording &recording) {
    ::unlink(framePipe.c_str());
    // mkfifo fails on a path that exists, which is why a leftover pipe is unlinked first. The pipe
    // has to be there before a FrameCounter is made: its thread opens the path once, does not
    // create it, and ends if that fails.
    if (::mkfifo(framePipe.c_str(), 0600) != 0) {
        if (error) *error = framePipe + ": " + std::strerror(errno);
        return false;
    }
    // The 625-line mode in 4:2:2 and in RGBA (the engine takes the RGBA one
    // while the channel keys a live input over its output), and 720p50 in both.
    auto mode = [](const char *name, int id, const char *codec, int width = 720, int height = 576, int rate = 25) {
        // A mode carries a single codec, so each picture format is declared twice, once for each
        // pixel layout and with an ID of its own.
        return Value(Value::Dictionary{{"Name", name},       {"ID", id},            {"Width", width},
                                       {"Height", height},   {"RefreshRate", rate}, {"Codecs", Value::Array{codec}}});
    };
    Value::Dictionary audio{{"Name", "AJA Audio"}, {"OutputChannels", 2}};
    // The optional keys are written only when the recording asks for them; an empty path or a
    // buffer size of 0 leaves the key out altogether.
    if (!recording.sound.empty()) audio["Destination"] = recording.sound;
    if (recording.audioBufferFrames) audio["BufferFrames"] = int64_t(recording.audioBufferFrames);
    Value::Dictionary card{{"Name", "AJA"}, // the engine knows the makers by these names
                           {"Manufacturer", "AjaV"},
                           {"FrameDestination", framePipe},
                           {"DisplayModes", Value::Array{mode("AJA 625i 25 8 Bit", 1, "2vuy"),
                                                         mode("AJA 625i 25 RGBA", 2, "raw "),
                                                         mode("AJA 720p 50 8 Bit", 3, "2vuy", 1280, 720, 50),
                                                         mode("AJA 720p 50 RGBA", 4, "raw ", 1280, 720, 50)}},
                           {"AudioDevices", Value::Array{audio}}};
    if (!recording.frameTimes.empty()) card["FrameTimes"] = recording.frameTimes;
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(cardsFile).parent_path(), failure);
    // The other devices form the base of the declaration and the card is added to them. A "Cards"
    // entry among them is replaced, not merged.
    Value::Dictionary declaration = otherDevices;
    declaration["Cards"] = Value::Array{card};
    return zuv::writePropertyListFile(cardsFile, declaration, error);
}

// The thread starts in the constructor's body, after the members it reads have been initialised.
// The inspector is called on that thread, not on the caller's.
FrameCounter::FrameCounter(std::string pipe, Inspector inspector) : pipe_(std::move(pipe)), inspector_(std::move(inspector)) {
    thread_ = std::thread([this] { run(); });
}

// Waits for the thread, which sees the flag within one poll of the pipe or once a running
// inspector call returns. Whatever the inspector uses must therefore outlive the counter.
FrameCounter::~FrameCounter() {
    stop_ = true;
    thread_.join();
}

// Hands out a copy made under the lock, as the reader thread may be adding to the list.
std::vector<double> FrameCounter::frameTimes() const {
    std::lock_guard lock(mutex_);
    return times_;
}

void FrameCounter::run() {
    pthread_setname_np(pthread_self(), "zuv.demo.frames");
    // Read and write: the pipe never reports its end while the engine is between frames.
    const int fd = ::open(pipe_.c_str(), O_RDWR | O_CLOEXEC);
    // A pipe that cannot be opened ends the thread quietly: the counter then stays at no frames,
    // which a caller notices by waiting for the first one.
    if (fd < 0) return;
    std::vector<uint8_t> pixels;
    while (!stop_) {
        zuv::devices::OutputFrameHeader header;
        zuv::devices::CaptionRecord captions;
        // A frame on the pipe is a fixed header, a fixed caption record and then as many pixel
        // bytes as the header says. The three must be read in this order, captions included, or
        // the next header would start in the wrong place.
        if (!readExactly(fd, &header, sizeof header, stop_)) break;
        // The stream has no marks to find the next frame by, so a wrong magic number ends the
        // reading for good. The length is limited to 64 MiB (67,108,864 bytes) before the buffer
        // is sized by it.
        if (header.magic != zuv::devices::kOutputFrameMagic || header.length > (64u << 20)) break;
        pixels.resize(header.length);
        if (!readExactly(fd, &captions, sizeof captions, stop_) || !readExactly(fd, pixels.data(), pixels.size(), stop_))
            break;
        // The inspector runs without the lock held, so it may call frameTimes() itself. The pixel
        // buffer is reused for the next frame: an inspector that wants to keep the picture must
        // copy it.
        if (inspector_) inspector_(header, pixels);
        width_ = header.width;
        height_ = header.height;
        {
            std::lock_guard lock(mutex_);
            times_.push_back(wallClock());
        }
        // The count goes up last: when it shows a frame, the inspector has already seen it and its
        // time is in the list.
        frames_++;
    }
    ::close(fd);
}

// ---- the channel -----------------------------------------------------------------------------------------

namespace {

// An engine that restarts itself (too many reconnects of the channel server
// in a minute, a drifting master clock) comes back as a process of the
// restart tool, which the road did not start and cannot end: the channel's
// rules for both are set to 0 (never).
bool keepEnginesFromRestarting(const std::string &config, std::string *error) {
    // Works on the text of the file. One that cannot be read counts as empty and fails below as
    // lacking the first rule.
    std::string text = zuv::readFileBytes(config).value_or("");
    for (const std::string name : {"restartEngineReconnects", "restartEngineMasterDrift"}) {
        const std::string open = "<" + name + ">", close = "</" + name + ">";
        const size_t from = text.find(open);
        // Looks for the closing tag only behind the opening one. A missing opening tag is passed
        // on as npos, so a single test covers both.
        const size_t to = from == std::string::npos ? from : text.find(close, from);
        if (to == std::string::npos) {
            if (error) *error = config + " has no " + name;
            return false;
        }
        // Only the text between the tags is replaced. With a 25-character opening tag at 10 and
        // the closing tag at 36, that is 36 - 10 - 25 = 1 character at position 35.
        text.replace(from + open.size(), to - from - open.size(), "0");
    }
    // Written only after both rules have been found and changed, so a failure above leaves the
    // file as it was.
    return zuv::replaceFileContents(config, text, error);
}

} // namespace

// Works in three stages: the channel folder is made from attributes and a template, then opened as
// a channel object to set up tracks, engines and users, and after saving, the restart rules are
// changed in its config file. A failure in a later stage returns nothing but leaves the folder on
// disk.
std::optional<std::string> createChannel(const ChannelSetup &setup, std::string *error) {
    const std::string settings = zuv::folders::mapLibraryPath(ZUVAutomator::kSettingsFolder);
    zuv::folders::makeFolders(settings);
    ZUVAutomatorChannel::NewChannelAttributes attributes;
    attributes.channelType = setup.channelType;
    // Repositories left empty in the setup are not passed on, so the attributes keep their own
    // defaults.
    if (!setup.videoRepository.empty()) attributes.videoRepository = setup.videoRepository;
    if (!setup.graphicRepository.empty()) attributes.graphicRepository = setup.graphicRepository;
    if (!setup.playlistRepository.empty()) attributes.playlistRepository = setup.playlistRepository;
    attributes.format = setup.format;
    attributes.masterIP = "127.0.0.1";
    attributes.masterPort = setup.masterPort;
    attributes.masterDevice = kAJADevice;
    ZUVAutomatorUser::Ptr user = ZUVAutomatorUser::initWithName(setup.userName);
    user->setRights(1);
    attributes.defaultUser = user;
    const std::optional<std::string> path = ZUVAutomatorChannel::createNewChannelAtPath(
        settings + "/" + setup.name + ".zuvchannel", attributes, error, setup.templateFile);
    if (!path) return std::nullopt;

    // The channel window's part: one video track, the engines on it, the port.
    const ZUVAutomatorChannel::Ptr channel = ZUVAutomatorChannel::initWithPath(*path, nullptr, nullptr, nullptr, nullptr);
    if (!channel) {
        if (error) *error = "the new channel " + *path + " cannot be opened";
        return std::nullopt;
    }
    channel->setPort(setup.port);
    if (setup.passwordUser) {
        const ZUVAutomatorUser::Ptr second = ZUVAutomatorUser::initWithName(setup.passwordUser->first);
        second->setRights(1);
        second->setPassword(sha1Digest(setup.passwordUser->second));
        channel->addUser(second);
    }
    // The road's channel plays its first video track alone: the template's other tracks go.
    std::vector<size_t> others;
    // With templateTracks set the loop does not run and no track is removed. Otherwise the indexes
    // are collected first and removed in one call, since removing inside the loop would shift
    // those still to come.
    for (size_t i = 0; i < channel->tracks().size() && !setup.templateTracks; ++i)
        if (channel->tracks()[i]->identifier() != "v0") others.push_back(i);
    channel->removeTracksAtIndexes(others);
    // The template may have no "v0", in which case a video track is added. The track is kept for
    // the slave engine further down.
    const ZUVAutomatorTrack::Ptr track =
        channel->trackWithIdentifier("v0") ? channel->trackWithIdentifier("v0") : channel->addVideoTrack();
    // The channel's first engine is taken as the master; the settings for device, proxy size and
    // streaming below all go to it.
    ZUVAutomatorEngine::Ptr master = channel->engines().empty() ? nullptr : channel->engines().front();
    if (!master) {
        if (error) *error = "the new channel has no engine";
        return std::nullopt;
    }
    // Tracks kept from the template get this master too. The event track is added afterwards and
    // so needs its own assignment.
    for (const ZUVAutomatorTrack::Ptr &kept : channel->tracks()) kept->setMasterUID(master->uid());
    if (setup.eventTrack)
        if (const ZUVAutomatorTrack::Ptr events = channel->addEventTrack()) events->setMasterUID(master->uid());
    if (!setup.eventDevices.empty()) channel->setEvents(setup.eventDevices);
    if (setup.videoDevice) master->setVideoDevice(*setup.videoDevice);
    if (setup.proxySize) {
        master->setProxyWidth(setup.proxySize->first);
        master->setProxyHeight(setup.proxySize->second);
    }
    if (setup.streaming) {
        master->setStreamingOutput(true);
        master->setStreaming(*setup.streaming);
    }
    if (setup.slavePort) {
        // A second engine on this machine, told apart from the master by its port. It becomes the
        // slave of the one video track only.
        auto slave = ZUVAutomatorEngine::initWithHostName("127.0.0.1", *setup.slavePort,
                                                          "127.0.0.1:" + std::to_string(*setup.slavePort),
                                                          ZUVAutomatorClient::Engine);
        slave->setVideoDevice(kAJADevice);
        channel->addClient(slave);
        track->setSlaveUID(slave->uid());
    }
    if (setup.operatorClient)
        channel->addClient(ZUVAutomatorClient::initWithHostName("127.0.0.1", 0, "127.0.0.1", ZUVAutomatorClient::Astrel));
    channel->setRedundancyMode(setup.redundancyMode);
    // The result is kept rather than tested at once, so that cleanUp() runs whether or not the
    // save worked.
    const bool saved = channel->saveConfig();
    channel->cleanUp();
    if (!saved) {
        if (error) *error = "the channel " + *path + " could not be saved";
        return std::nullopt;
    }
    // Comes after the save and the clean-up, so that the channel object has finished writing when
    // its file is changed by hand.
    if (!keepEnginesFromRestarting(*path + "/config.xml", error)) return std::nullopt;
    return path;
}

ZUVAutomatorEngine::Streaming streamingTo(const std::string &destination) {
    ZUVAutomatorEngine::Streaming settings;
    settings.container = 0;        // MPEG-TS
    settings.videoResolution = 0;  // the render size: the channel's format
    settings.videoBitRate = 2500;  // kbit/s
    // Key frames at a fixed distance are what keyFrameAlignedStart counts on: one a second at 25
    // frames a second means one every 25 frames from the stream's zero.
    settings.fixedKeyFrames = true;
    settings.videoKeyFrame = 1;    // seconds
    settings.audioChannels = 2;
    settings.audioBitRate = 0;     // 192 kbit/s
    settings.destination = destination;
    return settings;
}

// ---- processes -------------------------------------------------------------------------------------------

uint16_t freeLoopbackPort(uint16_t wanted) {
    // Finds the port by binding to it and reading back the number. The socket is closed again
    // before the return, so the number is a finding and not a reservation.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(wanted);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    // As a server binds it: the closed connections of an earlier one do not hold the port.
    const int reuse = 1;
    if (wanted != 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    // A wanted port that is taken is replaced by one the kernel picks, so callers must use the
    // returned number, not the one they asked for. The second call asks for port 0 and cannot
    // recurse again; 0 comes back when that fails too.
    return port == 0 && wanted != 0 ? freeLoopbackPort() : port;
}

// Makes a real connection and closes it at once, so the server being probed sees a short visit
// from a client that says nothing.
bool acceptsConnections(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

bool ChildProcess::start(const std::string &executable, const std::vector<std::string> &arguments,
                         const std::string &outputFile, std::string *error, const std::vector<std::string> &environment) {
    // Everything the child needs is made before the fork: after it only
    // calls that are safe in the child of a threaded program remain.
    std::vector<std::string> argvText{executable};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envText;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The name is compared with its equals sign: an own "PATH=/x" replaces the inherited
        // "PATH=..." but leaves "PATHS=..." alone.
        const std::string name = text.substr(0, text.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string &own) { return own.starts_with(name); }))
            envText.push_back(text);
    }
    envText.insert(envText.end(), environment.begin(), environment.end());
    // These hold bare pointers into argvText and envText, so neither list may change from here to
    // the exec. execve needs the closing null pointers to find the ends.
    std::vector<char *> argv, envp;
    for (std::string &text : argvText) argv.push_back(text.data());
    for (std::string &text : envText) envp.push_back(text.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int failure[2]; // the child's errno when it cannot run the program; closed by a successful exec
    if (::pipe2(failure, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        // The child ends with this program, however this program ends
        // (a failing test, a crash): no engine or server is left behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before the prctl call would never trigger the death signal. The
        // parent id taken before the fork shows this: if it has changed, the child leaves at once.
        if (::getppid() != parent) ::_exit(127);
        // A blocked signal stays blocked through fork and exec. Without the empty mask, a child
        // started from a thread that blocks SIGTERM would not react to the polite request in
        // end().
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!outputFile.empty()) {
            // Output is appended, so several runs can share a file. If it cannot be opened, the
            // child goes on with the output streams it inherited.
            const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (output >= 0) {
                ::dup2(output, STDOUT_FILENO);
                ::dup2(output, STDERR_FILENO);
                // The copies on 1 and 2 stay open through the exec. The original is closed unless
                // it is itself one of the standard descriptors.
                if (output > STDERR_FILENO) ::close(output);
            }
        }
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed. The error is saved first because the write may change
        // errno.
        const int code = errno;
        [[maybe_unused]] const ssize_t written = ::write(failure[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(failure[1]);
    if (child < 0) {
        if (error) *error = std::strerror(errno);
        ::close(failure[0]);
        return false;
    }
    // The read below waits until the child has either become the new program or failed. A
    // successful exec closes the pipe and gives 0 bytes; a failure sends one int. As setsid comes
    // before the exec, the child's process group exists by the time this method returns true, and
    // end() can signal it.
    int code = 0;
    ssize_t got;
    while ((got = ::read(failure[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    ::close(failure[0]);
    pid_ = child;
    reaped_ = false;
    // A child that could not run the program is reaped here and marked so, which makes running()
    // false and a later end() do nothing.
    if (got == ssize_t(sizeof code)) {
        ::waitpid(child, nullptr, 0);
        reaped_ = true;
        if (error) *error = executable + ": " + std::strerror(code);
        return false;
    }
    return true;
}

// The child is not reaped before end(): while it is held, its process id is
// its group's id and names nothing else.
bool ChildProcess::running() {
    if (pid_ <= 0 || reaped_) return false;
    siginfo_t info{};
    // WNOWAIT asks without collecting the child, and WNOHANG returns at once. For a child still
    // alive the call succeeds and leaves si_pid at the 0 set above; for one that has ended it
    // holds the child's id.
    if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid != pid_;
}

void ChildProcess::signal(int number) {
    // Reaches the child alone, not its group as end() does, and does nothing once it has ended.
    if (running()) ::kill(pid_, number);
}

void ChildProcess::end(double graceSeconds) {
    if (pid_ <= 0 || reaped_) return;
    // The child leads a process group of its own, where an engine that
    // restarted itself lives on: the whole group ends.
    ::kill(-pid_, SIGTERM);
    // The wait ends as soon as the child itself has gone, checked every 20 ms. The kill that
    // follows goes out even then, as other members of its group may have outlived it.
    const double limit = wallClock() + graceSeconds;
    while (running() && wallClock() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Reaping comes last: until then the id cannot be given to another process, so both group
    // signals reach the right one. The mark makes a second call harmless.
    reaped_ = true;
}

// ---- the client ------------------------------------------------------------------------------------------

ChannelClient::ChannelClient(uint16_t port, std::string user, std::string appID)
    : port_(port), user_(std::move(user)), appID_(std::move(appID)), project_(ZUVProjectClient::create()) {}

ChannelClient::~ChannelClient() {
    // There is no network client if connect() was never called. The delegate is cleared before the
    // clean-up, so that nothing calls back into an object that is being destroyed.
    if (client_) {
        client_->setClientDelegate(nullptr);
        client_->cleanUp();
    }
}

void ChannelClient::connect() {
    // The channel serves this program as a playout or an operator client.
    ZUVNetworkStream::setAppID(appID_);
    // This object becomes the delegate at creation, and the project gets the client before
    // connect() is called, so both are ready when the first callback arrives.
    client_ = ZUVNetworkClient::clientWithName("Demo", "127.0.0.1", port_, this);
    client_->setAttemptReconnect(true);
    // The demo ends with its children: it keeps no heartbeat watch on the channel.
    client_->setHeartbeatDisconnectTimeout(0);
    project_->setNetClient(client_);
    client_->connect();
}

// Can run more than once, as the client reconnects by itself. Each new connection starts
// unauthorized until the channel sends "authorized" again. The user line goes out before the
// project is told, ahead of whatever the project may send.
void ChannelClient::networkClientIsReady(const ClientPtr &client) {
    connected_ = true;
    authorized_ = false;
    client->writeString("user " + user_);
    project_->networkClientIsReady(client);
}

void ChannelClient::networkClientWasTerminated(const ClientPtr &, bool) {
    // Also ends the wait in requestInsert, which would otherwise last its full 20 seconds on a
    // lost connection.
    connected_ = false;
    authorized_ = false;
}

void ChannelClient::networkClientReceivedHeartbeatAtTimecode(const ClientPtr &client, const ZUVProjectTimecode::Ptr &timecode,
                                                             const std::optional<std::string> &extendedInformation) {
    project_->networkClientReceivedHeartbeatAtTimecode(client, timecode, extendedInformation);
}

void ChannelClient::enableDiagnostics() {
    // Has no effect before connect(), since there is no client to write to.
    if (client_) client_->writeString("enableDiagnostics");
}

void ChannelClient::networkClientReceivedBinaryData(const ClientPtr &, const std::vector<uint8_t> &data,
                                                    const std::string &contentType) {
    // The record is taken as the raw bytes of the struct, so sender and receiver must share its
    // layout; any other size is ignored. It is copied out because the buffer need not be aligned
    // for it.
    if (contentType == "streamdiagnostics" && data.size() == sizeof(ZUVStreamDiagnostics)) {
        ZUVStreamDiagnostics stream;
        std::memcpy(&stream, data.data(), sizeof stream);
        diagnostics_.streamFramesMissed = stream.inputVideoFramesDropped;
        diagnostics_.streamPacketsDropped = stream.muxerVideoPacketsDropped;
        return;
    }
    // Every 25 output frames: the frames of the window and the counts since the engine's last reset.
    if (contentType != "framediagnostics" || data.size() != sizeof(ZUVFrameDiagnostics)) return;
    ZUVFrameDiagnostics record;
    std::memcpy(&record, data.data(), sizeof record);
    // The sample count belongs to one window and is added up, while the other two are running
    // totals and replace the old value. Two records of 25 samples with 3 and then 5 skipped frames
    // give 50 sent and 5 skipped.
    diagnostics_.framesSent += record.frameSamples;
    diagnostics_.lateOrSkipped = record.skippedFrames;
    diagnostics_.resyncFrames = record.resyncFrames;
    diagnostics_.records++;
}

void ChannelClient::networkClientReceivedString(const ClientPtr &client, const std::string &text) {
    // Plain words and XML share this channel of text; only text that starts with "<" is parsed.
    if (text == "authorized") authorized_ = true;
    if (!text.empty() && text[0] == '<')
        if (const zuv::XMLNodePtr document = zuv::parseXML(text)) record(*document);
    // The project gets the message after record() has run, so a name that record() looks up comes
    // from the project as it was before this message.
    project_->networkClientReceivedString(client, text);
}

void ChannelClient::record(const zuv::XMLNode &document) {
    if (document.name() == "frameEvents") {
        // The wrapper holds several events of one moment; each child element is recorded as if it
        // had come alone.
        for (const zuv::XMLNodePtr &child : document.children())
            if (child->isElement()) record(*child);
        return;
    }
    if (document.name() == "retRequestWarnings") {
        // The warning's text is kept as it is: requestInsert later searches it for the id of the
        // node it asked for.
        if (const zuv::XMLNodePtr warning = document.firstElementForName("warning"))
            warnings_.push_back(warning->stringValue());
        return;
    }
    static const char *const kStates[] = {"playingNode", "finishedNode", "preRollNode", "cuedNode",
                                          "stopFrameNode", "triggerNode", "engineLost"};
    // Documents of other kinds leave no state behind; the project still receives them.
    if (std::find_if(std::begin(kStates), std::end(kStates), [&](const char *name) { return document.name() == name; }) ==
        std::end(kStates))
        return;
    NodeState state;
    // The time at which the message was received here. The channel's own time for the event is in
    // timecode.
    state.time = wallClock();
    state.state = document.name();
    if (const std::string *id = document.attribute("id")) state.id = *id;
    if (const std::string *track = document.attribute("trackID")) state.track = *track;
    state.name = childText(document, "name");
    state.timecode = childText(document, "timecode");
    // Some messages carry an id but no name; the name is then taken from the project's node, and
    // stays empty if the project does not know it.
    if (state.name.empty() && !state.id.empty())
        if (const ZUVProjectNode::Ptr node = project_->findNodeWithId(state.id)) state.name = node->name().value_or("");
    if (state.state == "engineLost") state.name = document.stringValue();
    states_.push_back(state);
    // Called after the state has been stored, so a handler that reads the list finds it there.
    if (onState) onState(states_.back());
}

ZUVProjectContainer::Ptr ChannelClient::insertPlaylist(const std::vector<std::string> &clips, const TC &start,
                                                       std::string *error, const std::string &trackIdentifier,
                                                       const std::vector<ClipEvent> &events,
                                                       const std::vector<TrackClips> &alongside) {
    // Asks for the day once; the polling calls pass false and only look whether it has arrived.
    ZUVProjectNode::Ptr day = project_->dayNodeForDate(start, true);
    if (!day && !runMainUntil([&] { return (day = project_->dayNodeForDate(start, false)) != nullptr; }, 20)) {
        if (error) *error = "the channel did not send the day of " + start.debugDescription();
        return nullptr;
    }
    auto playlist = ZUVProjectContainer::create();
    playlist->setName(std::string("Demo ") + start.description());
    playlist->startTime()->takeValues(start);
    // The tracks are named when the playlist is made, because fill and the event loop look them up
    // by these names. "e0" exists only when there are events.
    std::vector<std::string> tracks{trackIdentifier};
    if (!events.empty()) tracks.push_back("e0");
    for (const TrackClips &other : alongside) tracks.push_back(other.track);
    playlist->addTracksWithIdentifiers(tracks);
    std::vector<TC> clipStarts;
    // The clips of a track one after the other from start: where the last ends, or none with *error set.
    const auto fill = [&](const std::string &identifier, const std::vector<std::string> &paths,
                          std::vector<TC> *starts) {
        TC at = start;
        for (const std::string &path : paths) {
            // The identifier's first letter chooses the kind of play: "v0" gives the prefix "v".
            const std::shared_ptr<ZUVProjectPlay> play = playOfClip(path, error, identifier.substr(0, 1));
            if (!play) return std::optional<TC>();
            play->startTime()->takeValues(at);
            if (starts) starts->push_back(at);
            playlist->trackWithIdentifier(identifier)->insertChildNode(play, nullptr, false);
            // The duration is read after playOfClip has trimmed the play to the whole clip, so no
            // gap or overlap arises. Clips of 10 and 5 seconds from 10:00:00:00 start there and at
            // 10:00:10:00, and the track ends at 10:00:15:00.
            at.addTimecode(*play->duration());
        }
        return std::optional<TC>(at);
    };
    std::optional<TC> end = fill(trackIdentifier, clips, &clipStarts);
    if (!end) return nullptr;
    TC at = *end;
    for (const TrackClips &other : alongside) {
        end = fill(other.track, other.clips, nullptr);
        if (!end) return nullptr;
        // The playlist lasts as long as its longest track: 15 seconds on the main track and 20
        // alongside make 20. Events do not count towards it.
        if (end->ticks() > at.ticks()) at = *end;
    }
    for (const ClipEvent &event : events) {
        const std::shared_ptr<ZUVProjectPlay> play = event.clip < clipStarts.size() ? playOfClip(event.script, error, "e") : nullptr;
        if (!play) return nullptr;
        // An event names its clip by its index on the main track and starts together with it.
        play->startTime()->takeValues(clipStarts[event.clip]);
        playlist->trackWithIdentifier("e0")->insertChildNode(play, nullptr, false);
    }
    playlist->duration()->takeValues(*TC::timecodeSubtracting(start, at, true));
    // Before the next playlist by time: at the day's end the day would refuse
    // it when another client has scheduled further ahead.
    ZUVProjectNode::Ptr next;
    for (const ZUVProjectNode::Ptr &child : day->childNodes())
        if (const TC::Ptr childStart = child->startTime(); childStart && childStart->ticks() > start.ticks()) {
            // The children are searched in the order the day holds them, and the first that starts
            // later is taken. One with the very same start does not count as later, so the new
            // playlist goes behind it.
            next = child;
            break;
        }
    const ZUVProjectNode::Ptr taken = requestInsert(playlist, day, next, error);
    if (!taken) return nullptr;
    const auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(taken);
    // Prefers the project's own node over the local one, so the caller holds the object that
    // belongs to the channel's project.
    return container ? container : playlist;
}

ZUVProjectNode::Ptr ChannelClient::insertOnTrack(const std::string &clip, const ZUVProjectContainer &playlist,
                                                 const std::string &trackIdentifier, const TC &start, std::string *error) {
    // The playlist is looked up afresh by its id, since the insertion has to go into the project's
    // current node and the caller's object may be another one.
    const ZUVProjectNode::Ptr held = project_->findNodeWithId(playlist.uid());
    const auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(held);
    const ZUVProjectNode::Ptr track = container ? container->trackWithIdentifier(trackIdentifier) : nullptr;
    if (!track) {
        if (error) *error = "the channel's playlist " + playlist.uid() + " has no track " + trackIdentifier;
        return nullptr;
    }
    const std::shared_ptr<ZUVProjectPlay> play = playOfClip(clip, error, trackIdentifier.substr(0, 1));
    if (!play) return nullptr;
    play->startTime()->takeValues(start);
    ZUVProjectNode::Ptr before;
    for (const ZUVProjectNode::Ptr &child : track->childNodes())
        if (const TC::Ptr childStart = child->startTime(); childStart && childStart->ticks() > start.ticks()) {
            before = child;
            break;
        }
    return requestInsert(play, track, before, error);
}

ZUVProjectNode::Ptr ChannelClient::requestInsert(const ZUVProjectNode::Ptr &node, const ZUVProjectNode::Ptr &parent,
                                                 const ZUVProjectNode::Ptr &before, std::string *error) {
    // Only warnings that arrive after this point can refuse the request; older ones in the list
    // are passed over.
    const size_t warningsBefore = warnings_.size();
    const auto refusal = [&]() -> const std::string * {
        // A warning is matched by the node's id in its text, so refusals of other nodes do not end
        // this wait.
        for (size_t i = warningsBefore; i < warnings_.size(); ++i)
            if (warnings_[i].find(node->uid()) != std::string::npos) return &warnings_[i];
        return nullptr;
    };
    ZUVProjectNode::Ptr taken;
    // The wait ends when the node turns up in the project, a refusal names it, the connection is
    // lost or 20 seconds pass. The first three all make runMainUntil return true, so taken is
    // tested as well.
    if (!project_->requestInsertNode(node, parent, before, false, false) ||
        !runMainUntil([&] { return (taken = project_->findNodeWithId(node->uid())) || refusal() || !connected_; }, 20) ||
        !taken) {
        if (error) *error = refusal() ? "the channel refused it: " + *refusal() : "the channel did not take it";
        return nullptr;
    }
    return taken;
}

std::shared_ptr<ZUVProjectPlay> ChannelClient::playOfClip(const std::string &path, std::string *error,
                                                          const std::string &trackPrefix) {
    const std::unique_ptr<ZUVProjectAttributeReader> reader = project_->readerForFile(path, nullptr);
    const std::shared_ptr<ZUVProjectPlay> play = reader ? ZUVProject::nodeWithReader(reader.get(), trackPrefix) : nullptr;
    // A play without a length is refused, as the next clip on its track would start at the same
    // time. The test must come before playWholeClip, which reads the duration unchecked.
    if (!play || !play->duration() || play->duration()->framesSinceMidnight() == 0) {
        if (error) *error = "no clip could be made of " + path;
        return nullptr;
    }
    playWholeClip(*play);
    return play;
}

ZUVProjectNode::Ptr ChannelClient::insertLiveItem(const std::string &clip, std::string *error) {
    // The live container is asked for only when the project does not have it yet; a second live
    // item goes straight on.
    if (!project_->realTimeContainer()) {
        project_->requestRealTimeContainer(nullptr);
        if (!runMainUntil([&] { return project_->realTimeContainer() != nullptr; }, 20)) {
            if (error) *error = "the channel did not send its live container";
            return nullptr;
        }
    }
    const ZUVProjectNode::Ptr contents = project_->realTimeContainer()->contentsContainer();
    // The item goes into the first child of the contents container, so that folder must already
    // exist.
    const ZUVProjectNode::Ptr folder = contents ? contents->firstChildNode() : nullptr;
    if (!folder) {
        if (error) *error = "the live container has no live folder";
        return nullptr;
    }
    const std::shared_ptr<ZUVProjectPlay> play = playOfClip(clip, error);
    if (!play) return nullptr;
    // A live item has no time of its own: it plays when the operator says so.
    play->removeAttributeForKey(zuvNodeStartKey);
    // The item lies in a folder and not on a track, so the track it is meant for is written into
    // the item itself.
    play->setAttribute(ZUVProjectAttribute::stringAttribute(std::string("v0"), 0), zuvNodeTrackKey);
    const std::string uid = play->uid();
    project_->requestInsertNode(play, folder, nullptr, false, false);
    ZUVProjectNode::Ptr inserted;
    if (!runMainUntil([&] { return (inserted = project_->findNodeWithId(uid)) != nullptr; }, 20)) {
        if (error) *error = "the channel did not insert the live item";
        return nullptr;
    }
    return inserted;
}

// The ids come in the order of the track's plays; a track that does not exist gives an empty list.
std::vector<std::string> ChannelClient::playIds(const ZUVProjectContainer &playlist, const std::string &trackIdentifier) {
    std::vector<std::string> ids;
    if (const auto track = playlist.trackWithIdentifier(trackIdentifier))
        for (const ZUVProjectNode::Ptr &play : track->childNodes()) ids.push_back(play->uid());
    return ids;
}

// ---- the engine's log ------------------------------------------------------------------------------------

std::optional<ZUVProjectTimecode> streamTimeZero(const std::string &userRoot) {
    static const std::string kMark = "Streaming started at ";
    const std::optional<std::string> log = zuv::readFileBytes(userRoot + "/Logs/Quorvane/cendro/cendro - latest.log");
    if (!log) return std::nullopt;
    // The search runs from the end of the log, so after several starts of the stream the latest
    // one counts.
    const size_t at = log->rfind(kMark);
    if (at == std::string::npos) return std::nullopt;
    const size_t end = log->find('\n', at);
    if (end == std::string::npos) return std::nullopt; // the line is still being written
    // Room for 15 characters and the closing zero, matching the %15s below. The frame starts at
    // -1, so that only a number really read passes the test.
    char timecode[16] = {0};
    long long frame = -1;
    if (std::sscanf(log->substr(at + kMark.size(), end - at - kMark.size()).c_str(), "%15s with frame %lld", timecode,
                    &frame) != 2 ||
        frame < 0)
        return std::nullopt;
    TC zero = TC::withString(timecode);
    // The log names a timecode and the stream's frame at that moment, so counting back gives frame
    // 0. At 25 frames a second, "10:00:05:00 with frame 125" gives 10:00:00:00.
    zero.subtractFrames(uint32_t(frame));
    return zero;
}

ZUVProjectTimecode keyFrameAlignedStart(const ZUVProjectTimecode &streamTimeZero, const ZUVProjectTimecode &earliest,
                                        uint32_t keyFrameInterval) {
    TC start = earliest;
    // The distance from the stream's zero decides the shift. With an interval of 25, a start at
    // frame 130 is 5 past a key frame and moves 20 on to 150, while one at 150 stays. A start 40
    // frames before the zero moves up to it, and an interval of 0 changes nothing.
    const int32_t since = earliest.framesSinceTimecode(streamTimeZero);
    if (keyFrameInterval > 0 && since > 0 && since % int32_t(keyFrameInterval) != 0)
        start.addFrames(keyFrameInterval - uint32_t(since) % keyFrameInterval);
    else if (keyFrameInterval > 0 && since < 0)
        start.addFrames(uint32_t(-since));
    return start;
}

// ---- the as-run log --------------------------------------------------------------------------------------

std::vector<std::string> AsRunTail::files() const {
    // Files appear in the order newLines() first met them, including those that have given no line
    // yet.
    std::vector<std::string> files;
    for (const auto &[file, taken] : read_) files.push_back(file);
    return files;
}

std::vector<std::string> AsRunTail::newLines() {
    std::vector<std::string> lines;
    std::error_code failure;
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder_, failure))
        if (entry.is_regular_file(failure)) files.push_back(entry.path().string());
    // The folder is listed in no fixed order; sorting makes lines from several files come out by
    // file name.
    std::sort(files.begin(), files.end());
    for (const std::string &file : files) {
        auto known = std::find_if(read_.begin(), read_.end(), [&](const auto &seen) { return seen.first == file; });
        // A new file starts at offset 0, so the first call also returns the lines that were there
        // before.
        if (known == read_.end()) known = read_.insert(read_.end(), {file, 0});
        const std::optional<std::string> bytes = zuv::readFileBytes(file);
        if (!bytes || bytes->size() <= known->second) continue;
        // Whole lines only: a line still being written waits for the next call.
        const size_t end = bytes->rfind('\n');
        if (end == std::string::npos || end < known->second) continue;
        // The offset counts the bytes already taken. At offset 100 with the last line end at 149,
        // 50 bytes are taken and the next call starts at 150.
        std::string text = bytes->substr(known->second, end + 1 - known->second);
        known->second = end + 1;
        // A UTF-8 byte order mark would otherwise become part of the first line's text.
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        size_t at = 0;
        while (at < text.size()) {
            // The text ends with a line end by the cut above, so one is found on every turn and
            // the loop stops exactly at the end.
            size_t next = text.find('\n', at);
            std::string line = text.substr(at, next - at);
            // Lines that end in CR LF lose the CR too; lines left empty are dropped.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
            at = next + 1;
        }
    }
    all_.insert(all_.end(), lines.begin(), lines.end());
    return lines;
}

} // namespace zuv::demo
