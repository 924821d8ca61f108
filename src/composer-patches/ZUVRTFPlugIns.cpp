/*
 * RTF travels between these patches as ordinary string values: inputs are parsed into an
 * AttributedString, worked on there, and written back as RTF text where the output is RTF. A style
 * is itself a small RTF document, and only the attributes of its first character count when
 * another patch applies it. Each plugInClass lists the ports and a factory, and the matching
 * execute reads and writes those ports by the same key strings, so a key has to change in both
 * places. The printer alone keeps state between runs: its template and argument count, which
 * decide the ports it has.
 */
#include "composer-patches/ZUVRTFPlugIns.h"

#include "platform/base/ZUVSystemLog.h"
#include "platform/text/ZUVTextFonts.h"

#include <algorithm>

using zuv::QCPortType;
using zuv::Value;
using zuv::text::Font;
using zuv::text::ParagraphStyle;
using zuv::text::Shadow;

namespace {

using E = zuv::QCPlugInExecutionMode;
using T = zuv::QCPlugInTimeMode;

// Fills in what the patch classes here share. The caller still has to set ports and create, and
// may replace plugInKeys, as the printer does. The time mode is None because the outputs depend on
// the inputs and settings, not on the time.
zuv::QCPlugInClass rtfClass(const char *name, const char *displayName, const char *description) {
    zuv::QCPlugInClass c;
    c.name = name;
    c.attributes = zuvPlugInAttributes(displayName, description);
    c.executionMode = E::Processor;
    c.timeMode = T::None;
    c.plugInKeys = ZUVPlugIn::plugInKeys();
    return c;
}

// Works on its own copy of the attributes and returns it, so it can wrap a zuvPortAttributes call
// directly. A limit passed as nullopt writes no key at all, which leaves that side open: the blur
// radius gets a minimum of 0 and no maximum.
Value::Dictionary withLimits(Value::Dictionary attributes, std::optional<double> minimum,
                             std::optional<double> maximum) {
    if (minimum) attributes[zuv::QCPortAttributeMinimumValueKey] = Value(*minimum);
    if (maximum) attributes[zuv::QCPortAttributeMaximumValueKey] = Value(*maximum);
    return attributes;
}

// The default of the colour ports, in the dictionary form that zuvColorOfPortValue reads back.
Value red() {
    return Value(Value::Dictionary{
        {"red", Value(1.0)}, {"green", Value(0.0)}, {"blue", Value(0.0)}, {"alpha", Value(1.0)}});
}

std::string stringInput(const zuv::QCPlugIn &patch, const char *key) {
    return patch.valueForInputKey(key).toString();
}

// The string with the style's attributes (none when the style is empty or no RTF).
AttributedString styled(const std::string &string, const std::string &style) {
    // An unusable style is no error here: the text is still produced, with default attributes.
    // Formatting changes after the style document's first character have no effect.
    return AttributedString::fromUTF8(string, describedRTFAttributes(style).value_or(TextAttributes{}));
}

} // namespace

// Two levels of fallback apply. A value that is no dictionary gives opaque white, while a
// dictionary with missing or non-numeric components gets 0 for a colour and 1 for alpha. A
// dictionary holding just red 0.5 therefore becomes (0.5, 0, 0, 1), a dark red and not a tint of
// white.
zuv::Color zuvColorOfPortValue(const Value &value) {
    if (!value.isDictionary()) return zuv::Color::rgb(1, 1, 1, 1);
    auto component = [&](const char *key, double otherwise) {
        const Value *v = value.find(key);
        return float(v && v->isNumber() ? v->toReal() : otherwise);
    };
    return zuv::Color::rgb(component("red", 0), component("green", 0), component("blue", 0),
                           component("alpha", 1));
}

// ---- style --------------------------------------------------------------------------------

