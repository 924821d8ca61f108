// Compositions played by the engine and the media side of a track: the
// trigger pulse, stop frames and inputs of a local composition over a
// recording renderer; pulse ports, stop-frame reports, the default element,
// preloading and the diagnostic XML of a track.
#include "engine/tests/EngineTestLog.h"
#include "model/tests/ModelTestSupport.h"
#include "preview/ZUVFrame.h"
#include "engine/ZUVGapInput.h"
#include "model/ZUVProjectTimecode.h"
#include "engine/ZUVQuartzLocalComposition.h"
#include "engine/ZUVVantorTrack.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

// A renderer with a trigger, a duration and a title input and the two stop-frame outputs.
class RecordingRenderer : public zuv::CompositionRenderer {
  public:
    std::map<std::string, std::vector<zuv::Value>> sets;
    std::vector<double> renderTimes;

    std::vector<std::string> inputKeys() const override {
        return {"trigger", "composition_duration", "title", "clear_enable"};
    }
    std::vector<std::string> outputKeys() const override { return {"waitingForTrigger", "active"}; }
    bool setValue(const zuv::Value &value, const std::string &key) override {
        sets[key].push_back(value);
        return true;
    }
    zuv::Value valueForInputKey(const std::string &) const override { return {}; }
    zuv::Value valueForOutputKey(const std::string &) const override { return {}; }
    bool renderAtTime(double time, const zuv::Value &) override {
        renderTimes.push_back(time);
        return true;
    }
    void output(const std::string &key, bool value) { outputChanged(key, zuv::Value(value)); }
};

ZUVFrame::Ptr makeFrame() { return ZUVFrame::create(16, 16, zuv::Value(), nullptr); }

TEST(QuartzComposition, TriggerPulseIsYesNineRendersAndNoAtTheTenth) {
    auto composition = ZUVQuartzLocalComposition::create("/graphics/lower third.qtz", nullptr);
    auto renderer = std::make_shared<RecordingRenderer>();
    composition->setRenderer(renderer);
    EXPECT_EQ(composition->keys(), 0x7u);
    ASSERT_EQ(renderer->sets["clear_enable"].size(), 1u);
    EXPECT_FALSE(renderer->sets["clear_enable"][0].toBool());

    renderer->output("waitingForTrigger", true); // a stop frame
    EXPECT_EQ(composition->keysStatus() & 0x2u, 0x2u);
    EXPECT_EQ(composition->messageStatus(), 0x1u);
    composition->sendTrigger();
    EXPECT_EQ(composition->keysStatus() & 0x2u, 0u); // cleared at once
    EXPECT_EQ(composition->messageStatus(), 0u);

    auto frame = makeFrame();
    for (int i = 0; i < 12; ++i) composition->renderForFramerate(0.04, frame.get(), -1);
    const auto &pulse = renderer->sets["trigger"];
    ASSERT_EQ(pulse.size(), 10u);
    for (size_t i = 0; i < 9; ++i) EXPECT_TRUE(pulse[i].toBool()) << i;
    EXPECT_FALSE(pulse[9].toBool());
    ASSERT_EQ(renderer->renderTimes.size(), 12u);
    EXPECT_DOUBLE_EQ(renderer->renderTimes[0], 0.0);
    EXPECT_NEAR(renderer->renderTimes[11], 0.44, 1e-9);
    EXPECT_NEAR(composition->currentTime(), 0.48, 1e-9);

    renderer->output("active", true);
    composition->setTime(0);
    EXPECT_EQ(composition->keysStatus(), 0x4u);
    composition->rewindTime(5.0, 125);
    EXPECT_EQ(composition->currentTime(), 0.0);
    composition->setRenderer(nullptr);
    EXPECT_EQ(composition->keys(), 0u);
    renderer->output("waitingForTrigger", true); // no longer observed
    EXPECT_EQ(composition->messageStatus(), 0u);
}

