/*
 * Two patches show the subtitle that belongs to a movie time: one puts out its text and font
 * values, the other draws it into an image. In both, execute reads a changed file into a table,
 * looks up the entry for a changed time and calls present for an entry that is not already
 * current. The table doubles as the memory of what is shown: m_current is the presented entry and
 * m_cur_style the style last applied, so repeated lookups of one entry cost no new output. In the
 * Plus patch, present builds the attributed string and the scales, and drawImage depends on both,
 * so it runs after present.
 */
#include "composer-patches/ZUVVideoSubtitlerPlugIns.h"

#include "platform/base/ZUVSystemLog.h"
#include "platform/text/ZUVTextEncoding.h"
#include "platform/text/ZUVTextFonts.h"
#include "platform/text/ZUVTextLayout.h"
#include "composer-patches/videoSubTitleReaders.h"

#include <cmath>
#include <limits>

using zuv::QCPortType;
using zuv::Value;
using zuv::text::AttributedString;
using zuv::Color;
using zuv::text::Font;
using zuv::text::TextAttributes;

namespace {

constexpr uint32_t kFramesPerSecond = 60;
// The largest side of a subtitle image, and the largest font size.
constexpr int64_t kLargestSide = 8192;

// Fills the timer argument of xplInit with a callback that does nothing.
void noTimer(uint32_t, void *) {}

// The path of the file input resolved against the composition's folder; none without one.
std::optional<std::string> subtitlePath(const zuv::QCPlugIn &patch, zuv::QCPlugInContext &context) {
    return zuvResolvePath(patch.valueForInputKey("inputSubtitleFile").toString(), context.compositionURL(),
                          ZUVAbsolutePathRule::Slash, false);
}

// Reads the file into the freed table; false (logged) when it cannot be read or holds no dialogue.
template <class Table, class Read> bool readTable(const std::string &path, Table &table, Read read) {
    if (read(path.c_str(), &table, kFramesPerSecond) == 0 && table.m_count > 0) return true;
    // Releases whatever a failed read may have left behind. The callers stop early on a table
    // without entries, so a freed table has to count none.
    zuv::subtitles::freeTable(&table);
    zuv::systemlog::log(3, "ZUVVideoSubtitler", "ERROR opening subtitle file: " + path);
    return false;
}

// A packed colour's red, green and blue (bits 0-7, 8-15, 16-23) at full opacity.
Color packedColour(uint32_t packed) {
    // For example 0xFF8000 gives red 0, green 128/255 (about 0.5) and blue 1. Bits 24-31 are
    // ignored.
    return Color::rgb(float(packed & 0xFF) / 255, float((packed >> 8) & 0xFF) / 255,
                      float((packed >> 16) & 0xFF) / 255, 1);
}

// The two-character sequence backslash and letter replaced by a line feed.
std::u16string breakLines(std::u16string text, char16_t letter) {
    // The letter is matched with its case: the plain patch passes n, the Plus patch N. Any other
    // backslash is stepped over and stays in the text. One at the very end has no letter after it,
    // which the size test catches before the next character is read.
    for (size_t at = text.find(u'\\'); at != std::u16string::npos; at = text.find(u'\\', at)) {
        if (at + 1 < text.size() && text[at + 1] == letter)
            text.replace(at, 2, u"\n");
        else
            ++at;
    }
    return text;
}

// The face of the family (or its substitute) with the traits; the family's face without them when it has none.
std::string fontNameForFamily(const std::string &family, bool bold, bool italic) {
    const std::optional<zuv::text::FontFace> face = zuv::text::faceForName(family);
    // When no face is found, the requested name itself is passed on.
    if (!face) return family;
    if (bold || italic)
        if (auto styled = zuv::text::postScriptNameWithTraits(face->family, bold, italic)) return *styled;
    return face->postScriptName;
}

// The font with a trait added to the ones its face has.
Font fontAddingTraits(const Font &font, bool bold, bool italic) {
    // Starting from a copy keeps the size; only the face name is replaced.
    Font styled = font;
    styled.postScriptName = zuv::text::fontNameWithTraits(font.postScriptName, bold, italic);
    return styled;
}

} // namespace

const xplGlobals &zuvSubtitleRegisterCoreCallbacks() {
    static xplGlobals globals{};
    // A function's static is initialised once, even with several threads, so xplInit runs a single
    // time per process however many patches are made. Later calls just return the same globals.
    static const bool registered = [] {
        xplInit(&globals, xpl_stdclib_mem_callback, xpl_stdclib_file_callback, noTimer);
        return true;
    }();
    (void)registered;
    return globals;
}

