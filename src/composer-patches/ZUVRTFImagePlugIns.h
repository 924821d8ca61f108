// The RTF rendering patches: a string with an RTF style (or an RTF string
// with its own formatting) into an image, a whole document file into an
// image, and an RTF file into an array of RTF lines.
#pragma once

#include "composer-patches/ZUVPlugIn.h"
#include "composer-patches/ZUVRTFStrings.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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

// The file patch's reading and drawing, on a thread of its own (started by
// the first request, ended with the drawer): a request (the file to read, or
// the document read before, and the size) in, the document and its pixels
// out. A newer request replaces one not yet begun, and the result of an
// older one is dropped.
class RTFDocumentDrawer {
  public:
    struct Request {
        std::string path;                                // read when there is no document
        std::shared_ptr<const AttributedString> document; // the document read before
        int64_t width = 0, height = 0;
        int64_t largestSide = 0; // no pixels for a larger side
        size_t maximumBytes = 0;
    };
    struct Result {
        std::shared_ptr<const AttributedString> document; // none when the file could not be read
        std::string path;                                 // the file read, if one was
        size_t maximumBytes = 0;
        bool cut = false;                                 // the file held more than maximumBytes
        std::vector<uint8_t> rgba;                        // width x height premultiplied RGBA; empty for none
        int64_t width = 0, height = 0;
    };

    RTFDocumentDrawer() = default;
    ~RTFDocumentDrawer();
    RTFDocumentDrawer(const RTFDocumentDrawer &) = delete;
    RTFDocumentDrawer &operator=(const RTFDocumentDrawer &) = delete;

    void submit(Request request);
    // The result of the last request, waiting for it up to the time; none while it is not done.
    std::optional<Result> take(std::chrono::steady_clock::duration wait);
    // Whether the last request's result has not been taken yet.
    bool busy() const;

  private:
    void run();
    static Result draw(const Request &request);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Request> pending_;
    std::optional<Result> result_;
    uint64_t submitted_ = 0, taken_ = 0, finished_ = 0; // request numbers
    bool stopping_ = false;
    std::thread thread_;
};

class RTF_File_to_ImagePlugIn : public ZUVPlugIn {
  public:
    // The user default that bounds what the patch reads of a file, in bytes;
    // 1 MiB when unset. More is cut, with one log line per load.
    static constexpr const char *kMaximumBytesDefault = "RTFFileToImageMaximumBytes";
    static constexpr size_t kDefaultMaximumBytes = size_t(1) << 20;
    // How long an execution waits for its drawing before it leaves the last
    // picture in place: the drawing shows at a later frame.
    static constexpr std::chrono::milliseconds kDrawingWait{20};

    static zuv::QCPlugInClass plugInClass();
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    // Draws the loaded document at the current size.
    zuv::QCImage::Ptr imageForContext(zuv::QCPlugInContext &context);

  private:
    // The user default's bound, at least 1.
    static size_t maximumBytes();
    void show(zuv::QCPlugInContext &context, RTFDocumentDrawer::Result result);

    std::shared_ptr<const AttributedString> string_;
    RTFDocumentDrawer drawer_;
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
// With visibleOnly just the start of the text that shows is laid out.
zuv::QCImage::Ptr zuvImageOfText(zuv::QCPlugInContext &context, const AttributedString &text, int64_t width,
                                 int64_t height, double top, const char *sender, bool visibleOnly = false);
