/*
 * Encodes small RGBA pictures as PNG and JPEG and checks the result by decoding it with libpng and
 * libjpeg. The writer passes encoded bytes to a callback, which here either appends them to a
 * vector or refuses them; the in-memory encoder returns the same bytes as an optional string. PNG
 * has to give back exact pixels, JPEG only the size and roughly the colours. Bad arguments yield
 * -1 and a refusing callback yields -2, so callers can tell the two apart.
 */
#include "platform/media/ZUVImageFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {
// Appends instead of assigning, so the file comes out right even when the encoder delivers it in
// several pieces. Returning 0 tells the writer that the bytes were taken.
int32_t collect(void *context, const void *bytes, size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    const auto *p = static_cast<const uint8_t *>(bytes);
    out->insert(out->end(), p, p + length);
    return 0;
}

// A 3 x 2 picture with padded rows: red, green, blue / white, black, grey.
std::vector<uint8_t> picture(size_t bytesPerRow) {
    // Bytes past the 12 that three pixels need keep the value 0xCD, so an encoder that ignored the
    // row length would show them as pixels.
    std::vector<uint8_t> pixels(bytesPerRow * 2, 0xCD);
    const uint8_t colours[6][4] = {{255, 0, 0, 255},     {0, 255, 0, 255}, {0, 0, 255, 255},
                                   {255, 255, 255, 255}, {0, 0, 0, 255},   {128, 128, 128, 255}};
    // The index gives row i / 3 and column i % 3: with 16-byte rows, i = 4 (black) lands at 1 * 16
    // + 1 * 4 = 20.
    for (int i = 0; i < 6; ++i) std::memcpy(&pixels[size_t(i / 3) * bytesPerRow + size_t(i % 3) * 4], colours[i], 4);
    return pixels;
}
} // namespace

TEST(ImageFile, TypeFollowsTheExtension) {
    EXPECT_EQ(ZUVImageFileTypeForPath("/tmp/frame.PNG"), ZUVImageFile_PNG);
    EXPECT_EQ(ZUVImageFileTypeForPath("a.jpg"), ZUVImageFile_JPEG);
    EXPECT_EQ(ZUVImageFileTypeForPath("a.Jpeg"), ZUVImageFile_JPEG);
    EXPECT_EQ(ZUVImageFileTypeForPath("frame.raw"), ZUVImageFile_None);
    // A bare name without a dot has no extension, even if it spells one.
    EXPECT_EQ(ZUVImageFileTypeForPath("png"), ZUVImageFile_None);
    EXPECT_EQ(ZUVImageFileTypeForPath(nullptr), ZUVImageFile_None);
}

TEST(ImageFile, PngKeepsEveryPixel) {
    const size_t bytesPerRow = 16;
    const auto pixels = picture(bytesPerRow);
    std::vector<uint8_t> file;
    ASSERT_EQ(ZUVImageFileWriteRGBA(ZUVImageFile_PNG, pixels.data(), 3, 2, bytesPerRow, collect, &file), 0);

    png_image image;
    // libpng requires the structure to be zeroed and its version set before reading begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    // Set after the header is read, because that step fills in the file's own format; from here on
    // libpng converts to four bytes a pixel. PNG_IMAGE_SIZE depends on this value, so it must come
    // first: 3 * 2 * 4 = 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, hence the 12-byte steps through decoded below
    // against 16-byte steps through the source.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(0, std::memcmp(&decoded[size_t(y) * 12], &pixels[size_t(y) * bytesPerRow], 12)) << "row " << y;
}

TEST(ImageFile, JpegDecodesToTheSameSizeAndNearTheColours) {
    // 16 x 8, left half red and right half blue: halves wider than JPEG's blocks.
    const int width = 16, height = 8;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int i = 0; i < width * height; ++i) {
        const bool left = i % width < width / 2;
        const uint8_t pixel[4] = {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255), 255};
        std::memcpy(&pixels[size_t(i) * 4], pixel, 4);
    }
    std::vector<uint8_t> file;
    ASSERT_EQ(ZUVImageFileWriteRGBA(ZUVImageFile_JPEG, pixels.data(), width, height, size_t(width) * 4, collect, &file),
              0);
    ASSERT_GT(file.size(), 4u);
    // FF D8 is the start-of-image marker that opens a JPEG file.
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);

    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    // The error manager has to be in place before the decompressor is created, as creation itself
    // may report errors through it.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(cinfo.image_width, unsigned(width));
    EXPECT_EQ(cinfo.image_height, unsigned(height));
    jpeg_start_decompress(&cinfo);
    std::vector<uint8_t> row(size_t(width) * 3);
    JSAMPROW rowPointer = row.data();
    jpeg_read_scanlines(&cinfo, &rowPointer, 1);
    // Only one of the eight rows was read. jpeg_finish_decompress would report an error for the
    // rest, so decoding is aborted instead.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // Lossy: a pixel well inside each half keeps its dominant channel.
    const uint8_t *red = &row[2 * 3], *blue = &row[13 * 3];
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[2], 60);
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 60);
}

