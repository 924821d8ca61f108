// The RTF writer: a header with the font and colour tables (the expanded
// table carries alpha), then each paragraph's settings and each run in a
// group of its own, so that every run states all of its formatting.
#include "platform/text/ZUVRTF.h"

#include <cmath>

namespace zuv::text {

namespace {

long long twips(double points) {
    return std::llround(points * 20);
}

// Serves one text: the body is built first, and the tables are printed from what it registered,
// although they stand before it in the output. Every index used in the body therefore has its
// table entry.
class Writer {
  public:
    // Only a reference is kept, so the text must outlive the writer.
    explicit Writer(const AttributedString &text) : text_(text) {}

    std::string write() {
        const std::vector<AttributedString::Run> runs = text_.runs();
        // This first pass fixes the numbering. The order in collect decides it, not the order in
        // which characterWords later asks for the same indexes.
        for (const AttributedString::Run &run : runs)
            collect(run.attributes);
        std::string body;
        const std::u16string &units = text_.string();
        std::optional<ParagraphStyle> written;
        for (const AttributedString::Run &run : runs) {
            size_t at = run.location;
            const size_t end = run.location + run.length;
            while (at < end) {
                // A run is cut after each newline, so a group never reaches into the next
                // paragraph: "ab\ncd" as one run becomes the groups "ab\n" and "cd". The newline
                // stays in the group it ends.
                size_t stop = units.find(u'\n', at);
                stop = stop == std::u16string::npos || stop >= end ? end : stop + 1;
                // Paragraph words are written only where a paragraph begins, and outside the run's
                // group, because a closing brace would undo them. The run that holds the first
                // character decides the style for the whole paragraph.
                if (at == 0 || units[at - 1] == u'\n') {
                    const ParagraphStyle style = run.attributes.paragraphStyle.value_or(ParagraphStyle{});
                    if (!written || *written != style) body += paragraphWords(style);
                    written = style;
                }
                const std::string words = characterWords(run.attributes);
                // The space ends the last control word and is swallowed by the reader. Without it,
                // text beginning with a digit would join the number, as 7 after \fs24. With no
                // words it would be text itself, so it is left out.
                body += "{" + words + (words.empty() ? "" : " ");
                appendEscaped(body, std::u16string_view(units).substr(at, stop - at));
                body += "}";
                at = stop;
            }
        }
        std::string out = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2580\\uc0\n{\\fonttbl";
        for (size_t i = 0; i < fonts_.size(); ++i) {
            out += "\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
            appendEscaped(out, utf16(fonts_[i]));
            out += ";";
        }
        // The lone semicolon is the empty entry 0, which makes the first collected colour number
        // 1.
        out += "}\n{\\colortbl;";
        for (const Color &c : colours_)
            out += "\\red" + std::to_string(byte(c.red)) + "\\green" + std::to_string(byte(c.green)) +
                   "\\blue" + std::to_string(byte(c.blue)) + ";";
        out += "}\n{\\*\\expandedcolortbl;";
        // Both colour tables must keep the same order and the same empty first entry, since one
        // index serves for both.
        for (const Color &c : colours_) {
            out += "\\csgenericrgb\\c" + component(c.red) + "\\c" + component(c.green) + "\\c" +
                   component(c.blue);
            if (c.alpha != 1) out += "\\c" + component(c.alpha);
            out += ";";
        }
        out += "}\n";
        return out + body + "}";
    }

  private:
    // Out of range values are clamped before scaling; 0.5 gives 127.5 and so 128.
    static int byte(float v) { return int(std::lround(std::clamp(double(v), 0.0, 1.0) * 255)); }
    static std::string component(float v) {
        return std::to_string(std::llround(std::clamp(double(v), 0.0, 1.0) * 100000));
    }

    // Looking a name up also registers it when it is new. Indexes begin at 0, in order of first
    // use, and match the \f numbers that write prints.
    int fontIndex(const std::string &name) {
        for (size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i] == name) return int(i);
        fonts_.push_back(name);
        return int(fonts_.size() - 1);
    }

    // Table indexes begin at 1: 0 is the automatic colour.
    int colourIndex(const Color &colour) {
        // Alpha takes part in the comparison, so two colours that differ only in opacity get
        // separate entries.
        for (size_t i = 0; i < colours_.size(); ++i)
            if (colours_[i].red == colour.red && colours_[i].green == colour.green &&
                colours_[i].blue == colour.blue && colours_[i].alpha == colour.alpha)
                return int(i + 1);
        colours_.push_back(colour);
        return int(colours_.size());
    }

