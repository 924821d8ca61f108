// The inspector and its rows on the offscreen platform, over a project client
// that mirrors a stub channel server on loopback recording every request:
// the row kinds and what their edits send, read-only rows by tense, the
// panel's groups, title and buttons, and the sync point that the channel's
// answer brings into the page.
#include "model/tests/ModelTestSupport.h"
#include "network/tests/support/LoopbackChannelClient.h"
#include "beam/testsupport/ClipMaker.h"
#include "views/InspectorController.h"
#include "views/PlayoutPreviewView.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "views/tests/TimelineTestSupport.h"
#include "guikit/ZUVCheckbox.h"
#include "guikit/ZUVColorWell.h"
#include "guikit/ZUVInspectorView.h"
#include "network/ZUVNetworkServer.h"
#include "platform/workflow/ZUVNKOmdalDaemonSpawner.h"
#include "platform/workflow/ZUVNKServer.h"
#include "model/ZUVProjectDay.h"
#include "guikit/ZUVTextField.h"
#include "guikit/ZUVTextView.h"
#include "guikit/ZUVTimecodeField.h"
#include "guikit/ZUVTouchpadView.h"
#include "guikit/ZUVTitleView.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVUserDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <atomic>
#include <csignal>
#include <fstream>

using namespace zuv::test;
using namespace modeltest;

namespace {

// The red label colour of the well's palette.
const zuv::Color &redLabel() {
    const auto &labels = ZUVColorWell::finderLabels();
    // Names and colours are parallel lists, so the position of "Red" in one picks the colour in
    // the other. Were the name not found, the index would be the number of labels, and at() throws
    // for an index past its list instead of returning a wrong colour.
    return ZUVColorWell::finderColors().at(size_t(std::find(labels.begin(), labels.end(), "Red") - labels.begin()));
}

// The time of day is put on the current date, since playlist, clips and playout time are compared
// as full dates and have to lie on the same day.
TC::Ptr today(const char *time) { return TC::timecodeCombiningDate(*TC::calendarDate(), *at(time)); }

// The server keeps the stream of the client that became ready last, so a test can write to it as
// the channel would. Received texts are appended in order and not removed, so tests work with
// positions in the list instead of clearing it.
class StubChannelServer : public LoopbackChannelServer {
  public:
    StubChannelServer() : LoopbackChannelServer("channel") {}
    void networkServiceNetworkStreamIsReady(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &s) override { stream = s; }
    void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &,
                                                   const std::string &text) override {
        received.push_back(text);
    }
    ZUVNetworkStream::Ptr stream;
    std::vector<std::string> received;
};

// A request as the test reads it: its continuous flag, node ids and the attribute's value text.
struct Request {
    // This holds "T" or "F" as written in the request, and stays empty if the request doesn't
    // carry the flag.
    std::string continuous;
    std::vector<std::string> nodes;
    std::string key;
    std::string value;
    // The parsed document is kept beside the fields taken from it: answer() copies its children
    // into the reply, and tests read typed values from it where the description text wouldn't do.
    zuv::XMLNodePtr document;
};

// Today's playlist at 10:00 on v0 with three movies of 10 s; the playout time
// stands at 09:00, so everything lies ahead. The inspector's views are real
// kit views in a shown panel.
class InspectorTest : public ::testing::Test {
  protected:
    // gtest's fatal assertions can't be used in a constructor, so these are EXPECTs. The steps
    // that may fail fatally are in SetUp.
    InspectorTest() {
        ZUVNetworkStream::setAppID("astrel");
        EXPECT_TRUE(channel.started());
        net = zuv::test::loopbackChannelClient(channel, "channel", project.get());
        project->setNetClient(net);
        net->connect();
        // On connecting the client sends five messages of its own. They have to be in before a
        // test starts counting, or they would be taken for requests of the inspector.
        EXPECT_TRUE(runMainUntil([&] { return channel.received.size() == 5; }));
    }
    // The order matters: the inspector goes while project, views and window still exist, then the
    // client loses its delegate, and after that it is disconnected. The short run at the end lets
    // work still queued on the main loop finish while the fixture's members are alive.
    ~InspectorTest() override {
        inspector.reset();
        net->setClientDelegate(nullptr);
        net->disconnect();
        runMainFor(0.05);
    }

    void SetUp() override {
        // The channel's side is played step by step, and each step waits for its effect in the
        // project before the next is sent: the format, the tracks, then the day with its nodes.
        channel.stream->writeString("retRequestFormat HD 1080i25");
        ASSERT_TRUE(runMainUntil([&] { return !project->format().empty(); }));
        auto track = [](const char *id, const char *name) {
            return std::string("<track><identifier>") + id + "</identifier><name>" + name +
                   "</name><visible>1</visible></track>";
        };
        // These are six tracks: two of video, two of graphics, one of audio and one of events. The
        // pop-up test relies on the names and on there being several kinds.
        channel.stream->writeString("<retRequestTracks>" + track("a0", "Audio") + track("e0", "Events") +
                                    track("g1", "Ticker") + track("g0", "Logo") + track("v1", "Second") +
                                    track("v0", "Main") + "</retRequestTracks>");
        ASSERT_TRUE(runMainUntil([&] { return project->playingContext().size() == 7; }));

        // The day is built here just to be encoded and sent. The project makes nodes of its own
        // from the XML, which is why uids are collected and the clips looked up again afterwards.
        auto day = ZUVProjectDay::dayForDate(*today("00:00:00:00"));
        Playlist list = playlist("10:00:00:00", 600, true);
        list.list->startTime()->takeValues(*today("10:00:00:00"));
        list.list->setName("Morning");
        day->insertChildNode(list.list);
        for (int i = 0; i < 3; ++i) {
            auto play = clip("clip" + std::to_string(i), 10);
            list.video->insertChildNode(play);
            // The clips follow each other without a gap, ten seconds apart, so the tense of the
            // first can be moved by the playout time alone.
            play->startTime()->takeValues(*today(i == 0 ? "10:00:00:00" : i == 1 ? "10:00:10:00" : "10:00:20:00"));
            play->setAttribute(A::doubleAttribute(0, 0, 10, 0), "zuvFadeIn");
            // The third clip gets no volume on purpose: it is the one that makes a selection of
            // several nodes lose a shared key.
            if (i < 2) play->setAttribute(A::doubleAttribute(1, 0, 1, 0), "zuvVolume");
            uids.push_back(play->uid());
        }
        playlistUid = list.list->uid();
        channel.stream->writeString("<retRequestNode>" + day->encodeToXML()->XMLString() + "</retRequestNode>");
        // The clip added last is awaited, so the lookup of the three clips below doesn't meet a
        // half-built day.
        ASSERT_TRUE(runMainUntil([&] { return project->findNodeWithId(uids[2]) != nullptr; }));
        for (const auto &uid : uids) clips.push_back(project->findNodeWithId(uid));
        project->playoutTime()->takeValues(*today("09:00:00:00"));

        panel.resize(320, 900);
        // The views are plain pointers because the panel is their parent and deletes them. The
        // inspector just borrows them and therefore has to go before the panel.
        inspectorView = new ZUVInspectorView(&panel);
        inspectorView->setGeometry(0, 0, 320, 900);
        titleView = new ZUVTitleView(&panel);
        statusButton = new ZUVButton(&panel);
        tabView = new ZUVTabView(&panel);
        inspector = std::make_unique<InspectorController>();
        inspector->setViews(inspectorView, titleView, statusButton, tabView);
        inspector->setProjectClient(project.get());
        inspector->setResources(&timelinetest::testSkin());
        inspector->setWindow(&window);
        // This comes after the setters, as the inspector sets itself up with the views, client and
        // resources it has been given by then.
        inspector->awakeFromNib();
        panel.show();
    }

