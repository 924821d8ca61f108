// The engine's preferences window offscreen, over a defaults file of its own
// and stand-in device lists: the lock, the reference list, Cancel, the MIDI
// rules and the restart question; and its MIDI devices asked of the real
// "MIDI" plug-in over the MIDI layer's virtual back end.
#include "apps/Cendro/CendroPreferencesWindowController.h"
#include "core/tests/PlugInTestSupport.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/devices/ZUVMIDI.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Opens the engine's preferences window over a defaults file in a temporary folder and works its
// controls directly, with closures standing in for the authorization, device, restart and quit
// calls. The constructor stores a full set of starting values, and open() builds the window from
// them, so a test that needs other stored values changes defaults before calling open(). The
// closures for restart and quit share the fixture's answer and counters, which lets a test steer
// the outcome and then count what was asked. Saving is judged by reading defaults after cancel(),
// ok() or restart().
class EnginePreferences : public ::testing::Test {
  protected:
    EnginePreferences() {
        defaults.set("tcpPort", int64_t(6000));
        defaults.set("arlFolderPath", folder.file("AsRun"));
        defaults.set("broadcastMIDITimecode", int64_t(1));
        defaults.set("broadcastMIDIDevice", "Virtual Raw MIDI 0-0");
        defaults.set("referenceTimecodeType", int64_t(1));
        defaults.set("referenceLTCAudioDevice", "LTC Audio @ Line In");
        defaults.synchronize();
    }
    // The window prepared with the given MIDI devices (those of the "MIDI"
    // plug-in when askMIDIPlugIn), the lock opened by a granted right.
    std::unique_ptr<CendroPreferencesWindowController> open(std::vector<std::string> midi, bool unlock = true) {
        auto window = std::make_unique<CendroPreferencesWindowController>(defaults);
        EnginePreferencesGUI &gui = window->preferencesGUI();
        gui.authorize = [] { return true; };
        gui.outputCards = [] { return std::vector<std::string>{"AJA Kona 1", "Blackmagic 1", "Screen AJA"}; };
        gui.audioInputs = [] { return std::vector<std::string>{"Line In", "USB Audio"}; };
        // The list is captured by copy because the window outlives this function's parameter. With
        // askMIDIPlugIn set, the member keeps its own source, so the real plug-in is asked.
        if (!askMIDIPlugIn) gui.midiDevices = [midi] { return midi; };
        // answer is read when the question is put, not when the window is opened, so a test can
        // change it between two calls of ok().
        window->queryRestart = [this] {
            ++questions;
            return answer;
        };
        window->terminate = [this] { ++terminations; };
        window->prepare(true, "cendro");
        gui.willClose(); // the device query has finished and shows its devices
        // authorize grants the right here, so one click opens the lock; without it the controls
        // stay as prepared.
        if (unlock) gui.lockButton()->click();
        return window;
    }

    // Must be declared before defaults, whose initializer asks it for a path; members are built in
    // declaration order and destroyed in reverse.
    zuv::test::TempFolder folder;
    zuv::UserDefaults defaults{"com.quorvane.cendro", folder.file("cendro.plist")};
    bool askMIDIPlugIn = false;
    int questions = 0, terminations = 0, answer = CendroPreferencesWindowController::DontRestart;
};

} // namespace

