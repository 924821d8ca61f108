// Feeds any bytes as a bitmap-font descriptor: the reader answers one of its
// statuses, keeps a glyph table exactly when it succeeds, and the font then
// measures any text.
#include "plugins/ScriptedGL/font/xglTextureFont.h"
#include "plugins/ScriptedGL/xglContext.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> bytes(data, data + size);
    bytes.push_back(0);
    FILE *file = fmemopen(bytes.data(), size, "r");
    if (!file) return 0;
    const xglContext gl{};
    xglTextureFont font{};
    const int32_t status = xglTextureFontPrv_initFromBMFile(&gl, &font, file, 3);
    std::fclose(file);
    if (status != 0 && status != 2 && status != 18) abort();
    if ((status == 0) != (font.glyphs != nullptr) || (status == 0) != (font.texture == 3)) abort();
    if (status == 0) {
        char text[257];
        for (int i = 0; i < 256; ++i) text[i] = char(i == 0 ? '\n' : i);
        text[256] = 0;
        xglTextureFont_getTextWidth(&gl, &font, text);
        xglTextureFont_getTextHeight(&gl, &font, text);
        float x = 0, y = 0;
        xglTextureFontPrv_calcAlignedTextPos(&gl, &font, 0x44, text, &x, &y);
    }
    xglTextureFont_free(&gl, &font);
    return 0;
}
