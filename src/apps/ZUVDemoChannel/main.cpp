// ZUVDemoChannel: a demo channel, end to end, on loopback in a temporary folder.
//
// Usage: ZUVDemoChannel [--live] [--forever] [--keep] [-key value ...]
// Generates a few clips of test pictures with a tone, makes a channel bundle
// whose engine streams its output (MPEG-TS, H.264 and AAC), starts the
// channel server (Dravik) and one output engine (Cendro) as child processes,
// logs in as a playout client, inserts today's playlist of the clips (about a
// minute) a few seconds ahead and prints, as they arrive, the node states the
// client hears and the lines of the engine's as-run log while the engine
// plays to its simulated card. What aired is kept in "<folder>/Air": the
// stream ("<channel>.ts") and a contact sheet of one still per clip, taken
// from the card's frames ("contact-sheet.png"). It ends when the playlist has
// aired (with --forever it keeps scheduling the clips until Ctrl-C or
// SIGTERM), prints its summary, ends its children by their process ids and
// removes its folder (kept with --keep).
//
// The channel is a scheduled one (for the scheduling client, Borvel), or with
// --live a live one (for the operator client, Astrel), with the template's
// tracks (video, graphic layers, event, audio), a clip repository of the
// clips, a playlist folder and a graphic repository holding a lower third
// made with the designer's model, as the designer saves it. With --keep or
// --forever the channel takes the clients' local channel port when it is free,
// and the demo prints once how a client reaches it: the address, the user and
// the commands that open the clients with the demo's roots, whose preferences
// already list the channel in the connect panel (on the local channel port
// the commands carry "autoconnect", which joins it at once).
//
// Settings ("-key value"): "streamFileLimit" (bytes of a stream file before a
// new one begins, 1 GiB), "clipSeconds" (the length of each clip, 20).
#include "apps/ZUVDemoChannel/AirRecorder.h"
#include "apps/ZUVDemoChannel/ContactSheet.h"
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "apps/ZUVDemoChannel/DesignedPackage.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServices.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "platform/base/ZUVFolders.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "network/ChannelConnectBrowser.h"
#include "network/ZUVConnectPanelChannel.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVQuitSignals.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

using namespace zuv::demo;
using TC = ZUVProjectTimecode;

constexpr double kLeadSeconds = 6;     // the playlist starts at least this far ahead of the insertion
constexpr double kRefillSeconds = 20;  // --forever: the next playlist goes in when this little is left
constexpr double kStartupSeconds = 60; // how long the children and the stream may take to come up
constexpr double kFramesReportInterval = 10;
constexpr uint32_t kFramesPerSecond = 25;  // the channel's SD format
constexpr uint32_t kKeyFrameInterval = 25; // frames: the stream's key frame every second
constexpr size_t kSheetStills = 12;        // --forever: the sheet shows the latest clips
constexpr const char *kChannelName = "Demo";
constexpr const char *kLowerThird = "Lower Third.composition"; // in the graphic repository

std::string clock(double seconds) {
    const time_t whole = time_t(seconds);
    tm local{};
    localtime_r(&whole, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  int((seconds - double(whole)) * 1000));
    return text;
}

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...) {
    std::printf("demo: ");
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::printf("\n");
    std::fflush(stdout);
}

std::string executableFolder() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
}

// The temporary folder with the user and system roots the children inherit.
std::string makeRoots() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-demo.XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    setenv("ZUV_USER_ROOT", (pattern + "/user").c_str(), 1);
    setenv("ZUV_SYSTEM_ROOT", (pattern + "/system").c_str(), 1);
    // The engine's audio goes to the simulated card's device, never to ALSA.
    setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
    // Caches (the fonts' among them) stay in the folder too.
    setenv("XDG_CACHE_HOME", (pattern + "/cache").c_str(), 1);
    return pattern;
}

// The plug-in engine's reports go into the log like every other message.
void logPlugInReport(ZUVPlugInEngine *, ZUVPlugInEntry *, ZUVErr code, int32_t function, const char *file, long line) {
    const char *name = ZUVPlugInEngine_getErrorName(code);
    ZUVCSLogLevel(kZUVLogError, "Plug-in engine: %s (%u) (func: %d, file: %s, line: %ld)", name ? name : "error",
                  unsigned(code), function, file ? file : "", line);
}

