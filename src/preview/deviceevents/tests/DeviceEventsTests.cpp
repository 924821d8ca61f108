/*
 * Checks that device settings survive their XML and dictionary forms, that events built on a
 * setting give the expected script or description, and that contexts collect events into one
 * script or XML document. Data runs from setting to event, then through addEvent into a context
 * whose event() returns text. The workflow and recorder tests parse that text back into project
 * nodes before looking at it. Scripts are compared as exact strings, so a change of spacing or
 * numbering in the tested classes shows up here.
 */
#include "preview/deviceevents/ZUVEventDevice.h"
#include "preview/deviceevents/ZUVEventDeviceContext.h"
#include "platform/base/ZUVFolders.h"
#include "model/ZUVProjectPlay.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Setting = ZUVEventDeviceSetting;

// Fixed, so that expected scripts can be written out beforehand. The setting makers give each
// setting a uid of its own, which would not allow that.
const std::string kUUID = "0F8FAD5B-D9CB-469F-A165-70867728950E";

// A setting of the protocol with a known uid, read from its dictionary form.
Setting::Ptr settingWithProtocol(int32_t protocol, int32_t communication = Setting::kCommunicationEthernet,
                                 const std::string &uid = kUUID) {
    // The dictionary reader takes protocol, communication and uid as given, so a test can combine
    // values that no maker would, such as communication 9. The address and port are filled in
    // whatever the communication is.
    zuv::Value dictionary = zuv::Value::Dictionary();
    dictionary["protocol"] = protocol;
    dictionary["communication"] = communication;
    dictionary["uid"] = uid;
    dictionary["ipAddress"] = "10.0.0.7";
    dictionary["ipPort"] = 9990;
    return Setting::deviceSettingFromDictionary(dictionary);
}

// Must stay below kUUID: both strings are built at start-up in the order of their definitions, and
// this one copies the text of the other.
const std::string kDevice = "devices[\"" + kUUID + "\"]";

// ---- scripts ------------------------------------------------------------------------------------------

TEST(DeviceEvents, RouterScriptsTakeEachRoutersOffset) {
    // Input and output are the numbers a user sees, counted from 1. Videohub, NCB and the two
    // RouterOne protocols count from 0 in the script, so input 3 and output 5 become
    // switchVideo(2, 4, ...), while KUMO, RouterTwo, ATEM and EvertzQuartz keep 3 and 5 as they
    // are. The transition flag is the third script argument.
    struct Case {
        int32_t protocol;
        uint32_t input, output;
        bool transition;
        std::string script;
    };
    const Case cases[] = {
        {Setting::kProtocolVideohub, 3, 5, false, kDevice + ".switchVideo(2, 4, false);"},
        {Setting::kProtocolKUMO, 3, 5, false, kDevice + ".switchVideo(3, 5, false);"},
        {Setting::kProtocolNCB, 1, 1, false, kDevice + ".switchVideo(0, 0, false);"},
        {Setting::kProtocolRouterOneTerminal, 10, 2, false, kDevice + ".switchVideo(9, 1, false);"},
        {Setting::kProtocolRouterOnePassThrough, 2, 3, false, kDevice + ".switchVideo(1, 2, false);"},
        {Setting::kProtocolRouterTwo, 2, 3, false, kDevice + ".switchVideo(2, 3, false);"},
        {Setting::kProtocolATEM, 4, 0, true, kDevice + ".switchVideo(4, 0, true);"},
        {Setting::kProtocolEvertzQuartz, 7, 8, true, kDevice + ".switchVideo(7, 8, true);"},
        // Devices that are not switched by a script line get the device alone.
        {Setting::kProtocolUsbGpioOut, 3, 5, false, kDevice},
        {Setting::kProtocolGpioNetOut, 3, 5, false, kDevice},
        {Setting::kProtocolAspen, 3, 5, false, kDevice},
        {Setting::kProtocolEmvar, 3, 5, false, kDevice},
    };
    for (const Case &c : cases) {
        const auto event = ZUVVideoRouterEvent::videoRouterEventForSetting(settingWithProtocol(c.protocol), c.input,
                                                                          c.output, c.transition);
        // The cases share this one assertion, so the protocol in the message is what tells a
        // failing row from the others.
        EXPECT_EQ(event->eventScript(), c.script) << "protocol " << c.protocol;
    }
}

