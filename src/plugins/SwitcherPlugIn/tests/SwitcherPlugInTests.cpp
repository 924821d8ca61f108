// The "Blackmagic ATEM" bundle loaded by the plug-in engine, over the
// simulated switcher kit installed under the test's system root.
#include "core/plugin/interfaces/SwitcherPlugIn.h"
#include "plugins/SwitcherPlugIn/tests/observer/SwitcherTestObserver.h"

#include "core/tests/PlugInTestSupport.h"
#include "platform/devices/testsupport/ZUVSimulatedDeviceKits.h"
#include "platform/devices/ZUVSwitcherKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

using namespace zuv::test;
using namespace zuv::devices;
using namespace zuv::devices::test;

namespace {

const char kStudio[] =
    "<key>Switchers</key><array>"
    "<dict><key>Address</key><string>127.0.0.1</string>"
    "<key>ProductName</key><string>ATEM Studio \xC3\xBC</string>"
    "<key>Inputs</key><array>"
    "<dict><key>LongName</key><string>Camera 1</string><key>ShortName</key><string>CAM1</string>"
    "<key>ID</key><integer>1</integer></dict>"
    "<dict><key>LongName</key><string>Camera 2</string><key>ShortName</key><string>CAM2</string>"
    "<key>ID</key><integer>2</integer></dict>"
    "<dict><key>LongName</key><string>Media Player 1</string><key>ShortName</key><string>MP1</string>"
    "<key>ID</key><integer>3010</integer><key>PortType</key><string>mdpl</string></dict>"
    "<dict><key>LongName</key><string>Camera 3</string><key>ShortName</key><string>CAM3</string>"
    "<key>ID</key><integer>3</integer></dict>"
    "</array>"
    "<key>Keys</key><integer>2</integer>"
    "<key>MediaPlayers</key><array><dict/><dict><key>SourceType</key><string>clip</string></dict></array>"
    "</dict>"
    "<dict><key>Address</key><string>127.0.0.2</string><key>ProductName</key><string>Small</string>"
    "<key>Inputs</key><array><dict><key>LongName</key><string>Only</string><key>ID</key><integer>9</integer>"
    "</dict></array><key>DownstreamKeys</key><integer>0</integer></dict>"
    "</array>";

// What the host's callback received.
struct Received {
    // Events can arrive on another thread, as in the race test, so recordEvent takes this lock
    // before it touches the list.
    std::mutex mutex;
    std::vector<SwitcherEventRecord> events;
    // Handed back to the plug-in for each event; a test sets it to an error to see how a failing
    // callback is treated.
    ZUVErr answer = ZUVPLUGIN_NOERR;
};

// The user pointer must be the Received that was registered along with this function. The record
// is copied, so the list does not depend on the plug-in's record after the return.
ZUVErr recordEvent(ZUVPlugInEntry *, SwitcherEventRecord *event, void *user) {
    auto *received = static_cast<Received *>(user);
    std::lock_guard lock(received->mutex);
    received->events.push_back(*event);
    return received->answer;
}

// The kit's journal lines that set the transition position.
std::vector<std::string> positions(const std::string &journal) {
    std::vector<std::string> out;
    std::istringstream lines(journal);
    // The marker is looked for anywhere in the line, since a line may start with an address. It is
    // 11 characters long, so "float tsps 0.2500" yields "0.2500". Lines without it are skipped and
    // the order is kept.
    for (std::string line; std::getline(lines, line);)
        if (auto at = line.find("float tsps "); at != std::string::npos) out.push_back(line.substr(at + 11));
    return out;
}

class SwitcherPlugInTest : public BuiltPlugInTest {
  protected:
    // Kit and devices are put in place before the instance is loaded. Without the kit the devices
    // are still declared, so the kit is the only thing lacking in that case.
    void start(bool withKit = true) {
        if (withKit) installSwitcherKit();
        declareSimulatedDevices(kStudio);
        // Taken before the load, so that whatever the new instance writes is part of journal(),
        // while lines from earlier tests are left out.
        journalStart_ = switcherJournal().size();
        loadInstance({"SwitcherPlugIn"}, "Blackmagic ATEM");
    }
    // The address is passed on as it is, null included, so that tests can check how the plug-in
    // answers a bad one.
    ZUVErr connect(const char *address = "127.0.0.1") {
        SelectorBlock<SwitcherConnectToParams> b;
        b.p.m_address = address;
        return call(kSwitcherConnectTo, b);
    }
    std::string journal() { return switcherJournal().substr(journalStart_); }
    // For selectors whose answer is all that matters: the block is local, so values the plug-in
    // writes into it are lost. Tests that read results keep their own SelectorBlock and use
    // call().
    template <typename P> ZUVErr run(uint32_t selector, P params) {
        SelectorBlock<P> b;
        b.p = params;
        return call(selector, b);
    }
    // Downstream keys, keys and the players' playing and loop switches share this record of a
    // number and an on/off value, so one helper serves them all.
    ZUVErr onAir(uint32_t selector, int32_t id, int32_t set) { return run(selector, SwitcherOnAirParams{id, set}); }

