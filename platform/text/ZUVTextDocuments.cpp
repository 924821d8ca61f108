/*
 * Turns the bytes of a document into attributed text. The format is recognised from the content
 * alone, never from a file name, and one reader is then chosen for it. The HTML, Word and
 * OpenDocument readers walk their input and feed a shared builder, which supplies the default font
 * and drops the last paragraph's newline; RTF and plain text go to helpers elsewhere. Reading from
 * a path adds a size limit in front of this and reports whether anything was cut. A reader that
 * cannot parse its input returns no value, which is different from an empty text.
 */
#include "platform/text/ZUVTextDocuments.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/text/ZUVRTF.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/text/ZUVTextEncoding.h"
#include "platform/text/ZUVTextFonts.h"
#include "platform/base/ZUVZipFile.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>

#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>
#include <wv.h>

namespace zuv::text {

namespace {

// Font and size for text whose document states none. OpenDocument, Word 97 and plain text get them
// throughout, since their readers pass on no formatting.
constexpr const char *kDocumentFontName = "Helvetica";
constexpr double kDocumentFontSize = 12;

// ---- zip archives in memory ---------------------------------------------------------------

// Whether a zip archive in memory has the entry (nothing is inflated).
bool zipHasEntry(std::string_view archive, const char *name) {
    return ZUVZipFile::initExistingZipFileWithBytes(archive)->hasFileWithFilename(name);
}

// One entry of a zip archive in memory; none when it is missing, inflates past
// the limit, or does not inflate.
std::optional<std::string> zipEntry(std::string_view archive, const char *name) {
    const auto zip = ZUVZipFile::initExistingZipFileWithBytes(archive);
    if (!zip->openFileWithFilename(name)) return std::nullopt;
    std::optional<std::string> bytes = zip->readFile(kMaxDocumentEntryBytes);
    zip->closeFile();
    return bytes;
}

// ---- building text ------------------------------------------------------------------------

// Runs of text with bold, italic, underline, colour and size, turned into attributes.
class TextBuilder {
  public:
    // A default Style is plain text in the document font. Readers hand styles on by value, so a
    // change made for one element cannot leak into its siblings.
    struct Style {
        bool bold = false, italic = false, underline = false;
        std::optional<Color> colour;
        double size = kDocumentFontSize;
    };

    void append(std::u16string_view text, const Style &style) {
        if (text.empty()) return;
        text_.append(text, attributesOf(style));
    }
    void append(std::string_view utf8Text, const Style &style) { append(utf16(utf8Text), style); }
    // Ends the paragraph unless the text is empty or ends one already.
    void endParagraph(const Style &style) {
        // Repeated calls add only one newline, so nested blocks that close together leave no blank
        // lines, and a block at the very start adds nothing before it.
        if (!text_.empty() && text_.string().back() != u'\n') append(std::u16string_view(u"\n"), style);
    }
    AttributedString take() {
        // Only one newline is removed: "a\n\n" becomes "a\n", which keeps an empty last paragraph.
        // The text is moved out afterwards, so this must be the last call on the builder.
        if (!text_.empty() && text_.string().back() == u'\n') text_.replace(text_.length() - 1, 1, {});
        return std::move(text_);
    }

  private:
    TextAttributes attributesOf(const Style &style) {
        TextAttributes a;
        // A size of zero or less falls back to the default.
        a.font = Font{fontName(style.bold, style.italic), style.size > 0 ? style.size : kDocumentFontSize};
        a.foregroundColor = style.colour;
        if (style.underline) a.underlineStyle = kUnderlineStyleSingle;
        a.paragraphStyle = ParagraphStyle{};
        return a;
    }

    std::string fontName(bool bold, bool italic) {
        // Bold is bit 1 and italic bit 2, so bold italic is key 3. At most four names are ever
        // looked up, however many runs are appended.
        const int key = (bold ? 1 : 0) | (italic ? 2 : 0);
        const auto found = fonts_.find(key);
        if (found != fonts_.end()) return found->second;
        return fonts_[key] = fontNameWithTraits(kDocumentFontName, bold, italic);
    }

