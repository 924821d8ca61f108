// The simulated AJA card behind the driver interface: what it lists, what it
// records and how its signal answers the format query.
#include "inputkit/tests/InputKitTestSupport.h"
#include "inputkit/VRQDevice.h"
#include "inputkit/ZUVAJAChannelList.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "inputkit/drivers/ZUVSimulatedAJACard.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::aja;

namespace {

// Writes a property list of simulated cards under the mapped library folder, then drives them
// through the object that makeAJADriver returns. A card's record is looked up by serial number
// with simulatedAJACard and lives outside the driver, so a test can act through the driver and
// check the record, or change the card's input and ask the driver. That record is shared state,
// which is why it is reset after the file is written and again at the end. Calls that change a
// card need a successful open first. The plain tests further down cover value conversions and
// channel naming.
class SimulatedAJACard : public ::testing::Test {
  protected:
    void SetUp() override {
        // No input count is given here: the two entries of Inputs are what makes videoInputs come
        // out as 2.
        Value capture = Value::Dictionary{{"SerialNumber", "5LB12345"},
                                          {"DeviceID", 0x10378800},
                                          {"BidirectionalSDI", true},
                                          {"AudioChannels", 8},
                                          {"Inputs", Value::Array{Value::Dictionary{{"Movies", "/m/a"}},
                                                                  Value::Dictionary{{"Movies", "/m/b"}}}}};
        // The first card has no Capture dictionary, so the driver must skip it, and index 0 then
        // means the second entry of the file.
        Value cards = Value::Array{Value::Dictionary{{"Name", "Output only"}},
                                   Value::Dictionary{{"Name", "Io XT"}, {"Capture", capture}}};
        const std::string folder = folders::mapLibraryPath("~/Library/Application Support/Quorvane");
        folders::makeFolders(folder);
        ASSERT_TRUE(writePropertyListFile(folder + "/SimulatedCards.plist", Value::Dictionary{{"Cards", cards}}));
        // The reset follows the write, so that the cards of this file are used and not the records
        // an earlier test left.
        resetSimulatedAJACards();
    }
    void TearDown() override { resetSimulatedAJACards(); }
    test::TempRoots roots;
};

} // namespace

TEST_F(SimulatedAJACard, ListsOnlyCaptureCardsWithTheirInformation) {
    auto driver = makeAJADriver();
    ASSERT_EQ(driver->deviceCount(), 1u);
    DeviceInfo info;
    ASSERT_TRUE(driver->deviceInfo(0, info));
    // With one card listed, index 1 is the first one out of range and must be refused.
    EXPECT_FALSE(driver->deviceInfo(1, info));
    EXPECT_EQ(info.description, "Io XT");
    EXPECT_EQ(info.serialNumber, serialNumberValue("5LB12345"));
    // The character '5' is 0x35, so the number ends in 0x35: the text is packed from the low byte
    // upwards.
    EXPECT_EQ(info.serialNumber & 0xFF, uint64_t('5')) << "the first character is the least significant byte";
    EXPECT_EQ(info.deviceID, 0x10378800u);
    EXPECT_EQ(info.videoInputs, 2u);
    EXPECT_TRUE(info.bidirectionalSDI);
    EXPECT_EQ(info.maxAudioChannels, 8u);
}

// The inner block ends the driver's life while the card's record stays, which lets the test look
// at what remains after the driver has closed the card.
TEST_F(SimulatedAJACard, KeepsItsRecordAcrossDriverObjects) {
    {
        auto driver = makeAJADriver();
        EXPECT_FALSE(driver->setEveryFrameServices(EveryFrameOEMTasks)) << "a card must be opened first";
        ASSERT_TRUE(driver->open(0));
        EXPECT_TRUE(simulatedAJACard("5LB12345")->isOpen());
        EXPECT_TRUE(driver->setEveryFrameServices(EveryFrameOEMTasks));
        EXPECT_TRUE(driver->applySignalRoute({{{RouteDestination::FrameBuffer, 1}, XptSDIIn1}}, false));
        // The second call feeds frame buffer 1 again, from input 3 in place of input 1. The log
        // keeps the three connections made, while the routing keeps one per destination.
        EXPECT_TRUE(driver->applySignalRoute({{{RouteDestination::FrameBuffer, 2}, XptSDIIn2},
                                              {{RouteDestination::FrameBuffer, 1}, XptSDIIn3}},
                                             false));
    }
    auto card = simulatedAJACard("5LB12345");
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isOpen()) << "a driver closes its card when it goes";
    EXPECT_EQ(card->everyFrameServices(), uint32_t(EveryFrameOEMTasks));
    EXPECT_EQ(card->routeLog().size(), 3u);
    const std::vector<RouteConnection> routing = card->routing();
    ASSERT_EQ(routing.size(), 2u) << "one signal feeds a destination";
    // Order matters in this comparison: the old entry of frame buffer 1 is gone and its new one
    // stands behind frame buffer 2, as the second call listed them.
    EXPECT_EQ(routing[0], (RouteConnection{{RouteDestination::FrameBuffer, 2}, XptSDIIn2}));
    EXPECT_EQ(routing[1], (RouteConnection{{RouteDestination::FrameBuffer, 1}, XptSDIIn3}));
}

