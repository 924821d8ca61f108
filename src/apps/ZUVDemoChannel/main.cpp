// ZUVDemoChannel: a demo channel, end to end, on loopback in a temporary folder.
//
// Usage: ZUVDemoChannel [--forever] [--keep]
// Generates a few clips of test pictures with a tone, makes a channel bundle,
// starts the channel server (Dravik) and one output engine (Cendro) as child
// processes, logs in as a playout client, inserts today's playlist of the
// clips a few seconds ahead and prints, as they arrive, the node states the
// client hears and the lines of the engine's as-run log while the engine
// plays to its simulated card. It stops after about a minute (with
// --forever it keeps scheduling the clips until Ctrl-C or SIGTERM), ends its
// children by their process ids and removes its folder (kept with --keep).
#include "DemoRoad.h"

#include "RunLoop.h"
#include "ZUVCSLog.h"
#include "ZUVCoreServicesHost.h"
#include "ZUVFolders.h"
#include "ZUVProjectContainer.h"
#include "ZUVQuitSignals.h"
#include "ZUVUserDefaults.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace zuv::demo;
using TC = ZUVProjectTimecode;

constexpr double kRunSeconds = 60;
constexpr double kLeadSeconds = 8;     // the playlist starts this far ahead of the insertion
constexpr double kRefillSeconds = 20;  // --forever: the next playlist goes in when this little is left
constexpr double kStartupSeconds = 60; // how long the children may take to come up
constexpr double kFramesReportInterval = 10;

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
    return pattern;
}

struct Options {
    bool forever = false;
    bool keep = false;
};

class Demo {
  public:
    Demo(Options options, std::string root) : options_(options), root_(std::move(root)) {}
    int run();
    void quit() { quit_ = true; }

  private:
    bool setUp();
    bool insertNext(const TC &start);
    void report();
    void endChildren();

    Options options_;
    std::string root_;
    bool quit_ = false;
    std::vector<std::string> clips_;
    std::unique_ptr<FrameCounter> frames_;
    ChildProcess dravik_, cendro_;
    uint16_t channelPort_ = 0;
    std::unique_ptr<ChannelClient> client_;
    std::unique_ptr<AsRunTail> asRun_;
    TC::Ptr scheduledUntil_;
};