TEST(QuartzComposition, AttributesSetTheInputsTheRendererHas) {
    ZUVProjectTimecode::fps25();
    auto composition = ZUVQuartzLocalComposition::create("/graphics/title.qtz", nullptr);
    auto renderer = std::make_shared<RecordingRenderer>();
    composition->setRenderer(renderer);
    composition->setInputPortsFromAttributes(
        {{"zuvDuration", ZUVProjectAttribute::timecodeAttribute(ZUVProjectTimecode::timecodeWithString("00:00:10:00"), 0)},
         {"title", ZUVProjectAttribute::stringAttribute("Evening news", 2)},
         {"subtitle", ZUVProjectAttribute::stringAttribute("not an input", 2)}});
    ASSERT_EQ(renderer->sets["composition_duration"].size(), 1u);
    EXPECT_DOUBLE_EQ(renderer->sets["composition_duration"][0].toReal(), 10.0);
    ASSERT_EQ(renderer->sets["title"].size(), 1u);
    EXPECT_EQ(renderer->sets["title"][0].toString(), "Evening news");
    EXPECT_EQ(renderer->sets.count("subtitle"), 0u);
    EXPECT_FALSE(composition->setValueForInputKey(zuv::Value(1), "subtitle"));
}

// The workflow framework as the composition sees it: the model tests' daemon
// client that also runs projects and reports the ports the test changes, and
// a spawner that connects at once.
struct FollowingClient : modeltest::FakeClient {
    int starts = 0;
    std::vector<std::string> registered;
    std::vector<PortUpdate> updates;
    void startProject(std::function<void()> onStarted) override {
        ++starts;
        onStarted();
    }
    void registerWorkflow(const std::shared_ptr<ZUVNKWorkflow> &, const std::vector<std::string> &names,
                          PortUpdate onUpdate) override {
        registered.insert(registered.end(), names.begin(), names.end());
        updates.push_back(std::move(onUpdate));
    }
    // The daemon reports the port of that name, from a thread of its own.
    void change(const std::string &name, zuv::Value value) {
        for (size_t i = 0; i < registered.size(); ++i) {
            if (registered[i] != name) continue;
            for (const auto &port : workflow->ports) {
                if (port->name() != name) continue;
                static_cast<modeltest::FakePort &>(*port).current = value;
                std::thread([&] { updates[i](workflow, port); }).join();
            }
        }
    }
};
struct FakeSpawner : ZUVNKOmdalDaemonSpawner {
    std::shared_ptr<FollowingClient> client = std::make_shared<FollowingClient>();
    std::vector<std::string> projects;
    std::shared_ptr<ZUVNKDURNIXDaemonClient> spawnConnectedDaemonWithProject(const std::string &project,
                                                                            const zuv::Value &,
                                                                            OnConnected onConnected) override {
        projects.push_back(project);
        onConnected(client);
        return client;
    }
};