    AttributedString text_;
    std::map<int, std::string> fonts_;
};

std::optional<Color> colourOfHex(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // Accepts exactly six hex digits after an optional hash. Short forms such as #fff and words
    // such as auto give no colour. The check also guarantees that stoul below has a number to
    // parse and cannot throw.
    if (text.size() != 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(uint8_t(c)); }))
        return std::nullopt;
    // For example 1A2B3C splits into 26, 43 and 60, each divided by 255.
    const unsigned long value = std::stoul(std::string(text), nullptr, 16);
    return Color::rgb(float((value >> 16) & 0xFF) / 255, float((value >> 8) & 0xFF) / 255,
                      float(value & 0xFF) / 255, 1);
}

std::string attribute(xmlNode *node, const char *name) {
    // libxml2 returns a copy that the caller must free. A missing attribute and an empty one both
    // come back as an empty string.
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    std::string out = value ? reinterpret_cast<const char *>(value) : "";
    xmlFree(value);
    return out;
}

// An attribute by local name, whatever its namespace.
std::string localAttribute(xmlNode *node, const char *local) {
    // libxml2 keeps a bound prefix apart from the name, so "val" finds w:val. The first attribute
    // with that local name wins.
    for (xmlAttr *a = node->properties; a; a = a->next)
        if (std::strcmp(reinterpret_cast<const char *>(a->name), local) == 0) {
            xmlChar *value = xmlNodeListGetString(node->doc, a->children, 1);
            std::string out = value ? reinterpret_cast<const char *>(value) : "";
            xmlFree(value);
            return out;
        }
    return "";
}

// The type is tested first because text and comment nodes carry names as well. As with attributes,
// the prefix plays no part: w:p and text:p are both "p".
bool named(xmlNode *node, const char *name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// ---- HTML ---------------------------------------------------------------------------------

void readHTMLNode(xmlNode *node, TextBuilder &out, TextBuilder::Style style) {
    // Handles a node with all its following siblings and recurses into children. A null node, as
    // for an element without children or a document without a root, ends the loop at once.
    for (xmlNode *child = node; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            // white space runs fold to one space, as a browser shows them
            std::string text;
            for (const char *c = reinterpret_cast<const char *>(child->content); c && *c; ++c) {
                const bool space = *c == ' ' || *c == '\n' || *c == '\r' || *c == '\t';
                if (space) {
                    // A space is added only if the folded text does not end in one already, so a
                    // newline followed by four spaces of indentation becomes a single space.
                    if (text.empty() || text.back() != ' ') text.push_back(' ');
                } else {
                    text.push_back(*c);
                }
            }
            out.append(std::string_view(text), style);
            continue;
        }
        if (child->type != XML_ELEMENT_NODE) continue;
        const std::string name = reinterpret_cast<const char *>(child->name);
        if (name == "script" || name == "style" || name == "head" || name == "title") continue;
        // Changes go into a copy that only the children receive; the next sibling starts again
        // from the style passed in.
        TextBuilder::Style inner = style;
        if (name == "b" || name == "strong") inner.bold = true;
        if (name == "i" || name == "em") inner.italic = true;
        if (name == "u") inner.underline = true;
        if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
            static const double sizes[] = {24, 18, 14, 12, 10, 8};
            inner.bold = true;
            // The table runs from h1 to h6, so h2 takes index 1 and 18 points.
            inner.size = sizes[name[1] - '1'];
        }
        if (name == "font") {
            if (auto colour = colourOfHex(attribute(child, "color"))) inner.colour = colour;
            const std::string size = attribute(child, "size");
            if (!size.empty() && std::isdigit(uint8_t(size.back()))) {
                static const double sizes[] = {10, 13, 16, 18, 24, 32, 48};
                // The last digit is clamped to the seven sizes HTML knows: 5 gives 24 points, and
                // 9 counts as 7 and gives 48.
                const int index = std::clamp(size.back() - '0', 1, 7);
                inner.size = sizes[index - 1];
            }
        }
        const std::string css = attribute(child, "style");
        // The test for a hyphen keeps the tail of background-color from being read as the text
        // colour.
        if (const size_t at = css.find("color:");
            at != std::string::npos && (at == 0 || css[at - 1] != '-')) {
            size_t start = css.find_first_not_of(' ', at + 6);
            // Seven characters are a hash and six digits. A colour name does not parse and leaves
            // the inherited colour in place.
            if (start != std::string::npos)
                if (auto colour = colourOfHex(css.substr(start, 7))) inner.colour = colour;
        }
        if (const size_t at = css.find("font-size:"); at != std::string::npos) {
            // atof stops at the unit, so "14px" and "14pt" both give 14, and a word such as larger
            // gives 0 and is refused. This comes after the tag rules, so a stated size overrides
            // that of a heading or font tag.
            const double size = std::atof(css.c_str() + at + 10);
            if (size > 0 && size < 1000) inner.size = size;
        }
        const bool block = name == "p" || name == "div" || name == "li" || name == "tr" || name == "table" ||
                           name == "ul" || name == "ol" || name == "blockquote" || name == "pre" ||
                           (name.size() == 2 && name[0] == 'h' && std::isdigit(uint8_t(name[1])));
        if (name == "br") {
            // The break is appended as a newline even directly after another one, unlike
            // endParagraph, so two br elements in a row leave an empty line.
            out.append(std::u16string_view(u"\n"), style);
            continue;
        }
        // The paragraph is ended on both sides, which separates a block from loose text before it
        // as well as from what follows.
        if (block) out.endParagraph(style);
        readHTMLNode(child->children, out, inner);
        if (block) out.endParagraph(style);
    }
}