TEST_F(EnginePreferences, TheControlsShowTheStoredValuesAndTheReferenceSources) {
    auto window = open({"Virtual Raw MIDI 0-0"}, false);
    EnginePreferencesGUI &gui = window->preferencesGUI();
    EXPECT_EQ(window->windowTitle(), "cendro preferences");
    EXPECT_EQ(gui.tcpPort()->text(), "6000");
    EXPECT_EQ(gui.runLogPathControl()->url(), folder.file("AsRun"));
    std::vector<std::string> titles;
    for (const auto &device : gui.timecodeDevices()) titles.push_back(std::to_string(device.timecodeType) + " " + device.title);
    // Of the three output cards, the two with AJA in their names are listed, as type 2, and
    // "Blackmagic 1" is left out. The computer clock comes first as type 0, and the audio inputs
    // come last as type 1.
    EXPECT_EQ(titles, (std::vector<std::string>{"0 None (Computer Clock)", "2 LTC @ AJA Kona 1", "2 LTC @ Screen AJA",
                                                "1 LTC Audio @ Line In", "1 LTC Audio @ USB Audio"}));
    // Counted from 0, the stored "LTC Audio @ Line In" is the fourth entry.
    EXPECT_EQ(gui.referenceTimecodeButton()->currentIndex(), 3);
    EXPECT_EQ(gui.broadcastMIDIButton()->currentIndex(), 1);
    EXPECT_EQ(gui.broadcastMIDIDevice()->currentText(), "Virtual Raw MIDI 0-0");
    // locked until the right is granted
    EXPECT_FALSE(gui.tcpPort()->isEnabled());
    // Replaced on the open window to show that the right is asked for at the click: a refusal
    // leaves the controls disabled, and the same click after a grant enables them.
    gui.authorize = [] { return false; };
    gui.lockButton()->click();
    EXPECT_FALSE(gui.referenceTimecodeButton()->isEnabled());
    gui.authorize = [] { return true; };
    gui.lockButton()->click();
    EXPECT_TRUE(gui.tcpPort()->isEnabled());
    EXPECT_TRUE(gui.broadcastMIDIDevice()->isEnabled());
    EXPECT_EQ(gui.lockButton()->text(), "Click the lock to prevent further changes.");
}

TEST_F(EnginePreferences, CancelLeavesEveryStoredValueUnchanged) {
    // Taken before the window opens, so a value written while it is being prepared would be caught
    // as well.
    const zuv::Value::Dictionary before = defaults.storedValues();
    auto window = open({"Virtual Raw MIDI 0-0", "Other"});
    EnginePreferencesGUI &gui = window->preferencesGUI();
    gui.tcpPort()->setText("7000");
    gui.referenceTimecodeButton()->setCurrentIndex(1);
    gui.broadcastMIDIButton()->setCurrentIndex(0);
    gui.broadcastMIDIDevice()->setCurrentIndex(1);
    gui.runLogPathControl()->setURL(folder.file("Elsewhere"));
    window->cancel();
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_EQ(defaults.storedValues(), before);
    // A second object over the same file reads what is on disk, not what the first one holds in
    // memory.
    zuv::UserDefaults reread{"com.quorvane.cendro", folder.file("cendro.plist")};
    EXPECT_EQ(reread.storedValues(), before);
    EXPECT_EQ(questions, 0);
}

TEST_F(EnginePreferences, ListsTheMIDIDevicesOfTheMIDIPlugIn) {
    auto backend = std::make_shared<zuv::midi::MIDIVirtualBackend>();
    backend->addDevice("Keyboard", 1);
    // The third argument separates the devices: "Keyboard" has none and must be missing from the
    // list below, while the two devices with a 1 there are expected in it.
    backend->addDevice("Timecode Out", 0, 1);
    backend->addDevice("Virtual Raw MIDI 0-0", 1, 1);
    // Installed before the plug-in is loaded, so that the plug-in meets these devices rather than
    // those of the machine.
    zuv::midi::MIDISetBackend(backend);
    ASSERT_EQ(zuvCS_initXPL(), ZUVPLUGIN_NOERR);
    const std::string plugIns = folder.file("PlugIns");
    std::filesystem::create_directories(plugIns);
    zuv::test::installBundle(plugIns, "MIDI", "", zuv::test::builtPlugInsFolder());
    ASSERT_EQ(ZUVPlugInEngine_initAndLoad(&g_plugin_engine, plugIns.c_str(), nullptr, 0, 0), ZUVPLUGIN_NOERR);
    {
        // Has to be set before open(), which looks at it once. The inner block destroys the window
        // before the engine that served it is freed.
        askMIDIPlugIn = true;
        auto window = open({});
        EnginePreferencesGUI &gui = window->preferencesGUI();
        std::vector<std::string> devices;
        for (int i = 0; i < gui.broadcastMIDIDevice()->count(); ++i)
            devices.push_back(gui.broadcastMIDIDevice()->itemText(i).toStdString());
        EXPECT_EQ(devices, (std::vector<std::string>{"Timecode Out", "Virtual Raw MIDI 0-0"}));
        EXPECT_EQ(gui.broadcastMIDIDevice()->currentText(), "Virtual Raw MIDI 0-0");
    }
    // The engine goes first, while the back end is still set; clearing the global back end
    // afterwards keeps these devices out of later tests.
    ZUVPlugInEngine_free(&g_plugin_engine);
    zuv::midi::MIDISetBackend(nullptr);
}