TEST(QuartzComposition, AWorkflowBesideTheCompositionFeedsTheInputsItsOutputsName) {
    zuv::test::TempFolder folder;
    const std::string file = folder.file("ticker.qtz");
    zuv::test::writeFile(folder.file("ticker.ocp"), "{}");
    FakeSpawner spawner;
    auto &ports = spawner.client->workflow->ports;
    using modeltest::FakePort;
    ports = {std::make_shared<FakePort>(1, 5, "title", zuv::Value("Headline")),
             std::make_shared<FakePort>(0, 0, "trigger", zuv::Value(true)),  // an input of the workflow
             std::make_shared<FakePort>(1, 5, "weather", zuv::Value("Sunny"))}; // no input of the renderer
    auto renderer = std::make_shared<RecordingRenderer>();
    {
        auto composition = ZUVQuartzLocalComposition::create(file, nullptr);
        composition->setDaemonSpawner(spawner);
        composition->setRenderer(renderer);
        EXPECT_EQ(spawner.projects, (std::vector<std::string>{folder.file("ticker.ocp")}));
        EXPECT_EQ(composition->workflowClient(), spawner.client);
        EXPECT_EQ(spawner.client->starts, 1);
        EXPECT_EQ(spawner.client->registered, (std::vector<std::string>{"title"}));
        // A second renderer keeps the running workflow.
        composition->setRenderer(renderer);
        EXPECT_EQ(spawner.projects.size(), 1u);

        auto frame = makeFrame();
        composition->renderForFramerate(0.04, frame.get(), -1);
        EXPECT_EQ(renderer->sets.count("title"), 0u); // nothing changed yet
        spawner.client->change("title", zuv::Value("Breaking"));
        spawner.client->change("title", zuv::Value("Update"));
        EXPECT_EQ(renderer->sets.count("title"), 0u); // taken at the next render
        composition->renderForFramerate(0.04, frame.get(), -1);
        ASSERT_EQ(renderer->sets["title"].size(), 2u);
        EXPECT_EQ(renderer->sets["title"][1].toString(), "Update");
        composition->renderForFramerate(0.04, frame.get(), -1);
        EXPECT_EQ(renderer->sets["title"].size(), 2u);
        EXPECT_EQ(spawner.client->quits, 0);
    }
    EXPECT_EQ(spawner.client->quits, 1); // the daemon goes with the composition
    spawner.client->change("title", zuv::Value("Late")); // reaches nothing, harms nothing

    // Without a project beside it there is no workflow.
    FakeSpawner unused;
    auto plain = ZUVQuartzLocalComposition::create(folder.file("plain.qtz"), nullptr);
    plain->setDaemonSpawner(unused);
    plain->setRenderer(renderer);
    EXPECT_TRUE(unused.projects.empty());
    EXPECT_FALSE(plain->workflowClient());
    EXPECT_EQ(ZUVQuartzLocalComposition::workflowFileForComposition("/a.b/graphic"), "/a.b/graphic.ocp");
}

// A graphic that notes the inputs it was given and can reach a stop frame.
class NotingGraphic : public ZUVQuartzComposition {
  public:
    NotingGraphic() : ZUVQuartzComposition("/graphics/noting.qtz", nullptr) {}
    std::vector<std::pair<std::string, bool>> inputs; // key and truth when given
    int renders = 0;
    void setInputPortsFromAttributes(const ZUVAttributeDictionary &attributes) override {
        for (const auto &[key, attribute] : attributes) inputs.emplace_back(key, attribute->boolValue());
    }
    void renderForFramerate(double step, ZUVFrame *frame, int32_t field) override {
        ++renders;
        ZUVQuartzComposition::renderForFramerate(step, frame, field);
    }
};

struct MediaDelegate : ZUVVantorTrackDelegate {
    std::vector<std::string> calls;
    std::shared_ptr<ZUVVideoController> fallback;
    void engineTrackWaitingForTriggerAtFrame(ZUVVantorTrack &, ZUVFrame *) override { calls.push_back("waiting"); }
    std::shared_ptr<ZUVVideoController> engineTrackVideoControllerForFile(ZUVVantorTrack &, const std::string &file,
                                                                          bool video) override {
        calls.push_back("controller " + file + (video ? " video" : ""));
        return fallback;
    }
    void engineTrackStartPlayingVideoController(ZUVVantorTrack &track, const std::shared_ptr<ZUVVideoController> &,
                                                ZUVFrame *) override {
        calls.push_back("pass " + track.currentNodeUID().value_or("-"));
    }
    void engineTrackStartAudioWithVideoController(ZUVVantorTrack &, const std::shared_ptr<ZUVVideoController> &,
                                                  ZUVFrame *) override {
        calls.push_back("audio start");
    }
    void engineTrackStopAudioWithVideoController(ZUVVantorTrack &, const std::shared_ptr<ZUVVideoController> &,
                                                 ZUVFrame *) override {
        calls.push_back("audio stop");
    }
};

