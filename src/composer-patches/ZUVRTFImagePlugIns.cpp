/*
 * Turns attributed text into images and into lines of RTF for three composition patches. One lays
 * out and draws a string from its ports within its own execution. The second hands a file to a
 * worker thread and outputs the pixels once they are ready, and the third cuts a file's text into
 * separate RTF strings. Both image patches share the size check and the pixel drawing. The worker
 * makes no GL calls: requests and results cross between the threads under one mutex, numbered so
 * that a result overtaken by a newer request is dropped.
 */
#include "composer-patches/ZUVRTFImagePlugIns.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/gl/ZUVGLContext.h"
#include "platform/text/ZUVRTF.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/text/ZUVTextDocuments.h"
#include "platform/text/ZUVTextLayout.h"
#include "platform/base/ZUVUserDefaults.h"

#include <GL/gl.h>

#include <cmath>
#include <tuple>

using zuv::QCPortType;
using zuv::Value;
using zuv::text::kUnlimitedExtent;
using zuv::text::LineBreakMode;
using zuv::text::ParagraphStyle;
using zuv::text::TextAlignment;
using zuv::text::TextLayout;

namespace {

// Key and label of the ports that setShowStatistics adds and removes at run time. execute writes
// to the same keys as literals, so a key changed here must change there too.
const char *const kStatisticsPorts[][2] = {{"outputCharacterCount", "Character Count"},
                                           {"outputWordCount", "Word Count"},
                                           {"outputLineCount", "Line Count"}};

// The largest texture side of the current GL context (none without one).
std::optional<int64_t> largestTextureSide(zuv::QCPlugInContext &context) {
    if (!context.CGLContextObj()) return std::nullopt;
    // Stays 0 if the query fails, which the return below turns into no value; the callers then
    // fall back to 16384.
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side > 0 ? std::optional<int64_t>(side) : std::nullopt;
}

} // namespace

