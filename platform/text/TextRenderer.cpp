/*
 * Turns one styled string into a premultiplied ARGB bitmap, with an optional blurred shadow under
 * it. The text is laid out first on a one-pixel probe, because the bitmap's size follows from the
 * measured text; a second layout, tied to the real surface, does the drawing. One helper turns the
 * settings into Pango attributes for the measuring, shadow and text passes, so the three agree on
 * size and line breaks. The frame is reported with y upwards while Cairo draws with y downwards,
 * so the vertical position is converted once before painting. The shadow is painted before the
 * text, which then covers it.
 */
#include "platform/text/TextRenderer.h"

#include "platform/text/ZUVTextLayout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace zuv::text {

namespace {

// The largest bitmap side and size drawn.
constexpr int32_t kMaxSide = 32768;
// 2^28 bytes at 4 bytes a pixel are 67,108,864 pixels: 8192 x 8192 or 32768 x 2048 still fits.
constexpr uint64_t kMaxBitmapBytes = uint64_t(1) << 28;

// The font of the settings: the named face, then each style trait in turn,
// kept only when the family has a face with it.
PangoFontDescription *describeFont(const TextSettings &s) {
    std::optional<FontFace> face = faceForName(s.fontName);
    if (!face) {
        PangoFontDescription *font = pango_font_description_new();
        pango_font_description_set_absolute_size(font, double(s.fontSize) * PANGO_SCALE);
        return font;
    }
    PangoFontDescription *font = pangoFontDescription(*face, double(s.fontSize));
    const FamilyTraits traits = traitsOfFamily(face->family);
    if ((s.style & kTextStyleItalic) && traits.italic) pango_font_description_set_style(font, PANGO_STYLE_ITALIC);
    if ((s.style & kTextStyleBold) && traits.bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    if ((s.style & kTextStyleExpanded) && traits.expanded)
        pango_font_description_set_stretch(font, PANGO_STRETCH_EXPANDED);
    // Expanded and condensed write the same stretch field, so with both bits set and both faces
    // present condensed wins.
    if ((s.style & kTextStyleCondensed) && traits.condensed)
        pango_font_description_set_stretch(font, PANGO_STRETCH_CONDENSED);
    // monospace is kept only by a family that is monospaced already; vertical
    // and interface-optimised faces have no counterpart here
    return font;
}

// The caller destroys the result. A flag that is off leaves Cairo's default for that option.
cairo_font_options_t *fontOptions(const TextSettings &s) {
    cairo_font_options_t *options = cairo_font_options_create();
    if (s.antialias) cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    if (s.smoothing) cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    if (s.subpixelPositioning) cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    // Writes the same option as the line before, so quantization wins when both flags are set.
    if (s.subpixelQuantization) cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    return options;
}

PangoUnderline pangoUnderline(int32_t style) {
    // Only the low byte, the line style, counts; pattern bits are dropped: 0x109 gives a double
    // line, 0x102 a single one.
    switch (style & 0xFF) {
    case 0: return PANGO_UNDERLINE_NONE;
    case 9: return PANGO_UNDERLINE_DOUBLE;
    default: return PANGO_UNDERLINE_SINGLE;
    }
}

struct LayoutFree {
    void operator()(PangoLayout *l) const { g_object_unref(l); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutFree>;

// The text with its font, underline, letter spacing and paragraph settings,
// laid out for the cairo context; the font's descent goes to descent.
Layout prepareLayout(cairo_t *cr, const TextSettings &s, float *descent) {
    Layout layout(pango_cairo_create_layout(cr));
    if (!layout) return nullptr;
    PangoContext *context = pango_layout_get_context(layout.get());
    cairo_font_options_t *options = fontOptions(s);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // The layout exists already when its context gets new font options; this makes it drop
    // anything computed with the old ones.
    pango_layout_context_changed(layout.get());

    PangoFontDescription *font = describeFont(s);
    pango_layout_set_font_description(layout.get(), font);
    PangoFontMetrics *metrics = pango_context_get_metrics(context, font, nullptr);
    *descent = metrics ? float(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE : 0;
    if (metrics) pango_font_metrics_unref(metrics);
    // The layout keeps its own copy of the description, so this one can go once the metrics are
    // read.
    pango_font_description_free(font);

    pango_layout_set_text(layout.get(), s.text.c_str(), -1);
    PangoAttrList *attributes = pango_attr_list_new();
    // New attributes cover the whole text, and the list takes ownership of them, so only the list
    // is released below.
    pango_attr_list_insert(attributes, pango_attr_underline_new(pangoUnderline(s.underlineStyle)));
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(int(s.letterSpacing * PANGO_SCALE)));
    // A positive absolute height wins over the multiple. A multiple of 1 adds nothing and leaves
    // the font's own line spacing.
    if (s.lineHeight > 0)
        pango_attr_list_insert(attributes, pango_attr_line_height_new_absolute(int(s.lineHeight * PANGO_SCALE)));
    else if (s.lineMultiple > 0 && s.lineMultiple != 1)
        pango_attr_list_insert(attributes, pango_attr_line_height_new(s.lineMultiple));
    pango_layout_set_attributes(layout.get(), attributes);
    pango_attr_list_unref(attributes);

    pango_layout_set_indent(layout.get(), int(s.indent * PANGO_SCALE));
    switch (s.alignment & 0xFF) {
    case 1: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT); break;
    case 2: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER); break;
    // Justified text keeps Pango's default alignment for lines that are not stretched.
    case 3: pango_layout_set_justify(layout.get(), TRUE); break;
    default: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT); break;
    }
    // Without a width, lines end only at breaks in the text itself. With one, a word too long for
    // a line is broken inside.
    if (s.boxWidth > 0) {
        pango_layout_set_width(layout.get(), int(s.boxWidth) * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    return layout;
}

struct SurfaceFree {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t *c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Cairo = std::unique_ptr<cairo_t, CairoFree>;

} // namespace

bool canMakeSurface(int32_t width, int32_t height) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // Cairo reports failure through the status of the surface it returns, not through a null
    // pointer.
    return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS;
}

BuildResult renderText(const TextSettings &s, TextBitmap &out) {
    // Results of an earlier call are cleared first. On failure, out keeps what was worked out by
    // then, such as the suggested size.
    out = TextBitmap{};
    // measure on a one-pixel surface
    Surface probe(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    Cairo probeCairo(cairo_create(probe.get()));
    float descent = 0;
    Layout measuring = prepareLayout(probeCairo.get(), s, &descent);
    if (!measuring) return BuildResult::NoLayout;
    out.descent = descent;

    const float f = s.fontSize;
    float extraWidth = 0, extraHeight = 0;
    if (s.shadow) {
        const float x = s.shadowX, y = s.shadowY;
        // A quarter of the font size is kept on both sides for the blur, and the offset is added
        // on the side the shadow moves to. Size 48 and x = 5 give 12 on the left and 29 in all, so
        // 17 on the right.
        out.shadowLeft = std::trunc((x > 0 ? 0 : std::fabs(x)) + f * 0.25f);
        out.shadowBottom = std::trunc((y < 0 ? 0 : y) + f * 0.25f);
        extraWidth = std::trunc(std::fabs(x) + f * 0.5f);
        extraHeight = std::trunc(std::fabs(y) + f * 0.5f);
    }
    PangoRectangle logical{};
    pango_layout_get_extents(measuring.get(), nullptr, &logical);
    out.suggestedWidth = int32_t(double(logical.width) / PANGO_SCALE);
    out.suggestedHeight = int32_t(double(logical.height) / PANGO_SCALE);
    const float descentUp = std::ceil(descent);
    const float textWidth = s.boxWidth > 0 ? float(s.boxWidth) : float(out.suggestedWidth);
    double width = std::trunc(extraWidth + textWidth);
    const double height = std::trunc(extraHeight + float(out.suggestedHeight) + descentUp);
    out.frameX = out.shadowLeft;
    // Counted from the bottom, so shadowBottom and the descent become the space above the text.
    // Text height 58, descent 11, size 48 and shadowY 5 give height 98 and frameY 98 - 58 - 17 -
    // 11 = 12.
    out.frameY = float(height) - float(out.suggestedHeight) - out.shadowBottom - descentUp;
    out.frameWidth = textWidth;
    out.frameHeight = float(out.suggestedHeight);
    if (out.frameWidth <= 0 || out.frameHeight <= 0) return BuildResult::EmptyFrame;
    // Slanted glyphs lean past their measured width. The room is added on the right after the
    // frame is fixed, so the text does not move.
    if (s.style & kTextStyleItalic) width += double(f) * 0.5;

    const auto w = int32_t(width), h = int32_t(height);
    // Checked before anything is allocated, in 64 bits so that the product of the sides cannot
    // overflow.
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || uint64_t(w) * uint64_t(h) * 4 > kMaxBitmapBytes)
        return BuildResult::NoMemory;
    out.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    out.pixels.assign(size_t(out.stride) * size_t(h), 0);
    // The surface draws straight into out.pixels without owning it, so the vector must not be
    // resized while the surface lives.
    Surface surface(cairo_image_surface_create_for_data(out.pixels.data(), CAIRO_FORMAT_ARGB32, w, h, out.stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return BuildResult::NoSurface;
    out.width = w;
    out.height = h;
    Cairo cr(cairo_create(surface.get()));
    Layout layout = prepareLayout(cr.get(), s, &descent);
    if (!layout) return BuildResult::NoLayout;
    // the frame's top in the surface's coordinates (y downwards)
    const double top = double(h) - double(out.frameY) - double(out.frameHeight);

    if (s.shadow) {
        const int maskStride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
        std::vector<uint8_t> maskBytes(size_t(maskStride) * size_t(h), 0);
        Surface mask(cairo_image_surface_create_for_data(maskBytes.data(), CAIRO_FORMAT_A8, w, h, maskStride));
        {
            Cairo mc(cairo_create(mask.get()));
            Layout shadowLayout = prepareLayout(mc.get(), s, &descent);
            // The text's alpha goes into the mask and is later multiplied by the shadow's: 0.5
            // with a shadow alpha of 1/3 gives about 1/6.
            cairo_set_source_rgba(mc.get(), 0, 0, 0, s.alpha);
            // shadowY points up and Cairo's y points down, hence the minus: 5 draws the shadow 5
            // pixels higher.
            cairo_move_to(mc.get(), out.frameX + s.shadowX, top - s.shadowY);
            pango_cairo_show_layout(mc.get(), shadowLayout.get());
        }
        // The blur changes the bytes behind Cairo's back, so pending drawing is flushed before it
        // and the surface marked dirty after it. A shadowBlur of 3 is passed as lround(1.5) = 2.
        cairo_surface_flush(mask.get());
        blurMask(maskBytes.data(), w, h, maskStride, int(std::lround(s.shadowBlur / 2)));
        cairo_surface_mark_dirty(mask.get());
        cairo_set_source_rgba(cr.get(), s.shadowRed, s.shadowGreen, s.shadowBlue, s.shadowAlpha);
        cairo_mask_surface(cr.get(), mask.get(), 0, 0);
    }
    cairo_set_source_rgba(cr.get(), s.red, s.green, s.blue, s.alpha);
    cairo_move_to(cr.get(), out.frameX, top);
    pango_cairo_show_layout(cr.get(), layout.get());
    // Finishes the drawing in out.pixels before the caller reads it.
    cairo_surface_flush(surface.get());
    return BuildResult::Built;
}

} // namespace zuv::text
