// The engine settings: device choice, display-mode search and derived values
// on declared simulated cards and the null audio device.
#include "engine/tests/EngineTestCards.h"
#include "core/cs/ZUVCSTimecode.h"
#include "model/ZUVProjectTimecode.h"
#include "engine/ZUVVantorPreferences.h"

using namespace enginetest;

namespace {

// A configuration list: format, rate index, interlace, device kind, audio channels.
std::vector<std::string> configuration(const std::string &format, int rate, int interlace, int device,
                                       int audioChannels = 2, int liveInput = 0) {
    // Every slot starts as "0", so entries not assigned below read as zero. The length matters as
    // much as the contents: a list cut to 26 entries is refused outright.
    std::vector<std::string> list(27, "0");
    list[0] = format;
    list[1] = std::to_string(rate);
    list[2] = std::to_string(interlace);
    list[7] = "1";
    // This is a request, not a promise. The configured count can come out lower, as when 16 is
    // asked for and the device has 2 or 8 outputs.
    list[10] = std::to_string(liveInput);
    list[14] = "YES";
    list[19] = std::to_string(device);
    list[20] = "0.5";
    list[21] = std::to_string(audioChannels);
    list[22] = "3";
    list[24] = "1.5";
    list[25] = "320";
    list[26] = "180";
    return list;
}

// The mode ids and their order are what the tests check. Modes 2, 3, 5 and 6 share 1920x1080 at 25
// fps, and 2, 3 and 6 differ only in name and id, so the scan type has to come from the name. Mode
// 5 adds the "raw " pixel format and stands before 6, so a search that ignored that format would
// stop at 5. Insert new modes with care, since the first match wins.
Value ajaCard(const std::string &audioName = "AJA Kona Audio", int channels = 8) {
    return card("AJA", "AjaV",
                {mode("AJA 1080i 29.97 8 Bit", 1, 1920, 1080, 29.97), mode("AJA 1080psf 25 8 Bit", 2, 1920, 1080, 25),
                 mode("AJA 1080p 25 8 Bit", 3, 1920, 1080, 25), mode("AJA PAL DV 8 Bit", 4, 720, 576, 25),
                 mode("AJA 1080i 25 RGBA", 5, 1920, 1080, 25, {"raw "}), mode("AJA 1080i 25 8 Bit", 6, 1920, 1080, 25)},
                {audio(audioName, channels, 2)});
}

// Puts the settings and the process-wide frame rate back to a known state before each test,
// because the tests change both.
class VantorPreferences : public CardsTest {
  protected:
    void SetUp() override {
        CardsTest::SetUp();
        zuv::UserDefaults::standard().registerDefaults(ZUVVantorPreferences::registeredDefaults());
        // An explicitly stored value would win over the registered default, so these three keys
        // are cleared to let the defaults show through.
        zuv::UserDefaults::standard().remove("treatPSFasP");
        zuv::UserDefaults::standard().remove("preRollSeconds");
        zuv::UserDefaults::standard().remove("referenceTimecodeType");
        // The project timecode and the core timecode hold the rate separately, so both are set to
        // 25 fps (index 2). Tests that configure 29.97 would otherwise leave index 3 behind for
        // the next one.
        ZUVProjectTimecode::fps25();
        zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex(2));
    }
};

} // namespace

TEST_F(VantorPreferences, ScreenWithoutSoundCardTakesTheNullDeviceAsBuiltInOutput) {
    ZUVVantorPreferences prefs;
    auto failure = prefs.configureWithArguments(configuration("HD 1080i25", 2, 0, 0, 16));
    // The streamed *failure is evaluated only when the assertion fails, which is exactly when
    // there is a text to read.
    ASSERT_FALSE(failure) << *failure;
    ASSERT_TRUE(prefs.videoOutputComponent());
    EXPECT_EQ(prefs.videoOutputComponent()->name(), "Screen");
    ASSERT_TRUE(prefs.audioDevice());
    EXPECT_EQ(prefs.audioDevice()->name(), zuv::kNullAudioDeviceName);
    EXPECT_TRUE(prefs.audioDevice()->builtInOutput());
    EXPECT_EQ(prefs.audioChannels(), 2); // lowered to the device's two outputs
    EXPECT_EQ(prefs.videoOutputComponent()->displayMode()->name(), "HD 1080i25");
    EXPECT_EQ(prefs.videoOutputComponent()->interlaceMode(), 0);
    EXPECT_FALSE(prefs.videoOutputComponent()->open()); // the screen opens nothing
    EXPECT_EQ(prefs.videoModeDescription(), "1920x1080 (16:9), 25.00 fps, upper field");
    EXPECT_FLOAT_EQ(prefs.clearBufferLatency(), 0.3f);
    EXPECT_FLOAT_EQ(prefs.videoBufferSeconds(), 0.5f);
    EXPECT_EQ(prefs.audioFrameDelay(), 3);
    // Six seconds of pre-roll at 25 fps: 6.0 x 25 = 150.
    EXPECT_EQ(prefs.preRollFrames(), 150);
    EXPECT_FALSE(prefs.isSDMode());
    EXPECT_TRUE(prefs.is16to9Mode());
}

