// The jsgl_ helpers on a real Mesa context: PNG files the tests write, read
// into textures and memory; raw pixels as textures; the quad and the Bezier
// patch; bitmap fonts and sprites, read back pixel by pixel.
#include "plugins/ScriptedGL/tests/ScriptedGLFixture.h"
#include "plugins/ScriptedGL/ZUVScriptedGLPNG.h"
#include "plugins/ScriptedGL/font/xglTextureFont.h"
#include "plugins/ScriptedGL/xglContext.h"

#include <png.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace zuv::test;

namespace {

// A PNG file of 8-bit samples (channels 1 grey, 2 grey-alpha, 3 RGB, 4 RGBA), rows top first.
void writePNG(const std::string &path, int width, int height, int channels, const std::vector<uint8_t> &samples) {
    // Indexed by the channel count; entry 0 only fills the place, as no image has zero channels.
    static const int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                PNG_COLOR_TYPE_RGB_ALPHA};
    FILE *file = std::fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this helper only; the calling test carries on and fails later
    // on the absent or incomplete file.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error callbacks given, libpng reports a failure by jumping back here with a nonzero
    // value, which fails the assertion. It has to come before the writing calls.
    ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, types[channels], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding: row y starts at y * width * channels, so row 1 of a 2 x 2
    // RGBA image starts at byte 8.
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(samples.data() + size_t(y * width * channels)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// An RGBA atlas whose pixel (x, y) is (40 x + 1, 50 y + 2, 7, 255).
std::vector<uint8_t> atlasPixels(int width, int height) {
    // Every pixel of the 8 x 4 atlas differs from the others, so a frame cut out one pixel off is
    // noticed. The sums are cut to 8 bits: column 7 gives 281, stored as 25.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {uint8_t(40 * x + 1), uint8_t(50 * y + 2), 7, 255});
    return rgba;
}

// The bitmap font of the tests: glyph A red 3 x 4 at (0, 0), B green 4 x 4
// at (4, 0) of a 16 x 8 image; base 6, line height 8. C (red as well)
// advances by less than its offset.
const char *const kDescriptor =
    "info face=\"Test\" size=8 bold=0\n"
    "common lineHeight=8 base=6 scaleW=16 scaleH=8 pages=1 packed=0 alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4\n"
    "page id=0 file=\"font.png\"\n"
    "chars count=4\n"
    "char id=65   x=0 y=0 width=3 height=4 xoffset=1 yoffset=2 xadvance=5 page=0 chnl=15\n"
    "char id=66   x=4 y=0 width=4 height=4 xoffset=0 yoffset=1 xadvance=4 page=0 chnl=15\n"
    "char id=67   x=0 y=0 width=3 height=4 xoffset=2 yoffset=2 xadvance=1 page=0 chnl=15\n"
    "char id=300  x=0 y=0 width=9 height=9 xoffset=0 yoffset=0 xadvance=9 page=0 chnl=15\n"
    "kerning first=65 second=66 amount=-1\n";

// The descriptor with a common line that lacks the four channel values.
std::string withoutChannels() {
    // Erases from the blank before alphaChnl up to the newline but not including it, so the next
    // line stays separate.
    std::string text = kDescriptor;
    const size_t from = text.find(" alphaChnl");
    return text.erase(from, text.find('\n', from) - from);
}

// The 16 x 8 RGBA image that goes with kDescriptor. Only rows 0 to 3 hold colour, red in columns 0
// to 2 and green in 4 to 7; column 3 and the rest stay transparent, so that sampling outside a
// glyph shows up.
std::vector<uint8_t> fontImage() {
    std::vector<uint8_t> rgba(16 * 8 * 4, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 3; ++x) std::memcpy(&rgba[size_t(y * 16 + x) * 4], "\xff\x00\x00\xff", 4);
        for (int x = 4; x < 8; ++x) std::memcpy(&rgba[size_t(y * 16 + x) * 4], "\x00\xff\x00\xff", 4);
    }
    return rgba;
}

// Adds the font files, a drawing prelude and pixel readback to the ready context. Drawing tests
// follow one pattern: evaluate prelude() with the drawing calls, look at pixels, and call reread()
// before looking at the next drawing.
class HelpersTest : public ReadyTest {
  protected:
    void SetUp() override {
        ReadyTest::SetUp();
        if (HasFatalFailure()) return;
        writePNG(files.file("font.png"), 16, 8, 4, fontImage());
        std::ofstream(files.file("font.fnt")) << kDescriptor;
    }
    std::string path(const std::string &name) { return files.file(name); }
    // A y-down projection over the 16 x 16 target, cleared to transparent black.
    std::string prelude() {
        // glOrtho gets 16 as bottom and 0 as top, so one unit is one pixel and y = 0 is the top
        // row. Both matrices are reset because their state would otherwise carry over from an
        // earlier script in the same test.
        return "glViewport(0, 0, 16, 16); glMatrixMode(0x1701); glLoadIdentity(); glOrtho(0, 16, 16, 0, -1, 1);"
               "glMatrixMode(0x1700); glLoadIdentity(); glClearColor(0, 0, 0, 0); glClear(0x4000);";
    }
    // Pixel (x, y) of the target, y from the top, as 0xRRGGBBAA.
    uint32_t pixel(int x, int y) {
        // The target is read once and kept, so loops over pixels cost one readback. The kept copy
        // does not notice later drawing.
        if (pixels_.empty()) {
            zuv::GLContext::Lock lock(*context);
            pixels_ = target->read();
        }
        // The buffer holds the bottom row first, so y from the top is turned round: pixel (3, 4)
        // lies in buffer row 11, at byte (11 * 16 + 3) * 4 = 716.
        const uint8_t *p = &pixels_[size_t((15 - y) * 16 + x) * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    // Needed between a new drawing and the next pixel(), columns() or allClear(), which would
    // otherwise report the old picture.
    void reread() { pixels_.clear(); }
    // The columns of row y that hold the colour.
    std::string columns(int y, uint32_t colour) {
        // Ascending and joined by commas, such as "3,4,5"; empty if the row lacks the colour. The
        // match is exact, alpha included, so a blended edge pixel does not count.
        std::string out;
        for (int x = 0; x < 16; ++x)
            if (pixel(x, y) == colour) out += (out.empty() ? "" : ",") + std::to_string(x);
        return out;
    }
    bool allClear() {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (pixel(x, y) != 0) return false;
        return true;
    }
    // The RGBA bytes of a texture's level 0.
    std::vector<uint8_t> texture(GLuint name, int width, int height) {
        // The size must be the texture's real one: glGetTexImage writes the whole level, whatever
        // the length of the vector. Binding 0 is left behind, so a script that draws with a
        // texture afterwards has to bind it again.
        zuv::GLContext::Lock lock(*context);
        // Filled with 0xEE so that a readback which wrote nothing is not mistaken for a black,
        // transparent texture.
        std::vector<uint8_t> rgba(size_t(width * height * 4), 0xEE);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return rgba;
    }

    TempFolder files;
    std::vector<uint8_t> pixels_;
};

// In the byte order of pixel(), red first and alpha last.
constexpr uint32_t kRed = 0xff0000ff, kGreen = 0x00ff00ff;

} // namespace

// ---- textures and images ---------------------------------------------------------------------

TEST_F(HelpersTest, AllTwentySixHelpersAreDefined) {
    // Counts the global names that start with jsgl_, so a helper added or dropped fails here until
    // the number is adjusted.
    EXPECT_EQ(eval("Object.getOwnPropertyNames(this).filter(function(n) { return /^jsgl_/.test(n); }).length"), "26");
}

TEST_F(HelpersTest, BindImageTakesFormatAndTypeFromItsArgumentCount) {
    struct Case {
        const char *call;
        // What the texture must read back as RGBA. In the second case the bytes 10, 20, 30, 40 are
        // blue, green, red, alpha and come back as 30, 20, 10, 40; in the third, 0.2 * 255 gives
        // 51.
        std::vector<uint8_t> expected;
    } cases[] = {
        {"jsgl_bindImage(1, 1, new Uint8Array([10, 20, 30, 40]))", {10, 20, 30, 40}},
        {"jsgl_bindImage(1, 1, new Uint8Array([10, 20, 30, 40]), 0x80E1)", {30, 20, 10, 40}},          // BGRA
        {"jsgl_bindImage(1, 1, new Float32Array([1, 0, 0.2, 1]).buffer, 0x1908, 0x1406)", {255, 0, 51, 255}}, // float
    };
    for (const Case &c : cases) {
        const std::string id = eval("var t = " + std::string(c.call) + "; t.m_tex_id");
        // Checked before std::stoul, which would throw on "<error>".
        ASSERT_NE(id, "<error>") << c.call;
        // m_alpha is 0 even though these pixels carry an alpha channel; an RGBA PNG file reports 8
        // there.
        EXPECT_EQ(eval("[t.m_width, t.m_height, t.m_depth, t.m_alpha].join(',')"), "1,1,8,0") << c.call;
        EXPECT_EQ(texture(GLuint(std::stoul(id)), 1, 1), c.expected) << c.call;
    }
    // two arguments (or six): a 0 x 0 texture with a name of its own
    EXPECT_EQ(eval("var e = jsgl_bindImage(4, 4); [e.m_width, e.m_height, e.m_tex_id > 0, glIsTexture(e.m_tex_id)]"
                   ".join(',')"),
              "0,0,true,1");
    // Six arguments behave like two: the pixels, format and type passed are not used, and the size
    // comes back as 0.
    EXPECT_EQ(eval("var s = jsgl_bindImage(4, 4, 0, 0x1908, 0x1401, 9); s.m_width + ':' + (s.m_tex_id > 0)"),
              "0:true");
    // with pixels 0 the texture is made without contents, and none stays bound
    EXPECT_EQ(eval("var n = jsgl_bindImage(2, 2, 0); var b = [7]; b.m_out_count = 1; glGetIntegerv(0x8069, b);"
                   "b[0] + ':' + n.m_width"),
              "0:2");
    // pixels are 0 or script memory that covers the image: never an address
    EXPECT_EQ(raised("jsgl_bindImage(2, 2, 140737488355328)"), "<error>");
    // A 2 x 2 RGBA image needs 2 * 2 * 4 = 16 bytes, so this array is one byte short.
    EXPECT_EQ(raised("jsgl_bindImage(2, 2, new Uint8Array(15))"), "<error>");
    // A plain array is refused although it holds numbers: it has no block of bytes behind it.
    EXPECT_EQ(raised("jsgl_bindImage(2, 2, [1, 2, 3, 4])"), "<error>");
    // the properties are read-only, permanent and enumerable, in their order
    EXPECT_EQ(eval("'use strict'; var k = Object.keys(t).join(','); var d = Object.getOwnPropertyDescriptor(t, 'm_width');"
                   "k + ':' + d.writable + d.configurable + d.enumerable"),
              "m_width,m_height,m_depth,m_alpha,m_tex_id:falsefalsetrue");
}

TEST_F(HelpersTest, BindPNGFromFileReportsAlphaAndLoadsTheTopRowAtTZero) {
    // Numbered samples show both a swapped row and a swapped channel.
    writePNG(path("rgba.png"), 2, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    writePNG(path("rgb.png"), 3, 1, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const std::string rgba = eval("var a = jsgl_bindPNGFromFile('" + path("rgba.png") +
                                  "'); [a.m_width, a.m_height, a.m_depth, a.m_alpha].join(',') + ':' + a.m_tex_id");
    // The prefix "2,2,8,8:" is eight characters long, so the texture name starts at index 8. This
    // relies on each of the four values having one digit.
    ASSERT_EQ(rgba.substr(0, 8), "2,2,8,8:") << rgba;
    EXPECT_EQ(texture(GLuint(std::stoul(rgba.substr(8))), 2, 2),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    const std::string rgb = eval("var b = jsgl_bindPNGFromFile('" + path("rgb.png") +
                                 "'); [b.m_width, b.m_height, b.m_depth, b.m_alpha].join(',') + ':' + b.m_tex_id");
    ASSERT_EQ(rgb.substr(0, 8), "3,1,8,0:") << rgb;
    // The file has no alpha, so the texture reads back with 255 in that place.
    EXPECT_EQ(texture(GLuint(std::stoul(rgb.substr(8))), 3, 1),
              (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}));
    // a file that does not load still gives a texture object, with texture name 0
    std::ofstream(path("bad.png")) << "\x89PNG\r\n\x1a\nnot really";
    // The file starts with a valid PNG signature, so the load gets past that and fails on what
    // follows.
    EXPECT_EQ(eval("var c = jsgl_bindPNGFromFile('" + path("bad.png") + "'); c.m_tex_id + ':' + c.m_width"), "0:0");
    EXPECT_EQ(eval("jsgl_bindPNGFromFile('/nonexistent.png').m_tex_id"), "0");
}

// A file that is slow to arrive (a named pipe whose writer starts late stands for a slow
// mount) is waited for with the call's time limit paused: the load is not ended at the limit.
TEST_F(HelpersTest, AFileSlowToArriveIsLoadedPastTheCallsLimit) {
    const std::string png = path("font.png"), slow = path("slow.png");
    // Opening a pipe for reading blocks until some writer opens it, and that is where the load is
    // held up.
    ASSERT_EQ(::mkfifo(slow.c_str(), 0600), 0);
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The writer below waits 100 ms before it even opens the pipe, so each load outlasts this
    // limit of 40.
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(script, 40), ZUVPLUGIN_NOERR);
    // Each expression yields 16 on success, the width of font.png, so one expectation serves all
    // three. The font load takes only its image through the pipe; the descriptor is an ordinary
    // file.
    const std::string loads[] = {
        "jsgl_bindPNGFromFile('" + slow + "').m_width",
        "jsgl_loadPNGFromFile('" + slow + "').m_width",
        "jsgl_loadFont('" + slow + "', '" + path("font.fnt") + "').m_tex_font > 0 ? 16 : 0",
    };
    for (const std::string &load : loads) {
        SCOPED_TRACE(load);
        // Started before the evaluation, which would otherwise wait for a writer that never comes.
        // Each load needs a writer of its own, since the end of the data is marked by closing the
        // pipe.
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::ofstream(slow, std::ios::binary) << bytes;
        });
        EXPECT_EQ(eval(load), "16") << g_lastError;
        // Joined within the loop, so that the writer of one load has ended before the next one
        // opens the same pipe.
        writer.join();
    }
}

TEST_F(HelpersTest, LoadPNGFromFileKeepsTheImageUntilFreeTexture) {
    // Two channels: the pixels are grey 10 with alpha 200 and grey 20 with alpha 100.
    writePNG(path("grey.png"), 2, 1, 2, {10, 200, 20, 100});
    // The list ends in a bare comma because an image in memory has no texture name, and join
    // writes undefined as nothing.
    EXPECT_EQ(eval("var g = jsgl_loadPNGFromFile('" + path("grey.png") +
                   "'); [g.m_width, g.m_height, g.m_depth, g.m_alpha, g.m_tex_id].join(',')"),
              "2,1,8,8,");
    // A second free is harmless and also returns 0. The width stays readable, as freeing drops the
    // pixels and not the object's properties.
    EXPECT_EQ(eval("jsgl_freeTexture(g) + ':' + jsgl_freeTexture(g) + ':' + g.m_width"), "0:0:2");
    // Unlike jsgl_bindPNGFromFile, which returns an object with texture name 0 for a missing file,
    // this one fails.
    EXPECT_EQ(raised("jsgl_loadPNGFromFile('/nonexistent.png')"), "<error>");
    EXPECT_EQ(raised("jsgl_freeTexture(null)"), "<error>");
    EXPECT_EQ(raised("jsgl_freeTexture({})"), "<error>") << "an object without a private slot";
    // a sprite is no image: freeTexture leaves it alone
    EXPECT_EQ(eval("var s = jsgl_allocSprite(2, 0, 0, 1); jsgl_freeTexture(s) + ':' + jsgl_getSpriteFrameCount(s)"),
              "0:0");
}

// Calls the decoder directly, so it needs no engine, script or GL context.
TEST(ScriptedGLPNG, DecodesGreyToRGBTopRowFirstAndRefusesDamagedFiles) {
    TempFolder folder;
    writePNG(folder.file("grey.png"), 2, 2, 1, {10, 20, 30, 40});
    ZUVPNGRawInfo info{};
    void *pixels = pngLoadToMemory(folder.file("grey.png").c_str(), &info);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(info.width, 2u);
    EXPECT_EQ(info.height, 2u);
    EXPECT_EQ(info.depth, 8u);
    // 2 x 2 pixels of three bytes: each grey sample is repeated for red, green and blue.
    ASSERT_EQ(info.bytes, 12u);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t *>(pixels), static_cast<uint8_t *>(pixels) + 12),
              (std::vector<uint8_t>{10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40}));
    // The caller owns the pixels and releases them with free.
    std::free(pixels);
    // cut short, too large, or no PNG at all: null, nothing kept
    std::ifstream in(folder.file("grey.png"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last 20 bytes are the 12-byte end chunk, the 4-byte checksum of the image data and the
    // last 4 bytes of that data, so the header remains intact and the damage shows only later.
    std::ofstream(folder.file("cut.png"), std::ios::binary) << whole.substr(0, whole.size() - 20);
    // A valid file of a single row, so it is the width alone that gets it refused.
    writePNG(folder.file("huge.png"), 20000, 1, 1, std::vector<uint8_t>(20000, 9));
    std::ofstream(folder.file("text.png")) << "hello";
    // A null info pointer goes along with each of these failures.
    for (const char *name : {"cut.png", "huge.png", "text.png", "missing.png"})
        EXPECT_EQ(pngLoadToMemory(folder.file(name).c_str(), nullptr), nullptr) << name;
}

TEST_F(HelpersTest, TheBezierPatchWithFlatEdgesDrawsTheQuadsPixels) {
    // The four texels are red and green in the first row, blue and yellow in the second, so each
    // quarter of the drawing has its own colour and a flip in either direction shows. The string
    // begins with the prelude, so each use of it starts from a cleared target.
    const std::string setup = prelude() +
                              "var t = jsgl_bindImage(2, 2, new Uint8Array([255,0,0,255, 0,255,0,255,"
                              "0,0,255,255, 255,255,0,255])); glBindTexture(0x0DE1, t.m_tex_id);"
                              "glTexParameteri(0x0DE1, 0x2801, 0x2600); glTexParameteri(0x0DE1, 0x2800, 0x2600);"
                              "glEnable(0x0DE1);";
    // The rectangle starts at (2, 3) and is 12 x 10, so it covers columns 2 to 13 and rows 3 to
    // 12.
    ASSERT_EQ(eval(setup + "jsgl_render2DTexQuad(2, 3, 12, 10)"), "0");
    // The picture is kept here because the patch is drawn over the same target; it is then
    // compared pixel by pixel.
    std::vector<uint32_t> quad;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) quad.push_back(pixel(x, y));
    EXPECT_EQ(pixel(3, 4), kRed) << "texture row t = 0 at the smaller y";
    // The last texel, yellow, fills the lower right quarter.
    EXPECT_EQ(pixel(12, 12), 0xffff00ffu);
    EXPECT_EQ(pixel(1, 1), 0u);
    reread();
    // The eight zeros are the edge offsets; with none of them set, the patch must cover just the
    // quad's rectangle.
    ASSERT_EQ(eval(setup + "jsgl_render3x3TexNurbs(2, 3, 12, 10, 0, 0, 0, 0, 0, 0, 0, 0)"), "0");
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(pixel(x, y), quad[size_t(y * 16 + x)]) << x << "," << y;
    // a bulging edge reaches beyond the rectangle
    reread();
    // Only the first offset differs from the flat patch.
    ASSERT_EQ(eval(setup + "jsgl_render3x3TexNurbs(2, 3, 12, 10, 3, 0, 0, 0, 0, 0, 0, 0)"), "0");
    // Column 1 is the one left of the rectangle's edge at x = 2, and row 8 lies midway down it, so
    // only an edge that has bulged to the left can colour this pixel.
    EXPECT_NE(pixel(1, 8), 0u);
}