    void inspect(const ZUVProjectClient::NodeList &nodes) {
        // The nodes are set at the project, as a selection in the application would be, and the
        // inspector follows from there. Pending events are run before a test looks at the rows.
        project->setInspectedNodes(nodes);
        QApplication::processEvents();
    }

    // The requests the client writes from now on until a marker it sends.
    std::vector<Request> requestsUntilMarker() {
        // The position is noted before the marker is written. The marker uses the same connection
        // as the requests and so arrives after those already written, which gives a definite end
        // without waiting for a time to pass.
        const size_t seen = channel.received.size();
        net->writeString("marker");
        // The size has to be checked too: the last text may still be the marker of an earlier
        // call, and then the wait would end before the new one has arrived.
        EXPECT_TRUE(runMainUntil(
            [&] { return channel.received.size() > seen && channel.received.back() == "marker"; }));
        std::vector<Request> requests;
        // The loop stops one short of the end and so leaves out the marker itself.
        for (size_t i = seen; i + 1 < channel.received.size(); ++i) {
            Request r;
            r.document = zuv::parseXML(channel.received[i]);
            // Texts that aren't XML are passed over, so they neither count as requests nor fail
            // the test.
            if (!r.document) continue;
            if (const auto *c = r.document->attribute("continuous")) r.continuous = *c;
            for (const auto &n : r.document->elementsForName("node")) r.nodes.push_back(n->stringValue());
            if (auto a = r.document->firstElementForName("attribute")) {
                if (const auto *k = a->attribute("key")) r.key = *k;
                if (auto attribute = A::attributeWithXML(*a)) r.value = attribute->description();
            }
            requests.push_back(std::move(r));
        }
        return requests;
    }

    // The channel accepts the request: the same document comes back as the answer.
    void answer(const Request &request) {
        auto reply = zuv::XMLNode::element("retRequestAttribute");
        reply->setAttribute("success", "1");
        // The children are copied, which leaves the request's own document whole for checks after
        // the answer.
        for (const auto &child : request.document->children()) reply->addChild(child->copy());
        channel.stream->writeString(reply->XMLString());
    }

    std::vector<std::string> groupTitles() const {
        std::vector<std::string> titles;
        for (auto *group : inspectorView->groups()) titles.push_back(group->title().toStdString());
        return titles;
    }

    // A drag of the slider's knob by the steps, in points, then the release.
    void drag(ZUVSlider *slider, std::initializer_list<int> steps) {
        // The drag starts at the middle of the knob, found from its present position. The steps
        // are added up, so {20, 20} moves to 20 and then 40 points right of the start.
        QPointF at(slider->knobX() + slider->knobRect().width() / 2, slider->height() / 2.0);
        auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
            // Qt tells the button that caused an event from the buttons held down. A move has no
            // causing button but a held left one, while a release has a causing button and none
            // held.
            QMouseEvent event(type, at, slider->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(slider, &event);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        for (int step : steps) {
            at.rx() += step;
            send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        }
        // The release comes at the place of the last move, so the value doesn't change between the
        // two.
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    }

    struct Window : InspectorWindow {
        std::vector<ZUVProjectNode::Ptr> saved;
        void savePlaylistAs(const ZUVProjectNode::Ptr &node) override { saved.push_back(node); }
    };

    // Members are destroyed in reverse order, so the server, declared first, outlasts the client
    // and everything that may still talk to it.
    StubChannelServer channel;
    ZUVProjectClient::Ptr project = ZUVProjectClient::create();
    ZUVNetworkClient::Ptr net;
    std::vector<std::string> uids;
    std::string playlistUid;
    ZUVProjectClient::NodeList clips;
    QWidget panel;
    ZUVInspectorView *inspectorView = nullptr;
    ZUVTitleView *titleView = nullptr;
    ZUVButton *statusButton = nullptr;
    ZUVTabView *tabView = nullptr;
    Window window;
    std::unique_ptr<InspectorController> inspector;
};

TEST_F(InspectorTest, FadeSliderOfTwoNodesDragsContinuouslyAndReleasesOnce) {
    inspect({clips[0], clips[1]});
    InspectorItem *fade = inspector->itemForAttributeWithKey("zuvFadeIn");
    ASSERT_NE(fade, nullptr);
    ASSERT_NE(fade->slider(), nullptr);
    EXPECT_EQ(fade->slider()->minValue(), 0.0);
    EXPECT_EQ(fade->slider()->maxValue(), 10.0);
    // The result is dropped: the call just moves the starting point, so that whatever was sent
    // while the page was built isn't counted below.
    requestsUntilMarker();

    drag(fade->slider(), {20, 20});
    const auto requests = requestsUntilMarker();
    // Two moves and the release make three requests; the press sends none. Both clips are named in
    // the same request, so their number doesn't multiply the count.
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < requests.size(); ++i) {
        // With three requests the first two are marked "T" and the last "F": the steps of the drag
        // are passing values and the release is the change that counts.
        EXPECT_EQ(requests[i].continuous, i + 1 < requests.size() ? "T" : "F") << i;
        EXPECT_EQ(requests[i].nodes, (std::vector<std::string>{uids[0], uids[1]}));
        EXPECT_EQ(requests[i].key, "zuvFadeIn");
    }
    EXPECT_EQ(requests[1].value, requests[2].value); // the release sends the final value again
    EXPECT_NE(requests[0].value, requests[1].value);
}

