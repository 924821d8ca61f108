/*
 * Splits rich text into paragraphs, builds one Pango layout for each and paints them through Cairo
 * into a caller's RGBA bitmap. The constructor measures: it fills lists of paragraphs, layouts and
 * tops that share one index, and the size queries and drawRGBA go by them. Runs count in UTF-16
 * units while Pango counts UTF-8 bytes, so bytesOf makes an offset table that attributesOf needs.
 * Drawing converts the bitmap to Cairo's pixels, paints a blurred shadow mask, then the text, and
 * converts back. layoutOfVisibleStart and naturalSize build on the class; wordCount uses ICU
 * alone.
 */
#include "platform/text/ZUVTextLayout.h"

#include "platform/text/ZUVTextFonts.h"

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
// Stands in for a run without a font or with a size of zero or less, and is the least value
// largestLineOf returns.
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

// Tests against half of kUnlimitedExtent, not for equality, so a huge extent that lost some
// precision still means no limit. Zero, negative and NaN extents mean no limit too.
bool limited(double extent) {
    return extent > 0 && extent < kUnlimitedExtent / 2;
}

// Clamps first, as a component outside 0 to 1 would not fit 16 bits: 1.5 gives 65535, 0.5 gives
// 32768.
guint16 channel(float v) {
    return guint16(std::lround(std::clamp(double(v), 0.0, 1.0) * 65535));
}

// The range is set before inserting because the list is ordered by start index. The list then owns
// the attribute, so callers free nothing. end is exclusive.
void insert(PangoAttrList *list, PangoAttribute *attribute, guint start, guint end) {
    attribute->start_index = start;
    attribute->end_index = end;
    pango_attr_list_insert(list, attribute);
}

// The Pango attributes of the runs; byte offsets of the UTF-8 text by UTF-16
// index. For the shadow's pass, runs without a shadow leave no ink.
PangoAttrList *attributesOf(const AttributedString &text, const std::vector<size_t> &offsets,
                            bool shadowPass = false) {
    PangoAttrList *list = pango_attr_list_new();
    // Spares a second faceForName call for a name within this text; a name without a face is kept
    // as an empty optional, so its failure is remembered as well.
    std::map<std::string, std::optional<FontFace>> faces;
    for (const AttributedString::Run &run : text.runs()) {
        // Needs offsets to have one entry more than the text has units, since the last run ends at
        // the text's length. For "é!" the table is {0, 2, 3}, and a run over the first unit covers
        // bytes 0 to 2.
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
            // Without a face Pango picks the family, but the run keeps its size. Absolute sizes
            // are in device units, so no screen resolution scales them: 12 becomes 12288.
            insert(list, pango_attr_size_new_absolute(int(size * PANGO_SCALE)), start, end);
        }
        const Color fg = a.foregroundColor.value_or(Color::rgb(0, 0, 0, 1));
        insert(list, pango_attr_foreground_new(channel(fg.red), channel(fg.green), channel(fg.blue)), start,
               end);
        // Pango's renderer takes an alpha of 0 as not set, so 1 of 65535 is used; in the 8-bit
        // mask that rounds to 0.
        if (shadowPass && !a.shadow) {
            // placed as in the text, but without ink
            insert(list, pango_attr_foreground_alpha_new(1), start, end);
            // Kern changes the advances, so even a run without ink needs it, or the shadowed runs
            // after it on the line would start at another x than in the text.
            if (a.kern && *a.kern != 0)
                insert(list, pango_attr_letter_spacing_new(int(*a.kern * PANGO_SCALE)), start, end);
            continue;
        }
        // Pango keeps opacity apart from the colour, so it takes an attribute of its own.
        insert(list, pango_attr_foreground_alpha_new(channel(fg.alpha)), start, end);
        // Only the low byte says whether there is a line and which one; higher bits are ignored. A
        // non-zero value other than kUnderlineStyleDouble draws a single line.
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
        // Only an equal, positive minimum and maximum fix the height: 20 and 20 set 20480 Pango
        // units, 10 and 20 set nothing and leave the font's own line height.
        if (a.paragraphStyle && a.paragraphStyle->minimumLineHeight > 0 &&
            a.paragraphStyle->minimumLineHeight == a.paragraphStyle->maximumLineHeight)
            insert(
                list,
                pango_attr_line_height_new_absolute(int(a.paragraphStyle->maximumLineHeight * PANGO_SCALE)),
                start, end);
    }
    // The caller holds the one reference and must unref the list.
    return list;
}

