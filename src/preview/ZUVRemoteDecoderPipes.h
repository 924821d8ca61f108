// The parent's side of a decoder child's pipes: the three named pipes in a
// private folder, and the child's argument list.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <string>
#include <vector>

struct ZUVAudioStreamDescription;

// Command, data and log pipe of one child. The folder is made with mkdtemp
// (mode 0700) under $TMPDIR or /tmp, the pipes inside it with mode 0600 and
// named with this process's id and the counter value, so no other user can
// open or plant them and two parents never touch each other's pipes.
class ZUV_EXPORT ZUVRemoteDecoderPipes {
  public:
    ZUVRemoteDecoderPipes() = default;
    ~ZUVRemoteDecoderPipes();
    ZUVRemoteDecoderPipes(const ZUVRemoteDecoderPipes &) = delete;
    ZUVRemoteDecoderPipes &operator=(const ZUVRemoteDecoderPipes &) = delete;

    // Makes the folder and the three pipes for the counter value; false with errno set.
    bool create(uint64_t counter);
    // Removes the pipes and the folder (also done by the destructor).
    void remove();

    const std::string &commandPath() const { return command_; }
    const std::string &dataPath() const { return data_; }
    const std::string &logPath() const { return log_; }

    // Opens the parent's ends before the child starts, so that neither side
    // waits for the other (the child opens its ends without waiting, and ends
    // when it finds the parent's gone): the command pipe for writing (held
    // open for reading too, so that the parent's open needs no reader), the
    // data pipe for reading (its buffer grown to kDataPipeBytes, so a picture
    // crosses in a few large writes) and the log pipe for reading, both
    // without blocking. False, with every end closed and set to -1, when one
    // does not open.
    bool openParentEnds(int &command, int &data, int &log) const;
    static constexpr int kDataPipeBytes = 1 << 20;

    // The fifteen arguments after the program name; audio null passes six zeros.
    std::vector<std::string> arguments(int32_t frameRateIndex, const std::string &mediaPath,
                                       const ZUVAudioStreamDescription *audio, float readSeconds,
                                       float decodeSeconds, bool wantsVideo, bool growing) const;

  private:
    std::string folder_, command_, data_, log_;
};