// ---- fonts -----------------------------------------------------------------------------------

TEST_F(HelpersTest, TextDrawsEachGlyphWhereTheDescriptorPlacesIt) {
    const std::string load = "var f = jsgl_loadFont('" + path("font.png") + "', '" + path("font.fnt") + "');";
    // A usable font shows a numeric handle; the tests below pass the same object to jsgl_drawText.
    ASSERT_EQ(eval(load + "typeof f.m_tex_font"), "number");
    // A at pen + (1, 2), 3 x 4; B after A's advance of 5 - 1 at pen + (4, 1), 4 x 4
    ASSERT_EQ(eval(prelude() + "glBindTexture(0x0DE1, 0); var m = new Array(16).fill(0); m.m_out_count = 16;"
                               "glTranslatef(0.5, 0, 0); glGetFloatv(0x0BA6, m); var before = m.join(',');"
                               "jsgl_drawText(f, 0, 1.5, 2, 'AB') + ':' + (glGetFloatv(0x0BA6, m), m.join(',') == before)"),
              "0:true");
    // The first and last glyph rows are checked together with the row just outside, which gives
    // both position and height.
    EXPECT_EQ(columns(4, kRed), "3,4,5");
    EXPECT_EQ(columns(7, kRed), "3,4,5");
    EXPECT_EQ(columns(8, kRed), "");
    EXPECT_EQ(columns(3, kGreen), "6,7,8,9");
    EXPECT_EQ(columns(6, kGreen), "6,7,8,9");
    EXPECT_EQ(columns(2, kGreen), "");
    // the font's texture stays bound: the 16 x 8 image
    {
        // The lock lasts only for this block and is released before the next script runs.
        zuv::GLContext::Lock lock(*context);
        GLint bound = 0, width = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_NE(bound, 0);
        EXPECT_EQ(width, 16);
    }
    // centred on x: the text is 7 wide, so it starts at x - 3
    reread();
    // Here x is 5, and 5 - 3 = 2 puts the pen where the first drawing had it, so A is again in
    // columns 3 to 5.
    ASSERT_EQ(eval(prelude() + "jsgl_drawText(f, 4, 5, 2, 'AB')"), "0");
    EXPECT_EQ(columns(5, kRed), "3,4,5");
    // ended at y: two lines of 8 end there; a code the font lacks advances by base (6)
    reread();
    // Two lines of 8 that end at y = 16 start at 0, so the second has its pen at y = 8. There Z,
    // which the font lacks, moves the pen to 6, and A lands at 6 + 1 = 7, in rows 10 to 13.
    ASSERT_EQ(eval(prelude() + "jsgl_drawText(f, 0x20, 0, 16, 'Z\\nZA')"), "0");
    EXPECT_EQ(columns(12, kRed), "7,8,9");
    EXPECT_EQ(columns(9, kRed), "");
    // C at pen + 2 moves the pen back by one: A overlaps it
    reread();
    // C is drawn at 5 + 2, in columns 7 to 9. The pen then moves by 1 - 2 = -1 to 4, so A covers
    // columns 5 to 7, and together they fill 5 to 9.
    ASSERT_EQ(eval(prelude() + "jsgl_drawText(f, 0, 5, 0, 'CA')"), "0");
    EXPECT_EQ(columns(3, kRed), "5,6,7,8,9");
}