// A paragraph: its text without its line break, and the attributes that set
// its paragraph style (those of its first character, or of its line break
// when it is empty).
struct Paragraph {
    AttributedString text;
    TextAttributes attributes;
    bool trailing = false; // the empty line after a final line break: height only
};

// "a\n\nb" gives "a", "" and "b"; "a\n" gives "a" and an empty trailing entry; an empty text gives
// none. The trailing entry makes a final line break add a line's height.
std::vector<Paragraph> paragraphsOf(const AttributedString &text) {
    std::vector<Paragraph> paragraphs;
    const std::u16string &units = text.string();
    size_t start = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        // Other characters, '\r' among them, stay in the paragraph's text and are left to Pango.
        if (units[i] != u'\n' && units[i] != u'\u2029') continue;
        paragraphs.push_back({text.substring(start, i - start), text.attributesAt(i == start ? i : start)});
        start = i + 1;
    }
    if (start < units.size())
        paragraphs.push_back({text.substring(start, units.size() - start), text.attributesAt(start)});
    else if (!units.empty())
        paragraphs.push_back({AttributedString(), text.attributesAt(units.size() - 1), true});
    return paragraphs;
}

// The text as UTF-8 and the byte offset of each UTF-16 index.
std::string bytesOf(const std::u16string &units, std::vector<size_t> &offsets) {
    // One entry more than units, so the end of the text has an offset too.
    offsets.assign(units.size() + 1, 0);
    std::string bytes;
    for (size_t i = 0; i < units.size(); ++i) {
        offsets[i] = bytes.size();
        const char16_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            bytes += utf8(std::u16string_view(units).substr(i, 2));
            // Both halves of a pair get an entry, the second pointing past the character: a,
            // U+1F600, b gives {0, 1, 5, 5, 6}. A run boundary between the halves therefore never
            // cuts a UTF-8 sequence.
            offsets[++i] = bytes.size();
        } else {
            // a lone surrogate becomes a character Pango takes
            bytes += utf8(std::u16string(1, (u >= 0xD800 && u < 0xE000) ? u'\uFFFD' : u));
        }
    }
    offsets[units.size()] = bytes.size();
    return bytes;
}

} // namespace

// What a layout keeps from construction to drawing. paragraphs, layouts and tops must stay equally
// long and in the same order, since drawing and indent() pair them by index.
struct TextLayout::Impl {
    using Layout = std::unique_ptr<PangoLayout, ObjectFree>;
    AttributedString text;
    // The width shapes the lines. The height limits no layout: only visibleHeight reads it.
    double width = kUnlimitedExtent, height = kUnlimitedExtent;
    // The attributes at index 0. drawRGBA takes the stroke, the obliqueness and the font size that
    // scales the stroke from here.
    TextAttributes first;
    std::vector<Paragraph> paragraphs;
    // One layout per paragraph on a one-pixel surface: measured here, drawn later.
    Surface probe;
    // The context each layout is made from; drawRGBA ties the layouts to its own context later.
    // Must exist before make() is called.
    Cairo probeCairo;
    std::vector<Layout> layouts;
    // The y of each paragraph's top in pixels from the top of the text, with the line spacing of
    // the paragraphs above included.
    std::vector<double> tops;
    double totalHeight = 0, widest = 0;
    // The shadow of the first run that has one: every run with a shadow casts it.
    std::optional<Shadow> shadow;

    static ParagraphStyle styleOf(const Paragraph &p) {
        return p.attributes.paragraphStyle.value_or(ParagraphStyle{});
    }

    // Whether the paragraph's lines break at the container's width.
    bool wraps(const Paragraph &p) const {
        // The truncating modes count as wrapping, since Pango needs a width to ellipsize at. Clip
        // keeps its lines whole and gets no width, so indent() aligns it instead.
        return limited(width) && styleOf(p).lineBreakMode != LineBreakMode::Clip;
    }