TEST_F(SimulatedAJACard, RegisterWritesKeepTheBitsOutsideTheMask) {
    auto driver = makeAJADriver();
    ASSERT_TRUE(driver->open(0));
    ASSERT_TRUE(driver->writeRegister(kRegisterRP188Source, 0x00123456));
    // The value is shifted before it is masked in: 254 << 24 is 0xFE000000, and the low 24 bits
    // keep 0x123456, which gives 0xFE123456. The masked read goes the other way and returns 254.
    ASSERT_TRUE(driver->writeRegister(kRegisterRP188Source, 254, 0xFF000000u, 24));
    uint32_t value = 0;
    ASSERT_TRUE(driver->readRegister(kRegisterRP188Source, value));
    EXPECT_EQ(value, 0xFE123456u);
    ASSERT_TRUE(driver->readRegister(kRegisterRP188Source, value, 0xFF000000u, 24));
    EXPECT_EQ(value, 254u);
    // A shift of 32 is as wide as the register, and in C++ shifting a 32-bit value that far is
    // undefined, so the call has to fail and not compute anything.
    EXPECT_FALSE(driver->writeRegister(kRegisterRP188Source, 1, 0xFF, 32));
}

// Walks one channel through its states: start is refused before init, init with frames 0 to 4
// allows it, and stop leads back to disabled. The status is read anew after each change.
TEST_F(SimulatedAJACard, AutoCirculateRunsOnlyAfterInitUntilStopped) {
    auto driver = makeAJADriver();
    ASSERT_TRUE(driver->open(0));
    EXPECT_FALSE(driver->autoCirculateStart(CrosspointInput1, 0)) << "not initialised";
    ASSERT_TRUE(driver->autoCirculateInit(CrosspointInput1, 0, 4, 1, 0, AutoCirculateWithAudio | AutoCirculateWithRP188));
    EXPECT_TRUE(driver->autoCirculateStart(CrosspointInput1, 0));
    AutoCirculateStatus status;
    ASSERT_TRUE(driver->autoCirculateStatus(CrosspointInput1, status));
    EXPECT_EQ(status.state, AutoCirculateRunning);
    EXPECT_EQ(status.startFrame, 0);
    EXPECT_EQ(status.endFrame, 4);
    ASSERT_TRUE(driver->autoCirculateStop(CrosspointInput1));
    ASSERT_TRUE(driver->autoCirculateStatus(CrosspointInput1, status));
    EXPECT_EQ(status.state, AutoCirculateDisabled);
    // The range is given as start and end, so 5 to 4 holds no frame and init refuses it.
    EXPECT_FALSE(driver->autoCirculateInit(CrosspointInput2, 5, 4, 1, 0, 0)) << "an empty frame range";
}

TEST_F(SimulatedAJACard, TheInputFormatFollowsPlugAndFormat) {
    auto driver = makeAJADriver();
    ASSERT_TRUE(driver->open(0));
    auto card = simulatedAJACard("5LB12345");
    // The card counts its inputs from zero, so input 1 is the second connector and answers to
    // InputSourceSDI1 + 1. The first input was given no format and stays unknown.
    card->setInputFormat(1, VideoFormat1080i5994);
    EXPECT_EQ(driver->inputVideoFormat(InputSourceSDI1 + 1, false), uint32_t(VideoFormat1080i5994));
    EXPECT_EQ(driver->inputVideoFormat(InputSourceSDI1, false), uint32_t(VideoFormatUnknown));
    // Pulling the plug hides the format set above: the query answers unknown although nobody
    // cleared it.
    card->setInputPlugged(1, false);
    EXPECT_EQ(driver->inputVideoFormat(InputSourceSDI1 + 1, false), uint32_t(VideoFormatUnknown));
    EXPECT_EQ(driver->inputVideoFormat(InputSourceSDI1 + 5, false), uint32_t(VideoFormatUnknown)) << "no such input";
}