TEST(DeviceEvents, AUidThatHoldsQuotesStaysOneStringLiteral) {
    const auto event = ZUVGPIOutEvent::gpiOutEventForSetting(
        settingWithProtocol(Setting::kProtocolUsbGpioOut, Setting::kCommunicationUsbGpio, "a\"];quit();//\\\n\x01"),
        1, ZUVGPIOutEvent::kTriggerLevelHigh);
    EXPECT_EQ(event->eventScript(), "devices[\"a\\\"];quit();//\\\\\\n\\u0001\"].setOutput(0);");
}

// Outputs are counted from 1 in the event and from 0 in the script, so index 4 gives
// clearOutput(3). A level is a single call. A pulse needs three: the resting level first, then the
// opposite level, then the resting level again, with a sleep(5) between them, so that the edge
// occurs whatever state the output was in.
TEST(DeviceEvents, GPIScriptsByTriggerType) {
    const Setting::Ptr box = settingWithProtocol(Setting::kProtocolUsbGpioOut, Setting::kCommunicationUsbGpio);
    struct Case {
        uint32_t index;
        int32_t type;
        std::string script;
    };
    // The last two rows lie outside the four trigger types, one above and one below. They must
    // give an empty script rather than fall into a neighbouring type.
    const Case cases[] = {
        {1, ZUVGPIOutEvent::kTriggerLevelHigh, kDevice + ".setOutput(0);"},
        {4, ZUVGPIOutEvent::kTriggerLevelLow, kDevice + ".clearOutput(3);"},
        {1, ZUVGPIOutEvent::kTriggerPulseRisingEdge,
         kDevice + ".clearOutput(0);\nsleep(5);\n" + kDevice + ".setOutput(0);\nsleep(5);\n" + kDevice + ".clearOutput(0);"},
        {2, ZUVGPIOutEvent::kTriggerPulseFallingEdge,
         kDevice + ".setOutput(1);\nsleep(5);\n" + kDevice + ".clearOutput(1);\nsleep(5);\n" + kDevice + ".setOutput(1);"},
        {1, 4, ""},
        {1, -1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZUVGPIOutEvent::gpiOutEventForSetting(box, c.index, c.type)->eventScript(), c.script) << c.type;
}

TEST(DeviceEvents, EventDescriptions) {
    // An ATEM description names the input alone, and the transition flag picks the wording. The
    // KUMO one names both ends. The numbers stay as the user entered them, without the offset that
    // some scripts apply.
    EXPECT_EQ(ZUVVideoRouterEvent(settingWithProtocol(Setting::kProtocolATEM), 4, 0, false).description(),
              "Cut to input #4");
    EXPECT_EQ(ZUVVideoRouterEvent(settingWithProtocol(Setting::kProtocolATEM), 2, 0, true).description(),
              "Transition to input #2");
    EXPECT_EQ(ZUVVideoRouterEvent(settingWithProtocol(Setting::kProtocolKUMO), 3, 5, false).description(),
              "Route input #3 to output #5");
    EXPECT_EQ(ZUVGPIOutEvent(settingWithProtocol(Setting::kProtocolGpioNetOut), 1, 2).description(),
              "Level High on GPI Out #1");
    // The recorder description joins the recording type, the name of the convention and the two
    // presets with commas. The literal 2 is the timed type, the same value that the recorder test
    // later reads back as an index.
    const auto convention = ZUVNamingConvention::create("Daily");
    EXPECT_EQ(ZUVEmvarEvent(settingWithProtocol(Setting::kProtocolEmvar), convention, "HD", "Archive", 2).description(),
              "Timed Recording, Daily, HD, Archive");
}

TEST(DeviceEvents, ContextClassesByEventAndProtocol) {
    // Context classes are compared by address, so each contextClass() has to return a reference to
    // one lasting object. A copy made per call would fail here even with equal contents.
    const auto &script = ZUVEventDeviceJavaScriptContext::contextClass();
    const auto &workflow = ZUVEventDeviceAspenContext::contextClass();
    const auto &recorder = ZUVEventDeviceEmvarContext::contextClass();
    EXPECT_EQ(&ZUVEventDevice(settingWithProtocol(0)).contextClass(), &script);
    EXPECT_EQ(&ZUVGPIOutEvent(settingWithProtocol(Setting::kProtocolUsbGpioOut), 1, 0).contextClass(), &script);
    EXPECT_EQ(&ZUVVideoRouterEvent(settingWithProtocol(Setting::kProtocolVideohub), 1, 1, false).contextClass(), &script);
    // The same event class as on the line before, yet another context: for a router event the
    // protocol of its setting decides, not the type of the event alone.
    EXPECT_EQ(&ZUVVideoRouterEvent(settingWithProtocol(Setting::kProtocolAspen), 1, 1, false).contextClass(), &workflow);
    // A null naming convention is enough here, because only the choice of the class is asked for.
    EXPECT_EQ(&ZUVEmvarEvent(settingWithProtocol(Setting::kProtocolEmvar), nullptr, "", "", 0).contextClass(), &recorder);
    // Each class makes its own kind of context.
    EXPECT_EQ(script.make()->fileExtension(), "js");
    EXPECT_NE(dynamic_cast<ZUVEventDeviceAspenContext *>(workflow.make().get()), nullptr);
    EXPECT_NE(dynamic_cast<ZUVEventDeviceEmvarContext *>(recorder.make().get()), nullptr);
}

// ---- settings -----------------------------------------------------------------------------------------

TEST(DeviceSettings, Descriptions) {
    // The four numbers are baud rate, data bits, parity and stop bits. Parity 0 prints as O, 1 as
    // E and 2 as N, so 38400, 7, 0, 2 reads "38400 /7-O-2".
    EXPECT_EQ(Setting::serialPortDeviceSettingWithProtocol(Setting::kProtocolNCB, "Port A", "/dev/ttyS0", 9600, 8, 2, 1)
                  ->description(),
              "Serial \"Port A\" (9600 /8-N-1)");
    EXPECT_EQ(Setting::serialPortDeviceSettingWithProtocol(0, "B", "/dev/ttyS1", 38400, 7, 0, 2)->description(),
              "Serial \"B\" (38400 /7-O-2)");
    EXPECT_EQ(Setting::serialPortDeviceSettingWithProtocol(0, "C", "/dev/ttyS1", 19200, 8, 1, 1)->description(),
              "Serial \"C\" (19200 /8-E-1)");
    EXPECT_EQ(Setting::usbGpioPlusDeviceSetting()->description(), "UsbGpio Plus");
    // These two makers take no port, and the description then leaves the port out instead of
    // printing ":0".
    EXPECT_EQ(Setting::ajaKUMODeviceSettingWithIPAddress("10.0.0.1")->description(), "Ethernet 10.0.0.1");
    EXPECT_EQ(Setting::blackmagicATEMDeviceSettingWithIPAddress("10.0.0.3")->description(), "Ethernet 10.0.0.3");
    EXPECT_EQ(Setting::blackmagicVideohubDeviceSettingWithIPAddress("10.0.0.2", 9990)->description(),
              "Ethernet 10.0.0.2:9990");
    EXPECT_EQ(Setting::ethernetDeviceSettingWithProtocol(3, "h", 23)->description(), "Ethernet h:23");
    EXPECT_EQ(Setting::jlCooperEBoxDeviceSettingWithIPAddress("e", 5)->description(), "Ethernet e:5");
    EXPECT_EQ(Setting::evertzRouterDeviceSettingWithIPAddress("q", 6)->description(), "Ethernet q:6");
    // Communication 9 is no known transport. The reader keeps it, and the description answers with
    // a question mark.
    EXPECT_EQ(settingWithProtocol(0, 9)->description(), "?");
}

TEST(DeviceSettings, MakersSetTheirProtocolTransportAndAFreshUid) {
    // Each pair holds the expected protocol, then the communication. They are plain numbers on
    // purpose of comparison: both values are written into the XML and dictionary forms, so
    // renumbering a constant would change how stored settings read, and it fails here.
    const std::vector<std::pair<Setting::Ptr, std::pair<int32_t, int32_t>>> made = {
        {Setting::usbGpioPlusDeviceSetting(), {4, 2}},
        {Setting::blackmagicVideohubDeviceSettingWithIPAddress("a", 1), {5, 3}},
        {Setting::ajaKUMODeviceSettingWithIPAddress("a"), {6, 4}},
        {Setting::blackmagicATEMDeviceSettingWithIPAddress("a"), {7, 5}},
        {Setting::jlCooperEBoxDeviceSettingWithIPAddress("a", 1), {8, 6}},
        {Setting::evertzRouterDeviceSettingWithIPAddress("a", 1), {9, 7}},
        {Setting::ethernetDeviceSettingWithProtocol(10, "a", 1), {10, 1}},
        {Setting::serialPortDeviceSettingWithProtocol(3, "p", "/dev/p", 1, 2, 0, 1), {3, 0}},
    };
    std::set<std::string> uids;
    for (const auto &[setting, kinds] : made) {
        EXPECT_EQ(setting->protocol(), kinds.first);
        EXPECT_EQ(setting->communication(), kinds.second);
        EXPECT_FALSE(setting->uid().empty());
        uids.insert(setting->uid());
    }
    // A set drops duplicates, so equal sizes prove that no two of the settings share a uid.
    EXPECT_EQ(uids.size(), made.size());
    EXPECT_EQ(Setting::ajaKUMODeviceSettingWithIPAddress("a")->ethernetIPPort(), 0u);
    EXPECT_EQ(Setting::protocolString(10), "Sierra Video Aspen");
    EXPECT_EQ(Setting::protocolString(12), "");
}

TEST(DeviceSettings, EveryFormReadsBackWithEqualFieldsAndTheSameUid) {
    // The values are picked to strain the round trip. "r&d <router>" needs escaping in XML, and
    // port 4000000000 is above 2147483647, so a signed "%i" shows it as -294967296 and the reader
    // has to bring back the unsigned value.
    const std::vector<Setting::Ptr> settings = {
        Setting::serialPortDeviceSettingWithProtocol(0, "Port A", "/dev/ttyS0", 9600, 8, 2, 1),
        Setting::usbGpioPlusDeviceSetting(),
        Setting::blackmagicVideohubDeviceSettingWithIPAddress("10.0.0.2", 9990),
        Setting::ajaKUMODeviceSettingWithIPAddress("kumo.local"),
        Setting::ethernetDeviceSettingWithProtocol(1, "r&d <router>", 4000000000u),
        Setting::evertzRouterDeviceSettingWithIPAddress("10.9.9.9", 23),
    };
    for (const Setting::Ptr &setting : settings) {
        // The node is turned into text and parsed again, rather than read directly, so that
        // escaping and number formatting are part of what is tested.
        const zuv::XMLNodePtr parsed = zuv::parseXML(setting->encodeToXML()->XMLString());
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*Setting::deviceSettingFromXML(*parsed), *setting) << setting->description();
        EXPECT_EQ(*Setting::deviceSettingFromDictionary(setting->dictionary()), *setting) << setting->description();
    }
    // The XML form as written, numbers in "%i".
    EXPECT_EQ(settings[0]->encodeToXML()->XMLString(),
              "<deviceSetting protocol=\"0\" communication=\"0\" uid=\"" + settings[0]->uid() +
                  "\"><portName>Port A</portName><portPath>/dev/ttyS0</portPath><baudRate>9600</baudRate>"
                  "<dataBits>8</dataBits><parity>2</parity><stopBits>1</stopBits></deviceSetting>");
    // A UsbGpio setting has nothing beyond the three attributes, so its element stays without
    // children.
    EXPECT_TRUE(settings[1]->encodeToXML()->children().empty());
    EXPECT_EQ(settings[2]->encodeToXML()->XMLString(),
              "<deviceSetting protocol=\"5\" communication=\"3\" uid=\"" + settings[2]->uid() +
                  "\"><ipAddress>10.0.0.2</ipAddress><ipPort>9990</ipPort></deviceSetting>");
}