    // The constructor calls this for the layouts it measures, and drawRGBA calls it with
    // shadowPass for a second set. Reads width through wraps(), so width must be set first.
    Layout make(const Paragraph &p, bool shadowPass = false) const {
        Layout l(pango_cairo_create_layout(probeCairo.get()));
        std::vector<size_t> offsets;
        const std::string bytes = bytesOf(p.text.string(), offsets);
        pango_layout_set_text(l.get(), bytes.c_str(), int(bytes.size()));
        PangoAttrList *attributes = attributesOf(p.text, offsets, shadowPass);
        pango_layout_set_attributes(l.get(), attributes);
        // The layout holds its own reference to the list, so this one is given back.
        pango_attr_list_unref(attributes);
        // an empty line is as high as the font of its line break
        if (p.text.empty()) {
            // An empty string has no character to carry attributes, so they are built over one
            // space, bytes 0 to 1. The layout's own text stays empty and adds no width.
            const AttributedString lineBreak(u" ", p.attributes);
            std::vector<size_t> one{0, 1};
            PangoAttrList *font = attributesOf(lineBreak, one);
            pango_layout_set_text(l.get(), "", 0);
            pango_layout_set_attributes(l.get(), font);
            pango_attr_list_unref(font);
        }
        const ParagraphStyle style = styleOf(p);
        switch (style.alignment) {
        case TextAlignment::Center:
            pango_layout_set_alignment(l.get(), PANGO_ALIGN_CENTER);
            break;
        case TextAlignment::Right:
            pango_layout_set_alignment(l.get(), PANGO_ALIGN_RIGHT);
            break;
        case TextAlignment::Justified:
            // Alignment stays at Pango's default, left, which is what the paragraph's last,
            // unstretched line shows.
            pango_layout_set_justify(l.get(), TRUE);
            break;
        default:
            pango_layout_set_alignment(l.get(), PANGO_ALIGN_LEFT);
            break;
        }
        // This is the space between lines inside the paragraph; the constructor adds the space
        // after it.
        if (style.lineSpacing > 0) pango_layout_set_spacing(l.get(), int(style.lineSpacing * PANGO_SCALE));
        if (wraps(p)) {
            // The cap keeps the product within an int: 1e6 pixels are 1.024e9 Pango units, while a
            // width that passes limited() can be far larger.
            pango_layout_set_width(l.get(), int(std::min(width, 1e6) * PANGO_SCALE));
            switch (style.lineBreakMode) {
            case LineBreakMode::CharWrap:
                pango_layout_set_wrap(l.get(), PANGO_WRAP_CHAR);
                break;
            case LineBreakMode::TruncateHead:
                // No layout height is set, so Pango shortens an ellipsized paragraph to a single
                // line.
                pango_layout_set_ellipsize(l.get(), PANGO_ELLIPSIZE_START);
                break;
            case LineBreakMode::TruncateMiddle:
                pango_layout_set_ellipsize(l.get(), PANGO_ELLIPSIZE_MIDDLE);
                break;
            case LineBreakMode::TruncateTail:
                pango_layout_set_ellipsize(l.get(), PANGO_ELLIPSIZE_END);
                break;
            default:
                // Breaks between words, and inside a word only when the word alone is too wide for
                // the line.
                pango_layout_set_wrap(l.get(), PANGO_WRAP_WORD_CHAR);
                break;
            }
        }
        return l;
    }

    // How far right a paragraph that does not wrap starts, by its alignment in a limited width.
    double indent(size_t index) const {
        const Paragraph &p = paragraphs[index];
        // A paragraph that wraps is aligned by Pango inside its width, so shifting it here would
        // align it twice.
        if (wraps(p) || !limited(width)) return 0;
        PangoRectangle logical{};
        pango_layout_get_extents(layouts[index].get(), nullptr, &logical);
        // Negative when the line is wider than the container. With a width of 100 and a line of
        // 160, free is -60: centred text starts at -30 and right-aligned text at -60, sticking out
        // on the left.
        const double free = width - double(logical.width) / PANGO_SCALE;
        switch (styleOf(p).alignment) {
        case TextAlignment::Center:
            return free / 2;
        case TextAlignment::Right:
            return free;
        default:
            return 0;
        }
    }
};