TEST_F(InspectorTest, CompositionInputOfOneNodeSendsEveryStepAsAChange) {
    // The attribute is set on the project's own node before it's inspected, so the row is there
    // without a round trip to the channel.
    clips[0]->setAttribute(A::doubleAttribute(0.2, 0, 1, ZUVProjectAttributeFlagInput), "Opacity");
    inspect({clips[0]});
    InspectorItem *input = inspector->itemForAttributeWithKey("Opacity");
    ASSERT_NE(input, nullptr);
    ASSERT_NE(input->slider(), nullptr);
    requestsUntilMarker();

    drag(input->slider(), {15, 15});
    const auto requests = requestsUntilMarker();
    // The fade slider sends three requests for the same two moves. An input port sends two, each
    // marked as a final change, and nothing more on the release.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto &r : requests) {
        EXPECT_EQ(r.continuous, "F");
        EXPECT_EQ(r.nodes, std::vector<std::string>{uids[0]});
    }
}

TEST_F(InspectorTest, RowsSendWhatTheirControlsHold) {
    // A maximum of kDoubleMaximum counts as no upper bound. A slider would have no usable range
    // then, so this row gets a plain field.
    clips[0]->setAttribute(A::doubleAttribute(1, 0, A::kDoubleMaximum, ZUVProjectAttributeFlagInput), "Gain");
    clips[0]->setAttribute(A::stringAttribute(std::string("event-1"), 0), "zuvStartEvent");
    auto button = A::buttonAttributeWithFlags(ZUVProjectAttributeFlagInput);
    // The count starts at 4 so that the 5 expected below can only come from adding one to the
    // present value, not from sending a fixed number.
    button->setButtonValue(4);
    clips[0]->setAttribute(button, "Trigger");
    inspect({clips[0]});
    requestsUntilMarker();

    // A double without an upper bound: a plain field.
    InspectorItem *plain = inspector->itemForAttributeWithKey("Gain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->slider(), nullptr);
    auto *field = qobject_cast<ZUVTextField *>(plain->control());
    ASSERT_NE(field, nullptr);
    // The old text is selected so that typing replaces it, and Return commits the edit.
    field->selectAll();
    QTest::keyClicks(field, "3.5");
    QTest::keyClick(field, Qt::Key_Return);

    // "No Event" clears the start event.
    InspectorItem *event = inspector->itemForAttributeWithKey("zuvStartEvent");
    ASSERT_NE(event, nullptr);
    auto *popup = qobject_cast<ZUVPopUpButton *>(event->control());
    ASSERT_NE(popup, nullptr);
    // The attribute holds "event-1", but the pop-up stands at "No Event". Choosing that same item
    // still sends a request, as the check on the second request shows.
    EXPECT_EQ(popup->titleOfSelectedItem().value_or(""), "No Event");
    // The selection alone sends nothing to the channel in this sequence; sendAction does what a
    // choice in the open menu would.
    popup->selectItemAtIndex(0);
    popup->sendAction();

    // Each press counts the button up.
    InspectorItem *trigger = inspector->itemForAttributeWithKey("Trigger");
    ASSERT_NE(trigger, nullptr);
    auto *pressed = qobject_cast<ZUVButton *>(trigger->control());
    ASSERT_NE(pressed, nullptr);
    pressed->buttonClicked();

    const auto requests = requestsUntilMarker();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].key, "Gain");
    // The value is decoded and compared as a number, so the check doesn't hang on how the
    // description formats it.
    EXPECT_EQ(A::attributeWithXML(*requests[0].document->firstElementForName("attribute"))->doubleValue(), 3.5);
    EXPECT_EQ(requests[1].key, "zuvStartEvent");
    EXPECT_EQ(A::attributeWithXML(*requests[1].document->firstElementForName("attribute"))->stringValue().value_or("?"),
              "");
    EXPECT_EQ(requests[2].key, "Trigger");
    EXPECT_EQ(A::attributeWithXML(*requests[2].document->firstElementForName("attribute"))->buttonValue(), 5);
    for (const auto &r : requests) EXPECT_EQ(r.continuous, "F");
}

