// The RTF reader: a tokenizer over the bytes and a stack of group states.
#include "platform/text/ZUVRTF.h"

#include "platform/text/ZUVTextEncoding.h"
#include "platform/text/ZUVTextFonts.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace zuv::text {

namespace {

// Stands in when the font index has no entry in the font table or the entry's name is empty.
constexpr const char *kDefaultFontName = "Helvetica";
constexpr double kDefaultFontSize = 12;

// Where the characters of a group go: into the document, into one of the tables, or nowhere.
enum class Destination { Text, FontTable, ColorTable, ExpandedColorTable, Skip };

// Destinations whose content is no text of the document.
const std::set<std::string, std::less<>> kSkippedDestinations = {
    "info",
    "stylesheet",
    "pict",
    "header",
    "headerl",
    "headerr",
    "headerf",
    "footer",
    "footerl",
    "footerr",
    "footerf",
    "footnote",
    "fldinst",
    "themedata",
    "object",
    "listtable",
    "listoverridetable",
    "rsidtbl",
    "generator",
    "xmlnstbl",
    "latentstyles",
    "colorschememapping",
    "datastore",
    "NeXTGraphic",
    "annotation",
    "bkmkstart",
    "bkmkend",
    "filetbl",
    "revtbl",
    "pgdsctbl",
    "shppict",
    "nonshppict",
    "userprops",
    "docvar",
    "mmathPr",
    "panose",
    "falt",
    "fontemb",
    "fontfile",
    "ftnsep",
    "ftnsepc",
    "aftnsep",
};

// The automatic colour takes a place in the table too, so that later indexes stay right.
struct ColourEntry {
    std::optional<Color> colour; // none: the automatic colour
};

// What a group inherits and gives back: an opening brace pushes a copy, a closing brace pops it,
// so formatting set inside a group ends with it. An empty optional means the attribute is absent
// from the text.
struct State {
    Destination destination = Destination::Text;
    int ucSkip = 1;
    // character formatting
    std::optional<int> font;
    double fontSize = kDefaultFontSize;
    bool bold = false, italic = false;
    std::optional<Color> foreground, underlineColour, strokeColour, strikethroughColour;
    std::optional<int64_t> underline, strikethrough;
    std::optional<double> kern, strokeWidth, obliqueness;
    std::optional<Shadow> shadow;
    // Kept as an index and looked up only when text is flushed, together with the opacity.
    std::optional<int> shadowColour;
    double shadowOpacity = 1;
    // paragraph formatting
    ParagraphStyle paragraph;
};

// The charset matters only for the value 77, which makes flushBytes decode as Mac text.
struct FontEntry {
    std::string name;
    int charset = 0;
};

// Characters pass through two buffers. bytes_ gathers undecoded \'hh and 8-bit bytes; flushBytes
// decodes them and hands them to emit, which sends them to the destination of the current group.
// Document text waits in pending_ until flushText appends it with the current formatting. So
// bytes_ has to be flushed before other characters are emitted, and pending_ before formatting or
// group changes. A reader serves for one read, which moves the text out, and the input must
// outlive it, as only pointers into it are kept.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    std::optional<AttributedString> read(std::string *error) {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n'))
            ++p_;
        // The header is only checked, not consumed: the loop then opens the first group like any
        // other, and applyWord finds nothing to do for \rtf.
        if (size_t(end_ - p_) < 5 || std::memcmp(p_, "{\\rtf", 5) != 0) return fail(error, "no RTF header");
        while (p_ < end_ && !done_) {
            const char c = *p_++;
            if (c == '{') {
                flushBytes();
                skipCount_ = 0;
                // Tested before the push, so 256 open groups are accepted and the next one fails.
                if (int(stack_.size()) >= kMaxRTFGroupDepth) return fail(error, "groups nested too deep");
                stack_.push_back(stack_.empty() ? State{} : stack_.back());
            } else if (c == '}') {
                flushBytes();
                skipCount_ = 0;
                if (stack_.empty()) return fail(error, "a group closed that was never opened");
                endGroup();
            } else if (c == '\\') {
                if (!controlWord(error)) return std::nullopt;
            } else if (c == '\r' || c == '\n') {
                // Line ends in the file are no text. bytes_ is left alone here, so \'hh escapes of
                // one character still decode together across a line end.
                continue;
            } else if (stack_.empty()) {
                return fail(error, "text outside the document");
            } else if (skipCount_ > 0) {
                --skipCount_;
            } else {
                flushBytes();
                if (uint8_t(c) < 0x80)
                    emit(char16_t(uint8_t(c)));
                else
                    bytes_.push_back(c);
            }
        }
        // Needed for a document that ends with open groups. After a closed one the last endGroup
        // has flushed already and both calls do nothing.
        flushBytes();
        flushText();
        return std::move(text_);
    }

  private:
    std::optional<AttributedString> fail(std::string *error, const char *why) {
        if (error) *error = why;
        return std::nullopt;
    }

    // Needs an open group; callers test the stack first where it can be empty.
    State &state() { return stack_.back(); }

    void endGroup() {
        // Before the pop, because the formatting of the waiting text is in the state about to go.
        flushText();
        const Destination ending = stack_.back().destination;
        // Stores a font whose entry ends with its group instead of a semicolon.
        if (ending == Destination::FontTable && pendingFont_) finishFont();
        stack_.pop_back();
        if (stack_.empty()) done_ = true;
    }

    // ---- control words ---------------------------------------------------------------------

    bool controlWord(std::string *error) {
        // A lone backslash as the last byte is ignored.
        if (p_ >= end_) return true;
        const char first = *p_;
        if (!std::isalpha(uint8_t(first))) {
            ++p_;
            return controlSymbol(first);
        }
        std::string word;
        while (p_ < end_ && std::isalpha(uint8_t(*p_))) {
            // 32 letters are accepted; the 33rd makes the read fail.
            if (word.size() >= kMaxRTFControlWordLength) return fail(error, "control word too long"), false;
            word.push_back(*p_++);
        }
        std::optional<int64_t> parameter;
        bool negative = false;
        // A minus belongs to the parameter only when a digit follows; otherwise it stays in the
        // input as text.
        if (p_ < end_ && *p_ == '-' && p_ + 1 < end_ && std::isdigit(uint8_t(p_[1]))) {
            negative = true;
            ++p_;
        }
        if (p_ < end_ && std::isdigit(uint8_t(*p_))) {
            int64_t value = 0;
            size_t digits = 0;
            while (p_ < end_ && std::isdigit(uint8_t(*p_))) {
                if (++digits > kMaxRTFParameterDigits) return fail(error, "parameter too long"), false;
                value = value * 10 + (*p_++ - '0');
            }
            // Ten digits fit easily in 64 bits and are then capped: 9999999999 becomes 2147483647.
            // Both signs thus stay in the range of int for the casts in applyWord.
            value = std::min<int64_t>(value, INT32_MAX);
            parameter = negative ? -value : value;
        }
        // One space ends the control word and is not text; a second one would be.
        if (p_ < end_ && *p_ == ' ') ++p_;
        if (stack_.empty()) return true; // "\rtf" comes after the first "{"; nothing stands outside
        // Handled ahead of skipping, so that raw bytes that look like braces or backslashes are
        // never parsed. A missing or negative count is 0, and the jump stops at the end of the
        // input.
        if (word == "bin") {
            flushBytes();
            const int64_t count = std::max<int64_t>(parameter.value_or(0), 0);
            p_ += std::min<int64_t>(count, end_ - p_);
            return true;
        }
        if (skipCount_ > 0) {
            --skipCount_;
            return true;
        }
        flushBytes();
        // The mark left by \* is taken here and cleared, so it holds for a single applied word.
        const bool ignorable = ignorableNext_;
        ignorableNext_ = false;
        applyWord(word, parameter, ignorable);
        return true;
    }

    bool controlSymbol(char symbol) {
        if (stack_.empty()) return true;
        switch (symbol) {
        // The bytes are not flushed here, so that neighbouring escapes gather and a multi-byte
        // character is decoded whole. \'e9 gives 14 * 16 + 9 = 233; with fewer than two hex digits
        // no byte is added.
        case '\'': {
            int value = 0, digits = 0;
            while (digits < 2 && p_ < end_ && std::isxdigit(uint8_t(*p_))) {
                const char h = *p_++;
                value =
                    value * 16 + (std::isdigit(uint8_t(h)) ? h - '0' : (std::tolower(uint8_t(h)) - 'a' + 10));
                ++digits;
            }
            // The digits are consumed before this test, so a skipped escape leaves none of them
            // behind as text.
            if (skipCount_ > 0) {
                --skipCount_;
                return true;
            }
            if (digits == 2) bytes_.push_back(char(value));
            return true;
        }
        case '*':
            ignorableNext_ = true;
            return true;
        default:
            break;
        }
        // An escaped symbol also counts as one fallback character.
        if (skipCount_ > 0) {
            --skipCount_;
            return true;
        }
        // Earlier bytes must reach the text before the symbol does.
        flushBytes();
        switch (symbol) {
        case '\\':
        case '{':
        case '}':
            emit(char16_t(symbol));
            break;
        // \~ is a no-break space, \- an optional hyphen and \_ a no-break hyphen.
        case '~':
            emit(u'\u00A0');
            break;
        case '-':
            emit(u'\u00AD');
            break;
        case '_':
            emit(u'\u2011');
            break;
        // A backslash at a line end is a paragraph break, like \par. With CR LF the main loop
        // drops the LF, so only one break results.
        case '\n':
        case '\r':
            emit(u'\n');
            break;
        default:
            break;
        }
        return true;
    }

    static Color clampedColour(double r, double g, double b, double a) {
        auto c = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
        return Color::rgb(c(r), c(g), c(b), c(a));
    }

    // A colour of the table: the expanded table's form (which carries alpha)
    // when it has one; none for the automatic colour or an unknown index.
    std::optional<Color> colourAt(int64_t index, bool *known) const {
        *known = index >= 0 && size_t(index) < colours_.size();
        if (!*known) return std::nullopt;
        if (size_t(index) < expanded_.size() && expanded_[size_t(index)]) return expanded_[size_t(index)];
        return colours_[size_t(index)].colour;
    }

    // An unknown index leaves the attribute as it was, while the automatic colour, known but
    // empty, clears it.
    void setColour(std::optional<Color> &attribute, int64_t index) {
        bool known = false;
        const std::optional<Color> colour = colourAt(index, &known);
        if (known) attribute = colour;
    }

    // Destinations come first, then the words of the table being read, and only then document
    // words. Units differ by word: \fs24 is 12 points (halves), \expnd4 is 1 point (quarters) and
    // \expndtw20 is 1 point (twentieths).
    void applyWord(const std::string &word, std::optional<int64_t> parameter, bool ignorable) {
        State &s = state();
        // A word without a number counts as 1 and as switched on: \b turns bold on, \b0 turns it
        // off.
        const int64_t n = parameter.value_or(1);
        const bool on = !parameter || *parameter != 0;
        // destinations
        if (word == "fonttbl") return setDestination(Destination::FontTable);
        if (word == "colortbl") {
            colours_.clear();
            colourStarted_ = false;
            return setDestination(Destination::ColorTable);
        }
        if (word == "expandedcolortbl") {
            expanded_.clear();
            return setDestination(Destination::ExpandedColorTable);
        }
        // \* before a word that isKnownWord does not list drops the whole group.
        if (kSkippedDestinations.count(word) || (ignorable && !isKnownWord(word)))
            return setDestination(Destination::Skip);
        // Groups nested in a skipped one copy its state and so are skipped as well.
        if (s.destination == Destination::Skip) return;

        if (s.destination == Destination::FontTable) {
            if (word == "f") {
                // A new \f closes an entry that had no semicolon, so its name is not lost.
                if (pendingFont_) finishFont();
                pendingFont_ = int(n);
                pendingName_.clear();
                pendingCharset_ = 0;
            } else if (word == "fcharset") {
                pendingCharset_ = int(n);
            }
            return;
        }
        if (s.destination == Destination::ColorTable) {
            // Marks the entry as having a colour of its own; a component not given stays 0.
            colourStarted_ = true;
            const double v = double(std::clamp<int64_t>(n, 0, 255)) / 255.0;
            if (word == "red")
                pendingRGB_[0] = v;
            else if (word == "green")
                pendingRGB_[1] = v;
            else if (word == "blue")
                pendingRGB_[2] = v;
            return;
        }
        if (s.destination == Destination::ExpandedColorTable) {
            // Components run from 0 to 100000, so \c50000 is 0.5. They are gathered in order until
            // the semicolon.
            if (word == "c")
                pendingComponents_.push_back(double(std::clamp<int64_t>(n, 0, 100000)) / 100000.0);
            else if (word == "csgray")
                pendingGrey_ = true;
            return;
        }

        // The waiting text was written under the old formatting, so it is appended before the word
        // can change it.
        flushText();
        // document
        if (word == "mac")
            codePage_ = "macintosh";
        else if (word == "ansi")
            codePage_ = "windows-1252";
        else if (word == "pc")
            codePage_ = "ibm-437";
        else if (word == "pca")
            codePage_ = "ibm-850";
        else if (word == "ansicpg") {
            // A code page without a converter leaves the current one in force.
            if (const auto name = converterForCodePage(int(n))) codePage_ = *name;
        } else if (word == "deff")
            defaultFont_ = int(n);
        else if (word == "uc")
            s.ucSkip = int(std::clamp<int64_t>(n, 0, 16));
        // special characters
        else if (word == "u") {
            emit(char16_t(n < 0 ? n + 65536 : n));
            skipCount_ = s.ucSkip;
        } else if (word == "par" || word == "row")
            emit(u'\n');
        else if (word == "line")
            emit(u'\u2028');
        else if (word == "tab" || word == "cell")
            emit(u'\t');
        else if (word == "page")
            emit(u'\f');
        else if (word == "emdash")
            emit(u'\u2014');
        else if (word == "endash")
            emit(u'\u2013');
        else if (word == "bullet")
            emit(u'\u2022');
        else if (word == "lquote")
            emit(u'\u2018');
        else if (word == "rquote")
            emit(u'\u2019');
        else if (word == "ldblquote")
            emit(u'\u201C');
        else if (word == "rdblquote")
            emit(u'\u201D');
        // character formatting
        else if (word == "plain") {
            // \plain resets character formatting only; the destination, the fallback count and the
            // paragraph style are put back.
            const State kept = s;
            s = State{};
            s.destination = kept.destination;
            s.ucSkip = kept.ucSkip;
            s.paragraph = kept.paragraph;
        } else if (word == "f") {
            // Fonts are entered as the table is read, so this finds only those declared before the
            // word. While no font is set, \deff decides.
            if (fonts_.count(int(n))) s.font = int(n);
        } else if (word == "fs")
            s.fontSize = double(std::clamp<int64_t>(n, 1, 32767)) / 2;
        else if (word == "b")
            s.bold = on;
        else if (word == "i")
            s.italic = on;
        else if (word == "cf")
            setColour(s.foreground, n);
        else if (word == "ul")
            s.underline = on ? kUnderlineStyleSingle : kUnderlineStyleNone;
        else if (word == "ulnone")
            s.underline = kUnderlineStyleNone;
        else if (word == "uldb")
            s.underline = kUnderlineStyleDouble;
        else if (word == "ulth")
            s.underline = kUnderlineStyleThick;
        else if (word == "ulw")
            s.underline = kUnderlineStyleSingle | kUnderlineByWordMask;
        else if (word == "uld")
            s.underline = kUnderlineStyleSingle | kUnderlinePatternDot;
        else if (word == "uldash")
            s.underline = kUnderlineStyleSingle | kUnderlinePatternDash;
        else if (word == "uldashd")
            s.underline = kUnderlineStyleSingle | kUnderlinePatternDashDot;
        else if (word == "uldashdd")
            s.underline = kUnderlineStyleSingle | kUnderlinePatternDashDotDot;
        else if (word == "ulstyle")
            s.underline = std::clamp<int64_t>(n, 0, 0xFFFF);
        else if (word == "ulc")
            setColour(s.underlineColour, n);
        else if (word == "strike")
            s.strikethrough = on ? kUnderlineStyleSingle : kUnderlineStyleNone;
        else if (word == "striked")
            s.strikethrough = on ? kUnderlineStyleDouble : kUnderlineStyleNone;
        else if (word == "strikestyle")
            s.strikethrough = std::clamp<int64_t>(n, 0, 0xFFFF);
        else if (word == "strikec")
            setColour(s.strikethroughColour, n);
        else if (word == "expnd")
            s.kern = double(n) / 4;
        else if (word == "expndtw")
            s.kern = double(n) / 20;
        else if (word == "strokewidth")
            s.strokeWidth = double(n) / 20;
        else if (word == "outl") {
            // \outl gives a width of 3 only when none is set: after \strokewidth40 the width stays
            // 2. \outl0 removes the stroke whatever set it.
            if (!on)
                s.strokeWidth.reset();
            else if (!s.strokeWidth)
                s.strokeWidth = 3;
        } else if (word == "strokec")
            setColour(s.strokeColour, n);
        else if (word == "obliqueness")
            s.obliqueness = double(n) / 1000;
        else if (word == "shad") {
            if (on) {
                // An existing shadow is kept, since \shadx and its like may have come first and
                // made it.
                if (!s.shadow) s.shadow = Shadow{};
            } else {
                s.shadow.reset();
            }
        } else if (word == "shadx")
            shadow(s).offsetX = double(n) / 20;
        else if (word == "shady")
            shadow(s).offsetY = double(n) / 20;
        else if (word == "shadr")
            shadow(s).blurRadius = double(std::max<int64_t>(n, 0)) / 20;
        else if (word == "shado")
            s.shadowOpacity = double(std::clamp<int64_t>(n, 0, 255)) / 255;
        else if (word == "shadc")
            s.shadowColour = int(n);
        // paragraph formatting
        else if (word == "pard")
            s.paragraph = ParagraphStyle{};
        else if (word == "ql")
            s.paragraph.alignment = TextAlignment::Left;
        else if (word == "qc")
            s.paragraph.alignment = TextAlignment::Center;
        else if (word == "qr")
            s.paragraph.alignment = TextAlignment::Right;
        else if (word == "qj")
            s.paragraph.alignment = TextAlignment::Justified;
        else if (word == "qn" || word == "qnatural")
            s.paragraph.alignment = TextAlignment::Natural;
        else if (word == "sl") {
            // A positive value is a lower limit, a negative one an exact height: \sl240 sets the
            // minimum to 12, \sl-240 sets minimum and maximum to 12. Zero changes nothing.
            if (n > 0)
                s.paragraph.minimumLineHeight = double(n) / 20;
            else if (n < 0)
                s.paragraph.minimumLineHeight = s.paragraph.maximumLineHeight = double(-n) / 20;
        } else if (word == "slmaximum")
            s.paragraph.maximumLineHeight = double(std::max<int64_t>(n, 0)) / 20;
        else if (word == "slminimum")
            s.paragraph.minimumLineHeight = double(std::max<int64_t>(n, 0)) / 20;
        else if (word == "slleading")
            s.paragraph.lineSpacing = double(std::max<int64_t>(n, 0)) / 20;
    }

    // Words whose group is still read after \*. applyWord handles the three tables before it asks,
    // so in practice this decides for \fldrslt, the visible result of a field.
    static bool isKnownWord(const std::string &word) {
        static const std::set<std::string, std::less<>> known = {"fonttbl", "colortbl", "expandedcolortbl",
                                                                 "fldrslt"};
        return known.count(word) != 0;
    }

    // Makes the shadow on first use, so its offset and blur words work without an earlier \shad.
    static Shadow &shadow(State &s) {
        if (!s.shadow) s.shadow = Shadow{};
        return *s.shadow;
    }

    void setDestination(Destination destination) {
        flushText();
        // Changes the current group only; its closing brace brings the outer destination back.
        state().destination = destination;
    }

    // ---- text ------------------------------------------------------------------------------

    void emit(char16_t unit) {
        // The tables need no parser of their own: their characters arrive here too, and a
        // semicolon ends an entry.
        switch (state().destination) {
        case Destination::Text:
            pending_.push_back(unit);
            break;
        case Destination::FontTable:
            if (unit == u';') {
                if (pendingFont_) finishFont();
            } else {
                pendingName_.push_back(unit);
            }
            break;
        case Destination::ColorTable:
            if (unit == u';') {
                // A semicolon with no word before it is the automatic colour:
                // {\colortbl;\red255\green0\blue0;} makes index 0 automatic and index 1 red.
                colours_.push_back({colourStarted_ ? std::optional<Color>(clampedColour(
                                                         pendingRGB_[0], pendingRGB_[1], pendingRGB_[2], 1))
                                                   : std::nullopt});
                colourStarted_ = false;
                pendingRGB_[0] = pendingRGB_[1] = pendingRGB_[2] = 0;
            }
            break;
        case Destination::ExpandedColorTable:
            if (unit == u';') {
                const std::vector<double> &c = pendingComponents_;
                std::optional<Color> colour;
                // Grey takes one component and an optional alpha, RGB three and an optional alpha;
                // without one the colour is opaque.
                if (pendingGrey_ && !c.empty())
                    colour = clampedColour(c[0], c[0], c[0], c.size() > 1 ? c[1] : 1);
                else if (c.size() >= 3)
                    colour = clampedColour(c[0], c[1], c[2], c.size() > 3 ? c[3] : 1);
                // Pushed even without a colour, to keep the indexes in step with colours_;
                // colourAt then falls back on the plain table.
                expanded_.push_back(colour);
                pendingComponents_.clear();
                pendingGrey_ = false;
            }
            break;
        case Destination::Skip:
            break;
        }
    }

    // Needs pendingFont_ to be set, which callers test. Spaces around the name are cut, and a
    // later entry with the same index replaces the earlier one.
    void finishFont() {
        std::u16string name = pendingName_;
        while (!name.empty() && name.back() == u' ')
            name.pop_back();
        while (!name.empty() && name.front() == u' ')
            name.erase(0, 1);
        fonts_[*pendingFont_] = {utf8(name), pendingCharset_};
        pendingFont_.reset();
        pendingName_.clear();
    }

    // Bytes of \'hh and 8-bit text, in the code page of the current font.
    void flushBytes() {
        if (bytes_.empty()) return;
        std::string code = codePage_;
        // A font with the Mac charset overrides the document's code page for its own text.
        if (!stack_.empty() && state().font) {
            const auto font = fonts_.find(*state().font);
            if (font != fonts_.end() && font->second.charset == 77) code = "macintosh";
        }
        // Bytes that cannot be decoded become one U+FFFD for each byte, so the loss stays visible
        // in the text.
        const std::u16string units =
            decodeCodePage(bytes_, code.c_str()).value_or(std::u16string(bytes_.size(), u'\uFFFD'));
        bytes_.clear();
        for (char16_t unit : units)
            emit(unit);
    }

    std::string fontNameFor(const State &s) {
        int index = s.font.value_or(defaultFont_);
        const auto font = fonts_.find(index);
        std::string name =
            font != fonts_.end() && !font->second.name.empty() ? font->second.name : kDefaultFontName;
        // Without bold or italic the name is used as the table gives it, with no font look-up.
        if (!s.bold && !s.italic) return name;
        // Styled names are looked up once and kept, because this runs at each flush of text. The
        // two control characters keep the bold, italic and bold italic forms of one name apart.
        const std::string key = name + (s.bold ? "\x01" : "") + (s.italic ? "\x02" : "");
        const auto cached = styled_.find(key);
        if (cached != styled_.end()) return cached->second;
        const std::string styledName = fontNameWithTraits(name, s.bold, s.italic);
        styled_[key] = styledName;
        return styledName;
    }

    void flushText() {
        // Without an open group there is no state to take the formatting from.
        if (pending_.empty() || stack_.empty()) return;
        const State &s = state();
        TextAttributes a;
        // Font and paragraph style are set on all text; the other attributes only when the
        // document gave them.
        a.font = Font{fontNameFor(s), s.fontSize};
        a.foregroundColor = s.foreground;
        a.underlineColor = s.underlineColour;
        a.strokeColor = s.strokeColour;
        a.strikethroughColor = s.strikethroughColour;
        a.underlineStyle = s.underline;
        a.strikethroughStyle = s.strikethrough;
        a.kern = s.kern;
        a.strokeWidth = s.strokeWidth;
        a.obliqueness = s.obliqueness;
        if (s.shadow) {
            Shadow shadow = *s.shadow;
            bool known = false;
            // Without \shadc, index 0 is used; an automatic or unknown colour becomes black.
            const std::optional<Color> colour = colourAt(s.shadowColour.value_or(0), &known);
            Color c = colour.value_or(Color::rgb(0, 0, 0, 1));
            // The opacity of \shado replaces any alpha of the colour: \shado85 gives 85 / 255, one
            // third.
            c.alpha = float(s.shadowOpacity);
            shadow.color = c;
            a.shadow = shadow;
        }
        a.paragraphStyle = s.paragraph;
        // Text with the same attributes as the last span joins it, so flushing at each control
        // word does not break up runs.
        text_.append(pending_, a);
        pending_.clear();
    }

    const char *p_;
    const char *end_;
    bool done_ = false;
    bool ignorableNext_ = false;
    int skipCount_ = 0;
    std::vector<State> stack_;
    // This and the tables below belong to the document, not to a group, so a closing brace does
    // not undo them.
    std::string codePage_ = "windows-1252";
    int defaultFont_ = 0;
    std::map<int, FontEntry> fonts_;
    // The index of the font entry being read; empty between entries.
    std::optional<int> pendingFont_;
    std::u16string pendingName_;
    int pendingCharset_ = 0;
    std::vector<ColourEntry> colours_;
    bool colourStarted_ = false;
    double pendingRGB_[3] = {0, 0, 0};
    // Runs parallel to colours_: the same index names the same colour.
    std::vector<std::optional<Color>> expanded_;
    std::vector<double> pendingComponents_;
    bool pendingGrey_ = false;
    std::map<std::string, std::string> styled_;
    std::string bytes_;
    std::u16string pending_;
    AttributedString text_;
};

} // namespace

std::optional<AttributedString> readRTF(std::string_view bytes, std::string *error) {
    Reader reader(bytes);
    std::optional<AttributedString> text = reader.read(error);
    return text;
}

} // namespace zuv::text
