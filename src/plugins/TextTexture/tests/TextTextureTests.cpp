// The TextTexture bundle loaded by the plug-in engine, drawing on Mesa: tiles
// of wide texts, the rebuild flag, the shadow's room, fonts from fontconfig
// (the DejaVu faces the bootstrap installs) and a rendered text.
#include "core/tests/PlugInTestSupport.h"
#include "plugins/TextTexture/TextTexturePlugIn.h"
#include "platform/gl/testsupport/ZUVGLTestSupport.h"
#include "platform/media/ZUVImageFile.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

using namespace zuv;
using namespace zuv::test;

// Fontconfig's parsed configuration and Pango's font caches live until the
// process ends and are never freed; LeakSanitizer is told they are no leaks.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() {
    // Each line is one pattern, matched against the module, function and source names in a leak's
    // allocation stack.
    return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\nleak:libexpat.so\n";
}

namespace {

template <typename P> using Block = SelectorBlock<P>;

// Hosts draw texts with y pointing down: the origin at the top left.
void projectDownwards(const GLTarget &target) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With bottom = height and top = 0, y = 0 lands on the upper edge of the target and y = height
    // on the lower one.
    glOrtho(0, target.width(), target.height(), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Fixture that loads the bundle and creates a GL context of its own for each test. The context is
// a member, so it is released only after TearDown, and the raw pointer handed over with 'sgin'
// stays valid while the instance is torn down. The leak check follows the base class's TearDown so
// that reports made during it count.
class TextTexturePlugIn : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        loadInstance({"TextTexture"}, "TextTexture");
        std::string error;
        context = GLContext::create(&error);
        ASSERT_TRUE(context) << error;
    }
    void TearDown() override {
        BuiltPlugInTest::TearDown();
        EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
    }
    // Packs the values one after another, four bytes each, into a parameter record. Every argument
    // must be exactly four bytes wide: a double such as 0.5 would contribute only half of its
    // bytes, hence the casts to int32_t at the calls. Four int32_t give 16 bytes, the size of
    // TextQualityParams.
    template <typename... T> ZUVErr set(uint32_t selector, T... values) {
        std::array<uint8_t, sizeof...(T) * 4> bytes{};
        size_t at = 0;
        ((std::memcpy(bytes.data() + at, &values, 4), at += 4), ...);
        Block<std::array<uint8_t, sizeof...(T) * 4>> raw;
        raw.p = bytes;
        return call(selector, raw);
    }
    ZUVErr sgInit() {
        Block<TextSGInitParams> b;
        b.p.m_context = context.get();
        return call(kTextSGInit, b);
    }
    ZUVErr text(const char *text, int32_t width = 0, int32_t height = 0) {
        Block<TextUpdateParams> b;
        b.p = {text, width, height};
        return call(kTextUpdate, b);
    }
    int32_t update() {
        Block<int32_t> b;
        // Neither 0 nor 1, so a plug-in that leaves the answer unwritten is told apart from one
        // that answers 0.
        b.p = -1;
        EXPECT_EQ(call(kTextTextureUpdate, b), ZUVPLUGIN_NOERR);
        return copyOf(b.p);
    }
    // Returns a snapshot: its numbers can be compared with those of a later state, but its
    // pointers (text, fontName, tiles) still refer to the instance's memory and may dangle after
    // the next call that replaces them.
    TextTextureLocals locals() const { return *static_cast<TextTextureLocals *>(instance->m_locals); }

    std::shared_ptr<GLContext> context;
};

} // namespace

TEST_F(TextTexturePlugIn, LoadsWithItsIdentityAndSixtyFourBitSizes) {
    // The pairs are a selector and the size of its parameters in bytes. The records are packed, so
    // 'tefo' takes 8 + 4 = 12 and not 16. 440 is the size of TextTextureLocals.
    expectIdentity(&engine.engine, engine.plugIn(0),
                   {"TextTexture", "iotext PlugIn description", ZUV_FOURCC('S', 'C', 'G', 'R'),
                    ZUV_FOURCC('C', 'G', 'T', 'X'), 4, 440, "8BCF1A08-D008-4CF1-BFA7-C0C1BE1312ED"},
                   {{kTextSGInit, 8},
                    {kTextUpdate, 16},
                    {kTextSetFont, 12},
                    {kTextTestFont, 8},
                    {kTextGetFontName, 24},
                    {kTextSetColor, 12},
                    {kTextSetQuality, 16},
                    {kTextSGRender, 4}});
    // Read before any selector has been called, so these are the defaults. The rebuild flag starts
    // at 1, which leaves the first bitmap pending.
    const TextTextureLocals l = locals();
    EXPECT_STREQ(l.fontName, "Helvetica");
    EXPECT_STREQ(l.text, "");
    EXPECT_EQ(l.fontSize, 48.0f);
    EXPECT_EQ(l.shadowY, 5.0f);
    EXPECT_FLOAT_EQ(l.shadowAlpha, 1.0f / 3);
    EXPECT_EQ(l.rebuild, 1);
}