namespace {

// Whether a text image of the size can be made: sides above 0, none larger than the largest (one log line).
bool drawableSize(int64_t width, int64_t height, int64_t largest, const char *sender) {
    // Zero and negative sides are refused without a log line. Both callers rely on this check
    // before the sizes are cast to size_t and int32_t.
    if (width <= 0 || height <= 0) return false;
    if (width <= largest && height <= largest) return true;
    zuv::systemlog::log(4, sender,
                        "text image of " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels is larger than the largest texture side " + std::to_string(largest));
    return false;
}

// Draws the text into a new RGBA buffer of width x height x 4 bytes, so 1024 x 512 takes
// 2,097,152. The caller must have passed the size through drawableSize. top moves the text down
// from the image's top edge, and visibleOnly picks a layout of just the start of the text that
// shows, instead of one of the whole text.
std::vector<uint8_t> textPixels(const AttributedString &text, int64_t width, int64_t height, double top,
                                bool visibleOnly) {
    // Filled with zeros, so pixels the text does not touch stay fully transparent.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
    const std::unique_ptr<TextLayout> layout = visibleOnly
                                                   ? zuv::text::layoutOfVisibleStart(text, double(width), double(height))
                                                   : std::make_unique<TextLayout>(text, double(width), double(height));
    layout->drawRGBA(rgba.data(), int32_t(width), int32_t(height), top);
    return rgba;
}

} // namespace

// Checks, draws and uploads in one call on the calling thread. Returns null when the size is
// refused, and the callers pass that null on as their output image.
zuv::QCImage::Ptr zuvImageOfText(zuv::QCPlugInContext &context, const AttributedString &text, int64_t width,
                                 int64_t height, double top, const char *sender, bool visibleOnly) {
    if (!drawableSize(width, height, largestTextureSide(context).value_or(16384), sender)) return nullptr;
    const std::vector<uint8_t> rgba = textPixels(text, width, height, top, visibleOnly);
    return zuvOutputImageFromRGBA(context, rgba.data(), int32_t(width), int32_t(height));
}

// ---- image with RTF string ----------------------------------------------------------------

zuv::QCPlugInClass Image_With_RTF_StringPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "Image_With_RTF_StringPlugIn";
    c.attributes = zuvPlugInAttributes(
        "Image With RTF String",
        "Produces an Image from the string specified in \"String\" using the format specified in \"RTF "
        "Style\". "
        "Use the \"RTF Style\" patch to feed that input. With \"Ignore RTF Style\" a string that already "
        "holds RTF "
        "keeps its own formatting; the \"RTF String Checker\" patch tells whether a string holds valid RTF. "
        "An "
        "\"Image Width\" or \"Image Height\" of 0 lets the patch size the image to fit the whole string.");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    Value::Dictionary ignore = zuvPortAttributes("Ignore RTF Style");
    ignore[zuv::QCPortAttributeMaximumValueKey] = Value(false);
    // The menu ports carry indices into the tables in execute. The dashes in the line break menu
    // are not counted there: value 2 is Word Wrap, the fourth entry shown, and 5 is Truncate Tail,
    // the last. Reordering a menu means reordering its table.
    c.ports = {
        {"inputString", QCPortType::String, zuvPortAttributes("String", Value("Hello World!"))},
        {"inputRTFStyle", QCPortType::String, zuvPortAttributes("RTF Style", Value(zuvDefaultRTFStyle()))},
        {"inputIgnoreRTFStyle", QCPortType::Boolean, ignore},
        {"inputWidth", QCPortType::Index, zuvPortAttributes("Image Width", Value(int64_t(0)))},
        {"inputHeight", QCPortType::Index, zuvPortAttributes("Image Height", Value(int64_t(0)))},
        {"inputHorizontalAlignment", QCPortType::Index,
         zuvMenuPortAttributes(zuvPortAttributes("Horizontal Alignment", Value(int64_t(1))),
                               {"Left", "Center", "Right", "Justified", "Natural"}, 4)},
        {"inputVerticalAlignment", QCPortType::Index,
         zuvMenuPortAttributes(zuvPortAttributes("Vertical Alignment", Value(int64_t(1))),
                               {"Top", "Center", "Bottom"}, 2)},
        {"inputLineBreakMode", QCPortType::Index,
         zuvMenuPortAttributes(zuvPortAttributes("Line Break Mode", Value(int64_t(2))),
                               {"Clip", "-", "Character Wrap", "Word Wrap", "-", "Truncate Head",
                                "Truncate Middle", "Truncate Tail"},
                               5)},
        {"outputImage", QCPortType::Image, zuvPortAttributes("Image")},
        {"outputWidth", QCPortType::Number, zuvPortAttributes("Display Width")},
        {"outputHeight", QCPortType::Number, zuvPortAttributes("Display Height")},
    };
    // Takes the order of the list above, so a port added there needs no second entry here.
    for (const auto &port : c.ports)
        c.sortedPropertyPortKeys.push_back(port.key);
    // showStatistics is a setting of the patch and not a port; it is read and written through
    // valueForKey and setValueForKey below.
    c.plugInKeys = plugInKeysWith({"showStatistics"});
    c.create = [] { return std::make_unique<Image_With_RTF_StringPlugIn>(); };
    return c;
}

// Adds a margin of 4 across and 2 down, then drops the fraction: 100.6 x 20.3 becomes 104 x 22. A
// natural size of 0 x 0 still gives 4 x 2, which passes the lower limit in drawableSize.
std::pair<int64_t, int64_t> Image_With_RTF_StringPlugIn::fittedSize(double naturalWidth,
                                                                    double naturalHeight) {
    return {int64_t(naturalWidth + 4), int64_t(naturalHeight + 2)};
}