// The fraction of a millisecond is cut off, then the count wraps to 32 bits: 1.2345 s gives 1234,
// and -1 s gives 4294966296.
uint32_t zuvSubtitleMilliseconds(double seconds) {
    const double ms = std::trunc(seconds * 1000);
    // True only for NaN, the one value unequal to itself. It has to be caught before the clamp,
    // which would let it through to the integer conversion.
    if (!(ms == ms)) return 0;
    // Slightly below 2^63 (about 9.223e18). Converting a double outside the range of int64_t is
    // undefined, so huge and infinite times are held to this limit first.
    constexpr double limit = 9.2e18;
    return uint32_t(uint64_t(int64_t(std::clamp(ms, -limit, limit))));
}

// ---- the plain subtitler --------------------------------------------------------------------

zuv::QCPlugInClass ZUVVideoSubtitlerPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVVideoSubtitlerPlugIn";
    c.attributes = zuvPlugInAttributes("ZUV Video Subtitler",
                                       "ZUV Video Subtitler - Substation Alpha Compatible Subtitle Generator");
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::Idle;
    // the menu of the string encodings, made once per process
    static const Value::Dictionary encodingAttributes = [] {
        Value::Dictionary attributes = zuvPortAttributes("String Encoding", Value(int64_t(0)));
        Value::Array items;
        for (const auto &encoding : zuv::text::availableStringEncodings())
            items.push_back(Value(encoding.displayName));
        // The highest index is one less than the number of items, so 3 encodings give 2. The size
        // has to be taken before the next statement moves the list away.
        attributes[zuv::QCPortAttributeMaximumValueKey] = Value(int64_t(items.size()) - 1);
        attributes[zuv::QCPortAttributeMenuItemsKey] = Value(std::move(items));
        return attributes;
    }();
    c.ports = {
        {"inputSubtitleFile", QCPortType::String, zuvPortAttributes("Subtitle File", Value(""))},
        {"inputMovieTime", QCPortType::Number, zuvPortAttributes("Movie Time (s)", Value(0.0))},
        {"inputStringEncoding", QCPortType::Index, encodingAttributes},
        {"outputSubtitle", QCPortType::String, zuvPortAttributes("Subtitle String")},
        {"outputFontName", QCPortType::String, zuvPortAttributes("Font Name")},
        {"outputFontSize", QCPortType::Index, zuvPortAttributes("Font Size")},
        {"outputFontColor", QCPortType::Color, zuvPortAttributes("Font Color")},
    };
    // The ports are listed in the order in which they are declared above.
    for (const auto &port : c.ports)
        c.sortedPropertyPortKeys.push_back(port.key);
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<ZUVVideoSubtitlerPlugIn>(); };
    return c;
}

ZUVVideoSubtitlerPlugIn::ZUVVideoSubtitlerPlugIn() {
    zuvSubtitleRegisterCoreCallbacks();
    videoSubTitle_initArray(&m_vst_array);
}

ZUVVideoSubtitlerPlugIn::~ZUVVideoSubtitlerPlugIn() { videoSubTitle_freeArray(&m_vst_array); }

// The index is a position in the same list the menu was built from, so the order of the two
// agrees. A negative index or one past the end falls back to UTF-8.
std::string ZUVVideoSubtitlerPlugIn::stringEncodingForIndex(int64_t index) {
    const auto &encodings = zuv::text::availableStringEncodings();
    return index >= 0 && size_t(index) < encodings.size() ? encodings[size_t(index)].converter : "UTF-8";
}

bool ZUVVideoSubtitlerPlugIn::execute(zuv::QCPlugInContext &context, double, const Value &) {
    if (didValueForInputKeyChange("inputSubtitleFile")) {
        // The old table goes first, so an empty file name or a failed read leaves no entries from
        // the previous file.
        videoSubTitle_freeArray(&m_vst_array);
        if (const auto path = subtitlePath(*this, context))
            if (!readTable(*path, m_vst_array, videoSubTitle_readFromFile)) return true;
    }
    // With an empty table or an unchanged time the outputs stay as they are.
    if (m_vst_array.m_count == 0 || !didValueForInputKeyChange("inputMovieTime")) return true;
    const uint32_t ms = zuvSubtitleMilliseconds(valueForInputKey("inputMovieTime").toReal());
    const int32_t found = videoSubTitle_findEntryByTime(&m_vst_array, ms, true);
    if (found < 0) {
        // Forgetting the entry matters when the time returns to it after a gap: its index then
        // differs from kNone, so it is presented again.
        m_vst_array.m_current = zuv::subtitles::kNone;
        setValueForOutputKey(Value(""), "outputSubtitle");
    } else if (uint32_t(found) != m_vst_array.m_current) {
        m_vst_array.m_current = uint32_t(found);
        present(m_vst_array.m_array[found]);
    }
    return true;
}

