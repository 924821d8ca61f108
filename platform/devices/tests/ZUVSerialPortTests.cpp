// The serial port list read from a tty class folder laid out in a temporary
// folder, and the raw line on a pseudo-terminal.
#include "platform/devices/ZUVSerialPort.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <unistd.h>

using namespace zuv;
using namespace zuv::test;
namespace fs = std::filesystem;

TEST(SerialPorts, OnlyTtyEntriesBackedByADeviceAreListedByName) {
    TempFolder sys;
    const fs::path tty = sys.file("tty");
    // The entries are made out of order, so the sorted result below can't come from creation
    // order.
    for (const char *name : {"ttyUSB0", "ttyS1", "tty0", "pts", "ttyACM0"}) fs::create_directories(tty / name);
    // An entry counts as a port when it has a "device" entry. tty0 has only a "dev" file and pts
    // has nothing, so both are left out.
    for (const char *name : {"ttyUSB0", "ttyS1", "ttyACM0"}) fs::create_directories(tty / name / "device");
    std::ofstream(tty / "tty0" / "dev") << "4:0\n";
    EXPECT_EQ(ZUVSerialPort::availablePorts(tty.string()),
              (std::vector<std::pair<std::string, std::string>>{
                  {"ttyACM0", "/dev/ttyACM0"}, {"ttyS1", "/dev/ttyS1"}, {"ttyUSB0", "/dev/ttyUSB0"}}));
    EXPECT_TRUE(ZUVSerialPort::availablePorts(sys.file("missing")).empty());
}

TEST(SerialPorts, ARawLineCarriesEveryByteAndRefusesWhatIsNoTerminal) {
    int master = -1, terminal = -1;
    char name[256] = {};
    // The terminal end stays open for the whole test, so closing another descriptor of it doesn't
    // hang up the line early.
    ASSERT_EQ(::openpty(&master, &terminal, name, nullptr, nullptr), 0);
    ZUVSerialPort::OpenResult result;
    // A rate that is not supported is reported as bad settings, apart from a path that can't be
    // used as a terminal.
    EXPECT_FALSE(ZUVSerialPort::open(name, {.baud = 1234}, ZUVSerialPort::Access::ReadWrite, &result));
    EXPECT_EQ(result, ZUVSerialPort::OpenResult::BadSettings);
    TempFolder folder;
    std::ofstream(folder.file("plain")) << "x";
    EXPECT_FALSE(ZUVSerialPort::open(folder.file("plain"), {}, ZUVSerialPort::Access::ReadWrite, &result));
    EXPECT_EQ(result, ZUVSerialPort::OpenResult::Failed);

    auto port = ZUVSerialPort::open(name, {.baud = 38400, .parityEnabled = true, .parityOdd = true});
    ASSERT_TRUE(port);
    // raw: control bytes and carriage returns pass unchanged both ways
    const unsigned char frame[] = {0x02, 0x0D, 0x0A, 0x03, 0x7F, 0x11, 0x13};
    // A line in its usual cooked mode would act on some of these bytes: 0x03 interrupts, 0x7F
    // erases, 0x11 and 0x13 control the flow, and 0x0D and 0x0A may be translated.
    ASSERT_TRUE(port->writeAll(frame, sizeof frame));
    unsigned char got[16] = {};
    ASSERT_EQ(::read(master, got, sizeof got), ssize_t(sizeof frame));
    EXPECT_EQ(0, std::memcmp(got, frame, sizeof frame));
    ASSERT_EQ(::write(master, frame, sizeof frame), ssize_t(sizeof frame));
    // Sixteen bytes are asked for and seven come: read returns what has arrived once the line goes
    // quiet and doesn't insist on a full buffer.
    EXPECT_EQ(port->read(got, sizeof got, 1000, 50), long(sizeof frame));
    EXPECT_EQ(0, std::memcmp(got, frame, sizeof frame));
    EXPECT_EQ(port->read(got, 1, 10, 10), 0) << "a quiet line answers nothing";
    ::close(master);
    ::close(terminal);
    // The caller can tell a hang-up, -1, from silence, 0.
    EXPECT_EQ(port->read(got, 1, 1000, 10), -1) << "a line that hung up fails";
}