// Converts a side from pixels to composition units by its share of the viewport: bounds 2 wide, a
// viewport of 800 pixels and an image of 200 give 2 * 200 / 800 = 0.5. The result is rounded to
// single precision.
double Image_With_RTF_StringPlugIn::displaySize(double boundsSide, int64_t viewportWidth,
                                                int64_t viewportHeight, int64_t viewportSide,
                                                int64_t imageSide) {
    // A viewport side of 0 would be a division by zero; it occurs when execute has no GL context
    // to ask.
    if ((viewportWidth == 0 && viewportHeight == 0) || viewportSide == 0) return 0;
    return double(float(boundsSide * double(imageSide) / double(viewportSide)));
}

void Image_With_RTF_StringPlugIn::setShowStatistics(bool show) {
    // Setting the same value again must not add ports that exist or remove ones that are gone.
    if (show == showStatistics_) return;
    showStatistics_ = show;
    for (const auto &[key, name] : kStatisticsPorts) {
        if (show)
            addOutputPortWithType(QCPortType::Index, key, zuvPortAttributes(name));
        else
            removeOutputPortForKey(key);
    }
}

Value Image_With_RTF_StringPlugIn::valueForKey(const std::string &key) const {
    if (key == "showStatistics") return Value(showStatistics_);
    return ZUVPlugIn::valueForKey(key);
}

void Image_With_RTF_StringPlugIn::setValueForKey(const Value &value, const std::string &key) {
    // Goes through setShowStatistics and not straight to the field, so the ports always change
    // along with the setting.
    if (key == "showStatistics") return setShowStatistics(value.toBool());
    ZUVPlugIn::setValueForKey(value, key);
}