TextLayout::TextLayout(const AttributedString &text, double width, double height)
    : impl_(std::make_unique<Impl>()) {
    Impl &d = *impl_;
    d.text = text;
    d.width = width;
    d.height = height;
    d.first = text.attributesAt(0);
    d.paragraphs = paragraphsOf(text);
    for (const AttributedString::Run &run : text.runs())
        if (run.attributes.shadow) {
            d.shadow = run.attributes.shadow;
            break;
        }
    // Measuring paints nothing, so one pixel is enough.
    d.probe.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    d.probeCairo.reset(cairo_create(d.probe.get()));
    for (size_t i = 0; i < d.paragraphs.size(); ++i) {
        d.layouts.push_back(d.make(d.paragraphs[i]));
        PangoRectangle logical{};
        pango_layout_get_extents(d.layouts.back().get(), nullptr, &logical);
        // Spacing belongs to the paragraph above and is added only when another follows. Two
        // paragraphs 14 high with a spacing of 4 get tops 0 and 18 and a total of 32.
        if (i > 0) d.totalHeight += Impl::styleOf(d.paragraphs[i - 1]).lineSpacing;
        d.tops.push_back(d.totalHeight);
        d.totalHeight += double(logical.height) / PANGO_SCALE;
        // Logical extents, in Pango units, hold the advances and line heights rather than the ink,
        // so slanted or stroked glyphs may reach beyond them.
        d.widest = std::max(d.widest, double(logical.width) / PANGO_SCALE);
    }
}

TextLayout::~TextLayout() = default;

TextSize TextLayout::usedSize() const {
    if (impl_->text.empty()) return {};
    TextSize size{impl_->widest, impl_->totalHeight};
    // Clipped lines can be wider than the container; the reported width stops at its edge.
    if (limited(impl_->width)) size.width = std::min(size.width, impl_->width);
    return size;
}

// Counts the lines after wrapping. An empty paragraph counts as one line but the trailing entry as
// none: "a\n\nb" gives 3 and "a\n" gives 1.
int TextLayout::lineFragmentCount() const {
    int count = 0;
    for (size_t i = 0; i < impl_->paragraphs.size(); ++i)
        if (!impl_->paragraphs[i].trailing) count += pango_layout_get_line_count(impl_->layouts[i].get());
    return count;
}

// Cuts at the container's edge, not between lines: 50 used in a height of 40 gives 40, even if
// that falls within a line.
double TextLayout::visibleHeight() const {
    const double used = usedSize().height;
    return limited(impl_->height) ? std::min(used, impl_->height) : used;
}

