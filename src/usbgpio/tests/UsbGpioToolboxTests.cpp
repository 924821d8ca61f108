// The C interface's toolbox: bits and masks in characters, outputs by
// masks, the pulse engines, the version text and unknown identifiers.
#include "usbgpio/tests/UsbGpioTestLibrary.h"

#include <future>

using namespace usbgpio::test;
using namespace std::chrono_literals;

namespace {

// Has to match the serial numbers in openBox(), whose last eight characters, 00005EED, give this
// identifier.
constexpr uint32_t kBox = 0x5EED;

class UsbGpioToolboxTest : public UsbGpioTest {
  protected:
    std::shared_ptr<FakeUSBBox> openBox(bool sixteenBit = false) {
        auto box = plug(sixteenBit ? FakeBoxSetup::sixteenBit(serial("QV-00005EED"))
                                   : FakeBoxSetup::eightBit(serial("QV-00005EED")));
        // The first packet is all zeros and must have the width of the box. box_ and sixteenBit_
        // are set only afterwards, so inputs() and outputWrites() need openBox() to have run.
        open(box, dev(), steadyPacket({}, sixteenBit));
        sixteenBit_ = sixteenBit;
        box_ = box;
        return box;
    }
    static UsbGpio_opaqueDeviceIdentifier *dev() { return deviceID(kBox); }
    // A fresh packet whose samples all carry these inputs: the next read gets them.
    void inputs(uint16_t value) { send(box_, steadyPacket({value}, sixteenBit_)); }
    // The values written to the outputs, in order.
    std::vector<uint16_t> outputWrites() {
        std::vector<uint16_t> values;
        for (const auto &w : box_->writes())
            if (w.endpoint == 1)
                values.push_back(uint16_t(w.bytes[0] | (w.bytes.size() > 1 ? w.bytes[1] << 8 : 0)));
        return values;
    }

