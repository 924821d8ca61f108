// The subtitle patches: the dialogue line of a subtitle file at the movie's
// time. The plain patch reads SubStation Alpha files and outputs the line as
// a string with its style's font and colour; the Plus patch reads Advanced
// SubStation Alpha files and draws the line, with its inline style tags,
// scaled from the script's resolution to the output's, into an image.
#pragma once

#include "platform/text/ZUVAttributedString.h"
#include "composer-patches/ZUVPlugIn.h"
#include "composer-patches/ZUVStyledSubtitleText.h"
#include "composer-patches/videoSubTitle.h"
#include "composer-patches/videoSubTitlePlus.h"
#include "core/xpl/xplBase.h"

#include <optional>
#include <string>

// Registers the core library's callbacks the subtitle readers go through: the
// standard C memory and file callbacks and a timer callback that does nothing.
// The table is one process-wide record, so it outlives every patch.
const xplGlobals &zuvSubtitleRegisterCoreCallbacks();

// The movie time in seconds as the readers' milliseconds: cut toward zero,
// taken as an unsigned 32-bit number (so a time before 0 finds no entry).
uint32_t zuvSubtitleMilliseconds(double seconds);

class ZUVVideoSubtitlerPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    ZUVVideoSubtitlerPlugIn();
    ~ZUVVideoSubtitlerPlugIn() override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;

    // stringEncodingForIndex: the converter at that place of the menu (UTF-8 for none).
    static std::string stringEncodingForIndex(int64_t index);
    const videoSubTitleArray &table() const { return m_vst_array; }

  private:
    void present(const videoSubTitleEntry &entry);

    videoSubTitleArray m_vst_array;
};

class ZUVVideoSubtitlerPlusPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    ZUVVideoSubtitlerPlusPlugIn();
    ~ZUVVideoSubtitlerPlusPlugIn() override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;

    const videoSubTitlePlusArray &table() const { return m_vst_array; }
    float scaleH() const { return scaleH_; }
    float scaleV() const { return scaleV_; }
    float uniScale() const { return uniScale_; }
    // The laid-out text on display; none when nothing shows.
    const std::optional<zuv::text::AttributedString> &string() const { return string_; }

  private:
    void present(const videoSubTitlePlusEntry &entry);
    zuv::QCImage::Ptr drawImage(zuv::QCPlugInContext &context) const;

    videoSubTitlePlusArray m_vst_array;
    float scaleH_ = 1, scaleV_ = 1, uniScale_ = 1;
    std::optional<zuv::text::Font> curFont_;
    std::optional<zuv::text::AttributedString> string_;
    StyledTextInfo info_{};
};