// Every attribute kind gets the control of its kind and key.
TEST_F(InspectorTest, EachKindOfAttributeGetsItsControl) {
    // The channel adds a track that carries an infinite graphic.
    const std::string infinite = "<track><identifier>g2</identifier><name>Bug</name><visible>1</visible>"
                                 "<infiniteGraphic>/graphics/Bug.qtz</infiniteGraphic></track>";
    auto track = [](const char *id, const char *name) {
        return std::string("<track><identifier>") + id + "</identifier><name>" + name +
               "</name><visible>1</visible></track>";
    };
    // The whole list is sent again with the new track in it, because a track answer describes the
    // full set and not an addition.
    channel.stream->writeString("<retRequestTracks>" + track("a0", "Audio") + track("e0", "Events") + infinite +
                                track("g1", "Ticker") + track("g0", "Logo") + track("v1", "Second") +
                                track("v0", "Main") + "</retRequestTracks>");
    ASSERT_TRUE(runMainUntil([&] { return project->playingContextForTrack("g2") != nullptr; }));

    const uint32_t input = ZUVProjectAttributeFlagInput;
    auto play = clips[0];
    // The attribute stores the track's identifier while the pop-up shows its name, so "v0" has to
    // come out as "Main" below.
    play->setAttribute(A::stringAttribute(std::string("v0"), 0), "zuvTrack");
    play->setAttribute(A::indexAttribute(1, 8, std::nullopt, 0), "zuvNextAction");
    play->setAttribute(A::boolAttribute(true, 0), "zuvPlayLoop");
    play->setAttribute(A::indexAttribute(2, 2, std::nullopt, 0), "zuvFieldOrder");
    play->setAttribute(A::colorAttribute(redLabel(), 0), "zuvColor");
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(9 * 25), 0), "zuvScheduledDuration");
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(12 * 25), 0), "zuvActualDuration");
    play->setAttribute(A::stringAttribute(std::string("two\nlines"), input), "ZUV3LStringCaption");
    play->setAttribute(A::integerAttribute(7, input), "Loops");
    play->setAttribute(A::indexAttribute(3, 4, std::nullopt, input), "Layer");
    // As an unsigned value -1 is the largest possible index and so works as no maximum. "Layer"
    // above has a maximum of 4, and that difference decides between a field and a slider.
    play->setAttribute(A::indexAttribute(5, uint32_t(-1), std::nullopt, input), "Page");
    // This and "Visible" are both booleans with the input flag, yet they get different controls:
    // the key turns this one into a button, the other gets a checkbox.
    play->setAttribute(A::boolAttribute(false, input), "ZUVPulseGo");
    play->setAttribute(A::boolAttribute(true, input), "Visible");
    play->setAttribute(A::touchpadAttributeWithWithX(0.25, 0.75, input), "Position");
    inspect({play});
    auto row = [&](const char *key) {
        InspectorItem *item = inspector->itemForAttributeWithKey(key);
        EXPECT_NE(item, nullptr) << key;
        return item;
    };
    auto titles = [](ZUVPopUpButton *popup) {
        std::vector<std::string> names;
        for (const auto &item : *popup->items()) names.push_back(item->title().toStdString());
        return names;
    };
    // The same walk over the items, but just those that can be chosen. A disabled item stays in
    // the menu, so the full list and this one are checked separately.
    auto enabledTitles = [](ZUVPopUpButton *popup) {
        std::vector<std::string> names;
        for (const auto &item : *popup->items())
            if (item->enabled()) names.push_back(item->title().toStdString());
        return names;
    };

    // The track pop-up: the content tracks by name; other kinds and the infinite track are disabled.
    auto *trackPopup = qobject_cast<ZUVPopUpButton *>(row("zuvTrack")->control());
    ASSERT_NE(trackPopup, nullptr);
    EXPECT_EQ(trackPopup->titleOfSelectedItem().value_or(""), "Main");
    // The seven are the six tracks of the set-up and the infinite one. With a video track as the
    // value, the two video tracks are the ones left to choose, and the other five stay visible but
    // disabled.
    EXPECT_EQ(titles(trackPopup).size(), 7u);
    EXPECT_EQ(enabledTitles(trackPopup), (std::vector<std::string>{"Main", "Second"}));

    // A looping movie's next actions keep only "None", "Play Next" and "Cue Next".
    auto *next = qobject_cast<ZUVPopUpButton *>(row("zuvNextAction")->control());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(titles(next), ZUVProjectPlay::nextActionNames());
    EXPECT_EQ(next->titleOfSelectedItem().value_or(""), "Play Next");
    // Which actions can be chosen is worked out in this call. The test makes it by hand, since no
    // menu is opened here.
    row("zuvNextAction")->prepareMenuForPopupButton(next);
    EXPECT_EQ(enabledTitles(next), (std::vector<std::string>{"None", "Play Next", "Cue Next"}));

    auto *order = qobject_cast<ZUVPopUpButton *>(row("zuvFieldOrder")->control());
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(titles(order), (std::vector<std::string>{"Interlaced, Upper", "Interlaced, Lower", "Progressive"}));
    // The stored index 2 picks the third title, as the titles are counted from 0.
    EXPECT_EQ(order->titleOfSelectedItem().value_or(""), "Progressive");

    // The label colour with the palette of label colours.
    auto *well = qobject_cast<ZUVColorWell *>(row("zuvColor")->control());
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(well->color(), redLabel());
    EXPECT_TRUE(well->showFinderColors());

    // Timecodes: the start in a field without days, the duration with its days, fixed for a play.
    auto *start = qobject_cast<ZUVTimecodeField *>(row("zuvStart")->control());
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(start->showDays());
    auto *duration = qobject_cast<ZUVTimecodeField *>(row("zuvDuration")->control());
    ASSERT_NE(duration, nullptr);
    EXPECT_TRUE(duration->showDays());
    EXPECT_FALSE(duration->editDays());
    // Read-outs against the clip's 10 s: scheduled 9 s is one second more, actual 12 s two seconds more.
    auto *scheduled = qobject_cast<ZUVTextField *>(row("zuvScheduledDuration")->control());
    ASSERT_NE(scheduled, nullptr);
    // The two read-outs subtract in opposite directions: here the clip's 10 s less the scheduled 9
    // s, below the actual 12 s less the clip's 10 s. Both therefore come out as a plus.
    EXPECT_EQ(scheduled->text().toStdString(), "+ 00:00:01:00");
    auto *actual = qobject_cast<ZUVTextField *>(row("zuvActualDuration")->control());
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(actual->text().toStdString(), "+ 00:00:02:00");

    auto *loop = qobject_cast<ZUVCheckbox *>(row("zuvPlayLoop")->control());
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->boolValue());
    auto *caption = qobject_cast<ZUVTextView *>(row("ZUV3LStringCaption")->control());
    ASSERT_NE(caption, nullptr);
    // The line break has to survive, which is why a caption gets a text view of several lines and
    // not a field.
    EXPECT_EQ(caption->toPlainText(), "two\nlines");
    auto *loops = qobject_cast<ZUVTextField *>(row("Loops")->control());
    ASSERT_NE(loops, nullptr);
    EXPECT_EQ(loops->text(), "7");

    // Indices without names: a slider to the maximum, or a plain field without one.
    InspectorItem *layer = row("Layer");
    ASSERT_NE(layer->slider(), nullptr);
    EXPECT_EQ(layer->slider()->maxValue(), 4.0);
    // An index row counts in whole steps on the slider's scale: value 3 of at most 4, without a
    // name for either.
    EXPECT_EQ(layer->slider()->doubleValue(), 3.0);
    InspectorItem *page = row("Page");
    EXPECT_EQ(page->slider(), nullptr);
    ASSERT_NE(qobject_cast<ZUVTextField *>(page->control()), nullptr);
    EXPECT_EQ(qobject_cast<ZUVTextField *>(page->control())->text(), "5");

    auto *pulse = qobject_cast<ZUVButton *>(row("ZUVPulseGo")->control());
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(pulse->label(), "Pulse");
    ASSERT_NE(qobject_cast<ZUVCheckbox *>(row("Visible")->control()), nullptr);
    auto *pad = qobject_cast<ZUVTouchpadView *>(row("Position")->control());
    ASSERT_NE(pad, nullptr);
    EXPECT_NEAR(pad->x(), 0.25, 1e-4);
    EXPECT_NEAR(pad->y(), 0.75, 1e-4);

    // A track row without a value offers every content track but the infinite one.
    play->setAttribute(A::stringAttribute(std::string(), 0), "zuvTrack");
    // The page is emptied first, so the track row is built anew from the changed value and not
    // taken over from the page before.
    inspect({});
    inspect({play});
    // Of the seven tracks just the infinite one is disabled now, which leaves six. With "v0" as
    // the value it was two.
    EXPECT_EQ(enabledTitles(qobject_cast<ZUVPopUpButton *>(row("zuvTrack")->control())).size(), 6u);
}

