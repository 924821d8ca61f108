/*
 * Converts text between C blocks and platform strings and supplies the small text tasks around
 * that: copies, marks, splitting, identifiers, paths. UTF-8 is the pivot: bytes in some encoding
 * become UTF-8 through iconv, then a platform string, and the way out runs in reverse. One table
 * indexed by the encoding value drives both directions, so the value is range-checked before the
 * table is read. Results reach an out parameter only once they are complete, which leaves the
 * caller's variable untouched on failure. The link-tree functions at the end merely forward and
 * translate error codes.
 */
#include "core/cs/ZUVCSString.h"

#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/base/ZUVFolders.h"
#include "core/xpl/xplBase.h"

#include <iconv.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Platform encoding, terminator length and the measure of "length -1" for each ZUVStringEncoding.
struct EncodingInfo {
    ZUVPlatformStringEncoding platform;
    // In bytes. It is also the unit size used to search for the end of a text of length -1.
    uint32_t terminator;
};
// Indexed directly by ZUVStringEncoding, so the rows must keep the order of that enum. Rows 1 and
// 2 are both UTF-8: the file-system encoding differs in how callers treat it, not in its platform
// encoding. A list that is too short still compiles and leaves zero-filled rows, so a new encoding
// needs its row here.
constexpr EncodingInfo kEncodings[ZUVStringEncodingMax] = {
    {kZUVPlatformStringEncodingASCII, 1},   {kZUVPlatformStringEncodingUTF8, 1},
    {kZUVPlatformStringEncodingUTF8, 1},    {kZUVPlatformStringEncodingUTF16BE, 2},
    {kZUVPlatformStringEncodingUTF16LE, 2}, {kZUVPlatformStringEncodingUTF32BE, 4},
    {kZUVPlatformStringEncodingUTF32LE, 4}, {kZUVPlatformStringEncodingISOLatin1, 1},
};

// The UTF-16 and UTF-32 names state the byte order, so iconv neither expects a byte-order mark nor
// writes one. A null result makes transcode report the pair as unsupported.
const char *iconvName(ZUVPlatformStringEncoding encoding) {
    switch (encoding) {
    case kZUVPlatformStringEncodingASCII: return "ASCII";
    case kZUVPlatformStringEncodingUTF8: return "UTF-8";
    case kZUVPlatformStringEncodingUTF16BE: return "UTF-16BE";
    case kZUVPlatformStringEncodingUTF16LE: return "UTF-16LE";
    case kZUVPlatformStringEncodingUTF32BE: return "UTF-32BE";
    case kZUVPlatformStringEncodingUTF32LE: return "UTF-32LE";
    case kZUVPlatformStringEncodingISOLatin1: return "ISO-8859-1";
    default: return nullptr;
    }
}

// The type is unsigned, so the upper bound is the only check needed. It must pass before
// kEncodings is indexed.
bool validEncoding(ZUVStringEncoding encoding) { return encoding < ZUVStringEncodingMax; }

// Converts bytes from one encoding to another. Conversion stops at the first
// character that cannot be read or written; out then holds what converted
// before it and complete is false. False when the pair is not supported.
bool transcode(ZUVPlatformStringEncoding from, ZUVPlatformStringEncoding to, const char *in, size_t length,
               std::string &out, bool &complete) {
    out.clear();
    complete = true;
    const char *fromName = iconvName(from), *toName = iconvName(to);
    if (!fromName || !toName) return false;
    iconv_t cd = iconv_open(toName, fromName);
    if (cd == iconv_t(-1)) return false;
    char *inPtr = const_cast<char *>(in);
    size_t inLeft = length;
    // One ASCII byte grows to four in UTF-32, the largest growth among these encodings, so a
    // single pass normally suffices. The extra 16 keeps the chunk from being tiny for short input.
    std::vector<char> chunk(4 * length + 16);
    while (inLeft > 0) {
        char *outPtr = chunk.data();
        size_t outLeft = chunk.size();
        // iconv advances inPtr and reduces inLeft itself, so each pass resumes where the last one
        // stopped. Empty input never enters the loop and counts as a complete conversion to
        // nothing.
        size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(chunk.data(), chunk.size() - outLeft);
        // A full chunk (E2BIG) only means another pass. Other errors, including a character cut
        // off at the end of the input, end the conversion; what was converted before them has
        // already been appended.
        if (done == size_t(-1) && errno != E2BIG) {
            complete = false;
            break;
        }
    }
    iconv_close(cd);
    return true;
}