void ZUVVideoSubtitlerPlugIn::present(const videoSubTitleEntry &entry) {
    // The encoding is read at the moment an entry is presented, so a new choice applies from the
    // next presented entry on. Text that cannot be decoded becomes an empty string.
    const std::string converter = stringEncodingForIndex(valueForInputKey("inputStringEncoding").toInteger());
    const std::u16string text =
        zuv::text::decodeCodePage(entry.m_text ? entry.m_text : "", converter.c_str()).value_or(u"");
    setValueForOutputKey(Value(zuv::text::utf8(breakLines(text, u'n'))), "outputSubtitle");
    // Styles are compared by address, not by content. Consecutive entries that point to the same
    // style change the text alone and leave the font outputs as they were.
    if (entry.m_style == m_vst_array.m_cur_style) return;
    m_vst_array.m_cur_style = entry.m_style;
    const videoSubTitleStyle &style = *entry.m_style;
    setValueForOutputKey(Value(zuv::text::utf8(zuv::text::utf16(style.m_font_name ? style.m_font_name : ""))),
                         "outputFontName");
    // The clamp comes before the integer conversion, so a negative size becomes 0 and a huge one
    // stays within 31 bits. Fractions are dropped: 23.9 becomes 23.
    setValueForOutputKey(Value(int64_t(std::clamp(style.m_font_size, 0.0, 2147483647.0))), "outputFontSize");
    const Color colour = packedColour(uint32_t(style.m_primary_color));
    setValueForOutputKey(Value(Value::Dictionary{{"red", Value(double(colour.red))},
                                                 {"green", Value(double(colour.green))},
                                                 {"blue", Value(double(colour.blue))},
                                                 {"alpha", Value(1.0)}}),
                         "outputFontColor");
}

// ---- the Plus subtitler ---------------------------------------------------------------------

zuv::QCPlugInClass ZUVVideoSubtitlerPlusPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVVideoSubtitlerPlusPlugIn";
    c.attributes = zuvPlugInAttributes(
        "ZUV Video Subtitler Plus",
        "ZUV Video Subtitler Plus - Advanced Substation Alpha Compatible Subtitle Generator");
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::Idle;
    c.ports = {
        {"inputSubtitleFile", QCPortType::String, zuvPortAttributes("Subtitle File", Value(""))},
        {"inputResolutionX", QCPortType::Index, zuvPortAttributes("Resolution X", Value(int64_t(0)))},
        {"inputResolutionY", QCPortType::Index, zuvPortAttributes("Resolution Y", Value(int64_t(0)))},
        {"inputMovieTime", QCPortType::Number, zuvPortAttributes("Movie Time (s)", Value(0.0))},
        {"outputImage", QCPortType::Image, zuvPortAttributes("Image")},
    };
    c.sortedPropertyPortKeys = {"inputSubtitleFile", "inputResolutionX", "inputResolutionY", "inputMovieTime"};
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<ZUVVideoSubtitlerPlusPlugIn>(); };
    return c;
}

ZUVVideoSubtitlerPlusPlugIn::ZUVVideoSubtitlerPlusPlugIn() {
    zuvSubtitleRegisterCoreCallbacks();
    videoSubTitlePlus_initArray(&m_vst_array);
}

ZUVVideoSubtitlerPlusPlugIn::~ZUVVideoSubtitlerPlusPlugIn() { videoSubTitlePlus_freeArray(&m_vst_array); }