    std::shared_ptr<FakeUSBBox> box_;
    bool sixteenBit_ = false;
};

// ---- inputs in characters ---------------------------------------------------------------------

TEST_F(UsbGpioToolboxTest, InputBits) {
    openBox();
    struct Case {
        uint8_t bit;
        uint8_t set;
    };
    // 0x85 is 1000 0101, so bits 0, 2 and 7 are on and bit 1 is off. Bit 20 lies beyond the inputs
    // and reads as off.
    for (Case c : {Case{0, 1}, Case{1, 0}, Case{2, 1}, Case{7, 1}, Case{20, 0}}) {
        inputs(0x85);
        EXPECT_EQ(lib_.TestInputValueBit(c.bit, dev()), c.set) << int(c.bit);
        // A read uses up the packet, so the same inputs are sent again before the second call;
        // without them it would wait.
        inputs(0x85);
        EXPECT_EQ(lib_.GetInputValueBit(c.bit, dev()), c.set ? 'I' : 'O') << int(c.bit);
    }
}

TEST_F(UsbGpioToolboxTest, InputMasksOfAn8BitBox) {
    openBox();
    char mask[17] = {};
    // 0xA5 is 1010 0101, and character 0 stands for bit 7, so the mask reads in the order the
    // number is written.
    inputs(0xA5);
    lib_.GetInputValueAs8BitMask(mask, dev());
    EXPECT_EQ(std::string(mask, 8), "IOIOOIOI");
    inputs(0xA5);
    lib_.GetInputValueAsMask(mask, dev());
    EXPECT_EQ(std::string(mask, 8), "IOIOOIOI");
    // Clears what the earlier calls left, so that each of the 16 characters must be written by the
    // call below.
    std::memset(mask, '?', 16);
    inputs(0xA5);
    lib_.GetInputValueAs16BitMask(mask, dev());
    EXPECT_EQ(std::string(mask, 16), "OOOOOOO"
                                     "O"
                                     "IOIOOIOI")
        << "seven leading O, bit 8 always O";
}

TEST_F(UsbGpioToolboxTest, InputMaskOfA16BitBox) {
    openBox(true);
    char mask[16];
    inputs(0x8101);
    lib_.GetInputValueAs16BitMask(mask, dev());
    EXPECT_EQ(std::string(mask, 16), "IOOOOOOIOOOOOOOI");
}

struct CompareCase {
    const char *mask;
    uint16_t inputs;
    bool matches;
};

class UsbGpioCompareTest : public UsbGpioToolboxTest, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(UsbGpioCompareTest, ComparesOnAndOffCharactersOnly) {
    openBox();
    const CompareCase c = GetParam();
    // The length of the mask picks the function. Eight characters also go through
    // CompareInputValueMask, which takes its length from the box, here an 8-bit one.
    const size_t length = std::strlen(c.mask);
    inputs(c.inputs);
    if (length == 8) {
        EXPECT_EQ(lib_.CompareInputValue8BitMask(c.mask, dev()), c.matches);
        inputs(c.inputs);
        EXPECT_EQ(lib_.CompareInputValueMask(c.mask, dev()), c.matches);
    } else {
        EXPECT_EQ(lib_.CompareInputValue16BitMask(c.mask, dev()), c.matches);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Masks, UsbGpioCompareTest,
    ::testing::Values(CompareCase{"XXXXXXXX", 0x00, true}, CompareCase{"XXXXXXXX", 0xFF, true},
                      CompareCase{"XXXXXXXX", 0x5A, true}, CompareCase{"1XXXXXX0", 0x80, true},
                      CompareCase{"1XXXXXX0", 0xFE, true}, CompareCase{"1XXXXXX0", 0x81, false},
                      CompareCase{"1XXXXXX0", 0x00, false}, CompareCase{"iTtxo-I?", 0xA3, true},
                      CompareCase{"iTtxo-I?", 0xAB, false},
                      // On an 8-bit box characters 0 to 6 of a 16-character mask are left out.
                      CompareCase{"1111111"
                                  "0"
                                  "1XXXXXX0",
                                  0x80, true},
                      CompareCase{"XXXXXXX"
                                  "1"
                                  "XXXXXXXX",
                                  0x80, false}));

// ---- outputs by bits and masks ------------------------------------------------------------------

struct BitCase {
    uint16_t start;
    char mode;
    uint8_t bit;
    // Both the value expected on the wire and the one GetOutputValue must give afterwards.
    uint16_t written;
};

class UsbGpioOutputBitTest : public UsbGpioToolboxTest, public ::testing::WithParamInterface<BitCase> {};

TEST_P(UsbGpioOutputBitTest, ReadsModifiesAndAlwaysWrites) {
    openBox();
    const BitCase c = GetParam();
    ASSERT_EQ(lib_.SetOutputValue(c.start, dev(), 60), 0);
    EXPECT_EQ(lib_.SetOutputValueBit(c.mode, c.bit, dev(), 60), 0);
    // Two writes are expected even when nothing changes: X on 0x04 writes 0x04 a second time.
    EXPECT_EQ(outputWrites(), (std::vector<uint16_t>{c.start, c.written}));
    EXPECT_EQ(lib_.GetOutputValue(dev()), c.written);
}

INSTANTIATE_TEST_SUITE_P(Modes, UsbGpioOutputBitTest,
                         ::testing::Values(BitCase{0x04, 't', 2, 0x00}, BitCase{0x00, 'T', 2, 0x04},
                                           BitCase{0x04, 'X', 2, 0x04}, BitCase{0x00, '1', 0, 0x01},
                                           BitCase{0x00, 'I', 7, 0x80}, BitCase{0x00, 'i', 3, 0x08},
                                           BitCase{0xFF, 'o', 3, 0xF7}, BitCase{0xFF, 'O', 0, 0xFE},
                                           BitCase{0xFF, '0', 7, 0x7F}, BitCase{0x01, 'I', 16, 0x01}));

TEST_F(UsbGpioToolboxTest, OutputsBy8BitMaskDropTheUpperByte) {
    openBox(true);
    ASSERT_EQ(lib_.SetOutputValue(0x1F0, dev(), 60), 0);
    // The low byte F0 is 1111 0000. Bits 7 and 3 are switched on, 6 and 2 off, bit 5 toggles to 0
    // and bit 1 to 1, and bits 4 and 0 stay, which gives 1001 1010 or 0x9A. Bit 8 of 0x1F0 is
    // gone.
    EXPECT_EQ(lib_.SetOutputValueBy8BitMask("1OTX1OTX", dev(), 60), 0);
    EXPECT_EQ(lib_.GetOutputValue(dev()), 0x009A);
    EXPECT_EQ(lib_.SetOutputValueByMask("XXXXXXXT", dev(), 60), 0);
    EXPECT_EQ(lib_.GetOutputValue(dev()), 0x009B);
    EXPECT_EQ(lib_.SetOutputValueBy8BitMask(nullptr, dev(), 60), errUsbGpio_ParamErr);
}

TEST_F(UsbGpioToolboxTest, OutputsBy16BitMaskInTheBoxsWidth) {
    openBox(true);
    EXPECT_EQ(lib_.SetOutputValueBy16BitMask("IIIIIIIOIOIOIOIO", dev(), 60), 0);
    EXPECT_EQ(lib_.GetOutputValue(dev()), 0xFEAA);
}

TEST_F(UsbGpioToolboxTest, OutputsBy16BitMaskOnAn8BitBoxLeaveOutTheFirstSevenCharacters) {
    openBox();
    EXPECT_EQ(lib_.SetOutputValueBy16BitMask("IIIIIIIOIOIOIOIO", dev(), 60), 0);
    EXPECT_EQ(lib_.GetOutputValue(dev()), 0x00AA);
    // Character 7, for bit 8, is an O, so only the last eight characters reach the box, as a
    // single byte.
    EXPECT_EQ(outputWrites(), (std::vector<uint16_t>{0xAA}));
}

// ---- pulse engines ---------------------------------------------------------------------------------

// A motor with an encoder on input bit 0: while output bit 0 or 1 is on,
// the input changes once per packet.
struct Motor {
    // Atomic because the generator runs on the pacer's thread while the test reads the counts on
    // its own.
    std::atomic<uint16_t> encoder{0};
    std::atomic<int> changes{0};
    BoxPacer::Generator generator() {
        return [this](uint16_t outputs) {
            if (outputs & 0x03) {
                // The input flips before the packet is made, so each packet sent with the motor on
                // carries exactly one change.
                encoder = encoder ^ 1;
                ++changes;
            }
            return steadyPacket({encoder});
        };
    }
};

struct PulseCase {
    int16_t count;
    // The sign of count picks the output bit: for axis 0, a positive count runs bit 0 (0x01) and a
    // negative one bit 1 (0x02).
    uint16_t running; // the outputs while the axis runs
};

class UsbGpioPulseEngineTest : public UsbGpioToolboxTest, public ::testing::WithParamInterface<PulseCase> {};

TEST_P(UsbGpioPulseEngineTest, RunsAnAxisUntilItsInputChangedThatOften) {
    auto box = openBox();
    // Declared before the pacer so that it is destroyed after it: the pacer's thread calls into
    // the motor until it is joined.
    Motor motor;
    BoxPacer pacer(host_, box, 1000, 8, motor.generator());
    const int16_t counts[4] = {GetParam().count, 0, 0, 0};
    const uint8_t bits[4] = {0, 1, 2, 3};
    EXPECT_EQ(lib_.PulseEngine(counts, bits, dev(), 60), 0);
    EXPECT_EQ(outputWrites(), (std::vector<uint16_t>{GetParam().running, 0x00}));
    // More than 3 is allowed, because the pacer keeps sending and the motor may move on before the
    // outputs are switched off.
    EXPECT_GE(motor.changes, 3);
    EXPECT_EQ(counts[0], GetParam().count) << "the caller's counts stay as they were";
}

INSTANTIATE_TEST_SUITE_P(Directions, UsbGpioPulseEngineTest,
                         ::testing::Values(PulseCase{3, 0x01}, PulseCase{-3, 0x02}));

std::atomic<int> g_mouseDownChecks{0};
bool mouseDownForAWhile() {
    // Answers true for the first 40 checks and false from then on. The counter outlives a test, so
    // it has to be set to 0 before use.
    return ++g_mouseDownChecks <= 40;
}
bool mouseDown() {
    return true;
}

TEST_F(UsbGpioToolboxTest, PulseEngineStopsEverythingWhenTheMouseButtonIsDown) {
    auto box = openBox();
    Motor motor;
    BoxPacer pacer(host_, box, 1000, 8, motor.generator());
    lib_.setMouseButtonProc(&mouseDown);
    // Neither axis can finish soon: the first needs 100 changes, and the second watches input bit
    // 1, which the motor never changes. It is the button that ends the run, and that still counts
    // as success.
    const int16_t counts[4] = {100, -5, 0, 0};
    const uint8_t bits[4] = {0, 1, 2, 3};
    EXPECT_EQ(lib_.PulseEngine(counts, bits, dev(), 60), 0);
    // Each axis has two output bits: axis 0 forward is bit 0 and axis 1 backward is bit 3,
    // together 0x09.
    EXPECT_EQ(outputWrites(), (std::vector<uint16_t>{0x09, 0x00}));
}

TEST_F(UsbGpioToolboxTest, PulseEngineWhileMouseButtonCountsTheChangesOfEachAxis) {
    auto box = openBox();
    Motor motor;
    BoxPacer pacer(host_, box, 1000, 8, motor.generator());
    g_mouseDownChecks = 0;
    lib_.setMouseButtonProc(&mouseDownForAWhile);
    // Here the sign gives only the direction, and the call replaces each value with the changes it
    // saw. Axis 3 runs backward on bit 7, hence 0x81 below, but its input never changes, so its -1
    // becomes 0.
    int16_t counts[4] = {1, 0, 0, -1};
    const uint8_t bits[4] = {0, 1, 2, 3};
    EXPECT_EQ(lib_.PulseEngineWhileMouseButton(counts, bits, dev(), 60), 0);
    EXPECT_EQ(outputWrites(), (std::vector<uint16_t>{0x81, 0x00}));
    EXPECT_GE(counts[0], 1);
    // The motor's own total is the upper bound, since it may also move in packets the engine did
    // not count.
    EXPECT_LE(counts[0], motor.changes);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[2], 0);
    EXPECT_EQ(counts[3], 0);
}

TEST_F(UsbGpioToolboxTest, PulseEngineEndsWhenTheBoxStopsSending) {
    openBox();
    const int16_t counts[4] = {3, 0, 0, 0};
    const uint8_t bits[4] = {0, 1, 2, 3};
    // No pacer runs here, so no packet follows the one from openBox() and the engine waits in vain
    // for a change.
    EXPECT_EQ(lib_.PulseEngine(counts, bits, dev(), 60), errUsbGpio_Timeout);
    EXPECT_EQ(outputWrites(), (std::vector<uint16_t>{0x01, 0x00})) << "the running axis is switched off";
}

TEST_F(UsbGpioToolboxTest, PulseEnginesNeedTheirArrays) {
    openBox();
    int16_t counts[4] = {};
    const uint8_t bits[4] = {};
    EXPECT_EQ(lib_.PulseEngine(nullptr, bits, dev(), 60), errUsbGpio_ParamErr);
    EXPECT_EQ(lib_.PulseEngineWhileMouseButton(nullptr, bits, dev(), 60), errUsbGpio_ParamErr);
    EXPECT_EQ(lib_.PulseEngine(counts, nullptr, dev(), 60), errUsbGpio_ParamErr);
    // The arrays are checked before the outputs are touched, so a refused call leaves no write
    // behind.
    EXPECT_TRUE(outputWrites().empty());
}

// ---- version text ------------------------------------------------------------------------------------

struct VersionCase {
    uint32_t version;
    const char *text;
};

class UsbGpioVersionTest : public UsbGpioToolboxTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(UsbGpioVersionTest, FormatsAsAPascalString) {
    unsigned char text[256];
    // The 0xFF bytes make sure that the length and the text checked below come from the call.
    std::memset(text, 0xFF, sizeof text);
    EXPECT_EQ(lib_.Version2String(&GetParam().version, text), text);
    EXPECT_EQ(text[0], std::strlen(GetParam().text));
    EXPECT_EQ(pascalText(text), GetParam().text);
}

// 0x01232005 reads as 1, then 2 and 3, then 20 for d and 05 for its number: 1.2.3d5. A third
// figure of 0 is left out, and so is the suffix for 80, 00 or the unknown C7. The last byte is
// read digit by digit, so 12 gives b12, while a first byte of 0B still gives 11.
INSTANTIATE_TEST_SUITE_P(Versions, UsbGpioVersionTest,
                         ::testing::Values(VersionCase{0x02208000, "2.2"}, VersionCase{0x01232005, "1.2.3d5"},
                                           VersionCase{0x10004003, "10.0a3"},
                                           VersionCase{0x01106012, "1.1b12"},
                                           VersionCase{0x02218000, "2.2.1"}, VersionCase{0x0B000000, "11.0"},
                                           VersionCase{0x0230C700, "2.3"}));

TEST_F(UsbGpioToolboxTest, VersionTextWithoutAVersionIsEmpty) {
    // The length byte starts at 7, so the 0 expected below shows that the call wrote it.
    unsigned char text[256] = {7};
    EXPECT_EQ(lib_.Version2String(nullptr, text), text);
    EXPECT_EQ(text[0], 0);
    const uint32_t version = 0x02208000;
    EXPECT_EQ(lib_.Version2String(&version, nullptr), nullptr);
}

// ---- unknown identifiers ----------------------------------------------------------------------------

TEST_F(UsbGpioToolboxTest, AnUnknownIdentifierGetsTheNeutralAnswers) {
    // The open box is there to be missed: a call that fell back to the first box would show up as
    // a real answer or as a write to it.
    auto box = openBox();
    UsbGpio_opaqueDeviceIdentifier *unknown = deviceID(0xD00D);
    unsigned char text[256] = {5};
    uint32_t count = 3;
    NotificationData data{};
    EXPECT_EQ(lib_.GetUSBDriverVersion(unknown), 0u);
    EXPECT_FALSE(lib_.Is16BitDevice(unknown));
    EXPECT_EQ(lib_.GetDeviceROMVersion(unknown), 0);
    EXPECT_EQ(lib_.GetDeviceSerialnumber(text, unknown), errUsbGpio_USBDriverNotFound);
    EXPECT_EQ(lib_.RegisterNotification(1, &data, nullptr, nullptr, unknown), errUsbGpio_USBDriverNotFound);
    EXPECT_EQ(lib_.GetInputValue(unknown), 0);
    EXPECT_EQ(lib_.GetEXValue(unknown), 0);
    EXPECT_EQ(lib_.GetEYValue(unknown), 0);
    EXPECT_EQ(lib_.GetOutputValue(unknown), 0);
    EXPECT_EQ(lib_.SetOutputValue(1, unknown, 60), errUsbGpio_USBDriverNotFound);
    EXPECT_EQ(lib_.SetOutputValueBit('1', 0, unknown, 60), errUsbGpio_USBDriverNotFound);
    EXPECT_EQ(lib_.SetOutputValueBy8BitMask("IIIIIIII", unknown, 60), errUsbGpio_USBDriverNotFound);
    EXPECT_EQ(lib_.WriteBytes(0, "abc", &count, unknown, 60), errUsbGpio_USBDriverNotFound);
    lib_.ReadBytesFromReadBuffer(0, text, &count, unknown);
    // The count went in as 3, so 0 shows that the call reports no bytes and does not leave the
    // caller's number standing.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(lib_.GetBytesInReadBuffer(0, unknown), 0u);
    EXPECT_EQ(lib_.SendVendorRequest(0x12, 0, 0, unknown, 60), errUsbGpio_USBDriverNotFound);
    const int16_t counts[4] = {1, 0, 0, 0};
    const uint8_t bits[4] = {0, 1, 2, 3};
    EXPECT_EQ(lib_.PulseEngine(counts, bits, unknown, 60), errUsbGpio_USBDriverNotFound);
    lib_.ReleaseDevice(unknown);
    EXPECT_TRUE(box->isOpen()) << "the listed box is untouched";
    EXPECT_TRUE(box->writes().empty());
}

} // namespace