TEST_F(InspectorTest, RevertingInputPortsReadsTheCompositionsDefaults) {
    using D = zuv::Value::Dictionary;
    TempFolder folder;
    // This is the smallest composition the test needs: a root patch with one splitter, whose input
    // is published as "Opacity" and holds 0.75. The published port names the node and the port, so
    // the default is found by way of both.
    const zuv::Value composition(D{{"rootPatch",
        zuv::Value(D{{"class", zuv::Value("QCPatch")}, {"key", zuv::Value("root")},
                     {"state", zuv::Value(D{{"nodes", zuv::Value(zuv::Value::Array{zuv::Value(D{
                                                {"class", zuv::Value("QCSplitter")}, {"key", zuv::Value("Splitter_1")},
                                                {"state", zuv::Value(D{{"portClass", zuv::Value("QCNumberPort")}})}})})},
                                            {"publishedInputPorts",
                                             zuv::Value(zuv::Value::Array{zuv::Value(D{
                                                 {"key", zuv::Value("Opacity")}, {"node", zuv::Value("Splitter_1")},
                                                 {"port", zuv::Value("input")},
                                                 {"state", zuv::Value(D{{"value", zuv::Value(0.75)}})}})})},
                                            {"connections", zuv::Value(D{})}})}})}});
    const std::string path = folder.file("Lower Third.qtz");
    ASSERT_TRUE(zuv::writePropertyListFile(path, composition));
    auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(clips[0]);
    play->setResource(path, ZUVProjectResourceComposition);
    // The present value of 0.2 differs from the 0.75 in the file, so the value that is sent shows
    // where it came from.
    play->setAttribute(A::doubleAttribute(0.2, 0, 1, ZUVProjectAttributeFlagInput), "Opacity");
    inspect({clips[0]});
    EXPECT_EQ(statusButton->label(), "Revert All Input Ports");
    requestsUntilMarker();

    statusButton->buttonClicked();
    auto requests = requestsUntilMarker();
    // One input port gives one request. The clip's other attributes, such as the fade, are no
    // ports and aren't touched.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].key, "Opacity");
    EXPECT_EQ(A::attributeWithXML(*requests[0].document->firstElementForName("attribute"))->doubleValue(), 0.75);

    // A composition that cannot be read sends nothing.
    play->setResource(folder.file("missing.qtz"), ZUVProjectResourceComposition);
    // The rows on the page are still those of the readable composition, so the file is read at the
    // moment of the click and not when the page was built.
    statusButton->buttonClicked();
    EXPECT_TRUE(requestsUntilMarker().empty());
}

TEST_F(InspectorTest, SplitClipGoesWhereTheLocalPreviewStands) {
    TempFolder folder;
    zuv::beam::test::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 50;
    spec.audioStreams = 0;
    spec.videoSource = "testsrc2";
    spec.container = "mov";
    std::string error;
    const std::string path = folder.file("testsrc2.mov");
    ASSERT_TRUE(zuv::beam::test::makeClip(path, spec, &error)) << error;
    auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(clips[0]);
    play->setStoredResource(path, ZUVProjectResourceMovie);
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(50), 1), zuvNodeNaturalDurationKey);
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(0), 0), zuvNodeInPointKey);
    // The marks run from 0 to 40 within a clip of 50 frames, so the frame the split is tried at
    // lies well inside them.
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(40), 0), zuvNodeOutPointKey);
    PlayoutPreviewView preview;
    preview.resize(400, 300);
    // The preview is known to the inspector but has no node yet, which is the first case below:
    // the button can be pressed, but there is no time to split at.
    inspector->setPreviewView(&preview);
    inspect({play});
    EXPECT_EQ(statusButton->label(), "Split Clip");
    EXPECT_FALSE(statusButton->isHidden());
    requestsUntilMarker();

    // The preview shows nothing of the clip yet: no split.
    statusButton->buttonClicked();
    EXPECT_TRUE(requestsUntilMarker().empty());

    // The preview gets the very node that is inspected. The jog opens it at its in point, 0, and
    // moves on to frame 10.
    preview.setNode(play);
    preview.jogFrames(10);
    ASSERT_TRUE(preview.canSplit());
    statusButton->buttonClicked();
    const auto requests = requestsUntilMarker();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].document->name(), "requestSplitNode");
    EXPECT_EQ(*requests[0].document->attribute("splitId"), uids[0]);
    // The request carries the preview's time in its XML form, not a value of the inspector's own.
    // With the in point at 0 the elapsed time equals the frame shown, which is 10.
    EXPECT_EQ(*requests[0].document->attribute("splitAt"), preview.elapsedTime()->XMLRepresentation());
    EXPECT_EQ(preview.elapsedTime()->framesSinceMidnight(), 10u);
    // The preview is a local of this test and is destroyed before the inspector, which lives until
    // the fixture goes. Without this the inspector would be left with a pointer to a dead view.
    inspector->setPreviewView(nullptr);
}

TEST_F(InspectorTest, TenseMakesRowsReadOnly) {
    clips[0]->setAttribute(A::doubleAttribute(0.5, 0, 1, ZUVProjectAttributeFlagInput), "Opacity");
    clips[0]->setAttribute(A::indexAttribute(0, 1, std::nullopt, 0), "zuvPlaybackSpeed");
    inspect({clips[0]});
    // The playout time is still 09:00, an hour before the clip, so this is the state in which no
    // row is read-only.
    for (const auto &item : inspector->items()) EXPECT_FALSE(item->readOnly()) << item->key();

    struct Case {
        const char *playout;
        int tense;
        std::vector<std::string> readOnly;
    };
    // The clip runs from 10:00:00 to 10:00:10. Five seconds in it is playing, tense 0, and at
    // 11:00 it lies in the past, tense -1.
    for (const Case &c : {Case{"10:00:05:00", 0, {"zuvStart", "zuvInPoint", "zuvPlaybackSpeed"}},
                          Case{"11:00:00:00", -1, {}}}) {
        project->playoutTime()->takeValues(*today(c.playout));
        // Moving the playout time isn't enough within this test: the tense is worked out again in
        // this call, and the rows follow it.
        inspector->setTense();
        EXPECT_EQ(inspector->tense(), c.tense);
        for (const auto &item : inspector->items()) {
            bool expected;
            // In the past the input port is the one row that stays editable. While the clip plays
            // it's the other way round: the listed keys and attributes flagged read-only are
            // fixed, and the rest can still be changed.
            if (c.tense < 0)
                expected = item->key() != "Opacity";
            else
                expected = std::find(c.readOnly.begin(), c.readOnly.end(), item->key()) != c.readOnly.end() ||
                           (item->attribute()->flags() & ZUVProjectAttributeFlagReadOnly);
            EXPECT_EQ(item->readOnly(), expected) << c.playout << " " << item->key();
            // For rows with a text field the state has to reach the control as well, or the row
            // would claim to be read-only and still accept typing.
            if (auto *field = qobject_cast<ZUVTextField *>(item->control())) {
                EXPECT_EQ(field->isEditable(), !item->readOnly()) << item->key();
            }
        }
        // The button is gone in both cases, so a clip can't be split from here once it has
        // started.
        EXPECT_FALSE(inspector->buttonsEnabled());
        EXPECT_TRUE(statusButton->isHidden());
    }
}

