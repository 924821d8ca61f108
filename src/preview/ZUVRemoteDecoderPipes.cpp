/*
 * Creates three FIFOs in a temporary folder, opens this process's ends of them and builds the
 * argument list that tells a child where they are. create must succeed before openParentEnds and
 * arguments, which both read the paths it stored. Those paths are also the record of what remove
 * has to delete: an empty one means nothing is left.
 */
#include "preview/ZUVRemoteDecoderPipes.h"

#include "platform/media/ZUVAudioFormat.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

ZUVRemoteDecoderPipes::~ZUVRemoteDecoderPipes() {
    remove();
}

bool ZUVRemoteDecoderPipes::create(uint64_t counter) {
    remove();
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zuv-decoder.XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    folder_ = pattern;
    const std::string suffix = std::to_string(getpid()) + "_" + std::to_string(counter);
    command_ = folder_ + "/zuvi_" + suffix;
    data_ = folder_ + "/zuvo_" + suffix;
    log_ = folder_ + "/zuve_" + suffix;
    for (const std::string *path : {&command_, &data_, &log_}) {
        if (mkfifo(path->c_str(), 0600) != 0) {
            // remove calls unlink and rmdir, which can overwrite errno, so mkfifo's reason is kept
            // for the caller.
            const int saved = errno;
            remove();
            errno = saved;
            return false;
        }
    }
    return true;
}

// The pipes go before the folder because rmdir takes only an empty one. Clearing the paths makes a
// second call do nothing.
void ZUVRemoteDecoderPipes::remove() {
    for (std::string *path : {&command_, &data_, &log_}) {
        if (!path->empty()) unlink(path->c_str());
        path->clear();
    }
    if (!folder_.empty()) rmdir(folder_.c_str());
    folder_.clear();
}

bool ZUVRemoteDecoderPipes::openParentEnds(int &command, int &data, int &log) const {
    command = open(command_.c_str(), O_RDWR | O_CLOEXEC);
    data = open(data_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    log = open(log_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (command < 0 || data < 0 || log < 0) {
        // close may change errno as well, so the reason for the failed open is saved first.
        const int saved = errno;
        for (int *fd : {&command, &data, &log}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
        errno = saved;
        return false;
    }
    // A smaller buffer than asked for only costs more writes.
    fcntl(data, F_SETPIPE_SZ, kDataPipeBytes);
    return true;
}

std::vector<std::string> ZUVRemoteDecoderPipes::arguments(int32_t frameRateIndex, const std::string &mediaPath,
                                                          const ZUVAudioStreamDescription *audio, float readSeconds,
                                                          float decodeSeconds, bool wantsVideo,
                                                          bool growing) const {
    auto number = [](long long value) { return std::to_string(value); };
    auto seconds = [](float value) {
        // The longest finite float prints as a sign, 39 digits, a point and 6 decimals, 47
        // characters in all, so 64 bytes hold it.
        char text[64];
        std::snprintf(text, sizeof text, "%f", double(value));
        return std::string(text);
    };
    std::vector<std::string> list{number(frameRateIndex), mediaPath};
    if (audio) {
        for (long long value : {(long long)audio->sampleRate, (long long)audio->formatID,
                                (long long)audio->formatFlags, (long long)audio->bitsPerChannel,
                                (long long)audio->framesPerPacket, (long long)audio->channelsPerFrame})
            list.push_back(number(value));
    } else {
        // The zeros keep the later positions fixed: the command pipe's path is the ninth argument
        // with or without audio.
        list.insert(list.end(), 6, "0");
    }
    list.insert(list.end(), {command_, data_, log_, seconds(readSeconds), seconds(decodeSeconds),
                             number(wantsVideo ? 1 : 0), number(growing ? 1 : 0)});
    return list;
}