struct Options {
    bool forever = false;
    bool keep = false;
    bool live = false; // a live channel for operator clients, else a scheduled one
};

// The clients' preferences under the demo's user root: the connect panel lists
// the channel, chosen, with its user, and the start-up leaves the suite's
// shared folders alone (they are not installed under the demo's roots).
bool tellClients(const std::string &channel, uint16_t port, const std::string &user, std::string *error) {
    for (const char *program : {"Astrel", "Borvel"}) {
        zuv::UserDefaults preferences(program, zuv::UserDefaults::preferencesFolder() + "/" + program + ".plist");
        preferences.set(ChannelConnectBrowser::kFixChannelsKey,
                        zuv::Value(zuv::Value::Array{
                            ZUVConnectPanelChannel::create(channel, "127.0.0.1", port, true)->dictionaryRepresentation()}));
        preferences.set(ChannelConnectBrowser::kChannelNameKey, zuv::Value(channel));
        preferences.set(ChannelConnectBrowser::kLastUserKey, zuv::Value(user));
        preferences.set("disableSystemChecker", zuv::Value(true));
        if (!preferences.synchronize()) {
            if (error) *error = std::string("the preferences of ") + program + " could not be written";
            return false;
        }
    }
    return true;
}

class Demo {
  public:
    Demo(Options options, std::string root) : options_(options), root_(std::move(root)) {}
    int run();
    void quit() { quit_ = true; }

    std::string streamFile() const { return root_ + "/Air/" + kChannelName + ".ts"; }
    std::string sheetFile() const { return root_ + "/Air/contact-sheet.png"; }

  private:
    bool setUp();
    bool waitForStream();
    bool insertNext(const TC &start);
    bool playlistAired() const;
    void report();
    void summarize(double began);
    void writeContactSheet();
    void describeStream();
    void endChildren();
    void tellHowToReach(const ChannelSetup &setup);

    Options options_;
    std::string root_;
    bool quit_ = false;
    uint32_t clipSeconds_ = 20;
    std::vector<std::string> clips_;
    StillTaker stills_; // outlives the card's reader that fills it
    std::unique_ptr<FrameCounter> frames_;
    std::unique_ptr<AirRecorder> recorder_;
    std::optional<TC> streamZero_;
    ChildProcess dravik_, cendro_;
    uint16_t channelPort_ = 0;
    std::unique_ptr<ChannelClient> client_;
    std::unique_ptr<AsRunTail> asRun_;
    std::vector<SheetPlay> plays_;
    TC::Ptr scheduledUntil_;
    TC refillStart() const;
};