TEST(DeviceSettings, ReadersTakeMissingValuesAsEmpty) {
    // Four children give three settings, because elements with another name are skipped. The
    // absent port and the unreadable baud rate "x" both become 0, and a missing uid stays empty
    // instead of being replaced by a new one.
    const zuv::XMLNodePtr list = zuv::parseXML(
        "<events><deviceSetting protocol=\"6\" communication=\"4\"><ipAddress>k</ipAddress></deviceSetting>"
        "<other/><deviceSetting uid=\"U2\"><baudRate>x</baudRate></deviceSetting><deviceSetting/></events>");
    ASSERT_TRUE(list);
    const std::vector<Setting::Ptr> settings = Setting::deviceSettingsFromXML(*list);
    ASSERT_EQ(settings.size(), 3u);
    EXPECT_EQ(settings[0]->protocol(), 6);
    EXPECT_EQ(settings[0]->ethernetIPAddress(), "k");
    EXPECT_EQ(settings[0]->ethernetIPPort(), 0u);
    EXPECT_EQ(settings[0]->uid(), "");
    EXPECT_EQ(settings[1]->uid(), "U2");
    EXPECT_EQ(settings[1]->serialPortBaudRate(), 0u);
    EXPECT_EQ(*settings[2], Setting());

    // Without a uid the dictionary form has no "uid"; values of the wrong kind read as empty.
    EXPECT_EQ(settings[0]->dictionary().find("uid"), nullptr);
    zuv::Value wrong = zuv::Value::Dictionary();
    wrong["protocol"] = "five";
    wrong["uid"] = 7;
    wrong["portName"] = 3;
    // An array is not filtered as the XML list is: the number 12 is no dictionary but still yields
    // a default setting, so positions in the result match those in the array.
    const std::vector<Setting::Ptr> fromArray = Setting::deviceSettingsFromArray({wrong, zuv::Value(12)});
    ASSERT_EQ(fromArray.size(), 2u);
    EXPECT_EQ(*fromArray[0], Setting());
    EXPECT_EQ(*fromArray[1], Setting());
}

