#include "ZUVTextLayout.h"

#include "ZUVTextFonts.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <unicode/ubrk.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace zuv::text {

namespace {

constexpr const char *kDefaultFontName = "Helvetica";
constexpr double kDefaultFontSize = 12;

struct ObjectFree {
    void operator()(void *object) const { g_object_unref(object); }
};
struct SurfaceFree {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t *c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Cairo = std::unique_ptr<cairo_t, CairoFree>;

bool limited(double extent) {
    return extent > 0 && extent < kUnlimitedExtent / 2;
}

guint16 channel(float v) {
    return guint16(std::lround(std::clamp(double(v), 0.0, 1.0) * 65535));
}

void insert(PangoAttrList *list, PangoAttribute *attribute, guint start, guint end) {
    attribute->start_index = start;
    attribute->end_index = end;
    pango_attr_list_insert(list, attribute);
}

// The Pango attributes of the runs; byte offsets of the UTF-8 text by UTF-16 index.
PangoAttrList *attributesOf(const AttributedString &text, const std::vector<size_t> &offsets) {
    PangoAttrList *list = pango_attr_list_new();
    std::map<std::string, std::optional<FontFace>> faces;
    for (const AttributedString::Run &run : text.runs()) {
        const guint start = guint(offsets[run.location]), end = guint(offsets[run.location + run.length]);
        const TextAttributes &a = run.attributes;
        const std::string name = a.font ? a.font->postScriptName : kDefaultFontName;
        const double size = a.font && a.font->size > 0 ? a.font->size : kDefaultFontSize;
        auto face = faces.find(name);
        if (face == faces.end()) face = faces.emplace(name, faceForName(name)).first;
        if (face->second) {
            PangoFontDescription *font = pangoFontDescription(*face->second, size);
            insert(list, pango_attr_font_desc_new(font), start, end);
            pango_font_description_free(font);
        } else {
            insert(list, pango_attr_size_new_absolute(int(size * PANGO_SCALE)), start, end);
        }
        const Color fg = a.foregroundColor.value_or(Color::rgb(0, 0, 0, 1));
        insert(list, pango_attr_foreground_new(channel(fg.red), channel(fg.green), channel(fg.blue)), start,
               end);
        insert(list, pango_attr_foreground_alpha_new(channel(fg.alpha)), start, end);
        if (a.underlineStyle && (*a.underlineStyle & 0xFF) != 0) {
            const PangoUnderline kind = (*a.underlineStyle & 0xFF) == kUnderlineStyleDouble
                                            ? PANGO_UNDERLINE_DOUBLE
                                            : PANGO_UNDERLINE_SINGLE;
            insert(list, pango_attr_underline_new(kind), start, end);
            const Color c = a.underlineColor.value_or(fg);
            insert(list, pango_attr_underline_color_new(channel(c.red), channel(c.green), channel(c.blue)),
                   start, end);
        }
        if (a.strikethroughStyle && (*a.strikethroughStyle & 0xFF) != 0) {
            insert(list, pango_attr_strikethrough_new(TRUE), start, end);
            const Color c = a.strikethroughColor.value_or(fg);
            insert(list,
                   pango_attr_strikethrough_color_new(channel(c.red), channel(c.green), channel(c.blue)),
                   start, end);
        }
        if (a.kern && *a.kern != 0)
            insert(list, pango_attr_letter_spacing_new(int(*a.kern * PANGO_SCALE)), start, end);
        if (a.paragraphStyle && a.paragraphStyle->minimumLineHeight > 0 &&
            a.paragraphStyle->minimumLineHeight == a.paragraphStyle->maximumLineHeight)
            insert(
                list,
                pango_attr_line_height_new_absolute(int(a.paragraphStyle->maximumLineHeight * PANGO_SCALE)),
                start, end);
    }
    return list;
}

} // namespace

struct TextLayout::Impl {
    std::unique_ptr<PangoLayout, ObjectFree> layout;
    AttributedString text;
    double width = kUnlimitedExtent, height = kUnlimitedExtent;
    LineBreakMode mode = LineBreakMode::WordWrap;
    TextAttributes first;