TEST(ImageFile, FailedWritesAndBadArgumentsAreReported) {
    const auto pixels = picture(12);
    auto refuse = [](void *, const void *, size_t) -> int32_t { return -1; };
    // The callback's -1 is not passed through: the writer reports -2 for it, for both formats.
    EXPECT_EQ(ZUVImageFileWriteRGBA(ZUVImageFile_PNG, pixels.data(), 3, 2, 12, refuse, nullptr), -2);
    EXPECT_EQ(ZUVImageFileWriteRGBA(ZUVImageFile_JPEG, pixels.data(), 3, 2, 12, refuse, nullptr), -2);
    std::vector<uint8_t> file;
    // Four pixels need 16 bytes and the rows have only 12.
    EXPECT_EQ(ZUVImageFileWriteRGBA(ZUVImageFile_PNG, pixels.data(), 4, 2, 12, collect, &file), -1) << "rows too short";
    EXPECT_EQ(ZUVImageFileWriteRGBA(ZUVImageFile_None, pixels.data(), 3, 2, 12, collect, &file), -1);
    // Both refusals must come before the callback is first called, or the vector would hold part
    // of a file.
    EXPECT_TRUE(file.empty());
}

TEST(ImageFile, EncodedBytesComeWholeOrNotAtAll) {
    const auto pixels = picture(12);
    std::vector<uint8_t> written;
    ASSERT_EQ(ZUVImageFileWriteRGBA(ZUVImageFile_PNG, pixels.data(), 3, 2, 12, collect, &written), 0);
    const std::optional<std::string> png = zuv::media::encodeImageRGBA(ZUVImageFile_PNG, pixels.data(), 3, 2, 12);
    ASSERT_TRUE(png);
    EXPECT_EQ(*png, std::string(written.begin(), written.end()));
    EXPECT_FALSE(zuv::media::encodeImageRGBA(ZUVImageFile_PNG, pixels.data(), 4, 2, 12)) << "rows too short";
    EXPECT_FALSE(zuv::media::encodeImageRGBA(ZUVImageFile_None, pixels.data(), 3, 2, 12));
}

TEST(ImageFile, JpegQualityDecidesTheQuantisationAndTheDefaultIsNinety) {
    // A gradient: its size follows the quality; the quantisation table tells the quality back.
    const int width = 64, height = 64;
    // The fill of 255 supplies the alpha, since the loop below sets only the first three bytes of
    // each pixel.
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &pixels[(size_t(y) * width + size_t(x)) * 4];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            p[2] = uint8_t((x * y) & 0xFF);
        }
    // Reads only the header, which is enough to load the quantisation tables. The value is copied
    // out before the destroy call frees them; -1 stands for a file without a first table.
    auto firstQuantiser = [](const std::string &jpeg) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr error;
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size());
        jpeg_read_header(&cinfo, TRUE);
        const int q = cinfo.quant_tbl_ptrs[0] ? cinfo.quant_tbl_ptrs[0]->quantval[0] : -1;
        jpeg_destroy_decompress(&cinfo);
        return q;
    };
    const auto low = zuv::media::encodeImageRGBA(ZUVImageFile_JPEG, pixels.data(), width, height, size_t(width) * 4, 20);
    const auto ninety = zuv::media::encodeImageRGBA(ZUVImageFile_JPEG, pixels.data(), width, height, size_t(width) * 4, 90);
    const auto standard = zuv::media::encodeImageRGBA(ZUVImageFile_JPEG, pixels.data(), width, height, size_t(width) * 4);
    ASSERT_TRUE(low && ninety && standard);
    EXPECT_LT(low->size(), ninety->size());
    EXPECT_EQ(*standard, *ninety);
    // libjpeg's luminance DC quantiser is 16 at quality 50, scaled by 200 - 2q percent above it.
    EXPECT_EQ(firstQuantiser(*ninety), 3);
    // Below quality 50 the scale is 5000 / q percent: 5000 / 20 = 250, and 16 * 2.5 = 40. Quality
    // 90 above gives 20 percent, 3.2, rounded to 3.
    EXPECT_EQ(firstQuantiser(*low), 40);
    // Quality runs from 1 to 100; the values just outside are refused, not clamped.
    EXPECT_FALSE(zuv::media::encodeImageRGBA(ZUVImageFile_JPEG, pixels.data(), width, height, size_t(width) * 4, 0));
    EXPECT_FALSE(zuv::media::encodeImageRGBA(ZUVImageFile_JPEG, pixels.data(), width, height, size_t(width) * 4, 101));
}