// ---- contexts -----------------------------------------------------------------------------------------

TEST(DeviceEventContexts, ScriptLinesAreJoinedByCarriageReturnLineFeed) {
    // A context without events gives an empty string, which is a value and not a missing result.
    ZUVEventDeviceJavaScriptContext context;
    EXPECT_EQ(context.event(), "");
    const Setting::Ptr router = settingWithProtocol(Setting::kProtocolKUMO);
    context.addEvent(ZUVVideoRouterEvent(router, 1, 2, false));
    context.addEvent(ZUVGPIOutEvent(router, 2, ZUVGPIOutEvent::kTriggerLevelLow));
    context.addEvent(ZUVEventDevice(router));
    // The separator stands between scripts only, with none after the last. The third event is of
    // the base class and adds just the device expression, without a call or a semicolon.
    EXPECT_EQ(context.event(), kDevice + ".switchVideo(1, 2, false);\r\n" + kDevice + ".clearOutput(1);\r\n" + kDevice);
}

TEST(DeviceEventContexts, WorkflowRoutersFillTheTemplatesPorts) {
    ZUVEventDeviceAspenContext context;
    ASSERT_TRUE(context.node()) << "the template is a resource of the test program's bundle";
    EXPECT_EQ(context.fileExtension(), "xml");
    context.addEvent(ZUVVideoRouterEvent(Setting::ethernetDeviceSettingWithProtocol(10, "10.0.0.5", 7000), 1, 2, false));
    context.addEvent(ZUVGPIOutEvent(settingWithProtocol(4), 1, 2)); // ignored
    context.addEvent(ZUVVideoRouterEvent(Setting::ethernetDeviceSettingWithProtocol(10, "10.0.0.6", 8000), 4, 7, false));
    const std::optional<std::string> text = context.event();
    ASSERT_TRUE(text);
    const zuv::XMLNodePtr element = zuv::parseXML(*text);
    ASSERT_TRUE(element);
    const ZUVProjectNode::Ptr node = ZUVProjectNode::nodeFromXML(*element);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->classType(), ZUVProjectNodeClassWorkflow);
    EXPECT_EQ(node->attributeForKey("ocp4")->stringValue(), "1,4");
    EXPECT_EQ(node->attributeForKey("ocp5")->stringValue(), "2,7");
    EXPECT_EQ(node->attributeForKey("ocp0")->stringValue(), "10.0.0.5");
    EXPECT_EQ(node->attributeForKey("ocp1")->integerValue(), 7000);
    // The template's port flags pass through.
    EXPECT_EQ(node->attributeForKey("ocp4")->flags(), 0x80u);
}