TEST_F(VantorPreferences, FailureTexts) {
    // Each row brings its own audio environment and card list, so it doesn't depend on the row
    // before it. The last row is the counterpart of the screen's fallback: a card with no mode of
    // the right interlace fails instead of taking the nearest one.
    struct Case {
        const char *name;
        const char *environment;
        Value::Array cards;
        int device;
        std::string format;
        const char *expected;
    } cases[] = {
        {"AJA card whose audio device lacks the prefix", "virtual", {ajaCard("Kona Audio")}, 1, "HD 1080i25",
         "No audio device found"},
        {"no Blackmagic card", "virtual", {ajaCard()}, 2, "HD 1080i25", "No video device found"},
        {"screen with an emptied device list", "none", {}, 0, "HD 1080i25", "No audio device found"},
        {"DV format on a card whose DV mode has another rate", "virtual",
         {card("AJA", "AjaV", {mode("AJA 1080i 25 8 Bit", 1, 1920, 1080, 25), mode("AJA NTSC DV 8 Bit", 2, 720, 576, 29.97)},
               {audio("AJA Audio", 8)})},
         1, "SD PAL DV", "No matching video mode found"},
        {"card modes of the right size and rate but the wrong interlace", "virtual",
         {card("AJA", "AjaV", {mode("AJA 1080p 25 8 Bit", 1, 1920, 1080, 25)}, {audio("AJA Audio", 8)})}, 1,
         "HD 1080i25", "No matching video mode found"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        setenv(zuv::kAudioDevicesEnvironment, c.environment, 1);
        declareCards(c.cards);
        // Created only after the environment and the cards are in place, so that it sees this
        // row's devices.
        ZUVVantorPreferences prefs;
        auto failure = prefs.configureWithArguments(configuration(c.format, 2, 0, c.device));
        // Guards the dereference below. A missing failure ends the whole test here, while a wrong
        // text only marks the row and lets the loop go on.
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, c.expected);
    }
}

TEST_F(VantorPreferences, ShortListIsRefusedBeforeTheFrameRateChanges) {
    ZUVVantorPreferences prefs;
    // Asks for rate index 3 while the fixture has set 2, so that a rate applied before the length
    // check would show up as 3.
    auto list = configuration("HD 1080i29.97", 3, 0, 0);
    // One entry fewer than the full 27.
    list.resize(26);
    auto failure = prefs.configureWithArguments(list);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "Invalid configuration list");
    EXPECT_EQ(ZUVProjectTimecode::currentFrameRate(), 2u);
    EXPECT_FALSE(prefs.videoOutputComponent());
}