TEST_F(HelpersTest, AFreedFontOrAHandleOfNoFontDrawsNothing) {
    const std::string load = "var f = jsgl_loadFont('" + path("font.png") + "', '" + path("font.fnt") + "');";
    // Five calls in one expression: free, draw with the dead handle, free again, draw with a
    // number that was never handed out, and draw with an object that has no handle. Each returns 0
    // without raising an error.
    ASSERT_EQ(eval(load + prelude() + "jsgl_freeFont(f) + ':' + jsgl_drawText(f, 0, 2, 2, 'ABAB') + ':' +"
                                      "jsgl_freeFont(f) + ':' + jsgl_drawText({m_tex_font: 99}, 0, 2, 2, 'A') + ':' +"
                                      "jsgl_drawText({}, 0, 2, 2, 'A')"),
              "0:0:0:0:0");
    EXPECT_TRUE(allClear());
    // a second font gets a handle of its own: the old one stays dead
    EXPECT_EQ(eval("var g = jsgl_loadFont('" + path("font.png") + "', '" + path("font.fnt") +
                   "'); g.m_tex_font != f.m_tex_font"),
              "true");
    // Null is treated differently from an object without a handle: the call fails.
    EXPECT_EQ(raised("jsgl_drawText(null, 0, 0, 0, 'A')"), "<error>");
}

