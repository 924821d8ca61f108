// ZUVSerialPort: a terminal device opened raw (no echo, no line editing, no
// flow control) through termios, and the list of the machine's serial ports.
// The "Serial Port" plug-in and every other user of a serial line go through
// this one class.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zuv {

struct SerialPortSettings {
    int baud = 9600;     // 1200 … 230400
    int dataBits = 8;    // 5 … 8
    int stopBits = 1;    // 1 or 2
    bool parityEnabled = false;
    bool parityOdd = false; // with parity on: odd, else even
};

class ZUV_EXPORT ZUVSerialPort {
  public:
    enum class Access { Read, Write, ReadWrite };
    enum class OpenResult { Opened, BadSettings, Failed };
    enum class Queue { Input, Output, Both };

    // Opens the device and sets it up raw with the settings; null with the
    // reason in *outResult when the settings cannot be made, the device does
    // not open or is no terminal.
    static std::unique_ptr<ZUVSerialPort> open(const std::string &path, const SerialPortSettings &settings,
                                               Access access = Access::ReadWrite, OpenResult *outResult = nullptr);
    ~ZUVSerialPort();
    ZUVSerialPort(const ZUVSerialPort &) = delete;
    ZUVSerialPort &operator=(const ZUVSerialPort &) = delete;

    // Waits at most firstByteMs for the first byte, then keeps reading while
    // more follows within gapMs, until size bytes came. Answers the number of
    // bytes read (0 when the line stayed quiet), or -1 when the line failed
    // (hung up, device gone) before anything came.
    long read(void *buffer, size_t size, int firstByteMs, int gapMs);
    // Writes every byte, waiting at most stallMs whenever the line takes
    // nothing; false when it fails or stalls.
    bool writeAll(const void *data, size_t count, int stallMs = 2000);
    // Discards data not yet read or not yet sent.
    bool flush(Queue queue);
    const std::string &path() const { return path_; }

    // The serial ports of the machine by name ("ttyUSB0") with their device
    // paths ("/dev/ttyUSB0"), sorted by name: the entries of the tty class
    // folder that are backed by a device.
    static std::vector<std::pair<std::string, std::string>>
    availablePorts(const std::string &ttyClassFolder = "/sys/class/tty", const std::string &deviceFolder = "/dev");

  private:
    ZUVSerialPort(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

// A line's read as ZUVSerialPort::read makes it, on any descriptor that
// delivers a byte stream (a terminal, or a socket to a serial device server).
ZUV_EXPORT long readLineBytes(int fd, void *buffer, size_t size, int firstByteMs, int gapMs);

} // namespace zuv
