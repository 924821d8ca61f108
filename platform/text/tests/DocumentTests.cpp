/*
 * Feeds the document readers small files built in a temporary folder, plus one Word 97 fixture,
 * and checks the detected format, the text and some attributes. The first test covers the formats,
 * the second the byte limit and its cut flag, the third input that must be refused or read without
 * following outside references. Archives come from zipOf, which writes a real zip to disk and
 * returns its bytes, so one document can be read both by path and from memory.
 */
#include "platform/text/ZUVTextDocuments.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/text/ZUVRTF.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVZipFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace zuv::text;

// The stream is a temporary, so the file is closed when the statement ends and can be read at
// once. Binary mode keeps the bytes exact.
void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A zip archive of the entries (name, contents), deflated.
std::string zipOf(const std::string &path, const std::vector<std::pair<std::string, std::string>> &entries) {
    {
        // The inner block lets go of the archive before its file is read back.
        const auto zip = ZUVZipFile::initNewZipFileAtPath(path);
        for (const auto &[name, contents] : entries) EXPECT_TRUE(zip->addData(contents, name, zip_fileinfo{}));
    }
    return *zuv::readFileBytes(path);
}

// Word counts w:sz in half points, so 48 is the size 24 expected below. The first paragraph has a
// formatted and a plain run, so that attributes can be compared within one line.
const char *const kDocx = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>
<w:p><w:r><w:rPr><w:b/><w:color w:val="FF0000"/><w:sz w:val="48"/></w:rPr><w:t>Bold red</w:t></w:r><w:r><w:t xml:space="preserve"> plain</w:t></w:r></w:p>
<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>Second</w:t></w:r></w:p></w:body></w:document>)";