TEST_F(HelpersTest, ADescriptorThatDoesNotMatchFailsTheLoad) {
    // The image is the good one in each case, so the failures come from the descriptor alone.
    std::ofstream(path("short.fnt")) << withoutChannels();
    std::string twoPages = kDescriptor;
    // Adds a second page line ahead of the glyph list, while the common line still says pages=1.
    twoPages.insert(twoPages.find("chars"), "page id=1 file=\"two.png\"\n");
    std::ofstream(path("pages.fnt")) << twoPages;
    for (const char *name : {"short.fnt", "pages.fnt", "missing.fnt"})
        EXPECT_EQ(raised("jsgl_loadFont('" + path("font.png") + "', '" + path(name) + "')"), "<error>") << name;
}

TEST(ScriptedGLFont, StatusesAndMeasures) {
    // Zeroed and with no live GL behind it: parsing and measuring text get by with the pointer
    // alone.
    const xglContext gl{};
    auto parse = [&](const std::string &text, xglTextureFont *font) {
        // Reads the text straight from memory. The const_cast is needed because fmemopen takes a
        // plain pointer; mode "r" does not write through it.
        FILE *file = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        const int32_t status = xglTextureFontPrv_initFromBMFile(&gl, font, file, 7);
        std::fclose(file);
        return status;
    };
    std::string descriptor = kDescriptor;
    const std::string noChannels = withoutChannels();
    std::string tabs = descriptor;
    const size_t line = tabs.find("char id=66");
    // The same fields and values for B, separated by tabs where the original line has blanks.
    tabs.replace(line, tabs.find('\n', line) - line, "char id=66\tx=4\ty=0\twidth=4\theight=4\txoffset=0\tyoffset=1"
                                                     "\txadvance=4\tpage=0\tchnl=15");
    xglTextureFont font{};
    // A failed parse leaves no texture and no glyphs behind, which is why one font object can
    // serve for the whole sequence.
    EXPECT_EQ(parse(noChannels, &font), 18);
    EXPECT_EQ(font.texture, 0u);
    EXPECT_EQ(parse(tabs, &font), 2);
    EXPECT_EQ(font.glyphs, nullptr);
    EXPECT_EQ(xglTextureFont_initFromBM(&gl, &font, "/nonexistent.fnt", 7), 14);
    // The missing context is reported ahead of the missing file: the same path gives 14 on the
    // line before.
    EXPECT_EQ(xglTextureFont_initFromBM(nullptr, &font, "/nonexistent.fnt", 7), 1);
    ASSERT_EQ(parse(descriptor, &font), 0);
    // The texture name is stored as passed in; 7 was never created in GL.
    EXPECT_EQ(font.texture, 7u);
    EXPECT_EQ(font.count, 4u);
    // Glyphs are looked up by character code.
    EXPECT_EQ(font.glyphs['B'].xadvance, 4);
    struct Case {
        const char *text;
        // A counts as 3 and B as 4, their glyph widths, so "AB" is 7 wide. With several lines the
        // widest one counts: "BB" gives 8. A trailing newline adds a line of 8 to the height, the
        // tab adds no width, and empty text measures 0 both ways.
        int32_t width, height;
    } cases[] = {{"", 0, 0}, {"AB", 7, 8}, {"A\nBB", 8, 16}, {"A\n", 3, 16}, {"\tA", 3, 8}};
    for (const Case &c : cases) {
        EXPECT_EQ(xglTextureFont_getTextWidth(&gl, &font, c.text), c.width) << c.text;
        EXPECT_EQ(xglTextureFont_getTextHeight(&gl, &font, c.text), c.height) << c.text;
    }
    float x = 10, y = 20;
    // Moves the point by half the text in both directions: 7 / 2 is cut to 3, so x goes from 10 to
    // 7, and y goes from 20 to 20 - 8 / 2 = 16.
    xglTextureFontPrv_calcAlignedTextPos(&gl, &font, 0x44, "AB", &x, &y);
    EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(y, 16.0f);
    xglTextureFont_setLineSpacing(&font, 1.5f);
    // The spacing is added to each line's height and is no factor: 2 * (8 + 1.5) = 19.
    EXPECT_EQ(xglTextureFont_getTextHeight(&gl, &font, "A\nA"), 19);
    xglTextureFont_free(&gl, &font);
    EXPECT_EQ(font.glyphs, nullptr);
}