bool Image_With_RTF_StringPlugIn::execute(zuv::QCPlugInContext &context, double, const Value &) {
    // 1. the viewport in pixels and the bounds in composition units
    GLint viewport[4] = {0, 0, 0, 0};
    // Without a context the viewport stays all zeros and both display sizes come out as 0.
    if (context.CGLContextObj()) glGetIntegerv(GL_VIEWPORT, viewport);
    const zuv::QCPlugInContext::Bounds bounds = context.bounds();

    // 2. the text
    const std::string string = valueForInputKey("inputString").toString();
    AttributedString text;
    // With the style ignored, a string that does not parse as RTF becomes an empty text, and
    // execution goes on with it. Otherwise the string is taken as plain text under one style for
    // its whole length, with default attributes when the style cannot be read.
    if (valueForInputKey("inputIgnoreRTFStyle").toBool())
        text = RTFString(string).value_or(AttributedString());
    else
        text = AttributedString::fromUTF8(
            string,
            describedRTFAttributes(valueForInputKey("inputRTFStyle").toString()).value_or(TextAttributes{}));

    // 3. and 4. the size
    const int64_t w0 = std::max<int64_t>(valueForInputKey("inputWidth").toInteger(), 0);
    // Negative sizes count as 0, which means that the side is to be fitted.
    const int64_t h0 = std::max<int64_t>(valueForInputKey("inputHeight").toInteger(), 0);
    // Both stay unset only when exactly one side was given; the layout below then finds the other.
    // From there on both hold a value, which the later steps rely on when they dereference them.
    std::optional<int64_t> width, height;
    if (w0 != 0 && h0 != 0) {
        width = w0;
        height = h0;
    } else if (w0 == 0 && h0 == 0) {
        const zuv::text::TextSize natural = zuv::text::naturalSize(text);
        std::tie(width, height) = fittedSize(natural.width, natural.height);
    }
    // Needed to fit a missing side or to count lines. It is built before the line break mode and
    // the alignment are applied, so neither port affects the fitted size or the line count.
    std::optional<TextLayout> layout;
    if (!width || !height || showStatistics_) {
        // The given side limits the layout and the missing one is unlimited: a width of 300 with a
        // height of 0 is laid out in 300 x unlimited, and a width of 0 with a height of 80 in
        // unlimited x 80.
        const double containerWidth = width ? double(*width) : w0 != 0 ? double(w0) : kUnlimitedExtent;
        const double containerHeight = height ? double(*height) : w0 != 0 ? kUnlimitedExtent : double(h0);
        layout.emplace(text, containerWidth, containerHeight);
        if (!width || !height) {
            const zuv::text::TextSize used = layout->usedSize();
            // The given side is kept as it is and the other gets the used size plus 5, without the
            // fraction: a width of 300 with text 57.2 high gives 300 x 62.
            if (w0 != 0) {
                width = w0;
                height = int64_t(used.height + 5);
            } else {
                width = int64_t(used.width + 5);
                height = h0;
            }
        }
    }
    const int64_t mode = valueForInputKey("inputLineBreakMode").toInteger();

    // 5. statistics, on the text's own paragraph settings
    if (showStatistics_) {
        setValueForOutputKey(Value(int64_t(text.length())), "outputCharacterCount");
        setValueForOutputKey(Value(int64_t(zuv::text::wordCount(text.string()))), "outputWordCount");
        int64_t lines = 0;
        // Clipping and truncating modes report one line without counting. Only the two wrapping
        // modes count line fragments, and a mode outside 0 to 5 reports 0. The layout exists here
        // because showStatistics_ alone is enough to build it.
        if (mode == 0 || (mode >= 3 && mode <= 5))
            lines = 1;
        else if (mode == 1 || mode == 2)
            lines = layout->lineFragmentCount();
        setValueForOutputKey(Value(lines), "outputLineCount");
    }

    // 6. the line break mode and 7. the alignment, for the whole text
    if (!text.empty()) {
        // In the order of the port's values 0 to 5.
        static const LineBreakMode modes[] = {LineBreakMode::Clip,           LineBreakMode::CharWrap,
                                              LineBreakMode::WordWrap,       LineBreakMode::TruncateHead,
                                              LineBreakMode::TruncateMiddle, LineBreakMode::TruncateTail};
        // Reads the first character's paragraph style, hence the check for an empty text, and
        // gives it to the whole text. Paragraphs that had other settings lose them, even when the
        // mode is out of range and only the style is spread.
        ParagraphStyle paragraph = text.attributesAt(0).paragraphStyle.value_or(ParagraphStyle{});
        if (mode >= 0 && mode <= 5) paragraph.lineBreakMode = modes[mode];
        text.modifyAttributes(0, text.length(), [&](TextAttributes &a) { a.paragraphStyle = paragraph; });
    }
    const int64_t alignment = valueForInputKey("inputHorizontalAlignment").toInteger();
    // A value outside 0 to 4 leaves the text's own alignment in place.
    if (alignment >= 0 && alignment <= 4) {
        static const TextAlignment alignments[] = {TextAlignment::Left, TextAlignment::Center,
                                                   TextAlignment::Right, TextAlignment::Justified,
                                                   TextAlignment::Natural};
        text.modifyAttributes(0, text.length(), [&](TextAttributes &a) {
            ParagraphStyle paragraph = a.paragraphStyle.value_or(ParagraphStyle{});
            paragraph.alignment = alignments[alignment];
            a.paragraphStyle = paragraph;
        });
    }

    // 8. vertical placement: the text's top below the image's top
    double top = 0;
    const int64_t vertical = valueForInputKey("inputVerticalAlignment").toInteger();
    if (vertical == 1 || vertical == 2) {
        // Laid out anew, since the steps above changed the text and the final size is now known.
        // In an image 100 high with 30 of visible text, centre gives a top of 35 and bottom 70;
        // other port values keep 0.
        const double textHeight = TextLayout(text, double(*width), double(*height)).visibleHeight();
        top = vertical == 1 ? (double(*height) - textHeight) / 2 : double(*height) - textHeight;
    }

    // 9. the image and 10. its size in composition units
    setImageForOutputKey(zuvImageOfText(context, text, *width, *height, top, "Image_With_RTF_StringPlugIn"),
                         "outputImage");
    // Set even when the image was refused and is null, so these outputs tell the requested size
    // and not whether there is a picture.
    setValueForOutputKey(Value(displaySize(bounds.width, viewport[2], viewport[3], viewport[2], *width)),
                         "outputWidth");
    setValueForOutputKey(Value(displaySize(bounds.height, viewport[2], viewport[3], viewport[3], *height)),
                         "outputHeight");
    return true;
}