TEST(Documents, ReadEachFormatFromItsContent) {
    zuv::test::TempFolder folder;
    const std::string word2003 = R"(<?xml version="1.0"?><?mso-application progid="Word.Document"?>
<w:wordDocument xmlns:w="http://schemas.microsoft.com/office/word/2003/wordml"><w:body>
<w:p><w:r><w:rPr><w:u w:val="single"/></w:rPr><w:t>Under</w:t></w:r></w:p><w:p><w:r><w:t>Next</w:t></w:r></w:p></w:body></w:wordDocument>)";
    const std::string odt =
        zipOf(folder.file("a.odt"), {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                     {"content.xml", R"(<?xml version="1.0"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">
<office:automatic-styles/><office:body><office:text><text:h>Title</text:h><text:p>One<text:s text:c="2"/>two<text:tab/>three</text:p></office:text></office:body></office:document-content>)"}});
    const std::string docx =
        zipOf(folder.file("a.docx"), {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", kDocx}});
    // The UTF-16 sample passes its length of 6 because it contains NUL bytes, at which a plain
    // literal would end. The Latin-1 sample is not valid UTF-8, so it can only come out right
    // through another encoding.
    struct Case {
        const char *name;
        std::string bytes;
        DocumentFormat format;
        const char *text;
    } cases[] = {
        {"utf8.txt", "caf\xC3\xA9\nline", DocumentFormat::PlainText, "caf\xC3\xA9\nline"},
        {"utf16.txt", std::string("\xFF\xFEh\0i\0", 6), DocumentFormat::PlainText, "hi"},
        {"latin1.txt",
         "Le caf\xE9 est tr\xE8s bon et la cr\xE8me aussi, n'est-ce pas? Voil\xE0 la r\xE9ponse.",
         DocumentFormat::PlainText,
         "Le caf\xC3\xA9 est tr\xC3\xA8s bon et la cr\xC3\xA8me aussi, n'est-ce pas? Voil\xC3\xA0 la "
         "r\xC3\xA9ponse."},
        {"a.rtf", writeRTF(AttributedString::fromUTF8("Rich")), DocumentFormat::RTF, "Rich"},
        {"a.html",
         "<!DOCTYPE html><html><head><title>T</title><style>p{}</style></head><body><p>One <b>two</b></p>"
         "<p><font color=\"#00ff00\" size=\"7\">three</font></p></body></html>",
         DocumentFormat::HTML, "One two\nthree"},
        {"a.xml", word2003, DocumentFormat::WordXML, "Under\nNext"},
        {"a.docx", docx, DocumentFormat::DOCX, "Bold red plain\nSecond"},
        {"a.odt", odt, DocumentFormat::ODT, "Title\nOne  two\tthree"},
    };
    for (const Case &c : cases) {
        writeFile(folder.file(c.name), c.bytes);
        // Gets the bytes alone, so the file's extension cannot help here.
        EXPECT_EQ(documentFormatOf(c.bytes), c.format) << c.name;
        const std::optional<AttributedString> text = readDocumentAtPath(folder.file(c.name));
        // Stops the test before an empty result is dereferenced.
        ASSERT_TRUE(text) << c.name;
        EXPECT_EQ(text->utf8String(), c.text) << c.name;
    }

    // formatting that comes along
    const AttributedString html = *readDocumentAtPath(folder.file("a.html"));
    // Offsets are into "One two\nthree": 4 is the start of the bold word and 8 the start of the
    // coloured one.
    EXPECT_EQ(html.attributesAt(4).font->postScriptName, "Helvetica-Bold"); // drawn with Helvetica's substitute
    EXPECT_EQ(html.attributesAt(8).foregroundColor, zuv::Color::rgb(0, 1, 0, 1));
    // HTML's font size 7, the largest step, comes out as 48.
    EXPECT_EQ(html.attributesAt(8).font->size, 48);
    const AttributedString word = *readDocument(docx);
    EXPECT_EQ(word.attributesAt(0).foregroundColor, zuv::Color::rgb(1, 0, 0, 1));
    EXPECT_EQ(word.attributesAt(0).font->size, 24);
    // "Bold red" is 8 units long, so 9 lies in the plain run, which must not inherit the bold
    // font.
    EXPECT_NE(word.attributesAt(0).font, word.attributesAt(9).font);
    EXPECT_EQ(readDocument(word2003)->attributesAt(0).underlineStyle, kUnderlineStyleSingle);

    // an RTFD folder reads through its TXT.rtf
    std::filesystem::create_directory(folder.file("a.rtfd"));
    writeFile(folder.file("a.rtfd/TXT.rtf"), writeRTF(AttributedString::fromUTF8("Inside")));
    EXPECT_EQ(readDocumentAtPath(folder.file("a.rtfd"))->utf8String(), "Inside");
    // A missing file gives an empty optional.
    EXPECT_FALSE(readDocumentAtPath(folder.file("missing.txt")));

    // a Word 97 document, saved by a word processor
    const std::string doc = std::string(ZUV_TEST_SOURCE_DIR) + "/tests/fixtures/word97.doc";
    // Checked before reading, so a wrong format shows up apart from a wrong text.
    EXPECT_EQ(documentFormatOf(*zuv::readFileBytes(doc)), DocumentFormat::Word97);
    const std::optional<AttributedString> word97 = readDocumentAtPath(doc);
    ASSERT_TRUE(word97);
    EXPECT_EQ(word97->utf8String(), "First paragraph\nCaf\xC3\xA9 second");
}

TEST(Documents, ReadAtMostTheBytesAskedAndSaySo) {
    zuv::test::TempFolder folder;
    std::string text;
    while (text.size() < 3000) text += "line \xC3\xA9t\xC3\xA9\n"; // two-byte characters to cut between
    // Each line has 11 bytes but 9 characters, so the loop stops at 273 lines: 3003 bytes, 2457
    // characters.
    writeFile(folder.file("long.txt"), text);
    // Cutting this one at 1000 bytes loses the closing brace, and the text up to there must still
    // be read.
    writeFile(folder.file("long.rtf"), "{\\rtf1 " + std::string(3000, 'a') + "}");
    const struct {
        const char *name;
        size_t maximum;
        bool cut;
    } cases[] = {{"long.txt", 1001, true}, {"long.txt", 100000, false}, {"long.rtf", 1000, true}};
    for (const auto &c : cases) {
        // Starts as the opposite of what is expected, so the reader has to set the flag in both
        // cases.
        bool cut = !c.cut;
        const std::optional<AttributedString> read = readDocumentAtPath(folder.file(c.name), c.maximum, &cut);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(cut, c.cut) << c.name;
        // The limit is in bytes and the length in UTF-16 units, which these samples never have
        // more of than bytes.
        EXPECT_LE(read->length(), c.maximum) << c.name;
        // The lower bound keeps a nearly empty result from passing; 2400 lies just under the 2457
        // characters of long.txt.
        EXPECT_GT(read->length(), c.cut ? c.maximum / 2 : 2400) << c.name; // 3000 bytes of text
        EXPECT_EQ(read->string().find(u'\uFFFD'), std::u16string::npos) << c.name; // no character split
    }
}

TEST(Documents, RefuseOversizedEntriesEntitiesAndBrokenFiles) {
    zuv::test::TempFolder folder;
    // an entry that inflates past the limit is not read
    std::string huge =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
    // The spaces alone take the entry past the limit by more than 16 bytes, whatever the length of
    // the tags.
    huge.resize(kMaxDocumentEntryBytes + 16, ' ');
    huge += "</w:document>";
    const std::string bomb = zipOf(folder.file("bomb.docx"), {{"word/document.xml", huge}});
    // The spaces deflate to under 1 MiB, so a check of the archive's own size would not notice the
    // entry; the inflated size has to count.
    EXPECT_LT(bomb.size(), size_t(1) << 20);
    EXPECT_FALSE(readDocument(bomb));
    // A valid zip without the entries of a known document type is not taken for one.
    EXPECT_EQ(documentFormatOf(zipOf(folder.file("other.zip"), {{"x.txt", "x"}})), DocumentFormat::Unknown);
    // a truncated archive or OLE file reads as nothing, not as a crash
    const std::string docx = zipOf(folder.file("a.docx"), {{"word/document.xml", kDocx}});
    // A zip keeps its directory at the end, so the first half has lost it.
    EXPECT_FALSE(readDocument(docx.substr(0, docx.size() / 2)));
    // The signature of an OLE file followed by zeros: enough to be told as one, with nothing in it
    // to read.
    EXPECT_FALSE(readDocument(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0')));
    // external entities are neither fetched nor expanded
    writeFile(folder.file("secret.txt"), "SECRET");
    // The entity points at a file that really exists, so the test would see its contents if the
    // reader followed it.
    const std::string xxe =
        "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"file://" + folder.file("secret.txt") +
        "\">]><w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\">"
        "<w:body><w:p><w:r><w:t>a&x;b</w:t></w:r></w:p></w:body></w:wordDocument>";
    const std::optional<AttributedString> text = readDocument(xxe);
    // The document itself must still be read; only the file's contents must be absent. What takes
    // the entity's place is left open.
    ASSERT_TRUE(text);
    EXPECT_EQ(text->utf8String().find("SECRET"), std::string::npos);
}

} // namespace
