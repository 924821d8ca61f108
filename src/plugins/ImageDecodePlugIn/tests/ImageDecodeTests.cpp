// The ImageDecodePlugIn bundle loaded by the plug-in engine: images from
// bytes, files and URLs (a loopback HTTP server), premultiplied pixels,
// vector documents, refused URLs and the bound on picture sizes.
#include "plugins/ImageDecodePlugIn/ImageDecodePlugIn.h"
#include "plugins/ImageDecodePlugIn/ImageDecoder.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/media/ZUVImageFile.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

using namespace zuv;
using namespace zuv::test;

namespace {

template <typename P> using Block = SelectorBlock<P>;

// A 4 x 2 picture: opaque, half and fully transparent pixels of several colours (R G B A).
const std::vector<uint8_t> kPicture = {
    255, 0,   0,   255, 0,  255, 0,  128, 10, 20, 30, 0,   200, 100, 50, 255, //
    0,   0,   255, 64,  90, 90,  90, 255, 255, 255, 255, 0, 40, 80, 120, 200,
};

// The encoder hands over the file in pieces, and the lambda appends each piece to the vector it
// receives through context. Rows are tightly packed, width * 4 bytes each. A failed encode is
// recorded with EXPECT, so the bytes collected so far are still returned.
std::vector<uint8_t> encode(ZUVImageFileType type, const std::vector<uint8_t> &rgba, int width, int height) {
    std::vector<uint8_t> out;
    auto write = [](void *context, const void *bytes, size_t length) -> int32_t {
        auto *o = static_cast<std::vector<uint8_t> *>(context);
        o->insert(o->end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + length);
        return 0;
    };
    EXPECT_EQ(ZUVImageFileWriteRGBA(type, rgba.data(), width, height, size_t(width) * 4, write, &out), 0);
    return out;
}

// Bitwise CRC-32, low bit first, without a table. The term 0u - (crc & 1u) is all ones when the
// low bit is set and 0 otherwise, so the constant is mixed in without a branch. The four bytes
// IEND, for example, give 0xAE426082.
uint32_t crc32(const uint8_t *bytes, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the most significant byte first, whatever the host's byte order: 2835 becomes 00 00 0B
// 13.
void putBigEndian(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(value >> shift));
}

// Lays out length, type, data and checksum, so a chunk is its data plus 12 bytes. The length
// counts the data alone, while the checksum covers type and data, which is why it starts 4 bytes
// in. The type must hold at least four characters; empty data is fine, as for IEND.
std::vector<uint8_t> pngChunk(const char *type, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> chunk;
    putBigEndian(chunk, uint32_t(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    putBigEndian(chunk, crc32(chunk.data() + 4, chunk.size() - 4));
    return chunk;
}

// The PNG with a stored density (pixels per metre) after its header chunk.
std::vector<uint8_t> withDensity(std::vector<uint8_t> png, uint32_t pixelsPerMetre) {
    // The same density goes in for both axes, followed by the unit byte for metres. At 0.0254 m to
    // the inch, 2835 is about 72 dpi and 11811 about 300 dpi. The fixed insert position needs a
    // PNG whose first chunk is the usual 13-byte header.
    std::vector<uint8_t> data;
    putBigEndian(data, pixelsPerMetre);
    putBigEndian(data, pixelsPerMetre);
    data.push_back(1);
    const auto chunk = pngChunk("pHYs", data);
    png.insert(png.begin() + 33, chunk.begin(), chunk.end()); // signature 8, header chunk 25
    return png;
}

// A PNG that announces width x height and holds the start of its pixels.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
    // Lengths and checksums are computed as for a real file, but the pixel chunk holds six bytes.
    // A 9000 x 9000 picture can thus be announced without building its 324,000,000 bytes of
    // pixels.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    const std::vector<uint8_t> pixels = {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00};
    for (const auto &chunk : {pngChunk("IHDR", header), pngChunk("IDAT", pixels), pngChunk("IEND", {})})
        png.insert(png.end(), chunk.begin(), chunk.end());
    return png;
}

// Scales each colour by alpha / 255, adding 127 to round to nearest, and leaves alpha as it is.
// The pixel 40, 80, 120 with alpha 200 becomes 31, 63, 94: for the first channel, (8000 + 127) /
// 255 = 31. The products are computed as int, so they cannot overflow a byte.
std::vector<uint8_t> premultiplied(const std::vector<uint8_t> &rgba) {
    std::vector<uint8_t> out(rgba);
    for (size_t i = 0; i < out.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) out[i + c] = uint8_t((rgba[i + c] * rgba[i + 3] + 127) / 255);
    return out;
}

// Answers HTTP requests on 127.0.0.1 with what respond gives for the request's path.
class LoopbackHTTPServer {
  public:
    // Binds to port 0 so that the system picks a free port, which getsockname then reads back for
    // url(). The socket already listens before the constructor returns, so a request made at once
    // waits in the queue even if the thread has not run yet. The thread starts last because
    // serve() uses the listener.
    explicit LoopbackHTTPServer(std::function<std::string(const std::string &)> respond)
        : respond_(std::move(respond)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr *>(&address), length), 0);
        EXPECT_EQ(listen(listener_, 8), 0);
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The thread is joined before the listener is closed, so serve() does not poll a closed
    // descriptor. A client being served is finished first.
    ~LoopbackHTTPServer() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  private:
    // Serves one connection at a time on the server's own thread: one request, one reply, then
    // close. Since respond_ runs on this thread, whatever it captures by reference must outlive
    // the server.
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The 50 ms timeout brings the loop back to stop_ when no client comes; without it the
            // destructor's join could wait forever.
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            // A request may arrive in several pieces, so reading goes on until the blank line that
            // ends its head, or until the client closes.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, size_t(n));
            }
            // Takes the text between the first two spaces: "GET /picture.png HTTP/1.1" gives
            // "/picture.png". For an empty request, npos + 1 wraps to 0 and the path comes out
            // empty.
            const size_t start = request.find(' ') + 1;
            const std::string reply = respond_(request.substr(start, request.find(' ', start) - start));
            // send may accept only part of the reply, so the loop continues from what was sent.
            // MSG_NOSIGNAL turns a client that hung up into an error return instead of a signal
            // that would end the test process.
            for (size_t sent = 0; sent < reply.size();) {
                const ssize_t n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            close(client);
        }
    }
    std::function<std::string(const std::string &)> respond_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Each line in headers must bring its own \r\n, because the Connection line follows directly. The