    TempRoots roots;
    size_t journalStart_ = 0;
};

// First in the program: the kit's module is loaded once per process.
TEST_F(SwitcherPlugInTest, WithoutTheKitNothingIsReady) {
    start(false);
    EXPECT_EQ(connect(), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    SelectorBlock<SwitcherFlagParams> flag;
    // The flag starts at 7 so that the 0 expected below proves that the selector clears it even
    // when it fails.
    flag.p = {int32_t(kSwitcherPropertyInTransition), 7};
    EXPECT_EQ(call(kSwitcherGetFlag, flag), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    EXPECT_EQ(copyOf(flag.p.m_flag), 0);
}

TEST_F(SwitcherPlugInTest, Identity) {
    start();
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "Blackmagic ATEM", &plugIn), ZUVPLUGIN_NOERR);
    expectIdentity(&engine.engine, plugIn,
                   {"Blackmagic ATEM", "Blackmagic ATEM PlugIn", ZUV_FOURCC('D', 'E', 'V', 'I'),
                    ZUV_FOURCC('B', 'M', 'A', 'T'), 4, 136, "64BEAA77-389A-4ABC-BD9E-C14AA1C89458"},
                   {{kSwitcherSetCallback, 16}, {kSwitcherSetInt, 12}, {kSwitcherPerformTransition, 16},
                    {kSwitcherGetInputID, 16}, {kSwitcherSetMediaPlayerAtBeginning, 4}, {kSwitcherGetName, 8}});
    ZUVPlugInParams none;
    ZUVPlugInParams_reset(&none);
    // An unknown selector must be told apart from one that failed, hence its own error code. The
    // call goes straight to the engine with an empty parameter block.
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&engine.engine, instance, ZUV_FOURCC('x', 'x', 'x', 'x'), &none),
              ZUVPLUGIN_NO_ANSWER_ERR);
}