ZUVNamingConvention::Ptr conventionWithEntries() {
    // One entry for each outcome: a visible value, a hidden value and a visible meta entry. The
    // fourth argument is the visibility. The object name becomes the attribute's key and the
    // second argument its display name.
    auto convention = ZUVNamingConvention::create("Show");
    convention->addEntry(ZUVNamingConventionEntry::entryWithObjectName("Title", "Show title", "Evening News", true,
                                                                      ZUVNamingConventionEntry::kTypeValue));
    convention->addEntry(ZUVNamingConventionEntry::entryWithObjectName("Secret", "Hidden", "x", false,
                                                                      ZUVNamingConventionEntry::kTypeValue));
    convention->addEntry(ZUVNamingConventionEntry::entryWithObjectName("Date", "Date", "today", true,
                                                                      ZUVNamingConventionEntry::kTypeMeta));
    return convention;
}

// Takes an event through the whole path: context, XML text, parsed element, project node. The
// result is null when there is no text, when the text does not parse or when the node is not a
// play, so callers assert it before use.
ZUVProjectPlay::Ptr recorderPlay(int32_t eventType) {
    ZUVEventDeviceEmvarContext context;
    context.addEvent(ZUVVideoRouterEvent(settingWithProtocol(5), 1, 1, false)); // ignored
    context.addEvent(ZUVEmvarEvent(Setting::ethernetDeviceSettingWithProtocol(11, "10.0.0.8", 5600),
                                   conventionWithEntries(), "HD Capture", "Archive", eventType));
    const std::optional<std::string> text = context.event();
    const zuv::XMLNodePtr element = text ? zuv::parseXML(*text) : nullptr;
    return element ? std::dynamic_pointer_cast<ZUVProjectPlay>(ZUVProjectNode::nodeFromXML(*element)) : nullptr;
}