// body is copied by range, so zero bytes in a picture survive.
std::string httpReply(const std::string &status, const std::string &headers, const std::vector<uint8_t> &body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
           "Connection: close\r\n\r\n" + std::string(body.begin(), body.end());
}

class ImageDecode : public BuiltPlugInTest {
  protected:
    void SetUp() override { loadInstance({"ImageDecodePlugIn"}, "ImageDecodePlugIn"); }
    // The leak check follows the base tear-down, so that a leak reported during it counts too.
    void TearDown() override {
        BuiltPlugInTest::TearDown();
        EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
    }
    // After finish() the buffer is only an address to compare with nullptr or kUnset; its memory
    // has been given back, and pixels holds the copy.
    struct Decoded {
        ZUVErr err;
        void *buffer;
        int32_t width, height;
        std::vector<uint8_t> pixels;
    };
    // Decodes, copies the pixels and gives the buffer back.
    Decoded finish(ZUVErr err, void *buffer, int32_t width, int32_t height) {
        Decoded d{err, buffer, width, height, {}};
        // Only a successful decode hands over memory. After an error the pointer may still be
        // kUnset, which must be neither read nor released.
        if (err == ZUVPLUGIN_NOERR && buffer) {
            const auto *p = static_cast<const uint8_t *>(buffer);
            d.pixels.assign(p, p + size_t(width) * size_t(height) * 4);
            Block<ImageDecodeReleaseParams> release;
            release.p.m_data = buffer;
            EXPECT_EQ(callSelector(&engine.engine, instance, kImageDecodeReleaseBuffer, release), ZUVPLUGIN_NOERR);
        }
        return d;
    }
    Decoded fromData(const std::vector<uint8_t> &bytes) {
        Block<ImageDecodeDataParams> b;
        // The outputs start with values no decode would give, so a test can tell an untouched
        // output (kUnset, -7) from one written as null or 0.
        b.p = {bytes.data(), int32_t(bytes.size()), kUnset, -7, -7};
        const ZUVErr err = callSelector(&engine.engine, instance, kImageDecodeCreateImageFromData, b);
        return finish(err, copyOf(b.p.m_buffer), copyOf(b.p.m_width), copyOf(b.p.m_height));
    }
    // Reading a file and reading a URL take the same parameters, so the selector alone decides how
    // source is understood.
    Decoded fromSource(uint32_t selector, const std::string &source) {
        Block<ImageDecodeReadParams> b;
        b.p = {source.c_str(), kUnset, -7, -7};
        const ZUVErr err = callSelector(&engine.engine, instance, selector, b);
        return finish(err, copyOf(b.p.m_buffer), copyOf(b.p.m_width), copyOf(b.p.m_height));
    }
    std::string writeFile(const std::string &name, const std::vector<uint8_t> &bytes) {
        const std::string path = folder.path() + "/" + name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is returned. Empty bytes still create an empty file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
        return path;
    }