zuv::QCPlugInClass RTF_StylePlugIn::plugInClass() {
    // The defaults for font, size, colour and shadow are the same values that zuvDefaultRTFStyle
    // builds, so an untouched style patch and an unconnected "RTF Style" input ask for the same
    // look. Change them together.
    zuv::QCPlugInClass c =
        rtfClass("RTF_StylePlugIn", "RTF Style",
                 "Generates an string of RTF formats according to the settings on the input "
                 "ports. Use this patch in combination with other RTF patches.");
    // The order of both menus is the order of the tables in lineCode, which turns a menu index
    // into a code. The 4 and 3 passed with them below are the highest indexes of five and four
    // entries.
    const auto pattern = {"Solid", ". (Dot)", "- (Dash)", "-. (Dash Dot)", "-.. (Dash Dot Dot)"};
    const auto style = {"None", "Single", "Thick", "Double"};
    c.ports = {
        {"inputFontName", QCPortType::String, zuvPortAttributes("Font Name", Value("LucidaGrande"))},
        {"inputFontSize", QCPortType::Number, zuvPortAttributes("Font Size", Value(40.0))},
        {"inputUseShadow", QCPortType::Boolean, zuvPortAttributes("Use Shadow", Value(true))},
        {"inputShadowOpacity", QCPortType::Number,
         withLimits(zuvPortAttributes("Shadow Opacity", Value(1.0)), 0.0, 1.0)},
        {"inputShadowBlurRadius", QCPortType::Number,
         withLimits(zuvPortAttributes("Shadow Blur Radius", Value(1.0)), 0.0, std::nullopt)},
        {"inputShadowOffsetX", QCPortType::Number, zuvPortAttributes("Shadow Offset X", Value(2.0))},
        {"inputShadowOffsetY", QCPortType::Number, zuvPortAttributes("Shadow Offset Y", Value(-2.0))},
        {"inputFontColor", QCPortType::Color, zuvPortAttributes("Font Color", red())},
        {"inputUnderlinePattern", QCPortType::Index,
         zuvMenuPortAttributes(zuvPortAttributes("Underline Pattern"), pattern, 4)},
        {"inputUnderlineStyle", QCPortType::Index,
         zuvMenuPortAttributes(zuvPortAttributes("Underline Style"), style, 3)},
        {"inputUnderlineWordsOnly", QCPortType::Boolean,
         zuvPortAttributes("Underline Words Only", Value(false))},
        {"inputUnderlineColor", QCPortType::Color, zuvPortAttributes("Underline Color", red())},
        {"inputKerning", QCPortType::Number, zuvPortAttributes("Font Kerning Shift", Value(0.0))},
        {"inputStrokeWidth", QCPortType::Number, zuvPortAttributes("Stroke Width", Value(0.0))},
        {"inputStrokeColor", QCPortType::Color, zuvPortAttributes("Stroke Color", red())},
        {"inputStrikethroughPattern", QCPortType::Index,
         zuvMenuPortAttributes(zuvPortAttributes("Strikethrough Pattern"), pattern, 4)},
        {"inputStrikethroughStyle", QCPortType::Index,
         zuvMenuPortAttributes(zuvPortAttributes("Strikethrough Style"), style, 3)},
        {"inputStriketroughWordsOnly", QCPortType::Boolean,
         zuvPortAttributes("Strikethrough Words Only", Value(false))},
        {"inputStrikethroughColor", QCPortType::Color, zuvPortAttributes("Strikethrough Color", red())},
        {"inputSkew", QCPortType::Number, zuvPortAttributes("Skew", Value(0.0))},
        {"inputMaximumLineHeight", QCPortType::Number,
         withLimits(zuvPortAttributes("Maximum Line Height", Value(0.0)), 0.0, std::nullopt)},
        {"inputMinimumLineHeight", QCPortType::Number,
         withLimits(zuvPortAttributes("Minimum Line Height", Value(0.0)), 0.0, std::nullopt)},
        {"inputLineSpacing", QCPortType::Number,
         withLimits(zuvPortAttributes("Line Spacing", Value(0.0)), 0.0, std::nullopt)},
        {"outputRTFStyle", QCPortType::String, zuvPortAttributes("RTF Style")},
    };
    c.create = [] { return std::make_unique<RTF_StylePlugIn>(); };
    return c;
}

