/*
 * Builds a lower third from a fixed table in which each row describes one component. build() walks
 * the rows in order, prepares the input its kind needs, has the composition make the component,
 * then applies the frame, the rotation and the optional restyling and fade. The table is also the
 * yardstick for success: callers compare the size of the result with rows().
 */
#include "apps/ZUVDemoChannel/LowerThird.h"

#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/RichFontValue.h"

namespace lowerthird {

// Built on the first call and shared from then on, so the reference stays valid between calls.
const std::vector<Row> &rows() {
    static const std::vector<Row> table = {
        {.what = "the bar, a 560 x 80 picture narrowed with a handle",
         .kind = Kind::Picture,
         .frame = {60, 60, 458.5f, 80},
         .colour = kBarRed,
         .pixelsWide = 560,
         .pixelsHigh = 80,
         .fadesIn = true},
        {.what = "the headline in a 464 x 88 frame, restyled",
         .kind = Kind::Text,
         .frame = {70, 56, 464, 88},
         .colour = kHeadlineYellow,
         .ground = kBarRed,
         .text = "Breaking News",
         .restyled = true},
        {.what = "a caption in a 388.5 x 62 frame",
         .kind = Kind::Text,
         .frame = {60, 160, 388.5f, 62},
         .colour = kCaptionWhite,
         .text = "Tonight at ten"},
        {.what = "a 200 x 60 picture turned on end in a 120 x 36 frame",
         .kind = Kind::Picture,
         .frame = {590, 220, 120, 36},
         .rotation = 90,
         .colour = kTurnedBlue,
         .pixelsWide = 200,
         .pixelsHigh = 60},
        {.what = "a movie", .kind = Kind::Movie, .frame = {520, 380, 200, 112.5f}},
    };
    return table;
}

// Four bytes a pixel in blue, green, red, alpha order, fully opaque. The sizes are widened before
// multiplying; 560 x 80 gives 179200 bytes.
zuv::Image plainPicture(int width, int height, const Rgb &c) {
    zuv::Image p;
    p.width = width;
    p.height = height;
    p.bgra.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < p.bgra.size(); i += 4) {
        p.bgra[i] = uint8_t(c.b);
        p.bgra[i + 1] = uint8_t(c.g);
        p.bgra[i + 2] = uint8_t(c.r);
        p.bgra[i + 3] = 255;
    }
    return p;
}

// Scales channels from 0..255 to 0..1, so 51 becomes 0.2; the conversion to float comes before the
// division to keep the fraction.
zuv::Value colourValue(const Rgb &c) {
    return ivrent::colorValue(float(c.r) / 255, float(c.g) / 255, float(c.b) / 255, 1);
}

std::vector<QuartzComponent *> build(Composition &composition, const std::string &standardComponents,
                                     const std::string &moviePath) {
    std::vector<QuartzComponent *> made;
    for (const Row &row : rows()) {
        zuv::Value::Dictionary inputs;
        std::string file;
        switch (row.kind) {
        case Kind::Picture:
            file = "ImageComponent";
            // The pixel size is independent of the frame set below: the 200 x 60 picture shrinks
            // evenly by 0.6 to 120 x 36, while the 560 x 80 bar is squeezed in width alone.
            inputs["Image"] = ivrent::imageValue(plainPicture(row.pixelsWide, row.pixelsHigh, row.colour));
            break;
        case Kind::Text:
            file = "TextComponent";
            inputs["Text"] = zuv::Value(row.text);
            break;
        case Kind::Movie:
            file = "MovieComponent";
            inputs["Movie_Path"] = zuv::Value(moviePath);
            break;
        }
        QuartzComponent *c = composition.addComponenWithQuartzCompositionFile(
            standardComponents + "/" + file + ".qtz", &inputs);
        // Every failure returns an empty list, but components added by earlier rows stay in the
        // composition, so the caller must not keep it as finished.
        if (!c) return {};
        c->setWidth(row.frame.width);
        c->setHeight(row.frame.height);
        c->setOriginX(row.frame.x);
        c->setOriginY(row.frame.y);
        c->setZRotation(row.rotation);
        if (row.restyled) {
            Attribute *style = c->attributeForKey("Text_Rich_Font_Name");
            if (!style) return {};
            // Starts from the component's current style and replaces just the font and colour, so
            // the rest of the style is carried over when it is archived again.
            RichFontValue font = RichFontValue::fromArchive(style->currentValue());
            font.setFont({kHeadlineFont, kHeadlineSize});
            font.setColor(colourValue(row.colour));
            c->setValueForKey(font.archive(), "Text_Rich_Font_Name");
        }
        if (row.fadesIn) {
            Attribute *opacity = c->attributeForKey("opacity");
            if (!opacity) return {};
            // The attribute is made animateable and its "values" entry emptied before the two
            // points go in: opacity 0 at time 0 and 1 at time 1.
            opacity->setAnimateable(true);
            opacity->setValue(zuv::Value(), "values");
            opacity->setValueForTimepoint(zuv::Value(0.0), 0);
            opacity->setValueForTimepoint(zuv::Value(1.0), 1);
        }
        made.push_back(c);
    }
    composition.clearSelection();
    return made;
}

} // namespace lowerthird