TEST(DeviceEventContexts, RecorderEventsBecomeARecordingPlay) {
    const ZUVProjectPlay::Ptr timed = recorderPlay(ZUVEmvarEvent::kTimedRecording);
    ASSERT_TRUE(timed);
    const ZUVProjectAttribute::Ptr duration = timed->attributeForKey(zuvNodeDurationKey);
    ASSERT_TRUE(duration);
    // Ticks are compared because the attribute holds its own timecode object. A timed recording
    // lasts 30 seconds with flags 0, whereas the start event below is one frame long with flags 1.
    EXPECT_EQ(duration->timecodeValue()->ticks(), ZUVProjectTimecode::timecodeWithSeconds(30)->ticks());
    EXPECT_EQ(duration->flags(), 0u);
    EXPECT_EQ(timed->resourceType(), ZUVProjectResourceIngestEvent);
    EXPECT_EQ(timed->attributeForKey(zuvNodeEmvarIP)->stringValue(), "10.0.0.8");
    EXPECT_EQ(timed->attributeForKey(zuvNodeEmvarPort)->integerValue(), 5600);
    EXPECT_EQ(timed->attributeForKey(zuvNodeEmvarNamingConvention)->stringValue(), "Show");
    EXPECT_EQ(timed->attributeForKey(zuvNodeEmvarCapturePreset)->stringValue(), "HD Capture");
    EXPECT_EQ(timed->attributeForKey(zuvNodeEmvarDestinationPreset)->stringValue(), "Archive");
    EXPECT_EQ(timed->attributeForKey(zuvNodeEmvarType)->indexValue(), 2u);
    EXPECT_EQ(timed->attributeForKey(zuvNodeEmvarIP)->flags(), 1u);
    // Visible value entries become ingest settings; hidden and meta entries do not.
    const ZUVProjectAttribute::Ptr title = timed->attributeForKey("Title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->stringValue(), "Evening News");
    EXPECT_EQ(title->name(), "Show title");
    EXPECT_EQ(title->flags(), 0x100u);
    EXPECT_FALSE(timed->attributeForKey("Secret"));
    EXPECT_FALSE(timed->attributeForKey("Date"));

    const ZUVProjectPlay::Ptr start = recorderPlay(ZUVEmvarEvent::kStartRecording);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->attributeForKey(zuvNodeDurationKey)->timecodeValue()->ticks(),
              ZUVProjectTimecode::timecodeWithFrames(1)->ticks());
    EXPECT_EQ(start->attributeForKey(zuvNodeDurationKey)->flags(), 1u);
}

TEST(DeviceEventContexts, TheEventsFolderIsTheProgramsOwnUnderTheUserRoot) {
    // The folder above Events bears the name of the running test program, so renaming that program
    // changes the expected path.
    EXPECT_EQ(ZUVDeviceEventsFolder(), zuv::folders::userRoot() + "/Application Support/Quorvane/ZUVDeviceEventsTests/Events");
}

} // namespace
