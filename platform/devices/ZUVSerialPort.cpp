#include "platform/devices/ZUVSerialPort.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace zuv {

namespace {

bool speedOf(int baud, speed_t *out) {
    static const struct {
        int baud;
        speed_t speed;
    } speeds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},    {19200, B19200},
                  {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const auto &s : speeds)
        if (s.baud == baud) {
            *out = s.speed;
            return true;
        }
    return false;
}

bool validSettings(const SerialPortSettings &s) {
    speed_t speed;
    return speedOf(s.baud, &speed) && s.dataBits >= 5 && s.dataBits <= 8 && (s.stopBits == 1 || s.stopBits == 2);
}

bool configure(int fd, const SerialPortSettings &s) {
    speed_t speed;
    speedOf(s.baud, &speed);
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    t.c_cflag |= sizes[s.dataBits - 5] | CLOCAL | CREAD;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    if (s.parityEnabled) {
        t.c_cflag |= PARENB;
        if (s.parityOdd) t.c_cflag |= PARODD;
    }
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

enum class Wait { Ready, TimedOut, Failed };

Wait waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Wait::Failed;
        if (n == 0) return Wait::TimedOut;
        if (p.revents & events) return Wait::Ready;
        return Wait::Failed; // hang-up or error without data
    }
}

} // namespace

std::unique_ptr<ZUVSerialPort> ZUVSerialPort::open(const std::string &path, const SerialPortSettings &settings,
                                                   Access access, OpenResult *outResult) {
    OpenResult ignored;
    OpenResult &result = outResult ? *outResult : ignored;
    if (path.empty() || !validSettings(settings)) {
        result = OpenResult::BadSettings;
        return nullptr;
    }
    const int mode = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    const int fd = ::open(path.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !::isatty(fd) || !configure(fd, settings)) {
        if (fd >= 0) ::close(fd);
        result = OpenResult::Failed;
        return nullptr;
    }
    result = OpenResult::Opened;
    return std::unique_ptr<ZUVSerialPort>(new ZUVSerialPort(fd, path));
}

ZUVSerialPort::~ZUVSerialPort() { ::close(fd_); }

long ZUVSerialPort::read(void *buffer, size_t size, int firstByteMs, int gapMs) {
    return readLineBytes(fd_, buffer, size, firstByteMs, gapMs);
}

long readLineBytes(int fd, void *buffer, size_t size, int firstByteMs, int gapMs) {
    auto *bytes = static_cast<unsigned char *>(buffer);
    size_t count = 0;
    int wait = firstByteMs;
    while (count < size) {
        const Wait ready = waitFor(fd, POLLIN, wait);
        if (ready == Wait::TimedOut) break;
        if (ready == Wait::Failed) return count ? long(count) : -1;
        const ssize_t n = ::read(fd, bytes + count, size - count);
        if (n > 0) {
            count += size_t(n);
            wait = gapMs;
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            return count ? long(count) : -1; // the line hung up: what came is the answer
        }
    }
    return long(count);
}

bool ZUVSerialPort::writeAll(const void *data, size_t count, int stallMs) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (waitFor(fd_, POLLOUT, stallMs) != Wait::Ready) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool ZUVSerialPort::flush(Queue queue) {
    const int which = queue == Queue::Input ? TCIFLUSH : queue == Queue::Output ? TCOFLUSH : TCIOFLUSH;
    return ::tcflush(fd_, which) == 0;
}

std::vector<std::pair<std::string, std::string>> ZUVSerialPort::availablePorts(const std::string &ttyClassFolder,
                                                                               const std::string &deviceFolder) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> ports;
    std::error_code error;
    for (fs::directory_iterator it(ttyClassFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        // Virtual terminals and pseudo-terminals have no device behind them.
        if (fs::exists(it->path() / "device", ignored)) ports.emplace_back(name, deviceFolder + "/" + name);
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

} // namespace zuv
