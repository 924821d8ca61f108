// The road of the demo channel, piece by piece, for the demo program and its
// end-to-end tests: generated clips, a channel bundle made the way the
// channel window makes one, a simulated card whose frames arrive through a
// named pipe, Dravik and Cendro as child processes on loopback, and a client
// that logs in through the project client, inserts a playlist and hears the
// node states and the engine's diagnostics. Everything lies below the roots
// of ZUV_SYSTEM_ROOT and ZUV_USER_ROOT. Main thread unless said.
#pragma once

#include "server/ZUVAutomatorEngine.h"
#include "preview/deviceevents/ZUVEventDeviceSetting.h"
#include "network/ZUVNetworkClient.h"
#include "platform/devices/ZUVOutputDevice.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectContainer.h"
#include "platform/base/ZUVValue.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace zuv::demo {

// ---- media ----------------------------------------------------------------------------------------------

struct ClipRequest {
    std::string name;    // file name without extension
    std::string pattern; // libavfilter source: "testsrc2", "smptebars", "rgbtestsrc"...
    int seconds = 10;
    std::string filters; // libavfilter filters the pictures go through; none when empty
    std::string sound;   // a libavfilter source of the sound in place of the tone ("aevalsrc=...")
};
// Test pictures with a 440 Hz tone, 25 frames per second, as H.264 with
// 16-bit PCM in QuickTime movies (".mov") in the folder: their paths, or none with *error set.
std::optional<std::vector<std::string>> makeClips(const std::string &folder, const std::vector<ClipRequest> &clips,
                                                  int width, int height, std::string *error);

// ---- the output ------------------------------------------------------------------------------------------

// Where the programs under the user root look for their simulated cards.
std::string simulatedCardsFile(const std::string &userRoot);
// One simulated AJA card with a 625-line 25 frames per second mode and a
// stereo audio device, whose frames go to the named pipe at the path (made
// here), declared in the file with the other entries given (the simulated
// routers and switchers: "Videohubs", "Switchers").
// What the card records beside its frames, where a path is given: each
// frame's time on air ("FrameTimes"), and the sound its audio device plays
// ("Destination"), which asks for audioBufferFrames at a time (0: its default).
struct CardRecording {
    std::string frameTimes, sound;
    uint32_t audioBufferFrames = 0;
};
bool declareSimulatedCard(const std::string &framePipe, const std::string &cardsFile, std::string *error,
                          const zuv::Value::Dictionary &otherDevices = {}, const CardRecording &recording = {});

// Reads the simulated card's frames from its pipe on a thread of its own.
class FrameCounter {
  public:
    // Each frame's header and pixels, on the reading thread.
    using Inspector = std::function<void(const zuv::devices::OutputFrameHeader &, const std::vector<uint8_t> &pixels)>;
    explicit FrameCounter(std::string pipe, Inspector inspector = {});
    ~FrameCounter();
    FrameCounter(const FrameCounter &) = delete;
    FrameCounter &operator=(const FrameCounter &) = delete;
    // Frames read so far, and the wall-clock time (seconds) of each.
    uint64_t frames() const { return frames_; }
    std::vector<double> frameTimes() const;
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    void run();
    std::string pipe_;
    Inspector inspector_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> frames_{0};
    std::atomic<int> width_{0}, height_{0};
    mutable std::mutex mutex_;
    std::vector<double> times_;
    std::thread thread_;
};

// ---- the channel -----------------------------------------------------------------------------------------