// The instance is loaded with the kit present but has no switcher yet. The error codes differ from
// selector to selector, and callers may depend on which one they get.
TEST_F(SwitcherPlugInTest, BeforeConnectingNothingIsReady) {
    start();
    SelectorBlock<SwitcherFlagParams> flag;
    flag.p = {int32_t(kSwitcherPropertyInTransition), 7};
    EXPECT_EQ(call(kSwitcherGetFlag, flag), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    EXPECT_EQ(copyOf(flag.p.m_flag), 0);
    EXPECT_EQ(run(kSwitcherSetProgramInput, SwitcherInputParams{1}), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    // A cut without a connection answers with a failed device, unlike the property selectors
    // around it, which answer that the device is not ready.
    EXPECT_EQ(run(kSwitcherPerformCut, int32_t(0)), ZUVPLUGIN_DEVICE_FAILED_ERR);
    EXPECT_EQ(run(kSwitcherGetInputID, SwitcherGetInputIDParams{0, 1, 0}), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    EXPECT_EQ(onAir(kSwitcherSetKeyOnAir, 1, 1), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    // The player number is judged against the players known so far. There are none before
    // connecting, so even number 1 is a parameter error.
    EXPECT_EQ(onAir(kSwitcherSetMediaPlayerPlaying, 1, 1), ZUVPLUGIN_PARAM_ERR) << "no player";
    // 10 and 25 are values that pass the parameter check in TimedTransitionSteps, so the error
    // here can only come from the lack of a device.
    EXPECT_EQ(run(kSwitcherPerformTransition, SwitcherPerformTransitionParams{10, 25, 0}),
              ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    EXPECT_EQ(connect(nullptr), ZUVPLUGIN_PARAM_ERR);
    // No switcher is declared at this address, which is a connection error and not a parameter
    // error as for null.
    EXPECT_EQ(connect("127.0.0.9"), ZUVPLUGIN_CONNECT_ERR);
}

TEST_F(SwitcherPlugInTest, TheObserverMustBeAnInstance) {
    start();
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "Blackmagic ATEM", &plugIn), ZUVPLUGIN_NOERR);
    // The entry found by name is the plug-in itself, not an instance made from it, and must be
    // refused. The next call passes the switcher's own instance, which is accepted.
    EXPECT_EQ(run(kSwitcherSetObserver, SwitcherSetObserverParams{plugIn}), ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    EXPECT_EQ(run(kSwitcherSetObserver, SwitcherSetObserverParams{instance}), ZUVPLUGIN_NOERR);
}

TEST_F(SwitcherPlugInTest, ConnectsAndNamesTheDevice) {
    start();
    ASSERT_EQ(connect(), ZUVPLUGIN_NOERR);
    SelectorBlock<SwitcherGetNameParams> name;
    ASSERT_EQ(call(kSwitcherGetName, name), ZUVPLUGIN_NOERR);
    // The device gives its name in UTF-8, where the last letter is the two bytes C3 BC; the
    // selector returns it as the single byte 9F.
    EXPECT_STREQ(copyOf(name.p.m_name), "ATEM Studio \x9F") << "Mac Roman";
    // The second switcher has no downstream keys: the connection stands without them.
    ASSERT_EQ(connect("127.0.0.2"), ZUVPLUGIN_NOERR);
    // The block still holds the first name, so this also shows that the shorter name replaces it
    // completely.
    ASSERT_EQ(call(kSwitcherGetName, name), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(copyOf(name.p.m_name), "Small");
    // With no downstream keys even number 1 is out of range.
    EXPECT_EQ(onAir(kSwitcherSetDownstreamKeyOnAir, 1, 1), ZUVPLUGIN_PARAM_ERR);
}

TEST_F(SwitcherPlugInTest, ReadsAndWritesTheMixEffectBlock) {
    start();
    ASSERT_EQ(connect(), ZUVPLUGIN_NOERR);
    EXPECT_EQ(run(kSwitcherSetProgramInput, SwitcherInputParams{3}), ZUVPLUGIN_NOERR);
    EXPECT_EQ(run(kSwitcherSetPreviewInput, SwitcherInputParams{3010}), ZUVPLUGIN_NOERR);
    SelectorBlock<SwitcherInputParams> input;
    ASSERT_EQ(call(kSwitcherGetProgramInput, input), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(input.p.m_value), 3);
    // The preview input was set through its own selector and is read here through the general
    // integer one, so both must reach the same property.
    SelectorBlock<SwitcherIntParams> value;
    value.p.m_property = int32_t(kSwitcherPropertyPreviewInput);
    ASSERT_EQ(call(kSwitcherGetInt, value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(value.p.m_value), 3010);
    EXPECT_EQ(run(kSwitcherSetInt, SwitcherIntParams{int32_t(ZUV_FOURCC('n', 'o', 'n', 'e')), 1}),
              ZUVPLUGIN_DEVICE_FAILED_ERR)
        << "a property the block lacks";
    // Here it is the other way round: the general selector writes and the dedicated one reads.
    // 0.25 has an exact binary form, so nothing is lost on the way.
    EXPECT_EQ(run(kSwitcherSetFloat, SwitcherFloatParams{int32_t(kSwitcherPropertyTransitionPosition), 0.25}),
              ZUVPLUGIN_NOERR);
    SelectorBlock<SwitcherTransitionPositionParams> position;
    ASSERT_EQ(call(kSwitcherGetTransitionPosition, position), ZUVPLUGIN_NOERR);
    EXPECT_DOUBLE_EQ(copyOf(position.p.m_value), 0.25);
    EXPECT_EQ(run(kSwitcherSetFlag, SwitcherFlagParams{int32_t(kSwitcherPropertyInTransition), 1}), ZUVPLUGIN_NOERR);
    SelectorBlock<SwitcherInTransitionParams> inTransition;
    ASSERT_EQ(call(kSwitcherGetInTransition, inTransition), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(inTransition.p.m_flag), 1);
    EXPECT_EQ(run(kSwitcherPerformCut, int32_t(0)), ZUVPLUGIN_NOERR);
    EXPECT_EQ(run(kSwitcherPerformAutoTransition, int32_t(0)), ZUVPLUGIN_NOERR);
    EXPECT_EQ(run(kSwitcherPerformFadeToBlack, int32_t(0)), ZUVPLUGIN_NOERR);
    // Only the presence of these lines is checked, not their order or what else the journal holds.
    const std::string j = journal();
    for (const char *line : {"int pgip 3\n", "int pvip 3010\n", "cut\n", "auto\n", "fade to black\n"})
        EXPECT_NE(j.find(line), std::string::npos) << line;
}

TEST_F(SwitcherPlugInTest, TimedTransitionSteps) {
    start();
    ASSERT_EQ(connect(), ZUVPLUGIN_NOERR);
    // A zero in either of the first two values is refused before any position is written.
    EXPECT_EQ(run(kSwitcherPerformTransition, SwitcherPerformTransitionParams{0, 25, 0}), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(run(kSwitcherPerformTransition, SwitcherPerformTransitionParams{10, 0, 0}), ZUVPLUGIN_PARAM_ERR);

    // An offset into journal(), not into the whole switcher journal, so it must be applied to
    // journal() again below.
    size_t mark = journal().size();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run(kSwitcherPerformTransition, SwitcherPerformTransitionParams{10, 25, 0}), ZUVPLUGIN_NOERR);
    // The call has to block until the transition is over. The bound below comes to 19 * 20 - 20 =
    // 360 ms, which a call that returned at once and stepped in the background would miss.
    const auto took = std::chrono::steady_clock::now() - started;
    // The list expected for 10 and 25 has 21 entries: 0.0000, then 0.0500 to 0.9500 in 19 steps,
    // then 1.0000.
    std::vector<std::string> expected{"0.0000"};
    for (int i = 1; i <= 19; ++i) {
        char text[16];
        // Comparing text with four decimals hides rounding noise: 3 * 0.05 is slightly above 0.15
        // in binary but prints as 0.1500.
        std::snprintf(text, sizeof text, "%.4f", i * 0.05);
        expected.push_back(text);
    }
    expected.push_back("1.0000");
    EXPECT_EQ(positions(journal().substr(mark)), expected);
    // 19 steps 20 ms apart (a sleep never ends early).
    EXPECT_GE(took, std::chrono::milliseconds(19 * 20 - 20));

    // Moved forward, or the 21 positions of the first transition would be counted again.
    mark = journal().size();
    ASSERT_EQ(run(kSwitcherPerformTransition, SwitcherPerformTransitionParams{1, 25, 1}), ZUVPLUGIN_NOERR);
    // Both ends are written even when no step lies between them.
    EXPECT_EQ(positions(journal().substr(mark)), (std::vector<std::string>{"0.0000", "1.0000"}));
}

TEST_F(SwitcherPlugInTest, KeysGoOnAir) {
    start();
    ASSERT_EQ(connect(), ZUVPLUGIN_NOERR);
    // Numbers count from 1, so 0 and 3 fall on either side of the two downstream keys. Ordinary
    // keys have the same range below but answer with a not-found error instead.
    EXPECT_EQ(onAir(kSwitcherSetDownstreamKeyOnAir, 3, 1), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(onAir(kSwitcherSetDownstreamKeyOnAir, 0, 1), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(onAir(kSwitcherSetDownstreamKeyOnAir, 2, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(onAir(kSwitcherSetKeyOnAir, 3, 1), ZUVPLUGIN_NOT_FOUND_ERR) << "the block has two keys";
    EXPECT_EQ(onAir(kSwitcherSetKeyOnAir, 0, 1), ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(onAir(kSwitcherSetKeyOnAir, 2, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(onAir(kSwitcherSetKeyOnAir, 2, 0), ZUVPLUGIN_NOERR);
    // The whole journal is compared, so the four refused calls must have left no line: only the
    // discovery, the connection and the three accepted changes appear, in call order.
    EXPECT_EQ(journal(), "discovery\nconnect 127.0.0.1\n127.0.0.1 downstream key 2 on\n127.0.0.1 key 2 on\n"
                         "127.0.0.1 key 2 off\n");
}

TEST_F(SwitcherPlugInTest, MediaPlayers) {
    start();
    ASSERT_EQ(connect(), ZUVPLUGIN_NOERR);
    // Players count from 1 and the switcher has two, so 3 and 0 are both refused.
    EXPECT_EQ(onAir(kSwitcherSetMediaPlayerPlaying, 3, 1), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(run(kSwitcherSetMediaPlayerAtBeginning, int32_t(0)), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(onAir(kSwitcherSetMediaPlayerPlaying, 1, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(onAir(kSwitcherSetMediaPlayerLoop, 2, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(run(kSwitcherSetMediaPlayerAtBeginning, int32_t(2)), ZUVPLUGIN_NOERR);
    EXPECT_EQ(run(kSwitcherSetMediaPlayerClipFrame, SwitcherClipFrameParams{2, 50}), ZUVPLUGIN_NOERR);
    // Still and clip go through separate selectors but end in the same kind of journal line, told
    // apart by the codes smps and smpc.
    EXPECT_EQ(run(kSwitcherSetMediaPlayerSourceTypeStill, SwitcherSourceParams{1, 7}), ZUVPLUGIN_NOERR);
    EXPECT_EQ(run(kSwitcherSetMediaPlayerSourceTypeClip, SwitcherSourceParams{2, 1}), ZUVPLUGIN_NOERR);
    EXPECT_EQ(journal(), "discovery\nconnect 127.0.0.1\n127.0.0.1 media player 1 playing on\n127.0.0.1 media player 2 loop on\n"
                         "127.0.0.1 media player 2 at beginning\n127.0.0.1 media player 2 clip frame 50\n"
                         "127.0.0.1 media player 1 source smps 7\n127.0.0.1 media player 2 source smpc 1\n");
}

TEST_F(SwitcherPlugInTest, InputIdsByPortType) {
    start();
    ASSERT_EQ(connect(), ZUVPLUGIN_NOERR);
    const int32_t external = int32_t(switcherCode("extn")), mediaPlayer = int32_t(switcherCode("mdpl"));
    struct Case {
        int32_t portType, index;
        ZUVErr answer;
        // The value expected in the record after the call; -1 stands for a field left untouched.
        int64_t id;
    } cases[] = {
        {external, 1, ZUVPLUGIN_NOERR, 1},  {external, 3, ZUVPLUGIN_NOERR, 3},
        {mediaPlayer, 1, ZUVPLUGIN_NOERR, 3010}, {mediaPlayer, 2, ZUVPLUGIN_NOT_FOUND_ERR, -1},
        {external, 0, ZUVPLUGIN_NOT_FOUND_ERR, -1},
    };
    // The index counts from 1 within one port type. External 3 is Camera 3 although it stands
    // fourth in the list, because the media player before it is not counted.
    for (const Case &c : cases) {
        SelectorBlock<SwitcherGetInputIDParams> b;
        // The ID starts at -1 so that a failed search shows that it wrote nothing, unlike the flag
        // selector, which clears its result on failure.
        b.p = {c.portType, c.index, -1};
        EXPECT_EQ(call(kSwitcherGetInputID, b), c.answer) << c.index;
        EXPECT_EQ(copyOf(b.p.m_inputID), c.id) << c.index;
    }
}

TEST_F(SwitcherPlugInTest, ChangesReachCallbackAndObserver) {
    // The observer's bundle has to be in the engine's folder before start() loads from it.
    installBundle(engine.folder.path(), "SwitcherTestObserver");
    start();
    ZUVPlugInEntry *observer = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "SwitcherTestObserver", &observer),
              ZUVPLUGIN_NOERR);
    Received received;
    EXPECT_EQ(run(kSwitcherSetObserver, SwitcherSetObserverParams{nullptr}), ZUVPLUGIN_PARAM_ERR);
    ASSERT_EQ(run(kSwitcherSetObserver, SwitcherSetObserverParams{observer}), ZUVPLUGIN_NOERR);
    // Observer and callback are both set before connecting and must carry over into the
    // connection.
    ASSERT_EQ(run(kSwitcherSetCallback, SwitcherSetCallbackParams{recordEvent, &received}), ZUVPLUGIN_NOERR);
    ASSERT_EQ(connect(), ZUVPLUGIN_NOERR);

    ASSERT_TRUE(changeSwitcherInputProperty("127.0.0.1", 2, kSwitcherInputPropertyPortType, switcherCode("extn")));
    // The observer runs in this process, so the test reads its instance data directly. The cast
    // holds because that bundle declares the same struct as its locals.
    auto &seen = *static_cast<SwitcherTestObserverLocals *>(observer->m_locals);
    // Read without the lock straight after the change: the event must have been delivered by the
    // time the change call returns.
    ASSERT_EQ(received.events.size(), 1u);
    for (const SwitcherEventRecord &e : {received.events[0], seen.last}) {
        EXPECT_EQ(e.m_event, kSwitcherEventInputPropertyChanged);
        EXPECT_EQ(e.m_input_id, 2);
        EXPECT_EQ(uint32_t(e.m_input_property), kSwitcherInputPropertyPortType);
    }
    EXPECT_EQ(seen.count, 1);

    // From here on the callback fails. The observer must still get the event, so its count goes on
    // to 2.
    received.answer = ZUVPLUGIN_DEVICE_FAILED_ERR;
    ASSERT_TRUE(changeSwitcherBlockProperty("127.0.0.1", kSwitcherPropertyProgramInput, 2));
    ASSERT_EQ(received.events.size(), 2u);
    EXPECT_EQ(received.events[1].m_event, kSwitcherEventMixEffectBlockPropertyChanged);
    EXPECT_EQ(uint32_t(received.events[1].m_mixeffectblock_property), kSwitcherPropertyProgramInput);
    // The block event concerns no input, yet the ID is still 2 from the input event before it. A
    // receiver must look at m_event first to know which fields count.
    EXPECT_EQ(received.events[1].m_input_id, 2) << "fields an event does not set keep their values";
    EXPECT_EQ(seen.count, 2);
    EXPECT_TRUE(wasReported(ZUVPLUGIN_DEVICE_FAILED_ERR)) << "the callback's failure is reported";

    // A new connection lets the old monitors go.
    ASSERT_EQ(connect("127.0.0.2"), ZUVPLUGIN_NOERR);
    EXPECT_FALSE(changeSwitcherBlockProperty("127.0.0.1", kSwitcherPropertyProgramInput, 1));
    // The switcher instance still has this observer set when it is freed, and freeing must succeed
    // all the same.
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, observer), ZUVPLUGIN_NOERR);
}

// The kit reports from its own threads while the host reconnects and frees
// instances: no report may reach a freed instance or monitor.
TEST_F(SwitcherPlugInTest, ReportsRaceReconnectionAndFreeing) {
    start();
    Received received;
    std::atomic<bool> stop{false};
    // Results are ignored because at any moment there may be no connected instance to report to.
    std::thread panel([&] {
        while (!stop) {
            changeSwitcherBlockProperty("127.0.0.1", kSwitcherPropertyProgramInput, 1);
            changeSwitcherInputProperty("127.0.0.1", 0, kSwitcherInputPropertyPortType, 0);
        }
    });
    for (int i = 0; i < 50; ++i) {
        ZUVPlugInEntry *other = nullptr;
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "Blackmagic ATEM", &other),
                  ZUVPLUGIN_NOERR);
        SelectorBlock<SwitcherSetCallbackParams> callback;
        callback.p = {recordEvent, &received};
        // Set before connecting, so that reports can reach the callback from the first moment of
        // the connection.
        ASSERT_EQ(callSelector(&engine.engine, other, kSwitcherSetCallback, callback), ZUVPLUGIN_NOERR);
        SelectorBlock<SwitcherConnectToParams> address;
        address.p.m_address = "127.0.0.1";
        ASSERT_EQ(callSelector(&engine.engine, other, kSwitcherConnectTo, address), ZUVPLUGIN_NOERR);
        // The second connection to the same address replaces the first while reports keep coming,
        // which exercises the release of monitors in use. Freeing the instance right after does
        // the same for the instance itself.
        ASSERT_EQ(callSelector(&engine.engine, other, kSwitcherConnectTo, address), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, other), ZUVPLUGIN_NOERR);
    }
    stop = true;
    // Once the thread has ended, the list can be cleared and read without the lock.
    panel.join();
    // The instance of the fixture still hears what happens after the race.
    received.events.clear();
    ASSERT_EQ(run(kSwitcherSetCallback, SwitcherSetCallbackParams{recordEvent, &received}), ZUVPLUGIN_NOERR);
    ASSERT_EQ(connect(), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(changeSwitcherBlockProperty("127.0.0.1", kSwitcherPropertyPreviewInput, 2));
    // Exactly one: the 50 freed instances shared this same record, so any of them still listening
    // would add an event.
    EXPECT_EQ(received.events.size(), 1u);
}

} // namespace