// Adds up to three parts: the words-only mask, the style and the pattern. For example (true, 1, 2)
// gives kUnderlineByWordMask + kUnderlineStyleSingle + kUnderlinePatternDash.
int64_t RTF_StylePlugIn::lineCode(bool wordsOnly, int64_t style, int64_t pattern) {
    using namespace zuv::text;
    static const int64_t styles[] = {kUnderlineStyleNone, kUnderlineStyleSingle, kUnderlineStyleThick,
                                     kUnderlineStyleDouble};
    static const int64_t patterns[] = {kUnderlinePatternSolid, kUnderlinePatternDot, kUnderlinePatternDash,
                                       kUnderlinePatternDashDot, kUnderlinePatternDashDotDot};
    int64_t code = wordsOnly ? kUnderlineByWordMask : 0;
    // An index outside its table adds nothing instead of reading past the array, so a style of 7
    // counts as no style. The pattern is added independently, even when the style is None.
    if (style >= 0 && style < 4) code += styles[style];
    if (pattern >= 0 && pattern < 5) code += patterns[pattern];
    return code;
}

// Collects the ports into one set of attributes, puts them on a short sample text and outputs that
// text as RTF. Patches fed with it recover the attributes through describedRTFAttributes.
bool RTF_StylePlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    TextAttributes a;
    a.foregroundColor = zuvColorOfPortValue(valueForInputKey("inputFontColor"));
    a.underlineColor = zuvColorOfPortValue(valueForInputKey("inputUnderlineColor"));
    a.strokeColor = zuvColorOfPortValue(valueForInputKey("inputStrokeColor"));
    a.strikethroughColor = zuvColorOfPortValue(valueForInputKey("inputStrikethroughColor"));
    const Value fontName = valueForInputKey("inputFontName");
    // Without a string in the font name port, the system font is used at a fixed 20 points and the
    // size port is ignored. Otherwise the size is rounded to single precision first, so 40.1
    // becomes about 40.099998.
    const std::string name = fontName.isString() ? fontName.toString() : zuv::text::kSystemFontName;
    const double size =
        fontName.isString() ? double(float(valueForInputKey("inputFontSize").toReal())) : 20.0;
    // An unknown font name leaves the font attribute unset; the other attributes are still
    // written.
    if (zuv::text::fontExists(name)) a.font = Font{name, size};
    // The shadow attribute is left unset when the switch is off, which differs from a shadow of
    // opacity 0. The colour is fixed to black, and the opacity port becomes its alpha.
    if (valueForInputKey("inputUseShadow").toBool()) {
        zuv::Color black = zuv::Color::rgb(0, 0, 0, float(valueForInputKey("inputShadowOpacity").toReal()));
        a.shadow = Shadow{valueForInputKey("inputShadowBlurRadius").toReal(),
                          valueForInputKey("inputShadowOffsetX").toReal(),
                          valueForInputKey("inputShadowOffsetY").toReal(), black};
    }
    a.underlineStyle = lineCode(valueForInputKey("inputUnderlineWordsOnly").toBool(),
                                valueForInputKey("inputUnderlineStyle").toInteger(),
                                valueForInputKey("inputUnderlinePattern").toInteger());
    // Strikethrough uses the same codes as underline, hence the shared lineCode. The words-only
    // key has to be spelled exactly as in the port table of plugInClass.
    a.strikethroughStyle = lineCode(valueForInputKey("inputStriketroughWordsOnly").toBool(),
                                    valueForInputKey("inputStrikethroughStyle").toInteger(),
                                    valueForInputKey("inputStrikethroughPattern").toInteger());
    a.kern = valueForInputKey("inputKerning").toReal();
    a.strokeWidth = valueForInputKey("inputStrokeWidth").toReal();
    a.obliqueness = valueForInputKey("inputSkew").toReal();
    // The three line metrics belong to the paragraph and not to single characters, so they travel
    // in a ParagraphStyle. It is set even when all three are 0.
    ParagraphStyle paragraph;
    paragraph.maximumLineHeight = valueForInputKey("inputMaximumLineHeight").toReal();
    paragraph.minimumLineHeight = valueForInputKey("inputMinimumLineHeight").toReal();
    paragraph.lineSpacing = valueForInputKey("inputLineSpacing").toReal();
    a.paragraphStyle = paragraph;
    // The words themselves are never used, but the sample must not be empty:
    // describedRTFAttributes reads the character at position 0 and gives nothing for an empty
    // text.
    const std::optional<std::string> style = RTFAsPlainString(AttributedString::fromUTF8("Format String", a));
    // On failure the output port is not written in this run, and false reports the execution as
    // failed.
    if (!style) {
        zuv::systemlog::log(3, "RTF_StylePlugIn", "RTFStyle String is nil!");
        return false;
    }
    setValueForOutputKey(Value(*style), "outputRTFStyle");
    return true;
}