TEST_F(VantorPreferences, AJACardChoosesTheFirstModePassingEveryTest) {
    declareCards({ajaCard()});
    ZUVVantorPreferences prefs;
    ASSERT_EQ(prefs.videoComponents().size(), 1u);
    // Walking the card's list: mode 1 has the wrong rate, 2 and 3 are psf and p, 4 has the wrong
    // size and 5 is RGBA, which leaves 6.
    auto failure = prefs.configureWithArguments(configuration("HD 1080i25", 2, 0, 1, 16));
    ASSERT_FALSE(failure) << *failure;
    EXPECT_EQ(prefs.videoOutputComponent()->name(), "AJA");
    // the RGBA mode (listed first among 25 fps interlaced) is passed over without live input
    EXPECT_EQ(prefs.videoOutputComponent()->displayMode()->modeID(), 6);
    EXPECT_FALSE(prefs.videoOutputComponent()->sendRGBA());
    EXPECT_EQ(prefs.audioDevice()->name(), "AJA Kona Audio");
    EXPECT_EQ(prefs.audioChannels(), 8); // 16 asked for, the device has 8

    // live input through wants the RGBA mode
    ZUVVantorPreferences live;
    // The last argument is the live input flag and the 2 before it is the channel count. With the
    // flag set, the choice between the otherwise equal modes 5 and 6 turns round.
    ASSERT_FALSE(live.configureWithArguments(configuration("HD 1080i25", 2, 0, 1, 2, 1)));
    EXPECT_EQ(live.videoOutputComponent()->displayMode()->modeID(), 5);
    EXPECT_TRUE(live.videoOutputComponent()->sendRGBA());

    // a DV format takes the PAL DV mode (interlace 1)
    ZUVVantorPreferences dv;
    ASSERT_FALSE(dv.configureWithArguments(configuration("SD PAL DV", 2, 1, 1)));
    EXPECT_EQ(dv.videoOutputComponent()->displayMode()->modeID(), 4);
    EXPECT_TRUE(dv.isSDMode());
}

TEST_F(VantorPreferences, PreRollAt2997AndFrameRateIndexOutOfRange) {
    ZUVVantorPreferences prefs;
    ASSERT_FALSE(prefs.configureWithArguments(configuration("HD 1080i29.97", 3, 0, 0)));
    // 6.0 x 29.97 is 179.82, and the fraction is dropped, not rounded up to 180.
    EXPECT_EQ(prefs.preRollFrames(), 179); // 6.0 s at 29.97 fps
    EXPECT_EQ(ZUVProjectTimecode::currentFrameRate(), 3u);
    // Configuring has to carry the new rate to the core timecode as well as to the project
    // timecode, so the core is asked separately.
    double coreRate = 0;
    zuvCSTimecode_getRealFramesPerSecond(&coreRate);
    EXPECT_NEAR(coreRate, 29.97, 0.01);

    // index 9 keeps 29.97, and the search compares against it
    ZUVVantorPreferences unchanged;
    // Relies on the configuration above having left the shared rate at index 3. Run on its own
    // after the fixture's setup, the kept rate would be 25 fps and the 29.97 format would be
    // compared against that.
    ASSERT_FALSE(unchanged.configureWithArguments(configuration("HD 1080i29.97", 9, 0, 0)));
    EXPECT_EQ(ZUVProjectTimecode::currentFrameRate(), 3u);
    EXPECT_EQ(unchanged.videoOutputComponent()->displayMode()->name(), "HD 1080i29.97");
}

TEST_F(VantorPreferences, ScreenFallsBackToTheLastCandidateWhenNoneMatchesExactly) {
    ZUVVantorPreferences prefs;
    // lower field asked for a format whose own interlace is upper field
    ASSERT_FALSE(prefs.configureWithArguments(configuration("HD 1080i25", 2, 1, 0)));
    EXPECT_EQ(prefs.videoOutputComponent()->displayMode()->name(), "HD 1080i25");
    // The interlace reported is the one asked for, not the format's own, and the description
    // follows it: the same format reads "upper field" when configured with interlace 0.
    EXPECT_EQ(prefs.videoOutputComponent()->interlaceMode(), 1);
    EXPECT_EQ(prefs.videoModeDescription(), "1920x1080 (16:9), 25.00 fps, lower field");
}