    // Lays the text out for a Cairo context (the measuring one when null).
    PangoLayout *make(cairo_t *cr) const {
        PangoLayout *l = nullptr;
        if (cr) {
            l = pango_cairo_create_layout(cr);
        } else {
            PangoFontMap *map = pango_cairo_font_map_get_default();
            std::unique_ptr<PangoContext, ObjectFree> context(pango_font_map_create_context(map));
            l = pango_layout_new(context.get());
        }
        const std::u16string &units = text.string();
        std::vector<size_t> offsets(units.size() + 1, 0);
        std::string bytes;
        for (size_t i = 0; i < units.size(); ++i) {
            offsets[i] = bytes.size();
            const char16_t u = units[i];
            if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] < 0xE000) {
                bytes += utf8(std::u16string_view(units).substr(i, 2));
                offsets[++i] = bytes.size();
            } else {
                // one unit; a line separator or a lone surrogate becomes a character Pango takes
                bytes += utf8(std::u16string(1, (u >= 0xD800 && u < 0xE000) ? u'\uFFFD' : u));
            }
        }
        offsets[units.size()] = bytes.size();
        pango_layout_set_text(l, bytes.c_str(), int(bytes.size()));
        PangoAttrList *attributes = attributesOf(text, offsets);
        pango_layout_set_attributes(l, attributes);
        pango_attr_list_unref(attributes);

        const ParagraphStyle paragraph = first.paragraphStyle.value_or(ParagraphStyle{});
        switch (paragraph.alignment) {
        case TextAlignment::Center:
            pango_layout_set_alignment(l, PANGO_ALIGN_CENTER);
            break;
        case TextAlignment::Right:
            pango_layout_set_alignment(l, PANGO_ALIGN_RIGHT);
            break;
        case TextAlignment::Justified:
            pango_layout_set_justify(l, TRUE);
            break;
        default:
            pango_layout_set_alignment(l, PANGO_ALIGN_LEFT);
            break;
        }
        if (paragraph.lineSpacing > 0) pango_layout_set_spacing(l, int(paragraph.lineSpacing * PANGO_SCALE));
        if (limited(width) && mode != LineBreakMode::Clip) {
            pango_layout_set_width(l, int(std::min(width, 1e6) * PANGO_SCALE));
            switch (mode) {
            case LineBreakMode::CharWrap:
                pango_layout_set_wrap(l, PANGO_WRAP_CHAR);
                break;
            case LineBreakMode::TruncateHead:
                pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_START);
                break;
            case LineBreakMode::TruncateMiddle:
                pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_MIDDLE);
                break;
            case LineBreakMode::TruncateTail:
                pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
                break;
            default:
                pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
                break;
            }
        }
        return l;
    }
};

TextLayout::TextLayout(const AttributedString &text, double width, double height)
    : impl_(std::make_unique<Impl>()) {
    impl_->text = text;
    impl_->width = width;
    impl_->height = height;
    impl_->first = text.attributesAt(0);
    impl_->mode =
        impl_->first.paragraphStyle ? impl_->first.paragraphStyle->lineBreakMode : LineBreakMode::WordWrap;
    impl_->layout.reset(impl_->make(nullptr));
}

TextLayout::~TextLayout() = default;