    // Only ever compared, never dereferenced. It is not null, so it also differs from the null
    // buffer that some errors give.
    void *const kUnset = reinterpret_cast<void *>(uintptr_t(0x5A5A));
    TempFolder folder;
};

} // namespace

TEST_F(ImageDecode, LoadsWithItsIdentityAndSixtyFourBitSizes) {
    // The sizes show that the fields follow each other without padding: the data selector has 8 +
    // 4 + 8 + 4 + 4 = 28 bytes, where natural alignment of the second pointer would make it 32.
    expectIdentity(&engine.engine, engine.plugIn(0),
                   {"ImageDecodePlugIn", "ImageDecodePlugIn plugin", ZUV_FOURCC('F', 'I', 'L', 'E'),
                    ZUV_FOURCC('I', 'M', 'G', 'R'), 4, 4, "710C9AB7-3A35-4BE8-B132-83D18D9F564B"},
                   {{kImageDecodeReadImage, 24},
                    {kImageDecodeReadURLImage, 24},
                    {kImageDecodeCreateImageFromData, 28},
                    {kImageDecodeReleaseBuffer, 8}});
}

TEST_F(ImageDecode, APNGWithTransparencyGivesPremultipliedRGBAFromEverySource) {
    const auto png = encode(ZUVImageFile_PNG, kPicture, 4, 2);
    const auto expected = premultiplied(kPicture);
    const std::string path = writeFile("picture.png", png);
    // The reply function reads png on the server's thread; png is declared first and so outlives
    // the server.
    LoopbackHTTPServer server([&](const std::string &) { return httpReply("200 OK", "Content-Type: image/png\r\n", png); });
    const Decoded decoded[] = {
        fromData(png),
        fromSource(kImageDecodeReadImage, path),
        fromSource(kImageDecodeReadURLImage, "file://" + path),
        fromSource(kImageDecodeReadURLImage, server.url("/picture.png")),
        // a stored density of 72 or 300 dpi changes nothing
        fromData(withDensity(png, 2835)),
        fromData(withDensity(png, 11811)),
    };
    for (const Decoded &d : decoded) {
        // A failed decode has to end the test here, because the check after the loop reads bytes 8
        // to 11 of the first result and would run past an empty vector.
        ASSERT_EQ(d.err, ZUVPLUGIN_NOERR);
        EXPECT_EQ(d.width, 4);
        EXPECT_EQ(d.height, 2);
        EXPECT_EQ(d.pixels, expected);
    }
    // where alpha is 0 every channel is 0
    EXPECT_EQ(std::vector<uint8_t>(decoded[0].pixels.begin() + 8, decoded[0].pixels.begin() + 12),
              (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ImageDecode, AJPEGDecodesOpaque) {
    std::vector<uint8_t> grey(16 * 16 * 4);
    for (size_t i = 0; i < grey.size(); i += 4) std::memcpy(&grey[i], "\x80\x80\x80\xFF", 4);
    const Decoded d = fromData(encode(ZUVImageFile_JPEG, grey, 16, 16));
    ASSERT_EQ(d.err, ZUVPLUGIN_NOERR);
    ASSERT_EQ(d.width, 16);
    ASSERT_EQ(d.height, 16);
    for (size_t i = 0; i < d.pixels.size(); i += 4) {
        // JPEG is lossy, so even a uniform grey gets a tolerance of 3. A failure prints the index
        // of the pixel, not of the byte.
        for (size_t c = 0; c < 3; ++c) ASSERT_NEAR(d.pixels[i + c], 128, 3) << i / 4;
        ASSERT_EQ(d.pixels[i + 3], 255);
    }
}

TEST_F(ImageDecode, VectorDocumentsAnswerInvalidDataWithANullBuffer) {
    const std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
    // Recognised but undecodable documents get their own answer: a null buffer and zero sizes are
    // written, unlike the refusals with ZUVPLUGIN_PARAM_ERR, which leave the outputs alone.
    for (const std::string &document : {pdf, svg}) {
        const Decoded d = fromData(std::vector<uint8_t>(document.begin(), document.end()));
        EXPECT_EQ(d.err, 0x80000FB2u);
        EXPECT_EQ(d.buffer, nullptr);
        EXPECT_EQ(d.width, 0);
        EXPECT_EQ(d.height, 0);
    }
    const Decoded fromFile = fromSource(kImageDecodeReadImage, writeFile("document.pdf", {pdf.begin(), pdf.end()}));
    EXPECT_EQ(fromFile.err, ZUVPLUGIN_INVALID_DATA_ERR);
    EXPECT_EQ(fromFile.buffer, nullptr);
}

TEST_F(ImageDecode, WhatIsNotAnImageIsRefusedAndLeavesTheOutputs) {
    const std::string text = "just some text, no picture";
    const Decoded cases[] = {
        fromData({text.begin(), text.end()}),
        fromSource(kImageDecodeReadImage, folder.path() + "/missing.png"),
        fromSource(kImageDecodeReadImage, writeFile("empty.png", {})),
        fromSource(kImageDecodeReadURLImage, "not a url"),
    };
    for (const Decoded &d : cases) {
        EXPECT_EQ(d.err, ZUVPLUGIN_PARAM_ERR);
        EXPECT_EQ(d.buffer, kUnset);
        EXPECT_EQ(d.width, -7);
    }
    // Release and decode calls whose parameters were never filled in are refused with the same
    // error.
    Block<ImageDecodeReleaseParams> release;
    EXPECT_EQ(callSelector(&engine.engine, instance, kImageDecodeReleaseBuffer, release), ZUVPLUGIN_PARAM_ERR);
    Block<ImageDecodeDataParams> noData;
    EXPECT_EQ(callSelector(&engine.engine, instance, kImageDecodeCreateImageFromData, noData), ZUVPLUGIN_PARAM_ERR);
}

TEST_F(ImageDecode, URLsReachOnlyFilesAndTheWeb) {
    const auto png = encode(ZUVImageFile_PNG, kPicture, 4, 2);
    const std::string path = writeFile("picture.png", png);
    // a redirect may not leave the web either
    LoopbackHTTPServer server([&](const std::string &) {
        // The redirect leads to a picture that exists and decodes, so an error can't come from a
        // missing target.
        return httpReply("302 Found", "Location: file://" + path + "\r\n", {});
    });
    // Several of these URLs name the valid local picture, so they must be refused for their scheme
    // or host and not for their content. The vector type is spelled out because the list mixes
    // literals and strings.
    for (const std::string &url : std::vector<std::string>{"pipe:0", "fd:0", "concat:" + path + "|" + path, "subfile:,start,0,end,0,:" + path,
                                   "ftp://127.0.0.1/picture.png", "file://example.com" + path, "data:image/png;base64,AAAA",
                                   server.url("/moved.png")}) {
        const Decoded d = fromSource(kImageDecodeReadURLImage, url);
        EXPECT_EQ(d.err, ZUVPLUGIN_PARAM_ERR) << url;
        EXPECT_EQ(d.buffer, kUnset) << url;
    }
}

TEST_F(ImageDecode, PicturesBeyondTheBoundAnswerAnAllocationErrorWithANullBuffer) {
    struct Case {
        int64_t width, height;
        bool fits;
    };
    // 8192 x 8192 is the largest square that fits, and one more column is refused. 65536 x 65536
    // and 2^31 x 2 both multiply to 2^32, which is 0 in 32 bits, so they catch a product that
    // wraps. -4 x -4 gives a harmless-looking 16, so signs need a check of their own.
    for (const Case &c : {Case{8192, 8192, true}, Case{8193, 8192, false}, Case{1, 1, true}, Case{0, 5, false},
                          Case{65536, 65536, false}, Case{int64_t(1) << 31, 2, false}, Case{-4, -4, false}}) {
        EXPECT_EQ(image::pictureBytes(c.width, c.height).has_value(), c.fits) << c.width << " x " << c.height;
    }
    EXPECT_EQ(*image::pictureBytes(8192, 8192), uint64_t(8192) * 8192 * 4);
    // 9000 x 9000 is 81,000,000 pixels against the 67,108,864 of 8192 x 8192, so the announced
    // size alone has to cause the refusal.
    const Decoded d = fromData(pngHeaderOnly(9000, 9000));
    EXPECT_EQ(d.err, ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(d.buffer, nullptr);
}