bool Demo::setUp() {
    std::string error;
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    clipSeconds_ = uint32_t(std::clamp<int64_t>(defaults.integer("clipSeconds"), 1, 3600));
    const auto limit = uint64_t(std::max<int64_t>(defaults.integer("streamFileLimit"), 0));
    say("working in %s (user and system roots, clips, logs; what aired in %s/Air)", root_.c_str(), root_.c_str());
    const std::optional<std::vector<std::string>> clips = makeClips(
        root_ + "/Media",
        {{"Bars", "smptebars", int(clipSeconds_)}, {"Pattern", "testsrc2", int(clipSeconds_)}, {"Colours", "rgbtestsrc", int(clipSeconds_)}},
        320, 240, &error);
    if (!clips) {
        say("could not make the clips: %s", error.c_str());
        return false;
    }
    clips_ = *clips;
    say("1. made %zu clips of %u seconds (320x240 H.264 test pictures with a 440 Hz tone) in %s/Media", clips_.size(),
        clipSeconds_, root_.c_str());
    ChannelSetup setup;
    setup.videoRepository = root_ + "/Media";
    setup.playlistRepository = root_ + "/Playlists";
    setup.graphicRepository = root_ + "/Graphics";
    for (const std::string &folder : {setup.playlistRepository, setup.graphicRepository})
        std::filesystem::create_directories(folder);
    // The lower third plays the first clip in its movie box.
    const std::string lowerThird = setup.graphicRepository + "/" + kLowerThird;
    if (saveLowerThird(lowerThird, executableFolder() + "/Ivrent.bundle/Contents/Resources/QTZ Standard Components",
                       clips_.front(), &error))
        say("   made the lower third %s with the designer's standard components (\"Breaking News\" on a red bar "
            "that fades in)", lowerThird.c_str());
    else
        say("   could not make the lower third: %s", error.c_str());

    const std::string pipe = root_ + "/frames.pipe";
    if (!declareSimulatedCard(pipe, simulatedCardsFile(zuv::folders::userRoot()), &error)) {
        say("could not declare the simulated card: %s", error.c_str());
        return false;
    }
    frames_ = std::make_unique<FrameCounter>(pipe, stills_.inspector());
    recorder_ = std::make_unique<AirRecorder>(root_ + "/stream.pipe", streamFile(),
                                              root_ + "/Air/" + kChannelName + ".previous.ts", limit, kFramesPerSecond);
    if (!recorder_->ready()) {
        say("could not make the stream's pipe: %s", recorder_->error().c_str());
        return false;
    }

    setup.name = kChannelName;
    // A channel the clients are told of sits where their "autoconnect" looks for it.
    const bool told = options_.keep || options_.forever;
    setup.port = channelPort_ = freeLoopbackPort(told ? ZUVConnectPanelChannel::kLocalChannelPort : 0);
    setup.masterPort = freeLoopbackPort();
    setup.templateTracks = true;
    if (options_.live) {
        setup.channelType = 1;
        setup.operatorClient = true;
    }
    setup.templateFile = executableFolder() + "/Dravik.bundle/Contents/Resources/Channel.xml";
    setup.streaming = streamingTo(recorder_->pipe());
    const std::optional<std::string> bundle = createChannel(setup, &error);
    if (!bundle) {
        say("could not make the channel: %s", error.c_str());
        return false;
    }
    say("2. made the %s channel %s (%s, user \"%s\" with rights 1, clients on 127.0.0.1:%u, master engine on "
        "127.0.0.1:%u playing to a simulated AJA card and streaming MPEG-TS, H.264 and AAC, to the demo)",
        options_.live ? "live" : "scheduled", bundle->c_str(), setup.format.c_str(), setup.userName.c_str(), unsigned(channelPort_), unsigned(setup.masterPort));

    const std::string bin = executableFolder();
    const std::string asRunFolder = root_ + "/AsRun";
    if (!cendro_.start(bin + "/Cendro",
                       {"-tcpPort", std::to_string(setup.masterPort), "-tcpBindAddress", "127.0.0.1", "-startupDelay", "0",
                        "-preRollSeconds", "1", "-arlFolderPath", asRunFolder},
                       root_ + "/cendro.out", &error) ||
        // The engine's diagnostics come with a proxy picture, which the demo
        // does not show: one a second is enough.
        !dravik_.start(bin + "/Dravik", {"-tcpBindAddress", "127.0.0.1", "-previewSpeed", "25"}, root_ + "/dravik.out",
                       &error)) {
        say("could not start the programs: %s", error.c_str());
        return false;
    }
    say("3. started Cendro (process %d) and Dravik (process %d) on loopback; as-run log in %s", int(cendro_.pid()),
        int(dravik_.pid()), asRunFolder.c_str());
    asRun_ = std::make_unique<AsRunTail>(asRunFolder);

    if (!runMainUntil([&] { return acceptsConnections(channelPort_) || !dravik_.running(); }, kStartupSeconds) ||
        !dravik_.running()) {
        say("the channel server did not come up");
        return false;
    }
    client_ = std::make_unique<ChannelClient>(channelPort_, setup.userName, options_.live ? "astrel" : "borvel");
    client_->onState = [](const NodeState &state) {
        std::printf("  %s  %-13s %-10s %-3s %s\n", clock(state.time).c_str(), state.state.c_str(),
                    state.name.empty() ? "-" : state.name.c_str(), state.track.empty() ? "-" : state.track.c_str(),
                    state.id.c_str());
        std::fflush(stdout);
    };
    client_->connect();
    if (!runMainUntil([&] { return client_->ready() || quit_; }, kStartupSeconds) || quit_) {
        say("could not log in to the channel");
        return false;
    }
    client_->enableDiagnostics();
    say("4. logged in as \"%s\" through the project client, with the engine's diagnostics", setup.userName.c_str());
    if (options_.keep || options_.forever) tellHowToReach(setup);
    return true;
}