// ---- sprites ---------------------------------------------------------------------------------

TEST_F(HelpersTest, TextureAtlasFramesTakeTheirCoordinatesFromTheAtlasSize) {
    // A 32 x 32 frame at (64, 32) of a 256 x 128 atlas: u runs from 64 / 256 = 0.25 to 96 / 256 =
    // 0.375 and v from 32 / 128 = 0.25 to 64 / 128 = 0.5. The fractional offset of 1.5 is kept.
    EXPECT_EQ(eval("var s = jsgl_allocSprite(2, 32, 32, 4); jsgl_setSpriteTexture(s, 5, 256, 128);"
                   "jsgl_appendTexAtlasFrame(s, 32, 32, 1.5, 2, 64, 32); var i = jsgl_getCurrentSpriteFrameInfo(s);"
                   "[i.m_tex_id, i.m_dx, i.m_dy, i.m_w, i.m_h, i.m_u0, i.m_v0, i.m_u1, i.m_v1].join(',')"),
              "5,1.5,2,32,32,0.25,0.25,0.375,0.5");
    EXPECT_EQ(eval("Object.keys(i).join(',')"), "m_tex_id,m_x,m_y,m_dx,m_dy,m_w,m_h,m_u0,m_v0,m_u1,m_v1");
    // Three more frames fill the capacity of 4 and the next is ignored without an error. Frames 1
    // to 3 start at atlas x = 0, 1 and 2, which lets the steps below tell them apart.
    EXPECT_EQ(eval("for (var k = 0; k < 3; ++k) jsgl_appendTexAtlasFrame(s, 1, 1, 0, 0, k, 0);"
                   "jsgl_appendTexAtlasFrame(s, 1, 1, 0, 0, 9, 9) + ':' + jsgl_getSpriteFrameCount(s)"),
              "0:4");
    // steps wrap at the capacity in 16-bit arithmetic
    struct Step {
        // A result at or beyond the capacity becomes 0 and is not reduced by a remainder: 0 - 1 is
        // 65535 in 16 bits and goes to 0, where a remainder would give 3. The step 65537 is cut to
        // 1, so 2 goes to 3.
        int from, step, to;
    } steps[] = {{3, 1, 0}, {1, 2, 3}, {0, -1, 0}, {2, 65536 + 1, 3}};
    // m_u0 * 256 gives back the atlas x of the current frame: 64 for frame 0, otherwise the frame
    // number less one.
    for (const Step &s : steps)
        EXPECT_EQ(eval("jsgl_setCurrentSpriteFrame(s, " + std::to_string(s.from) + "); jsgl_addCurrentSpriteFrame(s, " +
                       std::to_string(s.step) + "); jsgl_getCurrentSpriteFrameInfo(s).m_u0 * 256"),
                  std::to_string(s.to == 0 ? 64 : s.to - 1))
            << s.from << "+" << s.step;
    // The last step left frame 3 current, whose x is 2, and it stays current.
    EXPECT_EQ(eval("jsgl_setCurrentSpriteFrame(s, 4); jsgl_getCurrentSpriteFrameInfo(s).m_u0 * 256"), "2")
        << "index 4 is ignored";
    // the wrong kind of frame changes nothing
    EXPECT_EQ(eval("jsgl_appendMemAtlasFrame(s, s, 1, 1, 0, 0, 0, 0) + ':' + jsgl_getSpriteFrameCount(s)"), "0:4");
}

