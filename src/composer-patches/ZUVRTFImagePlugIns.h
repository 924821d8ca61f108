// The RTF rendering patches: a string with an RTF style (or an RTF string
// with its own formatting) into an image, a whole document file into an
// image, and an RTF file into an array of RTF lines.
#pragma once

#include "ZUVPlugIn.h"
#include "ZUVRTFStrings.h"

#include <optional>
#include <string>

class Image_With_RTF_StringPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();

    // The image size for a text's natural size, when both sizes are 0: 4 and 2 pixels more, truncated.
    static std::pair<int64_t, int64_t> fittedSize(double naturalWidth, double naturalHeight);
    // "Display Width" or "Display Height": the image's share of the viewport in
    // composition units (single precision); 0 without a viewport.
    static double displaySize(double boundsSide, int64_t viewportWidth, int64_t viewportHeight,
                              int64_t viewportSide, int64_t imageSide);

    bool showStatistics() const { return showStatistics_; }
    // Adds or removes the three statistics outputs.
    void setShowStatistics(bool show);

    zuv::Value valueForKey(const std::string &key) const override;
    void setValueForKey(const zuv::Value &value, const std::string &key) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;

  private:
    bool showStatistics_ = false;
};

class RTF_File_to_ImagePlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    // Draws the loaded document at the current size.
    zuv::QCImage::Ptr imageForContext(zuv::QCPlugInContext &context);

  private:
    std::optional<AttributedString> string_;
};

class RTF_File_ReaderPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    // The lines of an RTF document's bytes split at the separator ("" for a line feed) as RTF strings.
    static std::optional<std::vector<std::string>> linesOfRTF(const std::string &bytes,
                                                              const std::string &separator);
    // Idle: runs at every frame, reading the file again.
    double executionTimeForContext(zuv::QCPlugInContext &, double time, const zuv::Value &) override {
        return time;
    }
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
};

// Draws a text into an output image of W x H pixels, its top at top pixels
// below the image's top. None for a width or height of 0 or below, and (with
// one log line) for a side larger than the context's largest texture side.
zuv::QCImage::Ptr zuvImageOfText(zuv::QCPlugInContext &context, const AttributedString &text, int64_t width,
                                 int64_t height, double top, const char *sender);