void Demo::tellHowToReach(const ChannelSetup &setup) {
    std::string error;
    if (!tellClients(setup.name, setup.port, setup.userName, &error)) {
        say("   %s", error.c_str());
        return;
    }
    const std::string roots = "ZUV_USER_ROOT='" + zuv::folders::userRoot() + "' ZUV_SYSTEM_ROOT='" +
                              zuv::folders::systemRoot() + "' '" + executableFolder() + "/";
    say("   reach the channel \"%s\" at 127.0.0.1:%u as the user \"%s\" (no password); its clips are in %s, "
        "its playlist folder %s, its graphic repository %s",
        setup.name.c_str(), unsigned(setup.port), setup.userName.c_str(), setup.videoRepository.c_str(),
        setup.playlistRepository.c_str(), setup.graphicRepository.c_str());
    const char *client = options_.live ? "Astrel" : "Borvel";
    const bool joinsAtOnce = setup.port == ZUVConnectPanelChannel::kLocalChannelPort;
    say("   the %s client %s, whose connect panel lists the channel (%s): %s%s'%s",
        options_.live ? "operator" : "scheduling", client,
        joinsAtOnce ? "\"autoconnect\" joins it at once" : "press Connect", roots.c_str(), client,
        joinsAtOnce ? " autoconnect" : "");
    say("   the designer Ivrent, to save graphics into the graphic repository: %sIvrent'", roots.c_str());
    say("   (%s)", options_.live ? "a scheduled channel for Borvel: make demo ARGS=--forever"
                                 : "a live channel for Astrel: make demo ARGS=\"--live --forever\"");
}

// The stream's time, from the engine's log: the playlist then starts on one
// of its key frames, which begins the recording.
bool Demo::waitForStream() {
    const std::string userRoot = zuv::folders::userRoot();
    runMainUntil([&] { return quit_ || (streamZero_ = streamTimeZero(userRoot)).has_value() || !cendro_.running(); },
                 kStartupSeconds);
    if (!streamZero_) {
        say("   the engine's stream did not start (%s): the air is not recorded",
            recorder_->error().empty() ? "see its log" : recorder_->error().c_str());
        return false;
    }
    say("   the engine's stream runs (its time counts from %s); the demo records the air to %s",
        streamZero_->description().c_str(), streamFile().c_str());
    return true;
}

bool Demo::insertNext(const TC &start) {
    std::string error;
    const ZUVProjectContainer::Ptr playlist = client_->insertPlaylist(clips_, start, &error);
    if (!playlist) {
        say("could not insert the playlist: %s", error.c_str());
        return false;
    }
    scheduledUntil_ = playlist->endTime();
    say("   inserted the playlist \"%s\" of today from %s to %s", playlist->name().value_or("").c_str(),
        start.description().c_str(), scheduledUntil_->description().c_str());
    // A still of each clip from the card, at the middle of its air time.
    const std::vector<SheetPlay> plays = playsOf(*playlist);
    stills_.takeMiddles(plays, kFramesPerSecond);
    plays_.insert(plays_.end(), plays.begin(), plays.end());
    return true;
}

// The last play has finished and its frames are in the recording.
bool Demo::playlistAired() const {
    if (plays_.empty()) return false;
    const std::string &last = plays_.back().id;
    const bool finished = std::any_of(client_->states().begin(), client_->states().end(),
                                      [&](const NodeState &state) { return state.state == "finishedNode" && state.id == last; });
    return finished && (!streamZero_ || recorder_->finished() || !recorder_->error().empty());
}

void Demo::report() {
    for (const std::string &line : asRun_->newLines()) std::printf("  as-run: %s\n", line.c_str());
    std::fflush(stdout);
    if (recorder_)
        for (const std::string &note : recorder_->takeNotes()) say("   %s", note.c_str());
}

