#include "platform/base/ZUVQuitSignals.h"

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace zuv {

namespace {

sigset_t quitSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

} // namespace

void QuitSignals::block() {
    const sigset_t signals = quitSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

QuitSignals::QuitSignals(const std::shared_ptr<RunLoop> &loop, std::function<void(int)> received) {
    const sigset_t signals = quitSignals();
    fd_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) return;
    source_ = RunLoopFdSource::create(fd_, RunLoopFdSource::Readable, [fd = fd_, received = std::move(received)](unsigned) {
        signalfd_siginfo info;
        while (read(fd, &info, sizeof info) == ssize_t(sizeof info)) received(int(info.ssi_signo));
    });
    loop->addFdSource(source_, RunLoop::CommonModes);
}

QuitSignals::~QuitSignals() {
    if (source_) source_->invalidate();
    if (fd_ >= 0) close(fd_);
}

} // namespace zuv