bool ZUVVideoSubtitlerPlusPlugIn::execute(zuv::QCPlugInContext &context, double, const Value &) {
    // Collects whether the picture is out of date, so that one execution draws at most once, after
    // both the file and the time have been dealt with.
    bool changed = false;
    if (didValueForInputKeyChange("inputSubtitleFile")) {
        // The old image and text are cleared before the new file is read; the early return below
        // then leaves no picture from the previous file.
        setImageForOutputKey(nullptr, "outputImage");
        string_.reset();
        videoSubTitlePlus_freeArray(&m_vst_array);
        if (const auto path = subtitlePath(*this, context)) {
            if (!readTable(*path, m_vst_array, videoSubTitlePlus_readFromFile)) return true;
            changed = true;
        }
    }
    if (m_vst_array.m_count > 0 && didValueForInputKeyChange("inputMovieTime")) {
        const uint32_t ms = zuvSubtitleMilliseconds(valueForInputKey("inputMovieTime").toReal());
        const int32_t found = videoSubTitlePlus_findEntryByTime(&m_vst_array, ms, true);
        if (found < 0) {
            m_vst_array.m_current = zuv::subtitles::kNone;
            // Only the first time inside a gap counts as a change. Later times in the same gap
            // find no string and leave the output alone.
            if (string_) {
                string_.reset();
                changed = true;
            }
        } else if (uint32_t(found) != m_vst_array.m_current) {
            m_vst_array.m_current = uint32_t(found);
            present(m_vst_array.m_array[found]);
            changed = true;
        }
    }
    // Without a string the output is set to no image, which is how a subtitle disappears.
    if (changed) setImageForOutputKey(string_ ? drawImage(context) : nullptr, "outputImage");
    return true;
}

void ZUVVideoSubtitlerPlusPlugIn::present(const videoSubTitlePlusEntry &entry) {
    // 1. scales
    const int64_t resolutionX = valueForInputKey("inputResolutionX").toInteger();
    const int64_t resolutionY = valueForInputKey("inputResolutionY").toInteger();
    // Output size over script size, for example 1920 / 640 = 3. A zero on either side means
    // unknown and gives a scale of 1, which also avoids a division by zero.
    scaleH_ = resolutionX != 0 && m_vst_array.m_play_res_x != 0
                  ? float(resolutionX) / float(m_vst_array.m_play_res_x)
                  : 1;
    scaleV_ = resolutionY != 0 && m_vst_array.m_play_res_y != 0
                  ? float(resolutionY) / float(m_vst_array.m_play_res_y)
                  : 1;
    // The smaller scale serves for the font, shadow, outline and margins, so the text keeps its
    // proportions. With 3 across and 2.25 down it is 2.25.
    uniScale_ = scaleV_ <= scaleH_ ? scaleV_ : scaleH_;

    // 2. the text without its tags, and its runs
    const std::u16string decoded =
        decodeStyledString(breakLines(zuv::text::utf16(entry.m_text ? entry.m_text : ""), u'N'), info_);

    // 3. to 5. the whole text centred, in the style's font and colour
    const videoSubTitlePlusStyle &style = *entry.m_style;
    // The font is kept from entry to entry and made anew only for another style or when there is
    // none yet. Its size uses the scale of that moment: 20 at 2.25 gives 45.
    if (entry.m_style != m_vst_array.m_cur_style || !curFont_) {
        m_vst_array.m_cur_style = entry.m_style;
        // a size from the file stays within what an image can show
        const double size = std::clamp(double(uniScale_ * float(style.m_font_size)), 0.0, double(kLargestSide));
        curFont_ = Font{fontNameForFamily(style.m_font_name ? style.m_font_name : "", style.m_bold != 0,
                                          style.m_italic != 0),
                        size};
    }
    // These attributes cover the whole text; the runs further down change only their own ranges.
    TextAttributes base;
    base.font = curFont_;
    base.foregroundColor = packedColour(style.m_primary_color);
    zuv::text::ParagraphStyle paragraph;
    paragraph.alignment = zuv::text::TextAlignment::Center;
    base.paragraphStyle = paragraph;
    // 7. and 8. shadow and outline
    if (style.m_shadow != 0) {
        // A shadow of 2 at scale 2.25 gives the two offsets 4.5 and -4.5.
        const double offset = double(float(style.m_shadow) * uniScale_);
        base.shadow = zuv::text::Shadow{0, offset, -offset, Color::rgb(0, 0, 0, 1)};
    }
    if (style.m_outline != 0) {
        base.strokeColor = Color::rgb(0, 0, 0, 1);
        base.strokeWidth = -double(style.m_outline * uniScale_);
    }
    AttributedString text(decoded, base);

    // 6. the runs; an open run reaches the end of the text
    const size_t length = text.length();
    // The runs were recorded while the tags were decoded, after the line breaks had been replaced,
    // so their positions fit this text. They are applied in the recorded order.
    for (int32_t r = 0; r < info_.count; ++r) {
        const StyledTextRun &run = info_.runs[r];
        // A run that starts before or past the text is skipped, and with an empty text that is
        // every run.
        if (run.start < 0 || size_t(run.start) >= length) continue;
        const size_t start = size_t(run.start);
        // An end of 0 marks an open run. In a text of 12, a run from 4 to 9 covers 5 and an open
        // one from 4 covers 8. An end before the start gives length 0, not a huge unsigned number.
        const size_t runLength = run.end != 0 ? size_t(std::max(run.end - run.start, 0)) : length - start;
        switch (run.kind) {
        case kStyledTextBold:
        case kStyledTextItalic: {
            const bool bold = run.kind == kStyledTextBold;
            // The trait is added to the font already in place, so where a bold and an italic run
            // overlap the text gets both.
            text.modifyAttributes(start, runLength, [&](TextAttributes &a) {
                if (a.font) a.font = fontAddingTraits(*a.font, bold, !bold);
            });
            break;
        }
        case kStyledTextUnderline:
            text.modifyAttributes(start, runLength,
                                  [](TextAttributes &a) { a.underlineStyle = zuv::text::kUnderlineStyleSingle; });
            break;
        case kStyledTextColour:
            // Colours replace each other: where two colour runs overlap, the later one wins.
            text.modifyAttributes(start, runLength, [&](TextAttributes &a) {
                a.foregroundColor = packedColour(uint32_t(run.colour));
            });
            break;
        default: break;
        }
    }
    string_ = std::move(text);
}