// Although const, this ties the shared Pango layouts to its own Cairo context, so two calls on one
// TextLayout must not run at the same time.
void TextLayout::drawRGBA(uint8_t *rgba, int32_t width, int32_t height, double left, double top) const {
    const Impl &d = *impl_;
    if (!rgba || width <= 0 || height <= 0 || d.text.empty()) return;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // Cairo reports a failed surface by its status, not by null. Returning here leaves the
    // caller's bitmap as it was.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
    // Cairo's pixels are native-endian words with alpha in the high byte
    uint8_t *data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int32_t y = 0; y < height; ++y) {
        uint32_t *to = reinterpret_cast<uint32_t *>(data + size_t(y) * size_t(stride));
        // Multiplied as size_t, since a large bitmap's byte offset can exceed 32 bits.
        const uint8_t *from = rgba + size_t(y) * size_t(width) * 4;
        // Both sides are premultiplied, so bytes only change places: 10 20 30 FF in hex becomes
        // the word FF102030.
        for (int32_t x = 0; x < width; ++x, from += 4)
            to[x] = uint32_t(from[3]) << 24 | uint32_t(from[0]) << 16 | uint32_t(from[1]) << 8 | from[2];
    }
    // The pixels were written without Cairo's knowledge, so it must be told before it draws on
    // them.
    cairo_surface_mark_dirty(surface.get());
    Cairo cr(cairo_create(surface.get()));
    const TextAttributes &first = d.first;
    const double size = first.font && first.font->size > 0 ? first.font->size : kDefaultFontSize;
    // obliqueness leans the glyphs about each paragraph's top: x moves by -obliqueness per pixel down
    cairo_matrix_t shear;
    cairo_matrix_init(&shear, 1, 0, -first.obliqueness.value_or(0), 1, 0, 0);
    // Runs draw(layout) for every paragraph at its place, moved by dx and dy.
    auto each = [&](cairo_t *c, double dx, double dy, const std::vector<Impl::Layout> &layouts, auto draw) {
        for (size_t i = 0; i < d.paragraphs.size(); ++i) {
            if (d.paragraphs[i].trailing) continue;
            PangoLayout *layout = layouts[i].get();
            cairo_save(c);
            // Moving comes before slanting, so the slant starts from the paragraph's own top. The
            // other way round, lower paragraphs would drift further sideways.
            cairo_translate(c, left + dx + d.indent(i), top + d.tops[i] + dy);
            cairo_transform(c, &shear);
            // The layout was made for another context; this brings it in line with the matrix and
            // font options of the one drawn to, and so has to follow the transform.
            pango_cairo_update_layout(c, layout);
            cairo_move_to(c, 0, 0);
            draw(c, layout);
            cairo_restore(c);
        }
    };

    // Painted before the text, so the glyphs cover their shadow.
    if (d.shadow) {
        const Shadow &s = *d.shadow;
        std::vector<Impl::Layout> shadowLayouts;
        // Includes the trailing paragraph, though it is not drawn, to keep the indexes equal to
        // those of d.paragraphs.
        for (const Paragraph &p : d.paragraphs)
            shadowLayouts.push_back(d.make(p, true));
        // Cairo accepts only its own row alignment: a width of 5 gives rows of 8 bytes.
        const int maskStride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
        // Declared before the surface, which uses this memory without owning it, and so destroyed
        // after it.
        std::vector<uint8_t> maskBytes(size_t(maskStride) * size_t(height), 0);
        Surface mask(cairo_image_surface_create_for_data(maskBytes.data(), CAIRO_FORMAT_A8, width, height,
                                                         maskStride));
        {
            Cairo mc(cairo_create(mask.get()));
            // The shadow's y offset grows upwards and Cairo's y downwards, hence the minus: an
            // offset of (2, -3) moves the shadow 2 right and 3 down.
            each(mc.get(), s.offsetX, -s.offsetY, shadowLayouts,
                 [](cairo_t *c, PangoLayout *l) { pango_cairo_show_layout(c, l); });
        }
        // Drawing must reach the bytes before blurMask changes them, and the surface must be
        // marked dirty before Cairo reads them again.
        cairo_surface_flush(mask.get());
        // The box radius is half the blur radius, rounded: 5 gives 3. A blur radius below 1 gives
        // 0, which leaves the shadow sharp.
        blurMask(maskBytes.data(), width, height, maskStride, int(std::lround(s.blurRadius / 2)));
        cairo_surface_mark_dirty(mask.get());
        cairo_save(cr.get());
        // The mask holds coverage only, so the colour comes from the shadow, and its alpha
        // multiplies that of the mask.
        cairo_set_source_rgba(cr.get(), s.color.red, s.color.green, s.color.blue, s.color.alpha);
        cairo_mask_surface(cr.get(), mask.get(), 0, 0);
        cairo_restore(cr.get());
    }
    const double stroke = first.strokeWidth.value_or(0);
    const Color strokeColour =
        first.strokeColor.value_or(first.foregroundColor.value_or(Color::rgb(0, 0, 0, 1)));
    each(cr.get(), 0, 0, d.layouts, [&](cairo_t *c, PangoLayout *l) {
        // a positive stroke width draws the outline only, a negative one fills and outlines
        if (stroke <= 0) pango_cairo_show_layout(c, l);
        if (stroke != 0) {
            // The path starts at the current point, so it is put back at the paragraph's origin
            // whatever the fill did.
            cairo_move_to(c, 0, 0);
            pango_cairo_layout_path(c, l);
            cairo_set_source_rgba(c, strokeColour.red, strokeColour.green, strokeColour.blue,
                                  strokeColour.alpha);
            cairo_set_line_width(c, std::fabs(stroke) * size / 100);
            cairo_stroke(c);
        }
    });
    // Pending drawing must be in memory before the pixels are read directly.
    cairo_surface_flush(surface.get());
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