// Byte count of a text that ends in a zero unit of unitSize bytes.
size_t terminatedLength(const char *bytes, uint32_t unitSize) {
    size_t n = 0;
    for (;; n += unitSize) {
        bool zero = true;
        for (uint32_t k = 0; k < unitSize; ++k) zero = zero && bytes[n + k] == 0;
        if (zero) return n;
    }
}

// The precomposed (canonically composed) form of UTF-8 text.
bool composeUTF8(const std::string &in, std::string &out) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return false;
    out.clear();
    icu::StringByteSink<std::string> sink(&out);
    nfc->normalizeUTF8(0, icu::StringPiece(in.data(), int32_t(in.size())), sink, nullptr, status);
    return U_SUCCESS(status);
}

// A new portable-allocator block holding bytes followed by extra zero bytes.
char *newZeroedText(const std::string &bytes, size_t extra) {
    auto *text = static_cast<char *>(xpl_zeromalloc(bytes.size() + extra));
    if (text) std::memcpy(text, bytes.data(), bytes.size());
    return text;
}

} // namespace

// ---- C texts ------------------------------------------------------------------

ZUVErr zuvCSString_copy(char *dest, const char *source, uint32_t destSize) {
    ZUVCS_REQUIRE(dest);
    ZUVCS_REQUIRE(source);
    size_t length = std::strlen(source);
    // The terminator needs a byte too: a text of 4 characters fits a destSize of 5 but not of 4.
    // Nothing is written when it does not fit.
    if (length >= destSize) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    std::memcpy(dest, source, length + 1);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSString_createCopy(char **outText, const char *source) {
    ZUVCS_REQUIRE(outText);
    ZUVCS_REQUIRE(source);
    size_t length = std::strlen(source);
    // Room for the terminator and a second zero byte, so "abc" takes 5 bytes. The memcpy brings
    // the first zero, the line after it writes the second.
    auto *copy = static_cast<char *>(xpl_malloc(length + 2));
    if (!copy) return ZUVPLUGIN_MEMALLOC_ERR;
    std::memcpy(copy, source, length + 1);
    copy[length + 1] = 0;
    *outText = copy;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSString_freeCString(char *text) {
    xpl_free(text);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSString_OSTypeToString(uint32_t code, char *buffer, uint32_t size) {
    ZUVCS_REQUIRE(buffer);
    if (size <= 4) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    // Shifts of 24, 16, 8 and 0 give the same order on any host: 0x54455854 becomes "TEXT".
    for (int i = 0; i < 4; ++i) buffer[i] = char((code >> (24 - 8 * i)) & 0xFF);
    buffer[4] = 0;
    return ZUVPLUGIN_NOERR;
}

// ---- encodings ------------------------------------------------------------------

ZUVErr zuvCSString_convertEncoding(ZUVStringEncoding encoding, ZUVPlatformStringEncoding *outEncoding) {
    ZUVCS_REQUIRE(outEncoding);
    if (!validEncoding(encoding)) return ZUVPLUGIN_PARAM_ERR;
    *outEncoding = kEncodings[encoding].platform;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSString_getNullTerminatorLength(ZUVStringEncoding encoding, uint32_t *outBytes) {
    ZUVCS_REQUIRE(outBytes);
    if (!validEncoding(encoding)) return ZUVPLUGIN_PARAM_ERR;
    *outBytes = kEncodings[encoding].terminator;
    return ZUVPLUGIN_NOERR;
}

// Performs the conversion just to measure it, and counts the terminator: three ASCII letters in
// UTF-16 give 3 * 2 + 2 = 8.
ZUVErr zuvCSString_getBytesUsed(ZUVStringRef string, ZUVStringEncoding encoding, uint32_t *outBytes) {
    ZUVCS_REQUIRE(string);
    ZUVCS_REQUIRE(outBytes);
    if (!validEncoding(encoding)) return ZUVPLUGIN_PARAM_ERR;
    // An empty string is a parameter error here, not a size of one terminator.
    if (ZUVStringGetByteLength(string) == 0) return ZUVPLUGIN_PARAM_ERR;
    std::string converted;
    bool complete;
    // The complete flag is ignored, as it is when the C text is created, so both count the same
    // converted beginning of a string that does not fit the encoding.
    if (!transcode(kZUVPlatformStringEncodingUTF8, kEncodings[encoding].platform, ZUVStringGetUTF8(string),
                   ZUVStringGetByteLength(string), converted, complete) ||
        converted.empty())
        return ZUVPLUGIN_UNKNOWN_ERR;
    *outBytes = uint32_t(converted.size() + kEncodings[encoding].terminator);
    return ZUVPLUGIN_NOERR;
}

// The length is in bytes, not characters. Input is held to a strict standard: one unreadable
// character fails the whole call. No step skips a byte-order mark; the mark length from
// zuvCSString_detectEncoding lets a caller start after it.
ZUVErr zuvCSString_createCFStringWithEncoding(const void *source, int32_t length, ZUVStringRef *outString,
                                              ZUVStringEncoding encoding) {
    ZUVCS_REQUIRE(source);
    ZUVCS_REQUIRE(outString);
    if (!validEncoding(encoding) || length < -1) return ZUVPLUGIN_PARAM_ERR;
    const auto *bytes = static_cast<const char *>(source);
    std::string text;
    if (encoding == ZUVStringEncodingFileSystem) {
        // A file-system representation is a C text: it ends at its terminator
        // (and never past a given length).
        size_t size = length < 0 ? std::strlen(bytes) : strnlen(bytes, size_t(length));
        std::string raw(bytes, size);
        // Validity is checked before composing. Composition means a decomposed file name yields
        // the same string as its precomposed form, though its bytes may then differ from those on
        // disk.
        if (!ZUVStringIsValidUTF8(raw.data(), raw.size()) || !composeUTF8(raw, text)) return ZUVPLUGIN_MEMALLOC_ERR;
    } else {
        // With a given length, zero units inside it are kept as data; only -1 searches for a
        // terminator.
        size_t size = length < 0 ? terminatedLength(bytes, kEncodings[encoding].terminator) : size_t(length);
        bool complete;
        if (!transcode(kEncodings[encoding].platform, kZUVPlatformStringEncodingUTF8, bytes, size, text, complete) ||
            !complete)
            return ZUVPLUGIN_MEMALLOC_ERR;
    }
    ZUVStringRef string = zuv::createString(text);
    if (!string) return ZUVPLUGIN_MEMALLOC_ERR;
    *outString = string;
    return ZUVPLUGIN_NOERR;
}

// The byte count handed out is optional and includes the terminator. For the file-system encoding
// an empty string gives a block of one zero byte; in the other encodings it is an error, because
// nothing was converted.
ZUVErr zuvCSString_createCStringFromCFStringWithEncoding(ZUVStringRef string, char **outText,
                                                         ZUVStringEncoding encoding, uint32_t *outBytesUsed) {
    ZUVCS_REQUIRE(string);
    ZUVCS_REQUIRE(outText);
    if (!validEncoding(encoding)) return ZUVPLUGIN_PARAM_ERR;
    const std::string utf8 = zuv::toStdString(string);
    if (encoding == ZUVStringEncodingFileSystem) {
        // Linux file systems store the UTF-8 bytes as they are.
        char *text = newZeroedText(utf8, 1);
        if (!text) return ZUVPLUGIN_MEMALLOC_ERR;
        *outText = text;
        if (outBytesUsed) *outBytesUsed = uint32_t(utf8.size() + 1);
        return ZUVPLUGIN_NOERR;
    }
    const uint32_t terminator = kEncodings[encoding].terminator;
    std::string converted;
    bool complete;
    // Output is more lenient than input: a conversion that stops midway still succeeds with the
    // part before the stop. "a" followed by a character ASCII lacks gives "a" and 2 bytes used,
    // while that character alone gives ZUVPLUGIN_INVALID_CHARS_ERR.
    if (!transcode(kZUVPlatformStringEncodingUTF8, kEncodings[encoding].platform, utf8.data(), utf8.size(),
                   converted, complete) ||
        converted.empty())
        return ZUVPLUGIN_INVALID_CHARS_ERR;
    char *text = newZeroedText(converted, terminator);
    if (!text) return ZUVPLUGIN_MEMALLOC_ERR;
    *outText = text;
    if (outBytesUsed) *outBytesUsed = uint32_t(converted.size() + terminator);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSString_convertCString(const void *source, int32_t length, ZUVStringEncoding fromEncoding,
                                  char **outText, ZUVStringEncoding toEncoding, uint32_t *outBytesUsed) {
    // Both encodings are checked first, so a bad target is refused before any string is made. The
    // pointers are left to the two calls below.
    if (!validEncoding(fromEncoding) || !validEncoding(toEncoding)) return ZUVPLUGIN_PARAM_ERR;
    ZUVStringRef string = nullptr;
    ZUVErr err = zuvCSString_createCFStringWithEncoding(source, length, &string, fromEncoding);
    if (err) return err;
    err = zuvCSString_createCStringFromCFStringWithEncoding(string, outText, toEncoding, outBytesUsed);
    // The intermediate string is released whether or not the second step succeeded.
    ZUVStringRelease(string);
    return err;
}

ZUVErr zuvCSString_detectEncoding(const void *bytes, uint32_t length, ZUVStringEncoding *outEncoding,
                                  uint32_t *outMarkLength) {
    ZUVCS_REQUIRE(bytes);
    ZUVCS_REQUIRE(outEncoding);
    ZUVCS_REQUIRE(outMarkLength);
    const auto *b = static_cast<const uint8_t *>(bytes);
    struct Mark {
        uint8_t bytes[4];
        // How many entries of bytes count; the rest of the array is zero filler and must not be
        // compared.
        uint32_t size;
        ZUVStringEncoding encoding;
    };
    // Order matters: the UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so the
    // longer one must be tried first. FF FE 41 00 fails it and is found as UTF-16LE with a mark
    // length of 2.
    static const Mark marks[] = {
        {{0xEF, 0xBB, 0xBF}, 3, ZUVStringEncodingUTF8},      {{0x00, 0x00, 0xFE, 0xFF}, 4, ZUVStringEncodingUTF32BE},
        {{0xFF, 0xFE, 0x00, 0x00}, 4, ZUVStringEncodingUTF32LE}, {{0xFE, 0xFF}, 2, ZUVStringEncodingUTF16BE},
        {{0xFF, 0xFE}, 2, ZUVStringEncodingUTF16LE},
    };
    for (const Mark &mark : marks) {
        // The length test comes first so that memcmp never reads beyond a short input.
        if (length >= mark.size && std::memcmp(b, mark.bytes, mark.size) == 0) {
            *outEncoding = mark.encoding;
            *outMarkLength = mark.size;
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUVPLUGIN_UNKNOWN_ERR;
}

// Empty pieces are kept: "a,,b" split at "," gives "a", "" and "b", and a separator at the end
// adds an empty last piece. An empty separator gives the whole text as one piece.
ZUVErr zuvCSString_separateCFString(ZUVStringRef string, const char *separator, ZUVStringArrayRef *outArray) {
    ZUVCS_REQUIRE(string);
    ZUVCS_REQUIRE(separator);
    ZUVCS_REQUIRE(outArray);
    const std::string sep = separator;
    // The unsigned type matters: where char is signed, bytes above 0x7F would be negative and pass
    // the test.
    for (unsigned char c : sep)
        if (c > 0x7F) return ZUVPLUGIN_MEMALLOC_ERR; // the separator is ASCII
    const std::string text = zuv::toStdString(string);
    std::vector<std::string> pieces;
    if (sep.empty()) {
        pieces.push_back(text);
    } else {
        size_t start = 0;
        // The search resumes after the whole separator, so matches do not overlap: "aaa" split at
        // "aa" gives "" and "a".
        for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + sep.size())
            pieces.push_back(text.substr(start, at - start));
        pieces.push_back(text.substr(start));
    }
    std::vector<ZUVStringRef> strings;
    for (const auto &piece : pieces)
        if (ZUVStringRef s = zuv::createString(piece)) strings.push_back(s);
    // Fewer strings than pieces means one could not be created; no array is made then, rather than
    // one with a piece missing.
    ZUVStringArrayRef array =
        strings.size() == pieces.size() ? ZUVStringArrayCreate(strings.data(), strings.size()) : nullptr;
    // These references are dropped on success and failure alike, so the array must hold its own.
    for (ZUVStringRef s : strings) ZUVStringRelease(s);
    if (!array) return ZUVPLUGIN_MEMALLOC_ERR;
    *outArray = array;
    return ZUVPLUGIN_NOERR;
}

// ---- identifiers and paths ------------------------------------------------------

namespace {
constexpr uint32_t kUIDTextSize = 37; // 36 characters and the terminator

// Taking the array by reference fixes its size at compile time, which matters because
// uuid_unparse_upper writes 37 bytes without being told the size.
void newUIDText(char (&text)[kUIDTextSize]) {
    uuid_t uid;
    uuid_generate(uid);
    uuid_unparse_upper(uid, text);
}
} // namespace

ZUVErr zuvCSString_createUIDCFString(ZUVStringRef *outString) {
    ZUVCS_REQUIRE(outString);
    char text[kUIDTextSize];
    newUIDText(text);
    ZUVStringRef string = ZUVStringCreateWithUTF8(text, size_t(-1));
    if (!string) return ZUVPLUGIN_MEMALLOC_ERR;
    *outString = string;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSString_createUIDCString(char *buffer, uint32_t size) {
    ZUVCS_REQUIRE(buffer);
    if (size < kUIDTextSize) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    // The helper accepts only an array of exactly 37 bytes, so the text is made locally and
    // copied. Bytes of a larger buffer beyond those stay as they were.
    char text[kUIDTextSize];
    newUIDText(text);
    std::memcpy(buffer, text, kUIDTextSize);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSString_createBundleResourcePath(ZUVStringRef name, ZUVStringRef type, ZUVStringRef *outPath) {
    ZUVCS_REQUIRE(name);
    ZUVCS_REQUIRE(outPath);
    auto bundle = zuv::Bundle::main();
    // A missing bundle and a missing resource give different errors, so a caller can tell them
    // apart.
    if (!bundle) return ZUVPLUGIN_BAD_BUNDLE_ERR;
    std::string path = bundle->pathForResource(zuv::toStdString(name), zuv::toStdString(type));
    if (path.empty()) return ZUVPLUGIN_RESOURCE_NOT_FOUND_ERR;
    ZUVStringRef string = zuv::createString(path);
    if (!string) return ZUVPLUGIN_MEMALLOC_ERR;
    *outPath = string;
    return ZUVPLUGIN_NOERR;
}

// Works on the text alone and never consults the file system. For "/usr/lib/", end is 7 (the "b"),
// slash is 4 and start is 5, which gives "lib". "///" gives "/", and a path without slashes is
// returned whole.
ZUVErr zuvCSString_getCFStringLastPathComponent(ZUVStringRef path, ZUVStringRef *outString) {
    ZUVCS_REQUIRE(path);
    ZUVCS_REQUIRE(outString);
    std::string text = zuv::toStdString(path);
    if (text.empty()) {
        // No URL can be made of an empty path: the path itself is the answer.
        *outString = ZUVStringRetain(path);
        return ZUVPLUGIN_NOERR;
    }
    // Trailing slashes belong to no component; a path of slashes only is the root.
    const size_t end = text.find_last_not_of('/');
    const size_t slash = end == std::string::npos ? std::string::npos : text.rfind('/', end);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string last = end == std::string::npos ? std::string(1, '/') : text.substr(start, end + 1 - start);
    // Should the new string fail, the path itself is retained and handed out. The caller therefore
    // has one reference to release in each successful case.
    ZUVStringRef string = zuv::createString(last);
    *outString = string ? string : ZUVStringRetain(path);
    return ZUVPLUGIN_NOERR;
}

// With the home /home/u, "~/a" becomes "/home/u/a". Text that does not start with "~" is copied
// unchanged, so the caller gets a new block to free either way.
ZUVErr zuvCSString_createStringByExpandingTilde(const char *text, char **outText) {
    ZUVCS_REQUIRE(text);
    ZUVCS_REQUIRE(outText);
    std::string result = text;
    if (text[0] == '~') {
        // Only the current user's home is expanded: "~name" becomes the home followed by "name".
        std::string home = zuv::folders::homeFolder();
        if (home.empty()) return ZUVPLUGIN_UNKNOWN_ERR;
        result = home + (text + 1);
    }
    auto *copy = static_cast<char *>(xpl_malloc(result.size() + 1));
    if (!copy) return ZUVPLUGIN_MEMALLOC_ERR;
    std::memcpy(copy, result.c_str(), result.size() + 1);
    *outText = copy;
    return ZUVPLUGIN_NOERR;
}

// ---- link-tree wrappers ------------------------------------------------------------

ZUVErr zuvCSLinkTree_newNode(uint32_t size, xplLinkTreeNodeFunc callback, xplLinkTreeNode **outNode) {
    ZUVCS_REQUIRE(outNode);
    // The portable call signals failure only by a null node, so there is no error code to
    // translate, unlike in the wrappers below.
    xplLinkTreeNode *node = xplLinkTree_newNode(size, callback);
    if (!node) return ZUVPLUGIN_MEMALLOC_ERR;
    *outNode = node;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSLinkTree_attachNewNode(xplLinkTree *tree, xplLinkTreeNode *parent, uint32_t size,
                                   xplLinkTreeNodeFunc callback, xplLinkTreeNode **outNode) {
    // Arguments go through unchecked; the portable tree judges them, and its verdict is
    // translated.
    return zuvCS_xplErr2ZUVErr(xplLinkTree_attachNewNode(tree, parent, size, callback, outNode));
}

ZUVErr zuvCSLinkTree_attachNode(xplLinkTree *tree, xplLinkTreeNode *parent, xplLinkTreeNode *node) {
    return zuvCS_xplErr2ZUVErr(xplLinkTree_attachNode(tree, parent, node));
}

ZUVErr zuvCSLinkTree_insertNode(xplLinkTree *tree, xplLinkTreeNode *parent, xplLinkTreeNode *successor,
                                xplLinkTreeNode *node) {
    return zuvCS_xplErr2ZUVErr(xplLinkTree_insertNode(tree, parent, successor, node));
}

ZUVErr zuvCSLinkTree_detachNode(xplLinkTree *tree, xplLinkTreeNode *node) {
    return zuvCS_xplErr2ZUVErr(xplLinkTree_detachNode(tree, node));
}

ZUVErr zuvCSLinkTree_freeNode(xplLinkTreeNode *node, int32_t release) {
    return zuvCS_xplErr2ZUVErr(xplLinkTree_freeNode(node, release));
}