    // A shadow's opacity is written as its own word, so its table colour is always opaque. collect
    // and characterWords must both go through here, or they would ask for different entries.
    static Color opaque(Color colour) {
        colour.alpha = 1;
        return colour;
    }

    void collect(const TextAttributes &a) {
        if (a.font) fontIndex(a.font->postScriptName);
        for (const auto *colour :
             {&a.foregroundColor, &a.underlineColor, &a.strokeColor, &a.strikethroughColor})
            if (*colour) colourIndex(**colour);
        if (a.shadow) colourIndex(opaque(a.shadow->color));
    }

    std::string characterWords(const TextAttributes &a) {
        std::string w;
        auto add = [&](const char *word, long long value) {
            w += std::string("\\") + word + std::to_string(value);
        };
        if (a.font) {
            add("f", fontIndex(a.font->postScriptName));
            // Font sizes are in half points: 12.5 becomes \fs25.
            add("fs", std::llround(a.font->size * 2));
        }
        if (a.foregroundColor) add("cf", colourIndex(*a.foregroundColor));
        if (a.underlineStyle) add("ulstyle", *a.underlineStyle);
        if (a.underlineColor) add("ulc", colourIndex(*a.underlineColor));
        if (a.strikethroughStyle) add("strikestyle", *a.strikethroughStyle);
        if (a.strikethroughColor) add("strikec", colourIndex(*a.strikethroughColor));
        if (a.kern) {
            // The same kerning is stated in quarter points and in twips: 1.5 points give \expnd6
            // and \expndtw30.
            add("expnd", std::llround(*a.kern * 4));
            add("expndtw", twips(*a.kern));
        }
        if (a.strokeWidth) {
            w += "\\outl0";
            add("strokewidth", twips(*a.strokeWidth));
        }
        if (a.strokeColor) add("strokec", colourIndex(*a.strokeColor));
        if (a.obliqueness) add("obliqueness", std::llround(*a.obliqueness * 1000));
        if (a.shadow) {
            w += "\\shad";
            add("shadx", twips(a.shadow->offsetX));
            add("shady", twips(a.shadow->offsetY));
            add("shadr", twips(a.shadow->blurRadius));
            // Opacity runs from 0 to 255 here, unlike the 100000 scale of the expanded colour
            // table.
            add("shado", std::lround(std::clamp(double(a.shadow->color.alpha), 0.0, 1.0) * 255));
            add("shadc", colourIndex(opaque(a.shadow->color)));
        }
        return w;
    }

    static std::string paragraphWords(const ParagraphStyle &p) {
        // \pard resets the paragraph settings, so nothing carries over from the paragraph before
        // and the zero values below can be left out.
        std::string w = "\\pard";
        switch (p.alignment) {
        case TextAlignment::Left:
            w += "\\ql";
            break;
        case TextAlignment::Center:
            w += "\\qc";
            break;
        case TextAlignment::Right:
            w += "\\qr";
            break;
        case TextAlignment::Justified:
            w += "\\qj";
            break;
        case TextAlignment::Natural:
            w += "\\pardirnatural";
            break;
        }
        if (p.lineSpacing != 0) w += "\\slleading" + std::to_string(twips(p.lineSpacing));
        if (p.maximumLineHeight != 0) w += "\\slmaximum" + std::to_string(twips(p.maximumLineHeight));
        if (p.minimumLineHeight != 0) w += "\\slminimum" + std::to_string(twips(p.minimumLineHeight));
        return w + "\n";
    }

    static void appendEscaped(std::string &out, std::u16string_view units) {
        for (char16_t u : units) {
            switch (u) {
            case u'\\':
                out += "\\\\";
                break;
            case u'{':
                out += "\\{";
                break;
            case u'}':
                out += "\\}";
                break;
            case u'\n':
                // A backslash before a line break means the end of a paragraph; a bare line break
                // would be ignored by readers.
                out += "\\\n";
                break;
            case u'\t':
                out += "\\tab ";
                break;
            case u'\u2028':
                out += "\\line ";
                break;
            default:
                if (u >= 0x20 && u < 0x7F)
                    out.push_back(char(u));
                else
                    out += "\\u" + std::to_string(u > 0x7FFF ? int(u) - 65536 : int(u)) + " ";
                break;
            }
        }
    }

    const AttributedString &text_;
    std::vector<std::string> fonts_;
    std::vector<Color> colours_;
};

} // namespace

std::string writeRTF(const AttributedString &text) {
    return Writer(text).write();
}

} // namespace zuv::text