TEST_F(InspectorTest, NothingInspectedShowsAnEmptyPanel) {
    // A clip is shown first, so the empty page below is the result of removing rows and not just
    // the state at the start.
    inspect({clips[0]});
    EXPECT_FALSE(groupTitles().empty());
    inspect({});
    EXPECT_EQ(inspector->title(), "Inspector");
    EXPECT_EQ(titleView->label(), "Inspector");
    EXPECT_TRUE(groupTitles().empty());
    EXPECT_TRUE(inspector->items().empty());
    // With nothing inspected the tense falls back to 1, the value for what lies ahead.
    EXPECT_EQ(inspector->tense(), 1);
    EXPECT_TRUE(statusButton->isHidden());
}

TEST_F(InspectorTest, SeveralNodesShowOnlyTheKeysAllOfThemShare) {
    inspect({clips[0], clips[2]});
    EXPECT_EQ(inspector->title(), "Inspector - Multiple Items");
    EXPECT_EQ(inspector->itemForAttributeWithKey("zuvVolume"), nullptr); // clip2 has none
    EXPECT_EQ(inspector->itemForAttributeWithKey("zuvName"), nullptr);
    // Both clips have a start time, so this isn't a key that one of them lacks: start times get no
    // row when several nodes are inspected.
    EXPECT_EQ(inspector->itemForAttributeWithKey("zuvStart"), nullptr);
    EXPECT_NE(inspector->itemForAttributeWithKey("zuvFadeIn"), nullptr);
    inspect({clips[0], clips[1]});
    EXPECT_NE(inspector->itemForAttributeWithKey("zuvVolume"), nullptr);
}

TEST_F(InspectorTest, PlaylistOffersShuffleAndSave) {
    // The playlist is looked up by its uid, as the project holds a node decoded from the answer
    // and not the one built in the set-up.
    const auto list = project->findNodeWithId(playlistUid);
    inspect({list});
    EXPECT_EQ(inspector->title(), "Inspector - Morning");
    ASSERT_NE(inspector->shufflePlaylistButton(), nullptr);
    EXPECT_EQ(inspector->shufflePlaylistButton()->label(), "Shuffle Playlist");
    EXPECT_TRUE(inspector->shufflePlaylistButton()->enabled());
    EXPECT_FALSE(statusButton->isHidden());
    EXPECT_EQ(statusButton->label(), "Save Playlist As...");
    statusButton->buttonClicked();
    // The window gets the inspected node itself, and just once. Choosing a place to save is left
    // to the window, so the button does no more than pass the node on.
    EXPECT_EQ(window.saved, ZUVProjectClient::NodeList{list});

    // In the past the buttons go.
    project->playoutTime()->takeValues(*today("12:00:00:00"));
    // Two hours after its start the playlist is past. The two buttons react differently: the one
    // for saving is hidden, the one for shuffling stays in place but disabled.
    inspector->setTense();
    EXPECT_TRUE(statusButton->isHidden());
    EXPECT_FALSE(inspector->shufflePlaylistButton()->enabled());
}

TEST_F(InspectorTest, SyncPointComesWithTheChannelsAnswer) {
    inspect({clips[1]});
    auto *syncGroup = inspectorView->groupWithTitle("Sync Point");
    ASSERT_NE(syncGroup, nullptr);
    auto findButton = [&](const QString &label) -> ZUVButton * {
        // The group is looked up on every call, since the channel's answer changes the page and a
        // group kept from before might no longer be the one shown.
        for (QWidget *view : inspectorView->groupWithTitle("Sync Point")->subviews())
            if (auto *b = qobject_cast<ZUVButton *>(view); b && b->label() == label) return b;
        return nullptr;
    };
    ZUVButton *add = findButton("Add");
    ASSERT_NE(add, nullptr);
    // "Add" and "Remove" exclude each other: the clip has no sync point yet, so there is nothing
    // to remove.
    EXPECT_EQ(findButton("Remove"), nullptr);
    requestsUntilMarker();

    add->buttonClicked();
    const auto requests = requestsUntilMarker();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].key, "zuvSyncPoint");
    EXPECT_EQ(requests[0].nodes, std::vector<std::string>{uids[1]});
    const auto sent = A::attributeWithXML(*requests[0].document->firstElementForName("attribute"))->timecodeValue();
    ASSERT_NE(sent, nullptr);
    // A new sync point begins at the clip's own start, which is 10:00:10 for this one. Ticks are
    // compared because they cover the full time with its date.
    EXPECT_EQ(sent->ticks(), clips[1]->startTime()->ticks());
    EXPECT_EQ(inspector->itemForAttributeWithKey("zuvSyncPoint"), nullptr); // nothing changes before the answer

    // The server doesn't react by itself, so the time between request and answer lasts as long as
    // the test wants, and the check above can't be overtaken by a reply.
    answer(requests[0]);
    ASSERT_TRUE(runMainUntil([&] { return inspector->itemForAttributeWithKey("zuvSyncPoint") != nullptr; }));
    EXPECT_NE(findButton("Remove"), nullptr);
    EXPECT_EQ(findButton("Add"), nullptr);
}

