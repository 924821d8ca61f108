// Caption readers of the decoder programs and the in-process clip reader:
// each fills the caption record of a frame for its timecode. The side-car
// readers read an MCC or SCC file lying beside the movie through the core's
// caption streams.
#pragma once

#include "core/cs/ZUVCSClosedCaptionsStream.h"
#include "core/cs/ZUVCSFileStream.h"
#include "preview/ZUVRemoteDecoder.h"
#include "platform/base/zuv_export.h"

#include <string>

// The side-car beside a movie: its path with the extension ("mcc", "scc") in
// place of its own, when that file exists; else empty.
ZUV_EXPORT std::string closedCaptionSideCar(const std::string &moviePath, const char *extension);

class ZUV_EXPORT ZUVClosedCaptionMediaProtocol {
  public:
    virtual ~ZUVClosedCaptionMediaProtocol() = default;
    virtual void getClosedCaption(CCParams *record, const ZUVCSTimecodeValue *timecode) = 0;
    virtual void rewindFrames(int32_t count) = 0;
};

// Opens the side-car for reading; error turns negative when that fails.
// The base answers the default packet for every timecode.
class ZUV_EXPORT ZUVCSClosedCaptionMedia : public ZUVClosedCaptionMedia, public ZUVClosedCaptionMediaProtocol {
  public:
    explicit ZUVCSClosedCaptionMedia(const std::string &path);
    ~ZUVCSClosedCaptionMedia() override;
    ZUVCSClosedCaptionMedia(const ZUVCSClosedCaptionMedia &) = delete;
    ZUVCSClosedCaptionMedia &operator=(const ZUVCSClosedCaptionMedia &) = delete;

    void getClosedCaption(CCParams *record, const ZUVCSTimecodeValue *timecode) override;
    void rewindFrames(int32_t) override {}
    int32_t error() const { return error_; }

  protected:
    // Opens the caption stream over the file (owning it) and reads its header.
    void openCaptions(ZUVErr (*init)(ZUVCSClosedCaptionsStream *, ZUVCSStream *, int32_t, int32_t),
                      ZUVErr (*readHeader)(ZUVCSClosedCaptionsStream *));
    void rewindCaptions(ZUVErr (*reset)(ZUVCSClosedCaptionsStream *));

    ZUVCSFileStream fileStream_{};
    ZUVCSClosedCaptionsStream mccStream_{};
    bool streamOpen_ = false;
    int32_t error_ = 0;
};

// MCC side-car: one caption distribution packet per frame, "c708".
class ZUV_EXPORT ZUVMCCClosedCaptionMedia : public ZUVCSClosedCaptionMedia {
  public:
    explicit ZUVMCCClosedCaptionMedia(const std::string &path);
    void getClosedCaption(CCParams *record, const ZUVCSTimecodeValue *timecode) override;
    void rewindFrames(int32_t count) override;
};

// SCC side-car: CEA-608 byte pairs, "c608".
class ZUV_EXPORT ZUVSCCClosedCaptionMedia : public ZUVCSClosedCaptionMedia {
  public:
    explicit ZUVSCCClosedCaptionMedia(const std::string &path);
    void getClosedCaption(CCParams *record, const ZUVCSTimecodeValue *timecode) override;
    void rewindFrames(int32_t count) override;
};
