// The document readers over any bytes: the format is told by content, so
// every reader (RTF, HTML, Word XML, .docx, .odt, Word 97, plain text) is reached.
#include "platform/text/ZUVTextDocuments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    (void)zuv::text::readDocument(std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