std::optional<AttributedString> readHTML(std::string_view bytes) {
    // The length parameter is an int, so larger input is limited to INT32_MAX bytes.
    htmlDocPtr doc =
        htmlReadMemory(bytes.data(), int(std::min<size_t>(bytes.size(), INT32_MAX)), nullptr, nullptr,
                       HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER |
                           HTML_PARSE_NOBLANKS);
    if (!doc) return std::nullopt;
    TextBuilder out;
    readHTMLNode(xmlDocGetRootElement(doc), out, {});
    // The builder holds its own copies of the text, so the tree can go before the result is taken.
    xmlFreeDoc(doc);
    return out.take();
}

// ---- word processing XML ------------------------------------------------------------------

xmlDocPtr parseXML(std::string_view bytes) {
    // no network, no DTD loading, no entity substitution
    return xmlReadMemory(bytes.data(), int(std::min<size_t>(bytes.size(), INT32_MAX)), nullptr, nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

bool isOn(xmlNode *property) {
    const std::string value = localAttribute(property, "val");
    // A property without a value is on, as in <w:b/>. The value none is there for underlines,
    // which name a kind instead of a yes or no.
    return value.empty() || (value != "0" && value != "false" && value != "off" && value != "none");
}

// A run of Word's XML (2003 and 2007 forms): its properties and its text.
void readWordRun(xmlNode *run, TextBuilder &out) {
    // Each run starts from the default style. Its properties apply to the parts that come after
    // them in the run, and only formatting stated in the run itself is read, not named styles.
    TextBuilder::Style style;
    for (xmlNode *part = run->children; part; part = part->next) {
        if (named(part, "rPr")) {
            for (xmlNode *p = part->children; p; p = p->next) {
                if (named(p, "b"))
                    style.bold = isOn(p);
                else if (named(p, "i"))
                    style.italic = isOn(p);
                else if (named(p, "u"))
                    style.underline = isOn(p);
                else if (named(p, "color"))
                    style.colour = colourOfHex(localAttribute(p, "val"));
                else if (named(p, "sz")) {
                    // Sizes are in half points: 23 means 11.5. A missing or unreasonable value
                    // leaves the default size.
                    const double half = std::atof(localAttribute(p, "val").c_str());
                    if (half > 0 && half < 4000) style.size = half / 2;
                }
            }
        } else if (named(part, "t")) {
            // The returned string is a copy and must be freed, after append has converted it.
            xmlChar *text = xmlNodeGetContent(part);
            if (text) out.append(std::string_view(reinterpret_cast<const char *>(text)), style);
            xmlFree(text);
        } else if (named(part, "tab")) {
            out.append(std::u16string_view(u"\t"), style);
        } else if (named(part, "br") || named(part, "cr")) {
            // A break inside a paragraph becomes U+2028 and not a newline, which would start a new
            // paragraph.
            out.append(std::u16string_view(u"\u2028"), style);
        }
    }
}

void readWordNode(xmlNode *node, TextBuilder &out, int depth) {
    // Bounds the recursion, so deeply nested markup cannot exhaust the stack. Content below this
    // depth is left out and the rest is still read.
    if (depth > 256) return;
    for (xmlNode *child = node; child; child = child->next) {
        if (named(child, "r")) {
            readWordRun(child, out);
        } else if (named(child, "p")) {
            readWordNode(child->children, out, depth + 1);
            // The newline is added without a check, so empty paragraphs survive as blank lines.
            out.append(std::u16string_view(u"\n"), {});
        } else if (child->type == XML_ELEMENT_NODE) {
            // Other elements are only passed through, which is how runs inside tables or
            // hyperlinks are reached.
            readWordNode(child->children, out, depth + 1);
        }
    }
}

// Serves both the single-file XML form and the main part of a DOCX archive, since elements are
// matched by local name.
std::optional<AttributedString> readWordXML(std::string_view bytes) {
    xmlDocPtr doc = parseXML(bytes);
    if (!doc) return std::nullopt;
    TextBuilder out;
    readWordNode(xmlDocGetRootElement(doc), out, 0);
    xmlFreeDoc(doc);
    return out.take();
}

// ---- OpenDocument -------------------------------------------------------------------------

void readODFNode(xmlNode *node, TextBuilder &out, int depth) {
    if (depth > 256) return;
    for (xmlNode *child = node; child; child = child->next) {
        if (child->type == XML_TEXT_NODE) {
            // Text is taken as it stands, without folding white space; repeated spaces have an
            // element of their own below.
            out.append(std::string_view(reinterpret_cast<const char *>(child->content)), {});
        } else if (named(child, "p") || named(child, "h")) {
            readODFNode(child->children, out, depth + 1);
            out.append(std::u16string_view(u"\n"), {});
        } else if (named(child, "s")) {
            // One element stands for several spaces. Without a count atoi gives 0, which is raised
            // to 1; the upper limit keeps a huge count from filling memory.
            const int count = std::clamp(std::atoi(localAttribute(child, "c").c_str()), 1, 1024);
            out.append(std::u16string(size_t(count), u' '), {});
        } else if (named(child, "tab")) {
            out.append(std::u16string_view(u"\t"), {});
        } else if (named(child, "line-break")) {
            out.append(std::u16string_view(u"\u2028"), {});
        } else if (child->type == XML_ELEMENT_NODE && !named(child, "annotation") &&
                   !named(child, "note-citation")) {
            // Spans, lists and tables are passed through to their text, while comments and note
            // marks are dropped with everything inside them.
            readODFNode(child->children, out, depth + 1);
        }
    }
}

std::optional<AttributedString> readODT(std::string_view bytes) {
    const std::optional<std::string> content = zipEntry(bytes, "content.xml");
    if (!content) return std::nullopt;
    xmlDocPtr doc = parseXML(*content);
    if (!doc) return std::nullopt;
    TextBuilder out;
    // only the document's body: its styles and fonts are no text
    for (xmlNode *node = xmlDocGetRootElement(doc) ? xmlDocGetRootElement(doc)->children : nullptr; node;
         node = node->next)
        if (named(node, "body")) readODFNode(node->children, out, 0);
    xmlFreeDoc(doc);
    return out.take();
}

// ---- Word 97 ------------------------------------------------------------------------------

struct WordState {
    // Reached by the libwv callbacks through userData. Characters gather in pending and move to
    // the builder one paragraph at a time.
    TextBuilder out;
    std::u16string pending;
};

int wordChar(wvParseStruct *ps, U16 character, U8 type, U16) {
    auto *state = static_cast<WordState *>(ps->userData);
    char16_t unit = character;
    if (type == 0 && character >= 0x80 && character < 0x100) {
        const char byte = char(character);
        // For this type, values from 0x80 to 0xFF are read as windows-1252 bytes, so 0x93 becomes
        // the opening quote U+201C. A byte that does not decode becomes U+FFFD.
        unit = decodeCodePage(std::string_view(&byte, 1), "windows-1252").value_or(u"\uFFFD").front();
    }
    if (unit == 13) return 0; // paragraph marks come as the end of their paragraph
    // Word's manual line break is 11. It must be converted before the next line, which drops
    // control characters other than tab.
    if (unit == 11) unit = u'\u2028';
    if (unit < 0x20 && unit != u'\t') return 0;
    state->pending.push_back(unit);
    return 0;
}

// Special characters add nothing to the text.
int wordSpecialChar(wvParseStruct *, U16, CHP *) {
    return 0;
}

int wordElement(wvParseStruct *ps, wvTag tag, void *, int) {
    auto *state = static_cast<WordState *>(ps->userData);
    // Moves the finished paragraph to the builder as one plain run. Text that no paragraph end
    // follows stays in pending for readWord97 to collect.
    if (tag == PARAEND) {
        state->pending.push_back(u'\n');
        state->out.append(std::u16string_view(state->pending), {});
        state->pending.clear();
    }
    return 0;
}

std::optional<AttributedString> readWord97(std::string_view bytes) {
    // libwv keeps process-wide state: one document at a time
    static std::mutex mutex;
    // Held until the function returns, so it covers the one-time wvInit below as well as the
    // parsing.
    std::lock_guard<std::mutex> lock(mutex);
    static const bool started = [] {
        wvInit();
        return true;
    }();
    (void)started;
    // FALSE leaves ownership of the bytes with the caller, so they must stay valid until the input
    // is released.
    GsfInput *input =
        gsf_input_memory_new(reinterpret_cast<const guint8 *>(bytes.data()), gsf_off_t(bytes.size()), FALSE);
    if (!input) return std::nullopt;
    wvParseStruct ps;
    std::memset(&ps, 0, sizeof ps);
    WordState state;
    const int status = wvInitParser_gsf(&ps, input);
    if (status != 0) {
        wvOLEFree(&ps);
        g_object_unref(input);
        return std::nullopt;
    }
    // Must be in place before wvText runs, because the handlers cast it without a check.
    ps.userData = &state;
    wvSetElementHandler(&ps, wordElement);
    wvSetCharHandler(&ps, wordChar);
    wvSetSpecialCharHandler(&ps, wordSpecialChar);
    const int result = wvText(&ps);
    wvOLEFree(&ps);
    g_object_unref(input);
    // A failed parse gives no text at all, even if some paragraphs had already arrived.
    if (result != 0) return std::nullopt;
    // Adds what came after the last paragraph end, if anything.
    state.out.append(std::u16string_view(state.pending), {});
    return state.out.take();
}

} // namespace

DocumentFormat documentFormatOf(std::string_view bytes) {
    size_t start = 0;
    // Leading white space is skipped for the text formats only; the binary signatures below must
    // stand at the very first byte.
    while (start < bytes.size() && std::isspace(uint8_t(bytes[start])))
        ++start;
    const std::string_view trimmed = bytes.substr(start);
    if (trimmed.starts_with("{\\rtf")) return DocumentFormat::RTF;
    if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return DocumentFormat::Word97;
    // An OpenDocument text names itself in its mimetype entry, and a DOCX is known by its main
    // part. Any other zip is Unknown, so that readDocument refuses it instead of showing its bytes
    // as plain text.
    if (bytes.starts_with("PK\x03\x04")) {
        if (const auto mime = zipEntry(bytes, "mimetype");
            mime && mime->find("opendocument.text") != std::string::npos)
            return DocumentFormat::ODT;
        if (zipHasEntry(bytes, "word/document.xml")) return DocumentFormat::DOCX;
        return DocumentFormat::Unknown;
    }
    // Only the first 4096 bytes are searched, in lower case, so the markers here must be lower
    // case too. The Word namespace is tested before the looser HTML signs, and whatever matches
    // nothing, including empty input, is plain text.
    const std::string head = lowercased(trimmed.substr(0, 4096));
    if (head.find("schemas.microsoft.com/office/word/2003/wordml") != std::string::npos)
        return DocumentFormat::WordXML;
    if (head.starts_with("<!doctype html") || head.starts_with("<html") ||
        (head.starts_with("<") && head.find("<html") != std::string::npos) ||
        head.find("<body") != std::string::npos)
        return DocumentFormat::HTML;
    return DocumentFormat::PlainText;
}

std::optional<AttributedString> readDocument(std::string_view bytes) {
    switch (documentFormatOf(bytes)) {
    case DocumentFormat::RTF:
        return readRTF(bytes);
    case DocumentFormat::HTML:
        return readHTML(bytes);
    case DocumentFormat::WordXML:
        return readWordXML(bytes);
    case DocumentFormat::DOCX: {
        const std::optional<std::string> document = zipEntry(bytes, "word/document.xml");
        // An archive whose main part is missing or too large gives no value.
        return document ? readWordXML(*document) : std::nullopt;
    }
    case DocumentFormat::ODT:
        return readODT(bytes);
    case DocumentFormat::Word97:
        return readWord97(bytes);
    case DocumentFormat::Unknown:
        return std::nullopt;
    case DocumentFormat::PlainText:
        break;
    }
    TextAttributes plain;
    plain.font = Font{kDocumentFontName, kDocumentFontSize};
    plain.paragraphStyle = ParagraphStyle{};
    return AttributedString(decodeDetectedText(bytes), plain);
}

namespace {

// At most the first count bytes of a file, read in pieces: memory follows the file, not the count.
std::optional<std::string> readFileHead(const std::string &path, size_t count) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char piece[65536];
    while (bytes.size() < count && in) {
        // Each read asks for no more than is still wanted: a count of 100000 takes 65536 bytes and
        // then 34464. The last, short read sets the stream's fail state, yet gcount still tells
        // how many bytes arrived.
        in.read(piece, std::streamsize(std::min(sizeof piece, count - bytes.size())));
        bytes.append(piece, size_t(in.gcount()));
    }
    // Reaching the end of the file is no error here; only a real read failure is.
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Archives (zip, and the compound files of Word 97) are read only as a whole.
bool isArchive(std::string_view bytes) {
    // These signatures must match the ones in documentFormatOf, or an archive could reach its
    // reader cut short.
    return bytes.starts_with("PK\x03\x04") || bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

// A cut that splits no UTF-8 sequence: back over continuation bytes.
size_t characterBoundary(std::string_view bytes, size_t cut) {
    // A UTF-8 sequence has at most four bytes, so three steps back are enough. In "a€" (61 E2 82
    // AC) a cut at 3 moves to 1 and drops the whole euro sign. Bytes in another encoding lose
    // three at most.
    for (size_t back = 0; back < 3 && cut > 0 && cut < bytes.size() && (uint8_t(bytes[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return cut;
}

} // namespace

std::optional<AttributedString> readDocumentAtPath(const std::string &path) {
    // One less than npos, because the other overload adds 1 to the limit; npos itself would wrap
    // to 0 and read nothing.
    return readDocumentAtPath(path, std::string::npos - 1, nullptr); // no more than a string holds
}

std::optional<AttributedString> readDocumentAtPath(const std::string &path, size_t maximumBytes, bool *cut) {
    // Cleared first, so that every early return leaves it false.
    if (cut) *cut = false;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    const bool folder = S_ISDIR(info.st_mode);
    // A folder is taken as an RTF bundle, whose text is in TXT.rtf; it is then read as RTF without
    // looking at its format.
    const std::string file = folder ? path + "/TXT.rtf" : path;
    // The extra byte tells a file of exactly the limit from a longer one: with a limit of 10,
    // reading 11 bytes means something must be cut.
    std::optional<std::string> bytes = readFileHead(file, maximumBytes + 1);
    if (!bytes) return std::nullopt;
    bool shortened = false;
    // A zip keeps its directory at the end, so a shortened archive could not be opened. The limit
    // is applied to its text below instead.
    if (!folder && isArchive(*bytes)) {
        bytes = readFileBytes(file);
        if (!bytes) return std::nullopt;
    } else if (bytes->size() > maximumBytes) {
        bytes->resize(characterBoundary(*bytes, maximumBytes));
        shortened = true;
    }
    std::optional<AttributedString> text = folder ? readRTF(*bytes) : readDocument(*bytes);
    // The same number now limits the length of the text. This matters most for archives, whose
    // bytes were not cut and whose content may unpack to far more.
    if (text && text->length() > maximumBytes) {
        *text = text->substring(0, maximumBytes);
        shortened = true;
    }
    if (cut) *cut = shortened;
    return text;
}

} // namespace zuv::text