TEST_F(HelpersTest, ACopyDrawsAfterItsSourceIsFreedAndAnEmptySpriteDrawsNothing) {
    // The frame is the green texel at (1, 0). The copy takes over the position, and the step of 2
    // then moves it from row 3 to row 5.
    ASSERT_EQ(eval(prelude() + "var t = jsgl_bindImage(2, 2, new Uint8Array([255,0,0,255, 0,255,0,255,"
                               "0,0,255,255, 255,255,0,255])); glEnable(0x0DE1);"
                               "var s = jsgl_allocSprite(2, 1, 1, 1); jsgl_setSpriteTexture(s, t.m_tex_id, 2, 2);"
                               "jsgl_appendTexAtlasFrame(s, 1, 1, 0, 0, 1, 0); jsgl_setSpritePosition(s, 10.7, 3);"
                               "var c = jsgl_copySprite(s); jsgl_freeSprite(s); jsgl_addSpritePosition(c, 0, 2);"
                               "jsgl_blitSprite(c)"),
              "0");
    // The x of 10.7 is cut to 10: a pixel drawn from 10.7 to 11.7 would cover the centre of column
    // 11 instead.
    EXPECT_EQ(columns(5, kGreen), "10");
    EXPECT_EQ(raised("jsgl_getSpriteFrameCount(s)"), "<error>") << "the freed sprite is gone";
    // Drawing or freeing a freed sprite returns 0 quietly, while asking for its frame count fails.
    EXPECT_EQ(eval("jsgl_blitSprite(s) + ':' + jsgl_freeSprite(s)"), "0:0");
    // capacity 0: nothing drawn, no frame to report
    reread();
    // The frame is refused because there is no room for it, so the sprite stays empty.
    EXPECT_EQ(eval(prelude() + "var z = jsgl_allocSprite(2, 4, 4, 0); jsgl_setSpriteTexture(z, t.m_tex_id, 2, 2);"
                               "jsgl_appendTexAtlasFrame(z, 4, 4, 0, 0, 0, 0); jsgl_blitSprite(z) + ':' +"
                               "jsgl_getSpriteFrameCount(z)"),
              "0:0");
    EXPECT_TRUE(allClear());
    EXPECT_EQ(raised("jsgl_getCurrentSpriteFrameInfo(z)"), "<error>");
}