// ---- file to image ------------------------------------------------------------------------

zuv::QCPlugInClass RTF_File_to_ImagePlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "RTF_File_to_ImagePlugIn";
    c.attributes =
        zuvPlugInAttributes("RTF File to Image", "This patch renders the contents of an RTF file directly to "
                                                 "an image.\n\nSupported file formats: Plain "
                                                 "Text, RTF, RTF with Attachments (.rtfd), Mac Simple Text, "
                                                 "HTML, Word 97 (.doc), Word 2003 (.xml), Word "
                                                 "2007 (.docx) and Open Document Format (.odt)");
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    c.ports = {{"outputImage", QCPortType::Image, zuvPortAttributes("Image")},
               {"inputUpdateSignal", QCPortType::Boolean, zuvPortAttributes("Update Signal")},
               {"inputPath", QCPortType::String, zuvPortAttributes("Path")},
               {"inputHeight", QCPortType::Index, zuvPortAttributes("Height", Value(int64_t(400)))},
               {"inputWidth", QCPortType::Index, zuvPortAttributes("Width", Value(int64_t(400)))}};
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<RTF_File_to_ImagePlugIn>(); };
    return c;
}

// Draws the document last shown, at the sizes now on the ports, directly on the calling thread and
// without the drawer. Gives null while no document is held.
zuv::QCImage::Ptr RTF_File_to_ImagePlugIn::imageForContext(zuv::QCPlugInContext &context) {
    if (!string_) return nullptr;
    return zuvImageOfText(context, *string_, valueForInputKey("inputWidth").toInteger(),
                          valueForInputKey("inputHeight").toInteger(), 0, "RTF_File_to_ImagePlugIn", true);
}

// Raised to at least 1 before the cast, as a negative setting would otherwise turn into a huge
// size_t.
size_t RTF_File_to_ImagePlugIn::maximumBytes() {
    return size_t(std::max<int64_t>(
        zuv::UserDefaults::standard().integer(kMaximumBytesDefault, int64_t(kDefaultMaximumBytes)), 1));
}

// The document and the size go to the drawer; what it draws shows at this
// execution when it is done within kDrawingWait, else at a later one, the
// last picture staying meanwhile.
bool RTF_File_to_ImagePlugIn::execute(zuv::QCPlugInContext &context, double, const Value &) {
    // Collects without waiting what was finished since the last execution. This comes first
    // because show sets string_ and the taking ends busy(), and the reload test reads both.
    if (auto done = drawer_.take(std::chrono::steady_clock::duration::zero())) show(context, std::move(*done));
    // With no document held, a load starts unless one is still on its way, so a file that failed
    // to read is tried again at a later execution. The update signal counts only when it changes
    // to true; its change back to false does nothing.
    const bool reload =
        (!string_ && !drawer_.busy()) || didValueForInputKeyChange("inputPath") ||
        (didValueForInputKeyChange("inputUpdateSignal") && valueForInputKey("inputUpdateSignal").toBool());
    // A new size alone redraws the document in memory without reading the file.
    const bool resized = didValueForInputKeyChange("inputWidth") || didValueForInputKeyChange("inputHeight");
    if (!reload && !resized) return true;

    RTFDocumentDrawer::Request request;
    request.width = valueForInputKey("inputWidth").toInteger();
    request.height = valueForInputKey("inputHeight").toInteger();
    // Asked here because GL answers for the context current on this thread; the worker gets just
    // the number.
    request.largestSide = largestTextureSide(context).value_or(16384);
    // A resize before there is a document has nothing to redraw, so it reads the file too.
    if (reload || !string_) {
        const std::string given = valueForInputKey("inputPath").toString();
        const std::optional<std::string> path =
            given.empty() ? std::nullopt
                          : zuvResolvePath(given, context.compositionURL(), ZUVAbsolutePathRule::Slash, false);
        // An empty or unresolvable path clears the held document and the output image through an
        // empty result.
        if (!path) {
            show(context, {});
            return true;
        }
        request.path = *path;
        request.maximumBytes = maximumBytes();
    } else {
        request.document = string_;
    }
    drawer_.submit(std::move(request));
    if (auto done = drawer_.take(kDrawingWait)) show(context, std::move(*done));
    return true;
}