namespace {

// The largest font size and line spacing of the runs that begin before the end.
double largestLineOf(const AttributedString &text, size_t end) {
    double largest = kDefaultFontSize;
    for (const AttributedString::Run &run : text.runs()) {
        // Relies on runs being in order of location.
        if (run.location >= end) break;
        const TextAttributes &a = run.attributes;
        // Spacing and line height are added, so a line with both is not reckoned too low: 4 and 20
        // count as 24 beside a font of 16.
        const double spacing = a.paragraphStyle ? a.paragraphStyle->lineSpacing + a.paragraphStyle->maximumLineHeight : 0;
        largest = std::max({largest, a.font ? a.font->size : 0.0, spacing});
    }
    return largest;
}

} // namespace

// The result may hold only a prefix, so its usedSize and lineFragmentCount then describe that
// prefix and not the text.
std::unique_ptr<TextLayout> layoutOfVisibleStart(const AttributedString &text, double width, double height) {
    // Ever longer starts, each four times the last, until one reaches three of
    // its largest lines below the container: the lines above a cut break as in
    // the whole text, so what shows is what the whole text would show.
    constexpr size_t kFirstStart = 4096;
    size_t length = std::min(text.length(), kFirstStart);
    for (;;) {
        // no cut between the two halves of a surrogate pair
        if (length < text.length() && text.string()[length - 1] >= 0xD800 && text.string()[length - 1] < 0xDC00)
            ++length;
        // Also ends the loop, as length grows until it reaches the whole text. Without a height
        // limit everything shows, so nothing is cut.
        if (length >= text.length() || !limited(height)) return std::make_unique<TextLayout>(text, width, height);
        auto layout = std::make_unique<TextLayout>(text.substring(0, length), width, height);
        // Reckons a line as 1.5 times its largest size: a height of 600 with size 16 asks for 672.
        if (layout->usedSize().height >= height + 3 * 1.5 * largestLineOf(text, length)) return layout;
        // Since each try is four times the last, all earlier tries together cost about a third of
        // the final one.
        length = std::min(text.length(), length * 4);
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
    // The rule status describes the segment that ends at the boundary just reached; spaces and
    // punctuation rank below the limit. "Hello, world!" has five segments and counts 2.
    while (ubrk_next(words) != UBRK_DONE)
        if (ubrk_getRuleStatus(words) >= UBRK_WORD_NONE_LIMIT) ++count;
    ubrk_close(words);
    return count;
}

// Works in place. Beyond an edge the edge pixel is repeated, so the window always holds 2 * radius
// + 1 values and the divisor stays right. A radius below 1 changes nothing.
void blurMask(uint8_t *mask, int width, int height, int stride, int radius) {
    if (radius < 1 || width <= 0 || height <= 0) return;
    std::vector<uint8_t> line(size_t(std::max(width, height)));
    // Blurs count lines of length pixels each; at(n, i) finds pixel i of line n, so the same code
    // serves rows and columns.
    auto pass = [&](int count, int length, auto at) {
        for (int n = 0; n < count; ++n) {
            // Works from a copy, because the window still has to subtract values that the output
            // has already overwritten.
            for (int i = 0; i < length; ++i)
                line[size_t(i)] = *at(n, i);
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[size_t(std::clamp(i, 0, length - 1))];
            for (int i = 0; i < length; ++i) {
                *at(n, i) = uint8_t(sum / (2 * radius + 1));
                // Slides the window by one pixel, so the cost does not grow with the radius. With
                // radius 1, 0 0 90 0 0 becomes 0 30 30 30 0.
                sum += line[size_t(std::min(i + radius + 1, length - 1))] -
                       line[size_t(std::max(i - radius, 0))];
            }
        }
    };
    // Repeated box blurs come close to a Gaussian.
    for (int round = 0; round < 3; ++round) {
        pass(height, width, [&](int y, int x) { return mask + size_t(y) * size_t(stride) + size_t(x); });
        pass(width, height, [&](int x, int y) { return mask + size_t(y) * size_t(stride) + size_t(x); });
    }
}

} // namespace zuv::text