TEST_F(HelpersTest, AMemoryAtlasFrameDrawsItsPixelsAfterItsImageIsFreed) {
    writePNG(path("atlas.png"), 8, 4, 4, atlasPixels(8, 4));
    // The first frame takes 3 x 2 pixels from (2, 1) of the atlas and is drawn one column to the
    // right. The second would need columns up to 9 and rows up to 5 of an 8 x 4 atlas. Image and
    // source sprite are freed before the copy is drawn, so the copy must still have access to the
    // pixels.
    ASSERT_EQ(eval(prelude() + "var img = jsgl_loadPNGFromFile('" + path("atlas.png") +
                   "'); var s = jsgl_allocSprite(3, 3, 2, 3); jsgl_setSpriteTexture(s, 0, 8, 4);"
                   "jsgl_appendMemAtlasFrame(s, img, 3, 2, 1, 0, 2, 1);"
                   "jsgl_appendMemAtlasFrame(s, img, 4, 4, 0, 0, 6, 2);" // beyond the atlas: refused
                   "var copy = jsgl_copySprite(s); jsgl_freeTexture(img); jsgl_freeSprite(s);"
                   "jsgl_setSpritePosition(copy, 4, 6); glEnable(0x0DE1); jsgl_blitSprite(copy) + ':' +"
                   "jsgl_getSpriteFrameCount(copy)"),
              "0:1");
    const std::vector<uint8_t> atlas = atlasPixels(8, 4);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) {
            // Position (4, 6) plus the offset (1, 0) puts atlas pixel (2 + i, 1 + j) at (5 + i, 6
            // + j). The first is atlas pixel (2, 1), with the values 81, 52, 7, 255.
            const uint8_t *p = &atlas[size_t((1 + j) * 8 + 2 + i) * 4];
            EXPECT_EQ(pixel(5 + i, 6 + j), uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                << i << "," << j;
        }
    // One pixel to the left of the frame and one below it: nothing spills over.
    EXPECT_EQ(pixel(4, 6), 0u);
    EXPECT_EQ(pixel(5, 8), 0u);
    // The arrays start with 0 and 9, values that differ from the expected ones, so 8 and 0 can
    // only come from the queries.
    EXPECT_EQ(eval("var r = [0, 0]; r.m_out_count = 1; glGetIntegerv(0x0CF2, r); var b = [9]; b.m_out_count = 1;"
                   "glGetIntegerv(0x8069, b); r[0] + ':' + b[0]"),
              "8:0");
    // a wider atlas set afterwards would read past the pixels: nothing is drawn
    reread();
    // The image behind the frame is only 8 pixels wide.
    EXPECT_EQ(eval(prelude() + "jsgl_setSpriteTexture(copy, 0, 4000, 4); jsgl_blitSprite(copy)"), "0");
    EXPECT_TRUE(allClear());
}

