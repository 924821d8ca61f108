// Reading document files as rich text. The format is told by content: RTF,
// HTML (libxml2's HTML parser), Word 2003 XML, .docx and .odt (zip archives
// read in memory through ZUVZipFile, their XML with libxml2), Word 97 (.doc,
// through libwv) and plain text of any encoding (ICU detects it; Mac
// SimpleText is plain text, as files here have no resource fork). An RTFD
// folder is read through its "TXT.rtf".
//
// Documents are untrusted: zip entries are inflated only up to
// kMaxDocumentEntryBytes (a larger entry fails the read), nothing of an
// archive reaches the file system, and XML and HTML are parsed without
// network, external entities or entity expansion.
#pragma once

#include "platform/text/ZUVAttributedString.h"

#include <optional>
#include <string>
#include <string_view>

namespace zuv::text {

inline constexpr size_t kMaxDocumentEntryBytes = size_t(64) << 20;

// Unknown: an archive that holds no document of a known format.
enum class DocumentFormat { PlainText, RTF, HTML, WordXML, DOCX, ODT, Word97, Unknown };

// The format of a document's bytes.
DocumentFormat documentFormatOf(std::string_view bytes);
// The document's text; none when the bytes are not a document of their format.
std::optional<AttributedString> readDocument(std::string_view bytes);
// The document of a file, or of an RTFD folder; none when it cannot be read.
std::optional<AttributedString> readDocumentAtPath(const std::string &path);
// The same with at most maximumBytes of the file read and as many characters
// kept (archives, .docx, .odt and .doc, are read whole and their text cut);
// cut tells whether the file held more. A cut RTF or HTML file reads as far
// as it goes; a cut XML document may not read at all.
std::optional<AttributedString> readDocumentAtPath(const std::string &path, size_t maximumBytes, bool *cut);

} // namespace zuv::text