// ---- string with string -------------------------------------------------------------------

zuv::QCPlugInClass RTF_String_With_StringPlugIn::plugInClass() {
    zuv::QCPlugInClass c = rtfClass(
        "RTF_String_With_StringPlugIn", "RTF String With String",
        "Produces an RTF string from the string specified in \"String\" using the format specified in "
        "\"RTF Style\". Use the \"RTF Style\" patch to feed this input.");
    c.ports = {
        {"inputString", QCPortType::String, zuvPortAttributes("String", Value("Hello World!"))},
        {"inputRTFStyle", QCPortType::String, zuvPortAttributes("RTF Style", Value(zuvDefaultRTFStyle()))},
        {"outputRTFString", QCPortType::String, zuvPortAttributes("RTF String")}};
    c.create = [] { return std::make_unique<RTF_String_With_StringPlugIn>(); };
    return c;
}

// A text that cannot be written as RTF gives an empty string, and the execution still counts as
// successful, unlike in the style patch.
bool RTF_String_With_StringPlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    const AttributedString text =
        styled(stringInput(*this, "inputString"), stringInput(*this, "inputRTFStyle"));
    setValueForOutputKey(Value(RTFAsPlainString(text).value_or("")), "outputRTFString");
    return true;
}

// ---- checker, length, subrange, plain text ------------------------------------------------

zuv::QCPlugInClass RTF_String_CheckerPlugIn::plugInClass() {
    zuv::QCPlugInClass c =
        rtfClass("RTF_String_CheckerPlugIn", "RTF String Checker",
                 "If the string at the input port is a string with valid RTF formatting, the "
                 "output is true. If not, the output is false.");
    c.ports = {{"inputString", QCPortType::String, zuvPortAttributes("String")},
               {"outputIsRTFString", QCPortType::Boolean, zuvPortAttributes("Is valid RTF String")}};
    c.create = [] { return std::make_unique<RTF_String_CheckerPlugIn>(); };
    return c;
}

bool RTF_String_CheckerPlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    setValueForOutputKey(Value(isValidRTF(stringInput(*this, "inputString"))), "outputIsRTFString");
    return true;
}

zuv::QCPlugInClass RTF_String_LengthPlugIn::plugInClass() {
    zuv::QCPlugInClass c = rtfClass("RTF_String_LengthPlugIn", "RTF String Length",
                                    "This patch returns the number of characters in a string.");
    // The menu order matches the mode numbers tested in execute; the default of 2 is "Auto".
    c.ports = {{"inputString", QCPortType::String, zuvPortAttributes("String")},
               {"inputMode", QCPortType::Index,
                zuvMenuPortAttributes(zuvPortAttributes("Mode", Value(int64_t(2))),
                                      {"Plain Text", "RTF Text", "Auto"}, 2)},
               {"outputLength", QCPortType::Index, zuvPortAttributes("Length")}};
    c.create = [] { return std::make_unique<RTF_String_LengthPlugIn>(); };
    return c;
}

bool RTF_String_LengthPlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    const std::string string = stringInput(*this, "inputString");
    const int64_t mode = valueForInputKey("inputMode").toInteger();
    // Counts the text without its RTF markup. A string that does not parse as RTF has length 0 in
    // this mode, not its plain length.
    auto rtfLength = [&] {
        const std::optional<AttributedString> text = RTFString(string);
        return text ? int64_t(text->length()) : 0;
    };
    // Counts UTF-16 units, not bytes or visible characters: "é" as one code point counts 1 though
    // it takes two bytes in UTF-8, and an emoji beyond the basic plane counts 2.
    auto plainLength = [&] { return int64_t(zuv::text::utf16(string).size()); };
    // A mode outside 0 to 2 matches no branch, so the output port is not written. Auto first tests
    // the string and then picks one of the two counts.
    if (mode == 0)
        setValueForOutputKey(Value(plainLength()), "outputLength");
    else if (mode == 1)
        setValueForOutputKey(Value(rtfLength()), "outputLength");
    else if (mode == 2)
        setValueForOutputKey(Value(isValidRTF(string) ? rtfLength() : plainLength()), "outputLength");
    return true;
}

