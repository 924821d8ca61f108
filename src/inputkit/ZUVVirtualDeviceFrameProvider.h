// Turns the decoded frames of a list of movies, played in a loop, into
// captured-frame records: the picture, the movies' channels interleaved into
// a fixed channel count, the time code of the movie's time-code track and
// its captions (CEA-608 pairs of a movie whose captions are CEA-708 packed
// into caption distribution packets).
//
// One thread at a time calls nextFrame (the simulated device's timer).
#pragma once

#include "inputkit/VRQFrame.h"
#include "inputkit/VRQVideoMode.h"
#include "inputkit/ZUVVDAVFoundationAsset.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVVirtualDeviceFrameProvider {
  public:
    ZUVVirtualDeviceFrameProvider(std::vector<std::string> movieAssets, const VRQVideoMode &videoMode,
                                  uint32_t audioChannels);
    ~ZUVVirtualDeviceFrameProvider();
    ZUVVirtualDeviceFrameProvider(const ZUVVirtualDeviceFrameProvider &) = delete;
    ZUVVirtualDeviceFrameProvider &operator=(const ZUVVirtualDeviceFrameProvider &) = delete;

    // Nanoseconds per frame.
    uint64_t interval() const { return interval_; }
    // The next frame of the movies; null without movies, and null (logged
    // once until a picture comes again) when a whole pass over the list gave
    // no picture.
    VRQFrame::Ptr nextFrame();

    // The movie now open (its index in the list), -1 before the first.
    int64_t currentMovieIndex() const { return currentMovieIndex_; }
    double timescale() const { return timescale_; }

  private:
    void openNextMovie();
    // Fills the frame from the decoded one; false when it has no picture.
    bool fillFrame(VRQFrame &frame, ZUVVDAVFoundationFrame &decoded);
    void fillAudio(VRQFrame &frame, const ZUVAudioBufferList &buffers) const;
    void fillCaptions(VRQFrame &frame, CCParams record);

    std::vector<std::string> movieAssets_;
    int64_t currentMovieIndex_ = -1;
    VRQVideoMode videoMode_;
    ZUVVDAVFoundationAsset::Ptr currentAsset_;
    ZUVVDAudioHelper audioHelper_{};
    ZUVAudioStreamDescription audioDescription_{};
    double timescale_ = 0;
    uint64_t counter_ = 0;
    int32_t duration_ = 0;
    uint32_t audioChannels_ = 0;
    uint64_t interval_ = 0;
    uint16_t captionSequence_ = 0;
    bool loggedNoPicture_ = false;
};