zuv::QCImage::Ptr ZUVVideoSubtitlerPlusPlugIn::drawImage(zuv::QCPlugInContext &context) const {
    // No image without a presented entry, nor when the script gives no resolution on one of the
    // axes, whatever the resolution inputs say. The check on m_current also guards its use as an
    // index below.
    if (!string_ || m_vst_array.m_current == zuv::subtitles::kNone || m_vst_array.m_play_res_x == 0 ||
        m_vst_array.m_play_res_y == 0)
        return nullptr;
    const int64_t resolutionX = valueForInputKey("inputResolutionX").toInteger();
    const int64_t resolutionY = valueForInputKey("inputResolutionY").toInteger();
    // Each axis is decided separately: a non-zero input wins, otherwise the script's own
    // resolution is used.
    const int64_t width = resolutionX != 0 ? resolutionX : int64_t(m_vst_array.m_play_res_x);
    const int64_t height = resolutionY != 0 ? resolutionY : int64_t(m_vst_array.m_play_res_y);
    // a script resolution read from the file makes no image larger than this
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) {
        zuv::systemlog::log(4, "ZUVVideoSubtitlerPlus",
                            "subtitle image of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels is refused");
        return nullptr;
    }
    const videoSubTitlePlusEntry &entry = m_vst_array.m_array[m_vst_array.m_current];
    const videoSubTitlePlusStyle *style = m_vst_array.m_cur_style;
    const float scale = uniScale_;
    // Without a style the text box spans the full width. With margins of 20 and 30 at scale 2, a
    // width of 1280 gives left 40 and a box of 1180.
    int64_t left = 0, boxWidth = width;
    if (style) {
        left = int64_t(float(style->m_margin_l) * scale);
        boxWidth = int64_t(float(width) - float(style->m_margin_l) * scale - float(style->m_margin_r) * scale);
    }
    // All zeros means fully transparent wherever no text is drawn. The size limit above caps this
    // buffer at 8192 x 8192 x 4 = 268435456 bytes.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
    // Margins that use up the whole width leave no room for a layout; the image is then put out
    // fully transparent.
    if (boxWidth > 0) {
        const zuv::text::TextLayout layout(*string_, double(boxWidth));
        const double boxHeight = layout.usedSize().height;
        // The entry's own vertical margin goes before the style's; 0 in the entry means that it
        // sets none.
        const int32_t marginV = entry.m_margin_v != 0 ? entry.m_margin_v : style ? style->m_margin_v : 0;
        const int64_t bottom = int64_t(float(marginV) * scale);
        // The text is placed from the bottom up: with height 720, margin 40 and a text 90 high it
        // starts at 590. Further lines move the start upwards while the lower edge stays put.
        layout.drawRGBA(rgba.data(), int32_t(width), int32_t(height), double(left),
                        double(height) - double(bottom) - boxHeight);
    }
    return zuvOutputImageFromRGBA(context, rgba.data(), int32_t(width), int32_t(height));
}