void Demo::writeContactSheet() {
    const std::vector<SheetEntry> entries = stills_.entries(plays_, client_->states(), kSheetStills);
    std::string error;
    const std::string title = std::string("Channel \"") + kChannelName + "\" (SD PAL): one still per clip that aired, " +
                              "from the frames its simulated card received";
    if (zuv::demo::writeContactSheet(sheetFile(), title, entries, &error))
        say("7. the contact sheet of what aired: %s (%zu stills, one per clip, each with its on-air timecode)",
            sheetFile().c_str(), entries.size());
    else
        say("7. could not write the contact sheet: %s", error.c_str());
}

void Demo::describeStream() {
    std::string error;
    const std::optional<StreamFacts> facts = probeStreamFile(streamFile(), &error);
    if (!facts) {
        say("8. no stream of the air: %s", recorder_->error().empty() ? error.c_str() : recorder_->error().c_str());
        return;
    }
    say("8. the stream of the air: %s, %.2f seconds (%s %dx%d and %s, %d channels), %.1f MB", streamFile().c_str(),
        facts->seconds, facts->videoCodec.c_str(), facts->width, facts->height, facts->audioCodec.c_str(),
        facts->audioChannels, double(facts->bytes) / 1e6);
    std::error_code failure;
    if (std::filesystem::exists(recorder_->previousFile(), failure))
        say("   the part before it: %s", recorder_->previousFile().c_str());
}

void Demo::summarize(double began) {
    size_t playing = 0, finished = 0;
    for (const NodeState &state : client_->states()) {
        playing += state.state == "playingNode";
        finished += state.state == "finishedNode";
    }
    say("6. %s after %.0f seconds: %zu clips started and %zu finished, %zu as-run lines", playlistAired() ? "aired" : "stopping",
        wallClock() - began, playing, finished, asRun_->allLines().size());
    for (const std::string &file : asRun_->files()) say("   the as-run log: %s", file.c_str());
    const EngineDiagnostics &diagnostics = client_->diagnostics();
    say("   the engine's diagnostics: %llu frames sent, %u late or skipped, %u repeated or dropped to stay in step; "
        "its stream: %llu pictures filled in and %llu video packets dropped by the streaming library",
        (unsigned long long)diagnostics.framesSent, diagnostics.lateOrSkipped, diagnostics.resyncFrames,
        (unsigned long long)diagnostics.streamFramesMissed, (unsigned long long)diagnostics.streamPacketsDropped);
    say("   the simulated card received %llu frames of %dx%d", (unsigned long long)frames_->frames(), frames_->width(),
        frames_->height());
    writeContactSheet();
}

void Demo::endChildren() {
    client_.reset();
    if (dravik_.pid() > 0) {
        dravik_.end();
        say("ended Dravik (process %d)", int(dravik_.pid()));
    }
    if (cendro_.pid() > 0) {
        cendro_.end();
        say("ended Cendro (process %d)", int(cendro_.pid()));
    }
    // The engine has let go of the stream's pipe: its last packets are in the file.
    if (recorder_) recorder_->stop();
    frames_.reset();
}