zuv::QCPlugInClass RTF_String_SubrangePlugIn::plugInClass() {
    zuv::QCPlugInClass c =
        rtfClass("RTF_String_SubrangePlugIn", "RTF String Subrange",
                 "Extracts a substring from an RTF string while retaining the original formatting.");
    c.ports = {{"inputRTFString", QCPortType::String, zuvPortAttributes("RTF String")},
               {"inputIndex", QCPortType::Index, zuvPortAttributes("Index", Value(int64_t(0)))},
               {"inputLength", QCPortType::Index, zuvPortAttributes("Length", Value(int64_t(1)))},
               {"outputRTFString", QCPortType::String, zuvPortAttributes("RTF String")}};
    c.create = [] { return std::make_unique<RTF_String_SubrangePlugIn>(); };
    return c;
}

// Positions count in the parsed text, not in the RTF source. With 5 units of text, index 3 and
// length 10, available is 2 and the last two units are returned.
std::string RTF_String_SubrangePlugIn::subrange(const std::string &rtf, uint64_t index, uint64_t length) {
    const std::optional<AttributedString> text = rtf.empty() ? std::nullopt : RTFString(rtf);
    // An index equal to the length passes this test and gives an RTF document with no text, while
    // a larger one gives "". The test also has to come before the subtraction below, which would
    // wrap around for an unsigned index past the end.
    if (!text || index > text->length()) return "";
    const uint64_t available = text->length() - index;
    return RTFAsPlainString(text->substring(size_t(index), size_t(std::min(length, available)))).value_or("");
}

bool RTF_String_SubrangePlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    // Negative inputs are raised to 0 before the casts to unsigned; -1 would otherwise turn into
    // the largest 64-bit number.
    const int64_t index = std::max<int64_t>(valueForInputKey("inputIndex").toInteger(), 0);
    const int64_t length = std::max<int64_t>(valueForInputKey("inputLength").toInteger(), 0);
    setValueForOutputKey(
        Value(subrange(stringInput(*this, "inputRTFString"), uint64_t(index), uint64_t(length))),
        "outputRTFString");
    return true;
}

zuv::QCPlugInClass RTF_String_to_Plain_TextPlugIn::plugInClass() {
    zuv::QCPlugInClass c =
        rtfClass("RTF_String_to_Plain_TextPlugIn", "RTF String to Plain Text",
                 "This patch converts an RTF string to a plain string. If the string entered was "
                 "plan text already, the \"Did Convert\" output port is set to false.");
    c.ports = {{"inputRTFString", QCPortType::String, zuvPortAttributes("RTF String")},
               {"outputString", QCPortType::String, zuvPortAttributes("String")},
               {"outputDidConvert", QCPortType::Boolean, zuvPortAttributes("Did Convert")}};
    c.create = [] { return std::make_unique<RTF_String_to_Plain_TextPlugIn>(); };
    return c;
}

// Text that is not RTF passes through unchanged with "Did Convert" false, so plain and RTF sources
// can share this patch. An empty string counts as not converted.
bool RTF_String_to_Plain_TextPlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    const std::string string = stringInput(*this, "inputRTFString");
    const std::optional<AttributedString> text = string.empty() ? std::nullopt : RTFString(string);
    setValueForOutputKey(Value(text ? text->utf8String() : string), "outputString");
    setValueForOutputKey(Value(text.has_value()), "outputDidConvert");
    return true;
}

// ---- printer ------------------------------------------------------------------------------

zuv::QCPlugInClass RTF_String_PrinterPlugIn::plugInClass() {
    zuv::QCPlugInClass c = rtfClass(
        "RTF_String_PrinterPlugIn", "RTF String Printer",
        "This patch generates an RTF formatted string from a template and a series of arguments. The "
        "concatenation works as in the stock \"String Printer\" patch. Arguments may be RTF or plain "
        "strings: RTF "
        "arguments keep their own formatting, and the \"RTF Style\" input, fed from the \"RTF Style\" patch, "
        "formats the plain ones.");
    c.ports = {
        {"inputRTFStyle", QCPortType::String, zuvPortAttributes("RTF Style", Value(zuvDefaultRTFStyle()))},
        {"outputString", QCPortType::String, zuvPortAttributes("String")}};
    // Replaces the key list set by rtfClass. argumentCount also answers to valueForKey but is not
    // listed, since setFormatString derives it from the template.
    c.plugInKeys = std::vector<std::string>{"formatString"};
    c.create = [] { return std::make_unique<RTF_String_PrinterPlugIn>(); };
    return c;
}