void RTF_File_to_ImagePlugIn::show(zuv::QCPlugInContext &context, RTFDocumentDrawer::Result result) {
    if (result.cut)
        zuv::systemlog::log(4, "RTF_File_to_ImagePlugIn",
                            result.path + ": the document holds more than " + std::to_string(result.maximumBytes) +
                                " bytes; the rest is not shown");
    // Null after a failed read, which also clears the picture. When the file was read but the size
    // refused, the document is kept although there are no pixels, so a later valid size can be
    // drawn without reading again.
    string_ = std::move(result.document);
    zuv::QCImage::Ptr image;
    if (!result.rgba.empty())
        image = zuvOutputImageFromRGBA(context, result.rgba.data(), int32_t(result.width), int32_t(result.height));
    setImageForOutputKey(image, "outputImage");
}

// ---- the file patch's drawer --------------------------------------------------------------

RTFDocumentDrawer::~RTFDocumentDrawer() {
    {
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep. The lock ends with this block, as the worker needs the mutex to finish
        // and the join would otherwise wait forever.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Waits for a drawing in progress to end. The thread does not exist if nothing was ever
    // submitted.
    if (thread_.joinable()) thread_.join();
}

// Holds at most one waiting request: a newer one replaces it before the worker gets to it. Returns
// without waiting for the drawing.
void RTFDocumentDrawer::submit(Request request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The request and its number change under the same lock, so run reads a matching pair.
        pending_ = std::move(request);
        ++submitted_;
        // The thread starts with the first request; it blocks on the mutex in run until this block
        // ends.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

// Hands out the result of the newest request, once. With 3 submitted and 2 finished it waits; when
// 3 finishes it returns that result and sets taken_ to 3. With nothing outstanding it sits out the
// whole wait and returns nothing.
std::optional<RTFDocumentDrawer::Result> RTFDocumentDrawer::take(std::chrono::steady_clock::duration wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, wait, [this] { return finished_ == submitted_ && taken_ < submitted_; });
    // Tested again because the wait also ends when its time is up.
    if (finished_ != submitted_ || taken_ == submitted_ || !result_) return std::nullopt;
    taken_ = submitted_;
    std::optional<Result> result = std::move(result_);
    result_.reset();
    return result;
}

// Stays true until the result is taken, not just until it is drawn, so execute does not start a
// second load while a finished one waits to be collected.
bool RTFDocumentDrawer::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_ < submitted_;
}

// The worker's loop. It holds the mutex except while drawing.
void RTFDocumentDrawer::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || pending_; });
        // Tested before the request is used, so one still waiting at destruction is dropped.
        if (stopping_) return;
        const Request request = std::move(*pending_);
        pending_.reset();
        // Read before the unlock; afterwards a submit could raise it, and this drawing would pass
        // for the newer request's.
        const uint64_t number = submitted_;
        // Lets submit, take and busy go on while the drawing runs.
        lock.unlock();
        Result result = draw(request);
        lock.lock();
        // a request that came meanwhile makes this result stale
        if (number != submitted_) continue;
        result_ = std::move(result);
        finished_ = number;
        // Wakes a take that is waiting on the same condition variable.
        changed_.notify_all();
    }
}