struct ChannelSetup {
    std::string name = "Demo";
    std::string format = "SD PAL";
    uint16_t port = 0;       // the channel's port for its clients
    uint16_t masterPort = 0; // the engines' control ports on 127.0.0.1
    std::optional<uint16_t> slavePort;
    int32_t redundancyMode = 0;
    // 0 a scheduled channel (playout clients), 1 a live one (operator clients).
    int32_t channelType = 0;
    // An operator client record for 127.0.0.1 in the channel's client list.
    bool operatorClient = false;
    std::string userName = "demo";
    // A further user with the default user's rights who logs in with a password (name, password), when set.
    std::optional<std::pair<std::string, std::string>> passwordUser;
    std::string videoRepository;
    std::string graphicRepository; // none when empty
    std::string playlistRepository; // the clients' playlist folder; none when empty
    std::string templateFile; // the channel template (Dravik's "Channel.xml")
    // The master engine's device kind, when not the channel's default (0: the screen).
    std::optional<int32_t> videoDevice;
    // The master engine's streaming output ("streamingOutput"), when it has one.
    std::optional<ZUVAutomatorEngine::Streaming> streaming;
    // The size of the master engine's proxy pictures (width, height), when not the channel's default.
    std::optional<std::pair<int32_t, int32_t>> proxySize;
    // An event track ("e0") on the master engine, and the channel's event devices.
    bool eventTrack = false;
    std::vector<ZUVEventDeviceSetting::Ptr> eventDevices;
    // Keeps the template's tracks (video, graphic layers, event, audio), all on
    // the master engine, in place of the first video track alone.
    bool templateTracks = false;
};
// A streaming output of the channel's SD format into the file or named pipe:
// MPEG-TS of H.264 at the render size with a key frame every second and
// stereo AAC.
ZUVAutomatorEngine::Streaming streamingTo(const std::string &destination);
// Makes the bundle in Dravik's settings folder with createNewChannelAtPath,
// then gives it its video track, engines, port and redundancy mode, and keeps
// its engines from restarting themselves: its path, or none with *error set.
std::optional<std::string> createChannel(const ChannelSetup &setup, std::string *error);

// ---- processes -------------------------------------------------------------------------------------------

// A free TCP port on 127.0.0.1 (nothing listens there now): the one asked
// for when it is free, else one the system picks.
uint16_t freeLoopbackPort(uint16_t wanted = 0);
// Whether something accepts connections on 127.0.0.1 at the port.
bool acceptsConnections(uint16_t port);

// A child program, ended by its process id.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess() { end(); }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    // In a session of its own, with its standard output and error in the
    // output file and the environment entries ("NAME=value") set for it
    // alone; killed when the thread that started it ends (start it from the
    // main thread).
    bool start(const std::string &executable, const std::vector<std::string> &arguments, const std::string &outputFile,
               std::string *error, const std::vector<std::string> &environment = {});
    pid_t pid() const { return pid_; }
    bool running();
    // SIGTERM to its process group, and SIGKILL to the group once the child
    // has ended or the grace time has passed; waits for the child.
    void end(double graceSeconds = 10.0);
    // The signal now, without waiting.
    void signal(int number);

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// ---- the client ------------------------------------------------------------------------------------------

struct NodeState {
    double time = 0; // wall clock, seconds
    std::string state; // the message's root: "playingNode", "finishedNode", "engineLost"...
    std::string id, name, track;
    std::string timecode; // the text of its "timecode" child
};

// What the channel's engine said of its output frames in its diagnostics.
struct EngineDiagnostics {
    uint64_t framesSent = 0;   // output frames counted while the diagnostics were on
    uint32_t lateOrSkipped = 0; // of them: late or skipped, not shown
    uint32_t resyncFrames = 0;  // repeated or dropped to stay in step with the reference
    uint32_t records = 0;       // "framediagnostics" records received
    // The streaming output's, once a second: pictures the streaming library
    // had to fill in and video packets it dropped (a busy machine).
    uint64_t streamFramesMissed = 0, streamPacketsDropped = 0;
};

// A playout client of the channel: the project client's delegate, which also
// records every node state message it receives (each one of "frameEvents" by itself).
class ChannelClient : public ZUVNetworkClientDelegate {
  public:
    // appID: "borvel" for a playout client, "astrel" for an operator client.
    ChannelClient(uint16_t port, std::string user, std::string appID = "borvel");
    ~ChannelClient() override;
    void connect();
    const ZUVProjectClient::Ptr &project() const { return project_; }
    // Logged in and the channel's format known.
    bool ready() const { return authorized_ && !project_->format().empty(); }
    bool connected() const { return connected_; }
    // The channel's heartbeats arrive: an engine gives it its time.
    bool live() const { return (project_->flags() & ZUVProjectClientFlagLive) != 0; }
    const std::vector<NodeState> &states() const { return states_; }
    // Told of every node state as it arrives.
    std::function<void(const NodeState &)> onState;
    // Asks the channel for the engine's diagnostics ("enableDiagnostics").
    void enableDiagnostics();
    const EngineDiagnostics &diagnostics() const { return diagnostics_; }
    // The texts of the channel's warnings, in arrival order.
    const std::vector<std::string> &warnings() const { return warnings_; }

