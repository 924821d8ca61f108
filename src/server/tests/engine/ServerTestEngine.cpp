// The test engine of the channel's tests in a process of its own: it answers
// a channel as an output engine does, writes "port <n>" once it listens and
// "received <message>" for every message, one per line, and sends every line
// of its standard input to the channel. It ends when its input closes.
#include "server/tests/support/ChannelPeers.h"
#include "platform/base/RunLoop.h"

#include <cstdio>
#include <unistd.h>

int main() {
    servertest::TestEngine engine;
    if (!engine.started()) return 1;
    engine.onReceived = [](const std::string &text) {
        std::printf("received %s\n", servertest::escapeLine(text).c_str());
        std::fflush(stdout);
    };
    std::printf("port %u\n", unsigned(engine.port()));
    std::fflush(stdout);

    std::string pending;
    bool inputOpen = true;
    auto input = zuv::RunLoopFdSource::create(STDIN_FILENO, zuv::RunLoopFdSource::Readable, [&](unsigned) {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            inputOpen = false;
            zuv::RunLoop::main()->stop();
            return;
        }
        pending.append(buffer, size_t(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            engine.sendString(servertest::unescapeLine(pending.substr(0, end)));
            pending.erase(0, end + 1);
        }
    });
    zuv::RunLoop::main()->addFdSource(input, zuv::RunLoop::DefaultMode);
    while (inputOpen) zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, zuv::RunLoop::Forever);
    input->invalidate();
    return 0;
}