TextSize TextLayout::usedSize() const {
    if (impl_->text.empty()) return {};
    PangoRectangle logical{};
    pango_layout_get_extents(impl_->layout.get(), nullptr, &logical);
    TextSize size{double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
    if (limited(impl_->width)) size.width = std::min(size.width, impl_->width);
    return size;
}

int TextLayout::lineFragmentCount() const {
    if (impl_->text.empty()) return 0;
    int count = pango_layout_get_line_count(impl_->layout.get());
    // Pango gives the empty line after a final line break a line of its own
    if (impl_->text.string().back() == u'\n' && count > 1) --count;
    return count;
}

double TextLayout::visibleHeight() const {
    const double used = usedSize().height;
    return limited(impl_->height) ? std::min(used, impl_->height) : used;
}

void TextLayout::drawRGBA(uint8_t *rgba, int32_t width, int32_t height, double top) const {
    if (!rgba || width <= 0 || height <= 0 || impl_->text.empty()) return;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
    Cairo cr(cairo_create(surface.get()));
    std::unique_ptr<PangoLayout, ObjectFree> layout(impl_->make(cr.get()));
    const TextAttributes &first = impl_->first;
    const double size = first.font && first.font->size > 0 ? first.font->size : kDefaultFontSize;
    // obliqueness leans the glyphs about the text's top: x moves by -obliqueness per pixel down
    cairo_matrix_t shear;
    cairo_matrix_init(&shear, 1, 0, -first.obliqueness.value_or(0), 1, 0, 0);
    auto place = [&](cairo_t *c, double dx, double dy) {
        cairo_translate(c, dx, top + dy);
        cairo_transform(c, &shear);
        pango_cairo_update_layout(c, layout.get());
        cairo_move_to(c, 0, 0);
    };

    if (first.shadow) {
        const Shadow &s = *first.shadow;
        const int maskStride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
        std::vector<uint8_t> maskBytes(size_t(maskStride) * size_t(height), 0);
        Surface mask(cairo_image_surface_create_for_data(maskBytes.data(), CAIRO_FORMAT_A8, width, height,
                                                         maskStride));
        {
            Cairo mc(cairo_create(mask.get()));
            place(mc.get(), s.offsetX, -s.offsetY);
            pango_cairo_show_layout(mc.get(), layout.get());
        }
        cairo_surface_flush(mask.get());
        blurMask(maskBytes.data(), width, height, maskStride, int(std::lround(s.blurRadius / 2)));
        cairo_surface_mark_dirty(mask.get());
        cairo_save(cr.get());
        cairo_set_source_rgba(cr.get(), s.color.red, s.color.green, s.color.blue, s.color.alpha);
        cairo_mask_surface(cr.get(), mask.get(), 0, 0);
        cairo_restore(cr.get());
    }
    cairo_save(cr.get());
    place(cr.get(), 0, 0);
    const double stroke = first.strokeWidth.value_or(0);
    // a positive stroke width draws the outline only, a negative one fills and outlines
    if (stroke <= 0) pango_cairo_show_layout(cr.get(), layout.get());
    if (stroke != 0) {
        cairo_move_to(cr.get(), 0, 0);
        pango_cairo_layout_path(cr.get(), layout.get());
        const Color c = first.strokeColor.value_or(first.foregroundColor.value_or(Color::rgb(0, 0, 0, 1)));
        cairo_set_source_rgba(cr.get(), c.red, c.green, c.blue, c.alpha);
        cairo_set_line_width(cr.get(), std::fabs(stroke) * size / 100);
        cairo_stroke(cr.get());
    }
    cairo_restore(cr.get());
    cairo_surface_flush(surface.get());

    // Cairo's pixels are native-endian words with alpha in the high byte
    const uint8_t *data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t *from = reinterpret_cast<const uint32_t *>(data + size_t(y) * size_t(stride));
        uint8_t *to = rgba + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, to += 4) {
            const uint32_t p = from[x];
            to[0] = uint8_t(p >> 16);
            to[1] = uint8_t(p >> 8);
            to[2] = uint8_t(p);
            to[3] = uint8_t(p >> 24);
        }
    }
}

TextSize naturalSize(const AttributedString &text) {
    return TextLayout(text, kUnlimitedExtent, kUnlimitedExtent).usedSize();
}

size_t wordCount(std::u16string_view text) {
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator *words =
        ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar *>(text.data()), int32_t(text.size()), &status);
    if (U_FAILURE(status)) return 0;
    size_t count = 0;
    ubrk_first(words);
    while (ubrk_next(words) != UBRK_DONE)
        if (ubrk_getRuleStatus(words) >= UBRK_WORD_NONE_LIMIT) ++count;
    ubrk_close(words);
    return count;
}

void blurMask(uint8_t *mask, int width, int height, int stride, int radius) {
    if (radius < 1 || width <= 0 || height <= 0) return;
    std::vector<uint8_t> line(size_t(std::max(width, height)));
    auto pass = [&](int count, int length, auto at) {
        for (int n = 0; n < count; ++n) {
            for (int i = 0; i < length; ++i)
                line[size_t(i)] = *at(n, i);
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[size_t(std::clamp(i, 0, length - 1))];
            for (int i = 0; i < length; ++i) {
                *at(n, i) = uint8_t(sum / (2 * radius + 1));
                sum += line[size_t(std::min(i + radius + 1, length - 1))] -
                       line[size_t(std::max(i - radius, 0))];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(height, width, [&](int y, int x) { return mask + size_t(y) * size_t(stride) + size_t(x); });
        pass(width, height, [&](int x, int y) { return mask + size_t(y) * size_t(stride) + size_t(x); });
    }
}

} // namespace zuv::text