TEST_F(VantorPreferences, LTCDevicesAreFoundByTheirExactNames) {
    // The second card's audio device is named "LTC In" so that one set of cards serves both
    // lookups, by card name and by audio device name.
    declareCards({ajaCard(), card("Blackmagic DeckLink", "BMAG", {mode("Blackmagic 1080i50 8 Bit", 1, 1920, 1080, 25)},
                                  {audio("LTC In", 2, 2)})});
    auto &defaults = zuv::UserDefaults::standard();
    // Type 2 looks the timecode source up among the cards, type 1 among the audio inputs. The
    // stored name carries a prefix, "LTC @ " or "LTC Audio @ ", before the device's own name.
    defaults.set("referenceTimecodeType", 2);
    defaults.set("referenceLTCAJADevice", "LTC @ Blackmagic DeckLink");
    {
        // The lookup happens during construction, so each change of the defaults needs a new
        // object.
        ZUVVantorPreferences prefs;
        ASSERT_TRUE(prefs.ltcAJADevice());
        EXPECT_EQ(prefs.ltcAJADevice()->name(), "Blackmagic DeckLink");
    }
    // "Blackmagic" is only the beginning of the card's name, and a partial name must not match.
    defaults.set("referenceLTCAJADevice", "LTC @ Blackmagic");
    EXPECT_FALSE(ZUVVantorPreferences().ltcAJADevice());
    defaults.set("referenceTimecodeType", 1);
    defaults.set("referenceLTCAudioDevice", "LTC Audio @ LTC In");
    {
        ZUVVantorPreferences prefs;
        ASSERT_TRUE(prefs.ltcAudioInputDevice());
        EXPECT_EQ(prefs.ltcAudioInputDevice()->name(), "LTC In");
        EXPECT_FALSE(prefs.ltcAJADevice());
    }
    // The fixture clears referenceTimecodeType but not these two keys, so they are removed here.
    defaults.remove("referenceLTCAJADevice");
    defaults.remove("referenceLTCAudioDevice");
}

TEST_F(VantorPreferences, DefaultsAreReadAtCreation) {
    auto &defaults = zuv::UserDefaults::standard();
    // A stored port of 0 isn't used as it stands: the object reports 5509 instead.
    defaults.set("tcpPort", 0);
    defaults.set("broadcastMIDITimecode", 2);
    defaults.set("broadcastMIDIDevice", "MIDI Out");
    ZUVVantorPreferences prefs;
    EXPECT_EQ(prefs.tcpPort(), 5509);
    EXPECT_EQ(prefs.midiOutputDevice(), "MIDI Out");
    // This and the next three values are not set in this test, so they show what a new object
    // holds by default.
    EXPECT_TRUE(prefs.offlineRendering());
    EXPECT_EQ(prefs.liveInputExtraFrames(), 3);
    EXPECT_EQ(prefs.streamingDelaySeconds(), 2);
    EXPECT_FLOAT_EQ(prefs.decoderReadBufferSeconds(), 5.0f);
    defaults.set("tcpPort", 15509);
    // The device name stays stored, yet with the broadcast setting at 0 the output device comes
    // back empty.
    defaults.set("broadcastMIDITimecode", 0);
    ZUVVantorPreferences other;
    EXPECT_EQ(other.tcpPort(), 15509);
    EXPECT_EQ(other.midiOutputDevice(), "");
    // The fixture doesn't clear these keys, and left in place they would reach later tests.
    defaults.remove("tcpPort");
    defaults.remove("broadcastMIDITimecode");
    defaults.remove("broadcastMIDIDevice");
}

// The stage threads' raised priority: on unless the setting says "off" (or another false value),
// from the command line's "-engineThreadPriority" as from the stored preferences.
TEST_F(VantorPreferences, EngineThreadPrioritySettingTurnsTheRaiseOff) {
    // The rows cover both spellings of "off", since the comparison must ignore case, and the first
    // row passes no argument to show that the raise is on by default.
    struct Case {
        std::vector<std::string> arguments;
        bool raised;
    } cases[] = {
        {{}, true},
        {{"-engineThreadPriority", "on"}, true},
        {{"-engineThreadPriority", "off"}, false},
        {{"-engineThreadPriority", "OFF"}, false},
        {{"-engineThreadPriority", "NO"}, false},
        {{"-engineThreadPriority", "0"}, false},
        {{"-engineThreadPriority", "YES"}, true},
    };
    for (const Case &c : cases) {
        // The first row has no arguments, so its label can't be taken from index 1.
        SCOPED_TRACE(c.arguments.empty() ? std::string("default") : c.arguments[1]);
        zuv::UserDefaults::standard().setArguments(c.arguments);
        // A fresh object for each row, created after the arguments are set, because the setting is
        // read at construction.
        EXPECT_EQ(ZUVVantorPreferences().engineThreadPriority(), c.raised);
    }
    // The arguments belong to the shared defaults object, so the last row's would otherwise
    // outlive this test.
    zuv::UserDefaults::standard().setArguments({});
}