TEST(AJADriver, CrosspointsSourcesAndWriteSizes) {
    EXPECT_EQ(sdiInputCrosspoint(3), XptSDIIn3);
    // Numbers beyond the eight SDI inputs fall back to black instead of failing.
    EXPECT_EQ(sdiInputCrosspoint(9), XptBlack);
    InputSource source{};
    ASSERT_TRUE(inputSourceOfCrosspoint(XptSDIIn8, source));
    EXPECT_EQ(source, InputSourceSDI8);
    ASSERT_TRUE(inputSourceOfCrosspoint(XptHDMIIn, source));
    EXPECT_EQ(source, InputSourceHDMI);
    // The reverse lookup reports failure through its return value, so source may be used only
    // after a true result.
    EXPECT_FALSE(inputSourceOfCrosspoint(3, source));
    EXPECT_EQ(referenceOfInputSource(InputSourceSDI1), ReferenceInput1);
    auto driver = makeAJADriver();
    // Eight-bit YCbCr takes two bytes a pixel, so 1920 pixels make 3840 bytes. The third argument,
    // when true, gives the taller picture of 1112 lines in place of 1080.
    EXPECT_EQ(driver->videoWriteSize(VideoFormat1080i5994, FrameBufferFormat8BitYCbCr, true, false), 3840u * 1112u);
    // Ten-bit YCbCr packs 6 pixels into 16 bytes: 1920 / 6 * 16 = 5120.
    EXPECT_EQ(driver->videoWriteSize(VideoFormat1080i5994, FrameBufferFormat10BitYCbCr, false, false), 5120u * 1080u);
    // Ten-bit rows are filled up to whole blocks of 48 pixels in 128 bytes: 1280 pixels need 27
    // blocks, and 27 * 128 = 3456.
    EXPECT_EQ(driver->videoWriteSize(VideoFormat720p5994, FrameBufferFormat10BitYCbCr, true, false), 3456u * 740u);
}

TEST(AJAChannelList, PortsOfACardCountFromZeroAfterSortingBySerialNumber) {
    test::TempRoots roots;
    auto card = [](const char *name, const char *serial, int inputs, bool bidirectional) {
        return Value::Dictionary{{"Name", name},
                                 {"Capture", Value::Dictionary{{"SerialNumber", serial},
                                                               {"VideoInputs", inputs},
                                                               {"BidirectionalSDI", bidirectional}}}};
    };
    const std::string folder = folders::mapLibraryPath("~/Library/Application Support/Quorvane");
    folders::makeFolders(folder);
    // The file lists the higher serial number first, so the expected names hold only if the
    // channels are sorted.
    ASSERT_TRUE(writePropertyListFile(
        folder + "/SimulatedCards.plist",
        Value::Dictionary{{"Cards", Value::Array{card("Kona 4", "ZZZ00002", 4, true), card("Io 4K", "AAA00001", 2, false)}}}));
    resetSimulatedAJACards();
    auto driver = makeAJADriver();

    const auto all = ajaChannels(*driver, false);
    const std::vector<std::string> names = {"AJA - AAA00001 - 0", "AJA - AAA00001 - 1", "AJA - ZZZ00002 - 0",
                                            "AJA - ZZZ00002 - 1", "AJA - ZZZ00002 - 2", "AJA - ZZZ00002 - 3"};
    ASSERT_EQ(all.size(), names.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->name(), names[i]);
        // The first two channels belong to the two-input card, so the port number starts again at
        // i = 2.
        EXPECT_EQ(all[i]->iterator(), i < 2 ? int32_t(i) : int32_t(i - 2));
        EXPECT_EQ(all[i]->type(), VRQDeviceTypeAJA);
    }
    EXPECT_EQ(*all[0]->serialNumber(), "AAA00001");

    inputkittest::LogCapture log;
    // With passthrough on, the bidirectional card shows 2 of its 4 inputs and the other card keeps
    // both of its own: 2 + 2 = 4.
    const auto halved = ajaChannels(*driver, true);
    ASSERT_EQ(halved.size(), 4u) << "only the bidirectional card is halved";
    EXPECT_EQ(halved[3]->name(), "AJA - ZZZ00002 - 1");
    EXPECT_TRUE(log.contains("Will only display half the available inputs! (Video Passthrough enabled!)"));
    resetSimulatedAJACards();
}

TEST(AJADriver, RP188WordsAndSourceValues) {
    // 23:59:58:29 as the card packs it.
    const RP188 rp188{1u << 16, 0x05080209, 0x02030509};
    EXPECT_EQ(rp188Time(rp188), (RP188Time{23, 59, 58, 29}));
    EXPECT_TRUE(rp188Present(rp188));
    EXPECT_FALSE(rp188Present(RP188{0, 0x05080209, 0x02030509})) << "no DBB bit";
    EXPECT_FALSE(rp188Present(RP188{1u << 16, 0, 0x02030509})) << "an empty low word";
    // Only bits outside the digit fields are set here, so a decoder that forgets a mask would give
    // a time other than zero.
    EXPECT_EQ(rp188Time(RP188{0, 0xF8F0FCF0, 0xFCF0F8F0}), (RP188Time{0, 0, 0, 0})) << "bits outside the fields";
    // Sources 1 and 2 map to themselves and 3 to 254; the other numbers tried, a negative one
    // among them, give 0.
    const std::pair<int32_t, uint32_t> sources[] = {{1, 1}, {2, 2}, {3, 254}, {7, 0}, {0, 0}, {-1, 0}};
    for (const auto &[source, value] : sources) EXPECT_EQ(rp188SourceValue(source), value) << source;
}