TEST(TrackMedia, PulsePortGivesOneYesAndOneNoRender) {
    MediaDelegate delegate;
    auto track = ZUVVantorTrack::engineTrackWithIdentifier("g0", &delegate);
    auto graphic = std::make_shared<NotingGraphic>();
    track->setComposition(graphic);
    auto pulse = ZUVProjectAttribute::boolAttribute(true, 2);
    pulse->setName("fire");
    track->setPulseInputPort(pulse);
    auto frame = makeFrame();
    for (int i = 0; i < 4; ++i) track->renderForFramerate(0.04, frame.get(), -1);
    EXPECT_EQ(graphic->inputs,
              (std::vector<std::pair<std::string, bool>>{{"fire", true}, {"fire", false}}));
    EXPECT_FALSE(track->pulseInputPort());
    EXPECT_EQ(graphic->renders, 4);

    graphic->observeValueForKeyPath("patch.waitingForTrigger.value", true);
    track->renderForFramerate(0.04, frame.get(), -1);
    track->renderForFramerate(0.04, frame.get(), -1);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"waiting"})); // reported once
    EXPECT_EQ(graphic->messageStatus(), 0u);
}

TEST(TrackMedia, RemovedInfiniteGraphicLeavesTheAir) {
    MediaDelegate delegate;
    auto track = ZUVVantorTrack::engineTrackWithIdentifier("g1", &delegate);
    track->setInfinite(true);
    auto graphic = std::make_shared<NotingGraphic>();
    track->setComposition(graphic);
    auto frame = makeFrame();
    track->renderForFramerate(0.04, frame.get(), -1);
    track->setRemoveInfinite(true);
    track->renderForFramerate(0.04, frame.get(), -1);
    EXPECT_EQ(graphic->renders, 1);
    EXPECT_FALSE(track->composition());
    EXPECT_FALSE(track->infinite());
    EXPECT_FALSE(track->removeInfinite());
}

// A clip controller whose picture arrives when the test says so.
class TestClip : public ZUVVideoController, public ZUVTrackVideoSource {
  public:
    bool available = false;
    int fed = 0;
    bool videoMediaAvailable() const override { return available; }
    void taskVideoMediaForFrame(ZUVFrame *, ZUVTrackElement *, ZUVPerformanceTimer *) override { ++fed; }
};

TEST(TrackMedia, DefaultElementCoversTheClipUntilItHasPicture) {
    ZUVProjectTimecode::fps25();
    MediaDelegate delegate;
    auto filler = std::make_shared<TestClip>();
    delegate.fallback = filler;
    auto track = ZUVVantorTrack::engineTrackWithIdentifier("v0", &delegate);
    track->setDefaultElement(zuv::parseXML("<node id=\"D\"><attribute key=\"zuvDuration\" type=\"7\">00:00:10:00"
                                           "</attribute><resource type=\"2\">/media/filler.mov</resource></node>"));
    auto clip = std::make_shared<TestClip>();
    track->setVideoController(clip);
    auto frame = makeFrame();
    const uint32_t base = 36000 * 25;
    for (uint32_t i = 0; i < 600; ++i) {
        frame->timecode()->takeValues(ZUVProjectTimecode::withFrames(base + i));
        if (i == 0) track->updateAtFrame(frame.get()); // makes the default controller
        if (i == 520) clip->available = true;
        track->taskVideoMediaForFrame(frame.get(), nullptr);
        EXPECT_EQ(track->defaultControllerReady(), i < 520) << i;
    }
    // Passes at 0, 250 and 500; audio only with the first; stopped once when the clip delivers.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"controller /media/filler.mov video", "pass D", "audio start",
                                                        "pass D", "pass D", "audio stop"}));
    EXPECT_EQ(filler->fed, 520);
    EXPECT_EQ(clip->fed, 80);
    EXPECT_FALSE(track->currentElement()); // the default element only stood in for the pass
}