bool Demo::setUp() {
    std::string error;
    say("working in %s (user and system roots, clips, logs)", root_.c_str());
    const std::optional<std::vector<std::string>> clips =
        makeClips(root_ + "/Media", {{"Bars", "smptebars", 10}, {"Pattern", "testsrc2", 10}, {"Colours", "rgbtestsrc", 10}},
                  320, 240, &error);
    if (!clips) {
        say("could not make the clips: %s", error.c_str());
        return false;
    }
    clips_ = *clips;
    say("1. made %zu clips of 10 seconds (320x240 H.264 test pictures with a 440 Hz tone) in %s/Media", clips_.size(),
        root_.c_str());

    const std::string pipe = root_ + "/frames.pipe";
    if (!declareSimulatedCard(pipe, simulatedCardsFile(zuv::folders::userRoot()), &error)) {
        say("could not declare the simulated card: %s", error.c_str());
        return false;
    }
    frames_ = std::make_unique<FrameCounter>(pipe);

    ChannelSetup setup;
    setup.port = channelPort_ = freeLoopbackPort();
    setup.masterPort = freeLoopbackPort();
    setup.videoRepository = root_ + "/Media";
    setup.templateFile = executableFolder() + "/Dravik.bundle/Contents/Resources/Channel.xml";
    const std::optional<std::string> bundle = createChannel(setup, &error);
    if (!bundle) {
        say("could not make the channel: %s", error.c_str());
        return false;
    }
    say("2. made the channel %s (%s, user \"%s\" with rights 1, clients on 127.0.0.1:%u, master engine on "
        "127.0.0.1:%u playing to a simulated AJA card)",
        bundle->c_str(), setup.format.c_str(), setup.userName.c_str(), unsigned(channelPort_), unsigned(setup.masterPort));

    const std::string bin = executableFolder();
    const std::string asRunFolder = root_ + "/AsRun";
    if (!cendro_.start(bin + "/Cendro",
                       {"-tcpPort", std::to_string(setup.masterPort), "-tcpBindAddress", "127.0.0.1", "-startupDelay", "0",
                        "-preRollSeconds", "1", "-arlFolderPath", asRunFolder},
                       root_ + "/cendro.out", &error) ||
        !dravik_.start(bin + "/Dravik", {"-tcpBindAddress", "127.0.0.1"}, root_ + "/dravik.out", &error)) {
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
    client_ = std::make_unique<ChannelClient>(channelPort_, setup.userName);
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
    say("4. logged in as \"%s\" through the project client", setup.userName.c_str());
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
    return true;
}

void Demo::report() {
    for (const std::string &line : asRun_->newLines()) std::printf("  as-run: %s\n", line.c_str());
    std::fflush(stdout);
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
    frames_.reset();
}

int Demo::run() {
    auto loop = zuv::RunLoop::main();
    zuv::QuitSignals signals(loop, [this](int) { quit(); });
    if (!setUp()) {
        endChildren();
        return 1;
    }
    TC start = *TC::now();
    start.addSeconds(kLeadSeconds);
    say("5. inserting today's playlist of the clips, starting in %.0f seconds; node states and as-run lines follow",
        kLeadSeconds);
    std::printf("  %-12s  %-13s %-10s %-3s %s\n", "time", "state", "clip", "trk", "id");
    if (!insertNext(start)) {
        endChildren();
        return 1;
    }
    const double began = wallClock();
    double nextFrames = began + kFramesReportInterval;
    while (!quit_ && (options_.forever || wallClock() < began + kRunSeconds)) {
        loop->run(zuv::RunLoop::DefaultMode, 0.1);
        report();
        if (wallClock() >= nextFrames) {
            say("   the simulated card received %llu frames so far", (unsigned long long)frames_->frames());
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
            if (soon.ticks() >= scheduledUntil_->ticks() && !insertNext(*scheduledUntil_)) break;
        }
    }
    report();
    size_t playing = 0, finished = 0;
    for (const NodeState &state : client_->states()) {
        playing += state.state == "playingNode";
        finished += state.state == "finishedNode";
    }
    const unsigned long long frames = frames_->frames();
    say("6. stopping after %.0f seconds: %zu clips started and %zu finished, %zu as-run lines, %llu frames of %dx%d "
        "on the simulated card",
        wallClock() - began, playing, finished, asRun_->allLines().size(), frames, frames_->width(), frames_->height());
    endChildren();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Quit signals are taken on the main run loop; blocked before any thread starts.
    zuv::QuitSignals::block();
    Options options;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--forever") == 0) options.forever = true;
        else if (std::strcmp(argv[i], "--keep") == 0) options.keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--forever] [--keep]\n", argv[0]);
            return 2;
        }
    }
    const std::string root = makeRoots();
    if (root.empty()) {
        std::fprintf(stderr, "demo: no temporary folder: %s\n", std::strerror(errno));
        return 1;
    }
    const zuv::LogLevels levels = zuv::logLevelsFromDefaults(zuv::UserDefaults::standard());
    // The demo loads no plug-ins: its plug-in folder is an empty one of its own.
    const std::string plugIns = root + "/PlugIns";
    std::filesystem::create_directories(plugIns);
    zuvCS_initHost("zuvdemo", plugIns.c_str(), levels.maxLogLevel, levels.maxConsoleLogLevel, 0x302);
    const int status = Demo(options, root).run();
    if (options.keep || status != 0) {
        say("the folder %s stays (logs under user/Logs/Quorvane)", root.c_str());
    } else {
        std::error_code error;
        std::filesystem::remove_all(root, error);
        say("removed %s", root.c_str());
    }
    return status;
}