TEST_F(TextTexturePlugIn, AWideBitmapBecomesTilesOfAQuarterOfTheMaximumTextureSizeDrawnSideBySide) {
    // The limit has to be in place before 'sgin', after which maxTileWidth is already set: 8192 /
    // 4 = 2048.
    context->limitMaxTextureSize(8192);
    ASSERT_EQ(sgInit(), ZUVPLUGIN_NOERR);
    EXPECT_EQ(locals().maxTileWidth, 2048);
    // The temporary string is gone after this statement, while the bitmap is made by the later
    // update; this works because the instance keeps the text in its own memory.
    ASSERT_EQ(text(std::string(160, 'M').c_str(), 5000, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(update(), 1);
    const TextTextureLocals l = locals();
    ASSERT_EQ(l.bitmapWidth, 5000u);
    ASSERT_EQ(l.tileCount, 3u);
    // 5000 = 2048 + 2048 + 904: the last tile takes just the remainder and is not rounded up.
    const uint32_t widths[] = {2048, 2048, 904};
    // Needed for the test's own GL calls. It is still held while the plug-in locks the same
    // context inside 'sgre', so the lock has to be re-entrant on one thread.
    GLContext::Lock lock(*context);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(l.tiles[i]->width, widths[i]);
        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, l.tiles[i]->texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(uint32_t(width), widths[i]);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The reply combines the name of the first tile with the size of the whole bitmap: the width
    // is 5000, not the 2048 of that tile.
    Block<TextTextureDataParams> data;
    ASSERT_EQ(call(kTextGetTextureData, data), ZUVPLUGIN_NOERR);
    EXPECT_EQ(uint32_t(copyOf(data.p.m_tex_id)), l.tiles[0]->texture);
    EXPECT_EQ(copyOf(data.p.m_tex_w), 5000);
    EXPECT_EQ(copyOf(data.p.m_tex_h), int32_t(l.bitmapHeight));

    // drawn from the origin, the tiles cover the whole width: letters in every tile's columns
    GLTarget target(5000, int(l.bitmapHeight));
    projectDownwards(target);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glTranslatef(0, std::ceil(l.descent), 0);
    Block<int32_t> render;
    render.p = 1; // no font-size offset
    ASSERT_EQ(call(kTextSGRender, render), ZUVPLUGIN_NOERR);
    const auto pixels = target.read();
    // The ranges follow the tile borders at 2048 and 4096 and are counted separately, because a
    // missing tile could go unnoticed in one total. The index picks the red byte of each RGBA
    // pixel.
    for (auto [from, to] : {std::pair{0, 2048}, {2048, 4096}, {4096, 4990}}) {
        int white = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = from; x < to; ++x) white += pixels[size_t((y * 5000 + x) * 4)] > 200;
        EXPECT_GT(white, 100) << from;
    }
}

TEST_F(TextTexturePlugIn, EqualSettingsDoNotRebuildAndUpdateAnswersOnce) {
    ASSERT_EQ(sgInit(), ZUVPLUGIN_NOERR);
    ASSERT_EQ(text("Hello"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(update(), 1);
    EXPECT_EQ(update(), 0);
    struct Step {
        uint32_t selector;
        std::array<float, 3> values;
        int count;
        bool rebuilds;
    };
    // The steps build on each other, so their order matters. Blur 3 changes nothing because it is
    // already the value in force. The default shadowY is 5, yet y = -5 is the step without a
    // rebuild and y = 5 the one with it: the selector takes y with the opposite sign of the field.
    for (const Step &s : {Step{kTextSetColor, {0.2f, 0.4f, 0.6f}, 3, true}, Step{kTextSetColor, {0.2f, 0.4f, 0.6f}, 3, false},
                          Step{kTextSetAlpha, {0.5f}, 1, true}, Step{kTextSetAlpha, {0.5f}, 1, false},
                          Step{kTextSetShadowBlur, {3}, 1, false}, Step{kTextSetShadowPos, {5, -5}, 2, false},
                          Step{kTextSetShadowPos, {5, 5}, 2, true}, Step{kTextSetLetterSpacing, {1.5f}, 1, true}}) {
        // The block has room for three floats whatever the selector takes; values a step does not
        // give are zero, so {0.5f} is sent as 0.5, 0, 0.
        Block<std::array<float, 3>> b;
        b.p = s.values;
        ASSERT_EQ(call(s.selector, b), ZUVPLUGIN_NOERR);
        EXPECT_EQ(update(), s.rebuilds ? 1 : 0) << s.selector;
        EXPECT_EQ(update(), 0);
    }
    // 48 is the default size. The shadow and panel flags are single bytes: 0x101 and 0x201 both
    // end in the byte 1 that is already stored, so they count as equal. The alignment is stored
    // without asking for a rebuild.
    for (auto [selector, value, rebuilds] : {std::tuple{kTextSetSize, 48, false}, {kTextSetSize, 30, true},
                                             {kTextSetShadow, 1, true}, {kTextSetShadow, 0x101, false},
                                             {kTextSetStyle, 2, true}, {kTextShowPanel, 1, true},
                                             {kTextShowPanel, 0x201, false}, {kTextSetAlignment, 2, false}}) {
        ASSERT_EQ(set(selector, int32_t(value)), ZUVPLUGIN_NOERR);
        EXPECT_EQ(update(), rebuilds ? 1 : 0) << selector << " " << value;
    }
    EXPECT_EQ(locals().alignment, 2);
    // the same text and box change nothing; a new box width rebuilds
    ASSERT_EQ(text("Hello"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(update(), 0);
    ASSERT_EQ(text("Hello", 400, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(update(), 1);
}

TEST_F(TextTexturePlugIn, TheDefaultShadowAddsItsRoomAtFortyEightPoints) {
    ASSERT_EQ(sgInit(), ZUVPLUGIN_NOERR);
    ASSERT_EQ(text("Shadow"), ZUVPLUGIN_NOERR);
    ASSERT_EQ(update(), 1);
    const TextTextureLocals plain = locals();
    ASSERT_EQ(set(kTextSetShadow, int32_t(1)), ZUVPLUGIN_NOERR);
    ASSERT_EQ(update(), 1);
    const TextTextureLocals shadowed = locals();
    // 29 = 12 + 17: 12 pixels on the left, and 17 at the bottom. The 5 by which they differ is the
    // default shadow offset.
    EXPECT_EQ(shadowed.bitmapWidth, plain.bitmapWidth + 29);
    EXPECT_EQ(shadowed.bitmapHeight, plain.bitmapHeight + 29);
    EXPECT_EQ(shadowed.frameX, 12.0f);
    EXPECT_EQ(shadowed.shadowLeft, 12.0f);
    EXPECT_EQ(shadowed.shadowBottom, 17.0f);
    Block<std::array<int32_t, 2>> bounds;
    ASSERT_EQ(call(kTextGetTextBoundaries, bounds), ZUVPLUGIN_NOERR);
    EXPECT_GT(copyOf(bounds.p)[0], 100);
    EXPECT_EQ(copyOf(bounds.p)[1], shadowed.suggestedHeight);
}

TEST_F(TextTexturePlugIn, FontsAreFoundByTheirInstalledNames) {
    // No 'sgin' in this test: the font selectors work without a GL context.
    Block<TextTestFontParams> test;
    test.p.m_font = "DejaVuSans";
    EXPECT_EQ(call(kTextTestFont, test), ZUVPLUGIN_NOERR);
    test.p.m_font = "NoSuchFace-Regular";
    EXPECT_EQ(call(kTextTestFont, test), ZUVPLUGIN_NOT_FOUND_ERR);
    // The bytes 0xFF and 0xFE occur in no valid UTF-8 text, so this is a parameter error and not
    // an unknown font.
    test.p.m_font = "\xFF\xFE";
    EXPECT_EQ(call(kTextTestFont, test), ZUVPLUGIN_PARAM_ERR);

    Block<TextGetFontNameParams> name;
    name.p = {"DejaVu Sans", "Bold", nullptr};
    ASSERT_EQ(call(kTextGetFontName, name), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(copyOf(name.p.m_fontname), "DejaVuSans-Bold");
    // the name is a block of the instance's managed memory; left there, freeing the instance reports it
    EXPECT_EQ(ZUVPlugInEngine_memFree(instance, const_cast<char *>(copyOf(name.p.m_fontname))), ZUVPLUGIN_NOERR);
    name.p = {"DejaVu Sans", "Wobbly", nullptr};
    EXPECT_EQ(call(kTextGetFontName, name), ZUVPLUGIN_NOT_FOUND_ERR);

    // Unlike the 'tgfs' reply, the name returned here is not freed by the test, and the fixture
    // still expects no leak report: the instance looks after this one itself.
    Block<TextSetFontParams> font;
    font.p = {"DejaVuSerif", 0};
    ASSERT_EQ(call(kTextSetFont, font), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(font.p.m_font_ok), 1);
    EXPECT_STREQ(copyOf(font.p.m_font), "DejaVuSerif");
    // a name no face has: the substitute's name comes back, the requested one is kept for drawing
    font.p = {"Quorvane Display", 0};
    ASSERT_EQ(call(kTextSetFont, font), ZUVPLUGIN_NOERR);
    // The call succeeds even without a matching face; m_font_ok is what tells the host about the
    // substitution.
    EXPECT_EQ(copyOf(font.p.m_font_ok), 0);
    ASSERT_NE(copyOf(font.p.m_font), nullptr);
    EXPECT_STRNE(copyOf(font.p.m_font), "Quorvane Display");
    EXPECT_STREQ(locals().fontName, "Quorvane Display");
    EXPECT_EQ(locals().rebuild, 1);
}

TEST_F(TextTexturePlugIn, TheEmptyTextDeletesTheTextures) {
    ASSERT_EQ(sgInit(), ZUVPLUGIN_NOERR);
    ASSERT_EQ(text("Gone soon"), ZUVPLUGIN_NOERR);
    ASSERT_EQ(update(), 1);
    // The name must be saved now, since the tile record is gone after the next update.
    const GLuint texture = locals().tiles[0]->texture;
    ASSERT_EQ(text(""), ZUVPLUGIN_NOERR);
    EXPECT_EQ(update(), 1);
    EXPECT_EQ(locals().tiles[0], nullptr);
    {
        // glIsTexture answers for the current context, so it needs the lock.
        GLContext::Lock lock(*context);
        EXPECT_FALSE(glIsTexture(texture));
    }
    Block<TextTextureDataParams> data;
    // With no tile the selector still succeeds but leaves the record as it was, which these values
    // make visible.
    data.p = {-3, -3, -3};
    ASSERT_EQ(call(kTextGetTextureData, data), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(data.p.m_tex_id), -3);
}

// Writes the picture of a white text with the default shadow at 48 points on grey
// to the test's temporary folder, to be looked at.
TEST_F(TextTexturePlugIn, AWhiteTextWithTheDefaultShadowIsDrawn) {
    ASSERT_EQ(sgInit(), ZUVPLUGIN_NOERR);
    ASSERT_EQ(set(kTextSetShadow, int32_t(1)), ZUVPLUGIN_NOERR);
    ASSERT_EQ(set(kTextSetQuality, int32_t(1), int32_t(1), int32_t(0), int32_t(0)), ZUVPLUGIN_NOERR);
    ASSERT_EQ(text("Quorvane 48 pt"), ZUVPLUGIN_NOERR);
    // Declared before the target and thus released after it, so the target lives entirely within
    // the lock. No 'txup' is sent in this test: 'sgre' builds the pending bitmap itself.
    GLContext::Lock lock(*context);
    GLTarget target(480, 120);
    projectDownwards(target);
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // the bitmap is premultiplied
    glTranslatef(20, 100, 0);
    Block<int32_t> render;
    ASSERT_EQ(call(kTextSGRender, render), ZUVPLUGIN_NOERR);
    glDisable(GL_BLEND);
    auto pixels = target.read();
    int white = 0, shadow = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The grey background is about 128. Full coverage by a black shadow of alpha 1/3 would
        // leave about 128 * 2/3 = 85, inside the 40 to 110 window that excludes both background
        // and letters.
        white += pixels[i] > 240 && pixels[i + 1] > 240 && pixels[i + 2] > 240;
        shadow += pixels[i] < 110 && pixels[i] > 40;
    }
    EXPECT_GT(white, 500);
    EXPECT_GT(shadow, 200);
    // top row first for the file
    std::vector<uint8_t> rows;
    for (int y = target.height() - 1; y >= 0; --y)
        rows.insert(rows.end(), pixels.begin() + y * 480 * 4, pixels.begin() + (y + 1) * 480 * 4);
    const std::string path = std::string(std::getenv("ZUV_TEST_BINARY_DIR") ? std::getenv("ZUV_TEST_BINARY_DIR") : ".") +
                             "/text-texture-48pt.png";
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Captures nothing, so it can serve as a plain callback with the FILE passed through its first
    // argument. A short write is reported as -1.
    auto write = [](void *f, const void *bytes, size_t length) -> int32_t {
        return std::fwrite(bytes, 1, length, static_cast<FILE *>(f)) == length ? 0 : -1;
    };
    EXPECT_EQ(ZUVImageFileWriteRGBA(ZUVImageFile_PNG, rows.data(), 480, 120, 480 * 4, write, file), 0);
    std::fclose(file);
}