TEST(TrackMedia, GapInputKeepsFullAlphaAndSilencesTheLiveInput) {
    auto gap = ZUVGapInput::create();
    auto frame = makeFrame();
    frame->setFrameAlpha(0.25f);
    gap->taskVideoMediaForFrame(frame.get(), nullptr, nullptr);
    EXPECT_EQ(frame->frameAlpha(), 1.0f);
    float live = 0.5f;
    EXPECT_TRUE(gap->taskAudioOutput(frame.get(), &live));
    EXPECT_EQ(live, 0.0f);
    EXPECT_TRUE(ZUVTrackVideoSource::of(gap));
}

std::string playlist(const std::vector<std::pair<std::string, std::string>> &nodes) {
    std::string xml = "<track id=\"g0\">";
    for (const auto &[id, resourceAndStart] : nodes) xml += "<node id=\"" + id + "\">" + resourceAndStart + "</node>";
    return xml + "</track>";
}

std::string graphicNode(int type, int start, int duration) {
    std::string xml = "<resource type=\"" + std::to_string(type) + "\">/graphics/x.qtz</resource>";
    if (start >= 0) xml += "<attribute key=\"zuvStart\" type=\"7\">" + std::to_string(start) + "</attribute>";
    return xml + "<attribute key=\"zuvDuration\" type=\"7\">" + std::to_string(duration) + "</attribute>";
}

TEST(TrackMedia, PreloadsGraphicsOfThePendingPlaylistInTheWindow) {
    MediaDelegate delegate;
    auto track = ZUVVantorTrack::engineTrackWithIdentifier("g0", &delegate);
    track->setTrack(zuv::parseXML(playlist({{"old", graphicNode(1, 100, 10)}})), ZUVVantorTrack::kUpdateReplace, true);
    const auto pending = zuv::parseXML(playlist({{"past", graphicNode(1, 10, 10)},
                                                 {"clip", graphicNode(2, 120, 10)},
                                                 {"unscheduled", graphicNode(7, -1, 10)},
                                                 {"soon", graphicNode(3, 150, 10)},
                                                 {"ending", graphicNode(11, 90, 20)},
                                                 {"later", graphicNode(1, 400, 10)},
                                                 {"after", graphicNode(1, 120, 10)}}));
    track->setTrack(pending, ZUVVantorTrack::kUpdateReplace, true);
    std::vector<zuv::XMLNodePtr> nodes;
    track->addPreloadResourcesTo(nodes, ZUVProjectTimecode(100), ZUVProjectTimecode(300));
    std::vector<std::string> ids;
    for (const auto &node : nodes) ids.push_back(*node->attribute("id"));
    EXPECT_EQ(ids, (std::vector<std::string>{"unscheduled", "soon", "ending"}));
}

TEST(TrackMedia, DiagnosticXMLHoldsTheTrackState) {
    ZUVProjectTimecode::fps25();
    MediaDelegate delegate;
    auto track = ZUVVantorTrack::engineTrackWithIdentifier("g0", &delegate);
    track->setTrack(zuv::parseXML(playlist({{"A", graphicNode(1, 100, 10)}})), ZUVVantorTrack::kUpdateReplace, false);
    track->setLockedUID("A");
    track->setBlockTimecode(ZUVProjectTimecode::timecodeWithString("10:00:00:00"));
    const zuv::XMLNodePtr xml = track->encodeToXML();
    EXPECT_EQ(*xml->attribute("id"), "g0");
    EXPECT_EQ(xml->textFromSingleChildElementWithName("hasComposition"), "F");
    EXPECT_EQ(xml->textFromSingleChildElementWithName("lockedUID"), "A");
    EXPECT_EQ(xml->textFromSingleChildElementWithName("blockTimecode"), "10:00:00:00");
    EXPECT_EQ(xml->textFromSingleChildElementWithName("enabled"), "T");
    ASSERT_TRUE(xml->firstElementForName("replaceElement"));
    EXPECT_EQ(xml->firstElementForName("replaceElement")->children().size(), 1u);
    EXPECT_FALSE(xml->firstElementForName("currentElement"));
}

} // namespace