TEST_F(HelpersTest, UnlockingWithoutALockIsIgnored) {
    // Unlocks once before any lock, then locks and unlocks as a pair, and unlocks once more. None
    // of the four calls returns a value or fails.
    EXPECT_EQ(eval("typeof jsgl_unlockContext() + ':' + typeof jsgl_lockContext() + ':' + typeof jsgl_unlockContext()"
                   "+ ':' + typeof jsgl_unlockContext()"),
              "undefined:undefined:undefined:undefined");
    // the context is free for others again
    zuv::GLContext::Lock lock(*context);
    EXPECT_TRUE(context->isLockedByCurrentThread());
}

// Leaves an image, a sprite with a frame and a font unfreed, then ends both instances by hand in
// the order TearDown uses.
TEST_F(HelpersTest, WhatTheScriptDidNotFreeGoesWithTheInstance) {
    writePNG(path("atlas.png"), 8, 4, 4, atlasPixels(8, 4));
    ASSERT_EQ(eval("var img = jsgl_loadPNGFromFile('" + path("atlas.png") +
                   "'); var s = jsgl_allocSprite(3, 3, 2, 3); jsgl_setSpriteTexture(s, 0, 8, 4);"
                   "jsgl_appendMemAtlasFrame(s, img, 3, 2, 1, 0, 2, 1); var f = jsgl_loadFont('" +
                   path("font.png") + "', '" + path("font.fnt") + "'); f.m_tex_font"),
              "1");
    ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, script), ZUVPLUGIN_NOERR);
    // Nulled so that TearDown does not free it again.
    script = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, gl), ZUVPLUGIN_NOERR);
    gl = nullptr;
    // the leak checker of the sanitized build sees what stayed
}

// ---- end to end ------------------------------------------------------------------------------

TEST_F(ScriptedGLTest, AScriptGraphicWritesABInABitmapFont) {
    // The graphic draws through this context and not through the fixture's own, which is why the
    // test never calls initScript.
    TestRenderContext renderContext{TestRenderContext::Options{ZUVPixelFormat_BGRA, 0, 0, true}};
    ASSERT_TRUE(renderContext.hasGL()) << renderContext.glError();
    TempFolder files;
    writePNG(files.file("font.png"), 16, 8, 4, fontImage());
    std::ofstream(files.file("font.fnt")) << kDescriptor;
    const std::string folder = files.file("text.jscomposition");
    ::mkdir(folder.c_str(), 0755);
    // The font is loaded on the first call of render() and kept for later ones. The background is
    // opaque blue, so that glyph pixels and untouched pixels can be told apart.
    std::ofstream(folder + "/composition.js")
        << "var font = null;\n"
           "function render(p) {\n"
           "  if (!font) font = jsgl_loadFont('" + files.file("font.png") + "', '" + files.file("font.fnt") + "');\n"
           "  glClearColor(0, 0, 1, 1); glClear(0x4000);\n"
           "  glMatrixMode(0x1701); glLoadIdentity(); glOrtho(0, 32, 32, 0, -1, 1);\n"
           "  glMatrixMode(0x1700); glLoadIdentity(); glColor4f(1, 1, 1, 1);\n"
           "  jsgl_drawText(font, 0, 10, 20, 'AB');\n"
           "}\n";
    // The graphic has a script instance of its own, separate from the fixture's.
    auto graphic = std::make_unique<ZUVScriptGraphic>(folder, &renderContext, &engine.engine);
    ASSERT_NE(graphic->scriptInstance(), nullptr);
    // Held through rendering, readback and the release of the graphic.
    renderContext.lock();
    {
        // The inner block makes sure the target is gone before the graphic is released and the
        // context unlocked.
        GLTarget target(32, 32);
        glViewport(0, 0, 32, 32);
        ZUVFrame frame(32, 32, zuv::Value(), nullptr);
        frame.renderAttributes()["firstField"] = zuv::Value(true);
        graphic->renderForFramerate(0, &frame, 0);
        const std::vector<uint8_t> pixels = target.read();
        // y from the top; A covers (11..13, 22..25), B (14..17, 21..24)
        const auto at = [&](int x, int y) {
            // Same flip as in pixel(), here for 32 rows.
            const uint8_t *p = &pixels[size_t((31 - y) * 32 + x) * 4];
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        // The area reaches past the glyphs on each side, so a glyph that is shifted or too large
        // fails on a pixel that should be blue.
        for (int y = 20; y < 27; ++y)
            for (int x = 9; x < 20; ++x) {
                // The pen starts at (10, 20): A is offset by (1, 2), and B follows at 10 + 4 = 14,
                // one row down. The two areas share no column.
                const bool a = x >= 11 && x <= 13 && y >= 22 && y <= 25;
                const bool b = x >= 14 && x <= 17 && y >= 21 && y <= 24;
                EXPECT_EQ(at(x, y), a ? kRed : b ? kGreen : 0x0000ffffu) << x << "," << y;
            }
    }
    // Released while the context is still locked.
    graphic.reset();
    renderContext.unlock();
}