TEST_F(InspectorTest, AnsweredChangeUpdatesTheRow) {
    inspect({clips[0]});
    InspectorItem *volume = inspector->itemForAttributeWithKey("zuvVolume");
    ASSERT_NE(volume, nullptr);
    auto *field = qobject_cast<ZUVTextField *>(volume->control());
    ASSERT_NE(field, nullptr);
    requestsUntilMarker();
    field->selectAll();
    QTest::keyClicks(field, "0.25");
    QTest::keyClick(field, Qt::Key_Return);
    const auto requests = requestsUntilMarker();
    ASSERT_EQ(requests.size(), 1u);
    // The edit hasn't touched the project's node: it still has 1.0 and takes 0.25 when the channel
    // confirms the change. A request that is refused therefore needs no undoing here.
    EXPECT_EQ(clips[0]->attributeForKey("zuvVolume")->doubleValue(), 1.0); // the mirror waits for the channel
    answer(requests[0]);
    ASSERT_TRUE(runMainUntil([&] { return clips[0]->attributeForKey("zuvVolume")->doubleValue() == 0.25; }));
    // The item is the one fetched before the edit, so the row is updated in place. Its slider
    // moves too, although the value was typed into the field.
    EXPECT_DOUBLE_EQ(volume->slider()->doubleValue(), 0.25);
    // If setting the controls to the answered value counted as an edit, each answer would cause
    // the next request.
    EXPECT_EQ(requestsUntilMarker().size(), 0u); // showing the answer sends nothing
}

} // namespace

namespace {

// The attached workflows live in "inspectorState" from one run to the next,
// and page 2 shows their visible ports; a state that does not parse leaves none.
TEST(InspectorWorkflowsTest, SavedWorkflowsComeBackInANewInspector) {
    TempFolder folder;
    // The defaults live in a file in the temporary folder, so the test neither reads nor changes
    // the settings of the user who runs it.
    zuv::UserDefaults defaults("inspector", folder.path() + "/inspector.plist");
    auto workflow = ZUVProjectWorkflow::create();
    workflow->setName("Ingest");
    workflow->setAttribute(A::integerAttribute(7, ZUVProjectAttributeFlagWorkflowInput), "Port");
    // The second port differs from the first by the hidden flag, so a single row below means that
    // the flag was kept through saving and loading.
    workflow->setAttribute(A::integerAttribute(1, ZUVProjectAttributeFlagWorkflowInput | ZUVProjectAttributeFlagHidden),
                           "Secret");
    auto root = zuv::XMLNode::element("workflows");
    root->addChild(workflow->encodeToXML());
    const std::string saved = zuv::XMLDocumentString(*root);
    // The state is stored as the bytes of an XML document with the workflows as children of one
    // root.
    defaults.set("inspectorState", zuv::Value(zuv::Value::Data(saved.begin(), saved.end())));

    QWidget panel;
    auto *rows = new ZUVInspectorView(&panel);
    auto *status = new ZUVButton(&panel);
    auto *tabs = new ZUVTabView(&panel);
    auto first = std::make_unique<InspectorController>();
    first->setViews(rows, nullptr, status, tabs);
    first->setResources(&timelinetest::testSkin());
    first->setUserDefaults(&defaults);
    // The saved workflows are read in this call, so the defaults have to be set before it. They
    // are there before page 2 is opened.
    first->awakeFromNib();
    ASSERT_EQ(first->workflowNodes().size(), 1u);
    ZUVTabButton page2;
    page2.setTag(2);
    // The page is switched as the tab view would do it on a click. The inspector goes by the
    // button's tag, so a button that isn't part of the tab view will do.
    first->tabView(tabs, &page2);
    EXPECT_NE(rows->groupWithTitle("#1: Ingest"), nullptr);
    ASSERT_EQ(first->items().size(), 1u); // the hidden port has no row
    EXPECT_EQ(first->items()[0]->key(), "Port");
    EXPECT_EQ(status->label(), "Add workflow");
    EXPECT_FALSE(status->isHidden());

    // A change on page 2 goes to the workflow itself.
    first->inspectorItem(first->items()[0].get(), *A::integerAttribute(9, ZUVProjectAttributeFlagWorkflowInput),
                         {first->workflowNodes()[0]}, false);
    EXPECT_EQ(first->workflowNodes()[0]->attributeForKey("Port")->integerValue(), 9);
    first->saveState();
    // The first inspector is gone before the second uses the same views. What the second one knows
    // can come just from the saved defaults.
    first.reset();

    InspectorController second;
    second.setViews(rows, nullptr, status, tabs);
    second.setUserDefaults(&defaults);
    second.awakeFromNib();
    ASSERT_EQ(second.workflowNodes().size(), 1u);
    EXPECT_EQ(second.workflowNodes()[0]->name().value_or(""), "Ingest");
    EXPECT_EQ(second.workflowNodes()[0]->attributeForKey("Port")->integerValue(), 9);

    // Three bytes that break off within a tag can't be parsed. The inspector has to start with no
    // workflows then, not fail.
    defaults.set("inspectorState", zuv::Value(zuv::Value::Data{'<', 'w', 'o'}));
    InspectorController broken;
    broken.setUserDefaults(&defaults);
    broken.awakeFromNib();
    EXPECT_TRUE(broken.workflowNodes().empty());
}

} // namespace

namespace {

// A workflow project added on page 2 runs in the suite's own daemon: its
// ports come from the daemon, a port's row changes the daemon's value, and
// the saved workflow comes back in a new inspector with a daemon of its own
// that takes the kept value.
class InspectorDaemonTest : public ::testing::Test {
  protected:
    // This takes the place of the file dialog: the test sets the path beforehand, and a click on
    // "Add workflow" gets it at once.
    struct Chooser : InspectorWindow {
        std::string path;
        std::string chooseWorkflowProject() override { return path; }
    };

    ~InspectorDaemonTest() override {
        // Every daemon started here ends by its process id.
        ZUVNKOmdalDaemonSpawner::sharedSpawner().stopAllDaemons();
        // Signal 0 sends nothing and just checks that the process exists. A child that has ended
        // but hasn't been waited for still exists in this sense, so the spawner must have
        // collected it too.
        for (pid_t pid : daemons) EXPECT_NE(kill(pid, 0), 0) << pid;
    }

    // The inspectors of a test share the views and the defaults, so the one before has to be
    // destroyed first. Each comes back with page 2 open, where the workflows have their rows.
    std::unique_ptr<InspectorController> makeInspector() {
        auto inspector = std::make_unique<InspectorController>();
        inspector->setViews(rows, nullptr, status, tabs);
        inspector->setResources(&timelinetest::testSkin());
        inspector->setUserDefaults(&defaults);
        inspector->setWindow(&chooser);
        inspector->awakeFromNib();
        ZUVTabButton page2;
        page2.setTag(2);
        inspector->tabView(tabs, &page2);
        return inspector;
    }