    // An event script file (a device-event preset) that starts with the clip of that index.
    struct ClipEvent {
        size_t clip = 0;
        std::string script;
    };
    // Clips of another track of the same playlist.
    struct TrackClips {
        std::string track;
        std::vector<std::string> clips;
    };
    // A playlist of the clips (or graphics, on a "g" track) on the track, one
    // after the other from start, with the events on the event track "e0"
    // and the clips of the tracks alongside (each one after the other from
    // start as well), asked for on today's day node (requested first when the
    // client lacks it) before the day's next playlist by time, which may
    // shorten it: the playlist as the channel took it, or none with *error
    // set (the channel's warning when it refused it).
    ZUVProjectContainer::Ptr insertPlaylist(const std::vector<std::string> &clips, const ZUVProjectTimecode &start,
                                            std::string *error, const std::string &track = "v0",
                                            const std::vector<ClipEvent> &events = {},
                                            const std::vector<TrackClips> &alongside = {});
    // A play of the clip (or graphic) from start on the track of a playlist
    // the channel holds: the play as the channel took it, or none with *error
    // set (the channel's warning when it refused it).
    ZUVProjectNode::Ptr insertOnTrack(const std::string &clip, const ZUVProjectContainer &playlist,
                                      const std::string &track, const ZUVProjectTimecode &start, std::string *error);
    // The uids of the inserted plays of the track, in order.
    static std::vector<std::string> playIds(const ZUVProjectContainer &playlist, const std::string &track = "v0");
    // A play of the clip asked for in the live folder of a live channel (whose
    // live container is asked for first when the client lacks it): the play as
    // the client holds it once the channel has inserted it, or none with *error set.
    ZUVProjectNode::Ptr insertLiveItem(const std::string &clip, std::string *error);

    void networkClientIsReady(const ClientPtr &client) override;
    void networkClientReceivedString(const ClientPtr &client, const std::string &text) override;
    void networkClientReceivedHeartbeatAtTimecode(const ClientPtr &client, const ZUVProjectTimecode::Ptr &timecode,
                                                  const std::optional<std::string> &extendedInformation) override;
    void networkClientWasTerminated(const ClientPtr &client, bool willReconnect) override;
    bool wantsBinaryData() const override { return true; }
    void networkClientReceivedBinaryData(const ClientPtr &client, const std::vector<uint8_t> &data,
                                         const std::string &contentType) override;

  private:
    void record(const zuv::XMLNode &document);
    // Asks the channel to insert the node into the parent before the node
    // given (at its end for none): the node once the client holds it, or none
    // with *error set.
    ZUVProjectNode::Ptr requestInsert(const ZUVProjectNode::Ptr &node, const ZUVProjectNode::Ptr &parent,
                                      const ZUVProjectNode::Ptr &before, std::string *error);
    // A play of the whole clip on a track of the kind ("v", "g"), or none with *error set.
    std::shared_ptr<ZUVProjectPlay> playOfClip(const std::string &path, std::string *error,
                                               const std::string &trackPrefix = "v");
    uint16_t port_;
    std::string user_;
    std::string appID_;
    ZUVProjectClient::Ptr project_;
    ZUVNetworkClient::Ptr client_;
    bool authorized_ = false;
    bool connected_ = false;
    std::vector<NodeState> states_;
    std::vector<std::string> warnings_;
    EngineDiagnostics diagnostics_;
};

// ---- the as-run log --------------------------------------------------------------------------------------

// The lines added to the as-run files of a folder since the last call.
class AsRunTail {
  public:
    explicit AsRunTail(std::string folder) : folder_(std::move(folder)) {}
    std::vector<std::string> newLines();
    const std::vector<std::string> &allLines() const { return all_; }
    // The as-run files read so far.
    std::vector<std::string> files() const;

  private:
    std::string folder_;
    std::vector<std::pair<std::string, size_t>> read_; // file, bytes taken
    std::vector<std::string> all_;
};

// ---- the engine's log --------------------------------------------------------------------------------

// The output's time of the stream's frame 0 (its time stamps count frames
// from there), from what the engine logs when its streaming output starts
// ("Streaming started at <timecode> with frame <n> of the stream") in its
// latest log under the user root; none before.
std::optional<ZUVProjectTimecode> streamTimeZero(const std::string &userRoot);
// The first time at or after the earliest at which a playlist starts on one of
// the stream's key frames (every keyFrameInterval frames from its frame 0).
ZUVProjectTimecode keyFrameAlignedStart(const ZUVProjectTimecode &streamTimeZero, const ZUVProjectTimecode &earliest,
                                        uint32_t keyFrameInterval);

// Runs the main run loop until done() or the time passed; whether done.
bool runMainUntil(const std::function<bool()> &done, double seconds);
// The wall clock in seconds.
double wallClock();

} // namespace zuv::demo