int Demo::run() {
    auto loop = zuv::RunLoop::main();
    zuv::QuitSignals signals(loop, [this](int) { quit(); });
    if (!setUp()) {
        endChildren();
        return 1;
    }
    const bool streaming = waitForStream();
    if (quit_) {
        endChildren();
        return 1;
    }
    TC start = *TC::now();
    start.addSeconds(kLeadSeconds);
    if (streaming) start = keyFrameAlignedStart(*streamZero_, start, kKeyFrameInterval);
    say("5. inserting today's playlist of the clips, starting in %.0f seconds; node states and as-run lines follow",
        double(start.framesSinceTimecode(*TC::now())) / kFramesPerSecond);
    std::printf("  %-12s  %-13s %-10s %-3s %s\n", "time", "state", "clip", "trk", "id");
    if (!insertNext(start)) {
        endChildren();
        return 1;
    }
    if (streaming) {
        uint32_t frames = 0;
        for (const SheetPlay &play : plays_) frames += play.frames;
        recorder_->record(start.framesSinceTimecode(*streamZero_), options_.forever ? 0 : frames);
    }
    bool refused = false; // a refill the channel did not take: the air would go black
    const double began = wallClock();
    const double limit = began + double(scheduledUntil_->framesSinceTimecode(*TC::now())) / kFramesPerSecond + kStartupSeconds;
    double nextFrames = began + kFramesReportInterval;
    while (!quit_ && (options_.forever || (!playlistAired() && wallClock() < limit))) {
        loop->run(zuv::RunLoop::DefaultMode, 0.1);
        report();
        if (wallClock() >= nextFrames) {
            say("   the simulated card received %llu frames so far; the stream file holds %.1f MB",
                (unsigned long long)frames_->frames(), double(recorder_->bytes()) / 1e6);
            nextFrames += kFramesReportInterval;
        }
        if (!dravik_.running() || !cendro_.running()) {
            say("a child ended by itself (Dravik %s, Cendro %s)", dravik_.running() ? "runs" : "ended",
                cendro_.running() ? "runs" : "ended");
            break;
        }
        if (options_.forever && scheduledUntil_) {
            TC soon = *TC::now();
            soon.addSeconds(kRefillSeconds);
            if (soon.ticks() >= scheduledUntil_->ticks() && !insertNext(refillStart())) {
                refused = true;
                break;
            }
        }
    }
    report();
    summarize(began);
    endChildren();
    describeStream();
    return refused ? 1 : 0;
}

// Where the last playlist ends, or after what other clients have scheduled from there on.
TC Demo::refillStart() const {
    TC start = *scheduledUntil_;
    const ZUVProjectNode::Ptr day = client_->project()->dayNodeForDate(start, false);
    while (const ZUVProjectNode::Ptr taken = day ? day->childNodeAtTime(start) : nullptr) {
        const TC::Ptr end = taken->endTime();
        if (!end || end->ticks() <= start.ticks()) break;
        start = *end;
    }
    return start;
}

} // namespace

int main(int argc, char **argv) {
    // Quit signals are taken on the main run loop; blocked before any thread starts.
    zuv::QuitSignals::block();
    Options options;
    std::vector<std::string> settings; // the "-key value" pairs
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--forever") == 0) {
            options.forever = true;
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            options.keep = true;
        } else if (std::strcmp(argv[i], "--live") == 0) {
            options.live = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '-' && i + 1 < argc) {
            settings.insert(settings.end(), {argv[i], argv[i + 1]});
            i++;
        } else {
            std::fprintf(stderr, "usage: %s [--live] [--forever] [--keep] [-streamFileLimit bytes] [-clipSeconds seconds]\n",
                         argv[0]);
            return 2;
        }
    }
    const std::string root = makeRoots();
    if (root.empty()) {
        std::fprintf(stderr, "demo: no temporary folder: %s\n", std::strerror(errno));
        return 1;
    }
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    defaults.setArguments(settings); // the flags are no settings
    defaults.registerDefaults({{"streamFileLimit", zuv::Value(int64_t(1) << 30)}, {"clipSeconds", zuv::Value(int64_t(20))}});
    const zuv::LogLevels levels = zuv::logLevelsFromDefaults(defaults);
    // The demo loads no plug-ins (an empty folder name): the plug-in engine
    // looks for none, and its reports go into the demo's log.
    zuvCS_initHost("zuvdemo", "", levels.maxLogLevel, levels.maxConsoleLogLevel, 0x302);
    ZUVPlugInEngine_setErrorCallback(&g_plugin_engine, logPlugInReport);
    sendMediaLibraryMessagesToLog();
    Demo demo(options, root);
    const int status = demo.run();
    if (options.keep || status != 0) {
        say("the folder %s stays (logs under user/Logs/Quorvane)", root.c_str());
        say("look at what aired: play the stream with any player of MPEG-TS files, e.g. ffplay '%s'; the stills are "
            "in '%s'",
            demo.streamFile().c_str(), demo.sheetFile().c_str());
    } else {
        std::error_code error;
        std::filesystem::remove_all(root, error);
        say("removed %s (make demo ARGS=--keep keeps it, with the stream and the contact sheet)", root.c_str());
    }
    return status;
}