// The argument ports are not in the class's port table because their number differs by instance.
// Setting the initial template here creates the first two, argument_0 and argument_1, one for each
// "%@".
bool RTF_String_PrinterPlugIn::init() {
    if (!ZUVPlugIn::init()) return false;
    setFormatString(kInitialFormatString);
    return true;
}

// Keeps the ports in step with the template: each "%@" found calls for one argument port.
void RTF_String_PrinterPlugIn::setFormatString(const std::string &formatString) {
    formatString_ = formatString;
    setArgumentCount(
        uint32_t(FormatStringToArgumentCount().transformedValue(Value(formatString)).toInteger()));
}

// Changes just the difference, so ports below both counts stay as they are. Keys count from 0 and
// titles from 1: going from 2 to 4 adds argument_2 and argument_3, shown as "Argument #3" and
// "Argument #4". At most one of the loops does work.
void RTF_String_PrinterPlugIn::setArgumentCount(uint32_t count) {
    for (uint32_t i = argumentCount_; i < count; ++i)
        addInputPortWithType(QCPortType::String, "argument_" + std::to_string(i),
                             zuvPortAttributes("Argument #" + std::to_string(i + 1)));
    for (uint32_t i = count; i < argumentCount_; ++i)
        removeInputPortForKey("argument_" + std::to_string(i));
    // Stored last, because both loops compare against the old count.
    argumentCount_ = count;
}

bool RTF_String_PrinterPlugIn::validateArgumentCount(Value &value) {
    if (value.toInteger() < 0) value = Value(int64_t(0));
    return true;
}

Value RTF_String_PrinterPlugIn::valueForKey(const std::string &key) const {
    if (key == "formatString") return Value(formatString_);
    if (key == "argumentCount") return Value(int64_t(argumentCount_));
    return ZUVPlugIn::valueForKey(key);
}

// Goes through the setters, so that ports are added or removed along with the value. Setting
// argumentCount leaves the template alone, and the two may then disagree; execute copes with both
// cases.
void RTF_String_PrinterPlugIn::setValueForKey(const Value &value, const std::string &key) {
    if (key == "formatString") return setFormatString(value.toString());
    if (key == "argumentCount") {
        Value count = value;
        validateArgumentCount(count);
        // The count is bounded to 0 to 1024 before it is narrowed to 32 bits: -3 gives 0 and 5000
        // gives 1024.
        return setArgumentCount(uint32_t(std::min<int64_t>(count.toInteger(), 1024)));
    }
    ZUVPlugIn::setValueForKey(value, key);
}

// Starts from the whole template in the given style and replaces one "%@" per argument, in port
// order. "%@ %@!" with the arguments Hi and Bob becomes "Hi Bob!".
bool RTF_String_PrinterPlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    // An empty template outputs a truly empty string, not an RTF document without text.
    if (formatString_.empty()) {
        setValueForOutputKey(Value(""), "outputString");
        return true;
    }
    const TextAttributes attributes =
        describedRTFAttributes(stringInput(*this, "inputRTFStyle")).value_or(TextAttributes{});
    AttributedString result = AttributedString::fromUTF8(formatString_, attributes);
    for (uint32_t i = 0; i < argumentCount_; ++i) {
        const size_t at = result.find(u"%@");
        // More arguments than places: the rest are ignored. With fewer arguments the loop ends
        // first, and the remaining "%@" stay in the output as text.
        if (at == std::u16string::npos) break;
        const std::string argument = stringInput(*this, ("argument_" + std::to_string(i)).c_str());
        AttributedString piece;
        // An RTF argument brings its own attributes into the result; a plain one takes those of
        // the style input, like the template's own text.
        if (isValidRTF(argument)) {
            const std::optional<AttributedString> parsed = RTFString(argument);
            piece = parsed ? *parsed : AttributedString::fromUTF8(argument);
        } else {
            piece = AttributedString::fromUTF8(argument, attributes);
        }
        // The 2 is the length of "%@".
        result.replace(at, 2, piece);
    }
    const std::optional<std::string> out = RTFAsPlainString(result);
    // A failed conversion outputs a null value here, not an empty string, so it can be told apart
    // from an empty template.
    setValueForOutputKey(out ? Value(*out) : Value(), "outputString");
    return true;
}