    // The daemons the spawner started that were not running before.
    std::vector<pid_t> newDaemons() {
        std::vector<pid_t> started;
        for (pid_t pid : ZUVNKOmdalDaemonSpawner::sharedSpawner().daemonProcessIds())
            if (std::find(daemons.begin(), daemons.end(), pid) == daemons.end()) started.push_back(pid);
        // What is returned is also remembered, so a daemon is reported once, and the destructor
        // checks that it has ended. Some callers use just this effect and drop the result.
        daemons.insert(daemons.end(), started.begin(), started.end());
        return started;
    }

    // The value of the input port "count" as a client of its own reads it from the workflow's daemon.
    static std::optional<int> daemonCount(const ZUVProjectWorkflow &workflow) {
        const auto client = workflow.client();
        // Until the workflow's daemon can be reached there is no value. Callers ask repeatedly, so
        // an empty result means "not yet" and not a failure.
        if (!client || client->port() <= 0) return std::nullopt;
        auto probe = ZUVNKDURNIXDaemonClient::initWithContext(ZUVNKContext::sharedContext());
        // The value is atomic because the callbacks may run on another thread than the wait. 0
        // means that neither has come yet.
        std::atomic<int> outcome{0}; // 1 connected, 2 failed
        probe->connectToHost(client->host(), client->port(), [&](const ZUVNKDURNIXDaemonClient::Ptr &) { outcome = 1; },
                             [&](const std::string &) { outcome = 2; });
        std::optional<int> count;
        // The daemon is asked over a connection of the test's own, so the answer is what the
        // daemon really holds and not what the inspector believes. A missing workflow or port
        // leaves the result empty.
        if (waitUntil([&] { return outcome != 0; }, std::chrono::seconds(30)) && outcome == 1)
            if (const auto flow = probe->workflowWithIndex(0))
                if (const auto port = flow->portWithName("count")) count = port->intValue();
        probe->disconnect();
        return count;
    }

    TempFolder folder;
    zuv::UserDefaults defaults{"inspector", folder.path() + "/inspector.plist"};
    Chooser chooser;
    QWidget panel;
    ZUVInspectorView *rows = new ZUVInspectorView(&panel);
    ZUVButton *status = new ZUVButton(&panel);
    ZUVTabView *tabs = new ZUVTabView(&panel);
    std::vector<pid_t> daemons;
};

TEST_F(InspectorDaemonTest, AnAddedProjectRunsInTheSuitesDaemonAndComesBack) {
    chooser.path = folder.file("Ingest.omp");
    {
        // The stream is in a block of its own so that the file is closed, and thus fully written,
        // before the daemon reads it.
        std::ofstream project(chooser.path);
        project << R"({"workflows": [{"name": "Ingest", "inputs": [)"
                   R"({"name": "count", "valueType": 2, "value": 3}, {"name": "label", "valueType": 5, "value": "cam"}],)"
                   R"( "outputs": []}]})";
    }
    newDaemons();
    auto first = makeInspector();
    EXPECT_EQ(status->label(), "Add workflow");
    status->buttonClicked();
    // The workflow is listed straight after the click, but without rows: its two ports become
    // known when the daemon has loaded the project.
    ASSERT_EQ(first->workflowNodes().size(), 1u);
    const auto started = newDaemons();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(kill(started[0], 0), 0) << "the daemon runs";

    // The ports come from the daemon once it runs.
    ASSERT_TRUE(runMainUntil([&] { return first->items().size() == 2; }, 30));
    EXPECT_NE(rows->groupWithTitle("#1: Ingest"), nullptr);
    InspectorItem *count = first->items()[0].get();
    EXPECT_EQ(count->name(), "count");
    EXPECT_EQ(count->attribute()->integerValue(), 3);
    auto *field = qobject_cast<ZUVTextField *>(count->control());
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, "9");
    QTest::keyClick(field, Qt::Key_Return);
    const ZUVProjectWorkflow &added = *first->workflowNodes()[0];
    // The node has the new value at once, while the daemon gets it over the connection, which is
    // why the check below polls for up to 30 seconds.
    EXPECT_EQ(added.attributeForKey(count->key())->integerValue(), 9);
    std::optional<int> held;
    EXPECT_TRUE(runMainUntil([&] { return (held = daemonCount(added)) == 9; }, 30)) << held.value_or(-1);

    first->saveState();
    first.reset();
    // The first daemon is ended before the second inspector starts, so a 9 read later can't come
    // from a process that still held it.
    ZUVNKOmdalDaemonSpawner::sharedSpawner().stopAllDaemons();
    EXPECT_NE(kill(started[0], 0), 0) << "ended by its process id";

    // A new inspector starts the kept workflow in a daemon of its own, which takes the kept value.
    auto second = makeInspector();
    ASSERT_EQ(second->workflowNodes().size(), 1u);
    EXPECT_EQ(second->workflowNodes()[0]->name().value_or(""), "Ingest");
    ASSERT_EQ(newDaemons().size(), 1u);
    // The rows are there without a wait this time, because the ports were saved with the workflow
    // and don't have to come from the daemon first.
    ASSERT_EQ(second->items().size(), 2u);
    // The project file still says 3, so a daemon that just loaded it would answer 3. Reading 9
    // shows that the kept value was sent to it.
    EXPECT_TRUE(runMainUntil([&] { return (held = daemonCount(*second->workflowNodes()[0])) == 9; }, 30))
        << held.value_or(-1);
}

TEST_F(InspectorDaemonTest, AProjectTheDaemonCannotRunIsNotKept) {
    chooser.path = folder.file("Broken.omp");
    std::ofstream(chooser.path) << "not a project";
    auto inspector = makeInspector();
    status->buttonClicked();
    // The workflow is added first and taken back when the daemon reports that it can't run it, so
    // for a moment there is one entry.
    ASSERT_EQ(inspector->workflowNodes().size(), 1u);
    // The result isn't needed, but the call notes a daemon started for the broken project, so the
    // destructor also checks that one.
    newDaemons();
    EXPECT_TRUE(runMainUntil([&] { return inspector->workflowNodes().empty(); }, 30));
    EXPECT_TRUE(inspector->items().empty());

    chooser.path = folder.file("missing.omp");
    status->buttonClicked();
    // A path without a file is refused within the click: the list is empty right after it, with no
    // wait as for the broken project.
    EXPECT_TRUE(inspector->workflowNodes().empty());
}

} // namespace