TEST_F(EnginePreferences, AMIDIModeWithNoMIDIDeviceFoundStoresModeZeroAndNoDevice) {
    auto window = open({});
    EnginePreferencesGUI &gui = window->preferencesGUI();
    EXPECT_EQ(gui.broadcastMIDIDevice()->count(), 0);
    EXPECT_FALSE(gui.broadcastMIDIButton()->isEnabled());
    // A disabled button still takes an index from code, so mode 1 is requested although there is
    // no device to send to.
    gui.broadcastMIDIButton()->setCurrentIndex(1);
    // Called directly, so the restart question is skipped; the values are saved and the end of the
    // program is asked for once.
    window->restart(CendroPreferencesWindowController::Restart);
    // The default of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(defaults.integer("broadcastMIDITimecode", -1), 0);
    EXPECT_FALSE(defaults.object("broadcastMIDIDevice"));
    EXPECT_EQ(terminations, 1);
}

TEST_F(EnginePreferences, OKWithAChangeAsksToRestartAndOnlyRestartSaves) {
    auto window = open({"Virtual Raw MIDI 0-0"});
    EnginePreferencesGUI &gui = window->preferencesGUI();
    EXPECT_FALSE(gui.needsRestart());
    gui.referenceTimecodeButton()->setCurrentIndex(2); // LTC @ Screen AJA
    EXPECT_TRUE(gui.needsRestart());
    EXPECT_FALSE(gui.restartWarningLabel()->isHidden());
    EXPECT_EQ(gui.restartWarningLabel()->text(), "cendro must be restarted for the changes to take effect.");
    // answer is still DontRestart: the question is put once and the stored type stays 1, while the
    // changed selection remains in the window for the second ok().
    window->ok();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(defaults.integer("referenceTimecodeType"), 1); // not saved
    answer = CendroPreferencesWindowController::Restart;
    window->ok();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(defaults.integer("referenceTimecodeType"), 2);
    // The device is stored by its whole title. Removing the audio key next to it leaves just the
    // device key that matches type 2.
    EXPECT_EQ(defaults.string("referenceLTCAJADevice"), "LTC @ Screen AJA");
    EXPECT_FALSE(defaults.object("referenceLTCAudioDevice"));
    EXPECT_EQ(defaults.integer("tcpPort"), 6000);
    EXPECT_EQ(defaults.string("broadcastMIDIDevice"), "Virtual Raw MIDI 0-0");
}

TEST_F(EnginePreferences, AStoredReferenceThatIsGoneLeavesNoSelection) {
    // Overwrites the fixture's values before the window reads them. No output card has this name,
    // and the window must show index -1, Qt's value for no selection, instead of falling back to
    // another source.
    defaults.set("referenceTimecodeType", int64_t(2));
    defaults.set("referenceLTCAJADevice", "LTC @ AJA Io 4K");
    auto window = open({});
    EXPECT_EQ(window->preferencesGUI().referenceTimecodeButton()->currentIndex(), -1);
}

TEST_F(EnginePreferences, WithoutAStoredMIDIDeviceTheFirstFoundIsSelectedSoTheModeCanBeChosen) {
    defaults.remove("broadcastMIDIDevice");
    defaults.set("broadcastMIDITimecode", int64_t(0));
    auto window = open({"Virtual Raw MIDI 0-0", "Other"});
    EnginePreferencesGUI &gui = window->preferencesGUI();
    EXPECT_EQ(gui.broadcastMIDIDevice()->currentText(), "Virtual Raw MIDI 0-0");
    EXPECT_TRUE(gui.broadcastMIDIButton()->isEnabled());
    // Mode 0 keeps the device list disabled even though a device is already selected in it;
    // choosing mode 1 enables it.
    EXPECT_FALSE(gui.broadcastMIDIDevice()->isEnabled());
    gui.broadcastMIDIButton()->setCurrentIndex(1);
    EXPECT_TRUE(gui.broadcastMIDIDevice()->isEnabled());
    gui.broadcastMIDIDevice()->setCurrentIndex(1);
    window->restart(CendroPreferencesWindowController::Restart);
    EXPECT_EQ(defaults.integer("broadcastMIDITimecode"), 1);
    EXPECT_EQ(defaults.string("broadcastMIDIDevice"), "Other");
}