// Runs on the worker without the lock, and works from the request and its own result alone. The
// result comes back in one of three states: no document, a document without pixels, or both.
RTFDocumentDrawer::Result RTFDocumentDrawer::draw(const Request &request) {
    Result result;
    result.path = request.path;
    result.maximumBytes = request.maximumBytes;
    result.document = request.document;
    if (!result.document) {
        std::optional<AttributedString> read =
            zuv::text::readDocumentAtPath(request.path, request.maximumBytes, &result.cut);
        if (!read) return result;
        // Held as a shared const object, so a later resize can send the same document back here
        // without copying the text.
        result.document = std::make_shared<const AttributedString>(std::move(*read));
    }
    // The document still goes back, without pixels.
    if (!drawableSize(request.width, request.height, request.largestSide, "RTF_File_to_ImagePlugIn")) return result;
    result.width = request.width;
    result.height = request.height;
    result.rgba = textPixels(*result.document, request.width, request.height, 0, true);
    return result;
}

// ---- RTF lines ----------------------------------------------------------------------------

zuv::QCPlugInClass RTF_File_ReaderPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "RTF_File_ReaderPlugIn";
    c.attributes = zuvPlugInAttributes(
        "RTF FileLoadPlugIn", "This patch reads a file containing RTF-formatted text and provides its lines "
                              "as an array of RTF strings. "
                              "If no separator is specified, a newline is used to separate the strings.");
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::Idle;
    c.ports = {{"inputPath", QCPortType::String, zuvPortAttributes("Path")},
               {"inputSeparator", QCPortType::String, zuvPortAttributes("Separator")},
               {"outputLines", QCPortType::Structure, zuvPortAttributes("Lines")}};
    c.sortedPropertyPortKeys = {"inputPath", "inputSeparator"};
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<RTF_File_ReaderPlugIn>(); };
    return c;
}

// Splits at each separator and turns each piece found back into RTF with attributes from the
// document. Returns nothing when the bytes are not readable as RTF. The search runs on the UTF-16
// string, whose offsets are the ones substring is given.
std::optional<std::vector<std::string>> RTF_File_ReaderPlugIn::linesOfRTF(const std::string &bytes,
                                                                          const std::string &separator) {
    const std::optional<AttributedString> document = zuv::text::readRTF(bytes);
    if (!document) return std::nullopt;
    const std::u16string &s = document->string();
    // An empty separator has to be replaced: it would match at once with length 0, start would not
    // advance and the loop would not end.
    const std::u16string sep = separator.empty() ? u"\n" : zuv::text::utf16(separator);
    std::vector<std::string> lines;
    size_t position = 0, start = 0;
    for (;;) {
        // After a separator at the very end, start equals the length; find then gives npos and
        // substr an empty piece, so the loop ends normally.
        const size_t found = s.find(sep, start);
        const std::u16string piece =
            s.substr(start, found == std::u16string::npos ? std::u16string::npos : found - start);
        // Empty pieces give no line: "a\n\nb" yields two lines, not three.
        if (!piece.empty()) {
            const size_t at = s.find(piece, position);
            if (at != std::u16string::npos) {
                if (auto line = RTFAsPlainString(document->substring(at, piece.size())))
                    lines.push_back(*line);
                position = at + 1;
            }
        }
        if (found == std::u16string::npos) break;
        start = found + sep.size();
    }
    return lines;
}

// Reads and splits the whole file at each execution and keeps nothing between them, so edits to
// the file show at the next one.
bool RTF_File_ReaderPlugIn::execute(zuv::QCPlugInContext &context, double, const Value &) {
    const std::string given = valueForInputKey("inputPath").toString();
    std::optional<std::vector<std::string>> lines;
    if (!given.empty())
        if (const auto path =
                zuvResolvePath(given, context.compositionURL(), ZUVAbsolutePathRule::Slash, false))
            if (const auto bytes = zuv::readFileBytes(*path))
                lines = linesOfRTF(*bytes, valueForInputKey("inputSeparator").toString());
    // An empty path, an unresolved one, an unreadable file and bytes that are not RTF all end here
    // with an empty value. A readable document without text gives an empty array instead.
    if (!lines) {
        setValueForOutputKey(Value(), "outputLines");
        return true;
    }
    Value::Array array;
    for (const std::string &line : *lines)
        array.push_back(Value(line));
    setValueForOutputKey(Value(array), "outputLines");
    return true;
}
