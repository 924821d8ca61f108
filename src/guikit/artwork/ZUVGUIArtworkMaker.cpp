// Draws the first kit's artwork into its bundle's resources at build time:
// the PNG of every stretched bitmap and layer the skin file names, the kit's
// bitmaps and the colour profile "Cinema HD-42483D8.icc" (P3 primaries,
// gamma 2.2). Usage: ZUVGUIArtworkMaker <ZUVGUI.xml> <resource folder>.
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QColorSpace>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

// Set by main before the first save. save adds the slash itself.
std::string folder;

// Case counts, and the glyph choice relies on it: "CheckboxUnchecked" does not contain "Checked"
// and so gets no tick.
bool contains(const std::string &name, const char *part) { return name.find(part) != std::string::npos; }

// Returns false when the file cannot be written, for example because the folder does not exist; it
// is not created here.
bool save(const QImage &image, const std::string &name) {
    return image.save(QString::fromStdString(folder + "/" + name + ".png"));
}

// The first match wins, so the order is part of the rule: a name with both "Sunken" and "Blue"
// gets the dark blue, and one with "Selected" and "Red" gets the red rather than the selected
// grey.
QColor baseColorOf(const std::string &name) {
    if (contains(name, "Sunken") && contains(name, "Blue")) return QColor(29, 49, 67);
    if (contains(name, "Blue")) return QColor(60, 120, 210);
    if (contains(name, "Red")) return QColor(200, 50, 40);
    if (contains(name, "Green")) return QColor(50, 190, 80);
    if (contains(name, "Yellow")) return QColor(230, 200, 50);
    if (contains(name, "Sunken") || contains(name, "Slot")) return QColor(24, 24, 24);
    if (contains(name, "Selected")) return QColor(90, 90, 90);
    return QColor(70, 70, 70);
}

// A stretched bitmap's PNG: a rounded, vertically shaded body whose size
// leaves room for its margins and a middle to stretch. Layers of one bitmap
// share its margins, so each layer is drawn at its bitmap's size.
QImage stretchedPNG(const std::string &name, const zuv::XMLNode &element) {
    // The order is left, right, top, bottom. A side that is absent or whose text is no number
    // counts as 0, a margin without a name is skipped, and of two for the same side the later one
    // holds.
    double margins[4] = {0, 0, 0, 0};
    for (const auto &margin : element.elementsForName("Margin")) {
        const std::string *side = margin->attribute("name");
        const double value = std::atof(margin->stringValue().c_str());
        if (!side) continue;
        if (*side == "left") margins[0] = value;
        if (*side == "right") margins[1] = value;
        if (*side == "top") margins[2] = value;
        if (*side == "bottom") margins[3] = value;
    }
    // Margins of 6, 6, 4 and 4 give 20 by 16, and no margins give 8 by 8, so there is always a
    // middle of at least 8 pixels each way to stretch.
    const int w = int(margins[0] + margins[1]) + 8, h = int(margins[2] + margins[3]) + 8;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Set in by half a pixel so that the outline, one pixel wide and centred on the edge, covers
    // whole pixels instead of blurring over two.
    const QRectF body(0.5, 0.5, w - 1, h - 1);
    if (contains(name, "Halo")) { // a grey glow: bright at the rim, for a screen blend
        // Both rounded rects go into one path: under its default odd-even rule the inner one
        // becomes a hole, and just a rim 3 pixels wide is filled.
        QPainterPath ring;
        ring.addRoundedRect(body, 5, 5);
        ring.addRoundedRect(body.adjusted(3, 3, -3, -3), 3, 3);
        p.fillPath(ring, QColor(160, 160, 160));
        return image;
    }
    // Multiplied, a grey of 150 keeps about 59 percent of the light at the top, and 60 about 24
    // percent at the bottom.
    if (contains(name, "PressedShade")) { // a grey shade for a multiply blend
        QLinearGradient shade(0, 0, 0, h);
        shade.setColorAt(0, QColor(150, 150, 150));
        shade.setColorAt(1, QColor(60, 60, 60));
        p.fillRect(image.rect(), shade);
        return image;
    }
    if (contains(name, "Separator")) {
        p.fillRect(image.rect(), QColor(12, 12, 12));
        p.fillRect(QRect(0, h / 2, w, 1), QColor(90, 90, 90));
        return image;
    }
    const QColor base = baseColorOf(name);
    // Sunken bodies run from dark to light and raised ones from light to dark, which makes the
    // first look pressed in. The sunken base of 24 becomes about 18 at the top and 31 at the
    // bottom.
    const bool sunken = contains(name, "Sunken") || contains(name, "Slot");
    const bool transparent = contains(name, "Transparent");
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, sunken ? base.darker(130) : base.lighter(150));
    gradient.setColorAt(1, sunken ? base.lighter(130) : base.darker(115));
    p.setPen(QPen(sunken ? QColor(0, 0, 0) : base.darker(180), 1));
    // The opacity stays on the painter for all that follows, the pressed shade included: its alpha
    // of 60 then acts like 36 at an opacity of 0.6.
    if (transparent) p.setOpacity(contains(name, "Light") ? 0.35 : 0.6);
    const double radius = contains(name, "Round") || contains(name, "Knob") || contains(name, "Large") ? 5 : 2;
    p.setBrush(gradient);
    p.drawRoundedRect(body, radius, radius);
    if (contains(name, "Pushed") || contains(name, "Pressed")) p.fillRect(body, QColor(0, 0, 0, 60));
    return image;
}

// The kit's bitmaps: small glyphs on transparent ground.
QImage bitmapPNG(const std::string &name) {
    // Returns before the shared setup below because it is not square. The loop writes both columns
    // of each row, so the image needs no clearing first.
    if (name == "TransparentButtonSeparator") { // a thin upright rule: a dark line beside a light one
        QImage rule(2, 16, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < rule.height(); ++y) {
            rule.setPixelColor(0, y, QColor(0, 0, 0, 110));
            rule.setPixelColor(1, y, QColor(255, 255, 255, 45));
        }
        return rule;
    }
    const bool large = contains(name, "Panel") || contains(name, "Alert");
    // The pop-up button's arrow sits in the last ten points of the button.
    const bool dropDown = name == "DropDownIcon";
    // The glyphs below mix s with fixed coordinates that suit these sizes: the tick and the arrows
    // expect 12, the alert marks 32. Changing a size means checking those numbers too.
    const int s = large ? 32 : dropDown ? 8 : 12;
    QImage image(s, s, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor ink(225, 225, 225);
    p.setBrush(ink);
    // Points right: x0 is the upright base and x1 the tip at half height. Play has its base at 3
    // and its tip at 10.
    auto triangle = [&](double x0, double x1) {
        QPainterPath path;
        path.moveTo(x0, 2);
        path.lineTo(x1, s / 2.0);
        path.lineTo(x0, s - 2);
        path.closeSubpath();
        p.drawPath(path);
    };
    // Tests run in order and the first hit draws. Later ones look for parts of a name, so a new
    // name must not contain a part that an earlier branch claims.
    if (name == "Play") triangle(3, s - 2);
    else if (name == "Pause") {
        p.drawRect(QRectF(2.5, 2, 2.5, s - 4));
        p.drawRect(QRectF(s - 5, 2, 2.5, s - 4));
    } else if (name == "Stop") p.drawRect(QRectF(2, 2, s - 4, s - 4));
    else if (name == "Eject") {
        QPainterPath path;
        path.moveTo(s / 2.0, 2);
        path.lineTo(s - 2, 7);
        path.lineTo(2, 7);
        path.closeSubpath();
        p.drawPath(path);
        p.drawRect(QRectF(2, 8.5, s - 4, 1.5));
    } else if (contains(name, "Forwards") || contains(name, "Backwards")) {
        // The last character is the number of triangles, so these names must end in a digit from 1
        // to 9. For "Forwards3" the step is 10 / 3, and the triangles span 1 to 4.33, 4.33 to 7.67
        // and 7.67 to 11.
        const int count = name.back() - '0';
        const double step = (s - 2.0) / count;
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            const double x0 = 1 + i * step, x1 = x0 + step;
            const bool forwards = contains(name, "Forwards");
            // Backwards swaps base and tip within the same span, so both directions fill the same
            // columns.
            path.moveTo(forwards ? x0 : x1, 2);
            path.lineTo(forwards ? x1 : x0, s / 2.0);
            path.lineTo(forwards ? x0 : x1, s - 2);
            path.closeSubpath();
            p.drawPath(path);
        }
    } else if (contains(name, "StatusLight") || contains(name, "Playlist")) {
        // Green is what remains: "StatusLightOK" and "PlaylistChained" match none of the tests.
        // "PlaylistLockedIcon" turns red, "PlaylistTimed" amber and "PlaylistLoops" blue.
        const QColor light = contains(name, "Error") || contains(name, "Locked")   ? QColor(220, 60, 50)
                             : contains(name, "Pending") || contains(name, "Timed") ? QColor(240, 190, 40)
                             : contains(name, "Loops")                              ? QColor(80, 160, 240)
                                                                                    : QColor(60, 200, 90);
        p.setBrush(light);
        p.drawEllipse(QRectF(1.5, 1.5, s - 3, s - 3));
    } else if (contains(name, "Checkbox")) {
        // The shared setup switched the pen off and the brush on; an open box needs the reverse.
        p.setPen(QPen(contains(name, "Disabled") ? QColor(110, 110, 110) : ink, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1.5, 1.5, s - 3, s - 3), 2, 2);
        if (contains(name, "Checked")) {
            p.setPen(QPen(ink, 1.5));
            // The two strokes meet at (5.5, 8.5), the low point of the tick.
            p.drawLine(QPointF(3.5, 6), QPointF(5.5, 8.5));
            p.drawLine(QPointF(5.5, 8.5), QPointF(9, 3.5));
        }
    } else if (dropDown) {
        // Points down: the base runs from 0.5 to 7.5 at y 2, and the tip is at (4, 6).
        QPainterPath path;
        path.moveTo(0.5, 2);
        path.lineTo(s - 0.5, 2);
        path.lineTo(s / 2.0, s - 2);
        path.closeSubpath();
        p.drawPath(path);
    } else if (contains(name, "Alert")) {
        // Error: a red disc; warning: an amber triangle; information: a blue disc. Each with its mark.
        const bool warning = contains(name, "Warning"), information = contains(name, "Information");
        // Red is the fallback, so an alert name with neither "Warning" nor "Information" is drawn
        // as an error.
        p.setBrush(warning ? QColor(235, 170, 40) : information ? QColor(60, 130, 220) : QColor(210, 60, 50));
        if (warning) {
            QPainterPath path;
            path.moveTo(s / 2.0, 2);
            path.lineTo(s - 2, s - 3);
            path.lineTo(2, s - 3);
            path.closeSubpath();
            p.drawPath(path);
        } else p.drawEllipse(QRectF(2, 2, s - 4, s - 4));
        p.setBrush(QColor(250, 250, 250));
        // Information gets an "i", with the dot at 7 to 11 and the bar at 13 to 24.
        if (information) {
            p.drawEllipse(QRectF(s / 2.0 - 2, 7, 4, 4));
            p.drawRect(QRectF(s / 2.0 - 2, 13, 4, s - 21));
        } else {
            // An exclamation mark: the bar ends at 20 for both kinds but starts lower in the
            // triangle, at 10 instead of 7, where there is width enough for it. The dot is at 22
            // to 26.
            p.drawRect(QRectF(s / 2.0 - 2, warning ? 10 : 7, 4, warning ? s - 22 : s - 19));
            p.drawEllipse(QRectF(s / 2.0 - 2, s - (warning ? 10 : 10), 4, 4));
        }
    } else if (name == "ColorWellOverlay") {
        // The gloss over a colour swatch: light at the top, gone by the middle.
        QLinearGradient gloss(0, 0, 0, s);
        gloss.setColorAt(0, QColor(255, 255, 255, 150));
        gloss.setColorAt(0.5, QColor(255, 255, 255, 40));
        // The stop right after 0.5 turns the fade into an edge; without it the white would thin
        // out gradually down to the bottom.
        gloss.setColorAt(0.51, QColor(255, 255, 255, 0));
        gloss.setColorAt(1, QColor(0, 0, 0, 30));
        p.fillRect(QRectF(0, 0, s, s), gloss);
    } else if (contains(name, "Arrow")) {
        // Flipping reverses the direction: "ArrowUp" and "ArrowDownFlipped" point up, "ArrowDown"
        // and "ArrowUpFlipped" point down.
        const bool up = contains(name, "Up") != contains(name, "Flipped");
        QPainterPath path;
        path.moveTo(2, up ? 8 : 4);
        path.lineTo(s - 2, up ? 8 : 4);
        path.lineTo(s / 2.0, up ? 3 : 9);
        path.closeSubpath();
        p.drawPath(path);
    } else if (name == "Gear") {
        p.drawEllipse(QRectF(1.5, 1.5, s - 3, s - 3));
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(QRectF(4, 4, s - 8, s - 8));
    } else if (name == "SearchIcon") { // a magnifying glass
        // Without this the lens would be filled with the ink set above and look like a disc.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 1.5));
        p.drawEllipse(QRectF(1.5, 1.5, 6.5, 6.5));
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7.5, 7.5), QPointF(s - 1.5, s - 1.5));
    } else if (name == "SearchCancelIcon") { // a cross on a round plate
        p.setBrush(QColor(150, 150, 150));
        p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
        p.setPen(QPen(QColor(40, 40, 40), 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(s - 4, s - 4));
        p.drawLine(QPointF(s - 4, 4), QPointF(4, s - 4));
    } else if (name == "Resize") {
        p.setPen(QPen(QColor(150, 150, 150), 1));
        // Three parallel diagonals closing in on the bottom right corner: the first from (11, 3)
        // to (3, 11), the last from (11, 9) to (9, 11).
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(s - 1, 3 + 3 * i), QPointF(3 + 3 * i, s - 1));
    } else { // a neutral plate with a mark of its own shade
        // The hue hangs on the name, so plates can be told apart and a rebuild with the same
        // standard library repeats them; another library may hash differently. The remainder by
        // 360 keeps it within the hues fromHsv accepts.
        const unsigned hash = unsigned(std::hash<std::string>()(name));
        p.setBrush(QColor(60, 60, 60));
        p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), 3, 3);
        p.setBrush(QColor::fromHsv(int(hash % 360), 120, 220));
        p.drawEllipse(QRectF(s / 4.0, s / 4.0, s / 2.0, s / 2.0));
    }
    return image;
}

// The timecode display colours, sprite rows 0 to 3: white, red, green, amber.
const QColor displayColors[4] = {QColor(230, 232, 236), QColor(240, 60, 50), QColor(70, 210, 90), QColor(245, 175, 40)};

// A digit of seven bars in the rect: a, b, c, d, e, f, g as on a clock face.
void barDigit(QPainter &p, const QRectF &r, int digit, const QColor &color) {
    // Indexed by the digit without a check, so it must be 0 to 9. Each letter names one bar to
    // draw; 1 lights just the two on the right.
    static const char *const lit[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};
    // Bars are 16 percent of the width but never thinner than 2: about 6 for the large digits,
    // 37.44 wide, and 3.4 for the small ones, 21.06 wide.
    const double t = std::max(2.0, r.width() * 0.16), half = r.height() / 2;
    // These are the left or top edges of the bars. An upright runs from the end of one level bar
    // to the start of the next, which is half - 1.5 * t in both halves, so bars meet without
    // overlapping.
    const double l = r.left(), rt = r.right() - t, top = r.top(), mid = r.top() + half - t / 2, bottom = r.bottom() - t;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const char *c = lit[digit]; *c; ++c) {
        QRectF bar;
        switch (*c) {
        case 'a': bar = QRectF(l + t, top, r.width() - 2 * t, t); break;
        case 'b': bar = QRectF(rt, top + t, t, half - 1.5 * t); break;
        case 'c': bar = QRectF(rt, mid + t, t, half - 1.5 * t); break;
        case 'd': bar = QRectF(l + t, bottom, r.width() - 2 * t, t); break;
        case 'e': bar = QRectF(l, mid + t, t, half - 1.5 * t); break;
        case 'f': bar = QRectF(l, top + t, t, half - 1.5 * t); break;
        case 'g': bar = QRectF(l + t, mid, r.width() - 2 * t, t); break;
        }
        p.drawRoundedRect(bar, t / 3, t / 3);
    }
}

// A digit sprite: a row per display colour (row y from the bitmap's bottom)
// of the digits 0 to 9, the colon and the semicolon, each glyph's ink kept
// within the advance of the display's slots so neighbours never meet.
QImage timecodeSprite(bool large) {
    // The left edges of the ink for 0 to 9 and, last, the colon. The positions are tied to the
    // slots of the display that cuts the sprite, so they cannot be moved here alone.
    const double glyphX[11] = {13, 108, 202, 297, 391, 486, 580, 675, 769, 864, 974};
    const double smallX[11] = {13, 66, 119, 173, 226, 279, 332, 386, 439, 492, 555};
    // The lower edge of each colour's row, counted from the bottom of the bitmap and not in
    // ascending order.
    const double largeRows[4] = {214, 334, 120, 13}, smallRows[4] = {146, 226, 74, 2};
    const double *x = large ? glyphX : smallX, *rows = large ? largeRows : smallRows;
    const double height = large ? 94 : 64, advance = large ? 48 : 27;
    const double colonWidth = large ? 34 : 25, colonBearing = large ? 13 : 11;
    // Room for the outermost glyphs: the highest large row ends at 334 + 94 = 428 of 440 and the
    // small one at 226 + 64 = 290 of 300; the semicolon's slot ends at 1029 of 1040 and at 594 of
    // 600.
    QImage image(large ? 1040 : 600, large ? 440 : 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int row = 0; row < 4; ++row) {
        // Turns the bottom-up row into Qt's top-down y: the large white row starts at 440 - 214 -
        // 94 = 132.
        const double top = image.height() - rows[row] - height;
        // A large digit inks 37.44 of its 48 points, which leaves about 10 clear before the next
        // one.
        const QRectF ink(0, top + height * 0.08, advance * 0.78, height * 0.84);
        for (int d = 0; d < 10; ++d) barDigit(p, ink.translated(x[d], 0), d, displayColors[row]);
        const double dot = std::round(colonWidth * 0.3);
        for (int k = 0; k < 2; ++k) { // the colon, then the semicolon one colon width on
            // Taking off the bearing gives the slot's left edge, and the dot is centred in the
            // slot: the large colon's dots, 10 wide, start at 974 - 13 + 17 - 5 = 973 and the
            // semicolon's at 1007.
            const double cx = x[10] - colonBearing + k * colonWidth + colonWidth / 2 - dot / 2;
            // The pen is already off because barDigit left it so on this painter; with the default
            // pen the dots would get a black outline.
            p.setBrush(displayColors[row]);
            p.drawRect(QRectF(cx, top + height * 0.3, dot, dot));
            p.drawRect(QRectF(cx, top + height * 0.62, dot, dot));
            // The semicolon's tail hangs from the lower dot, shifted to the left.
            if (k == 1) p.drawRect(QRectF(cx - dot / 3, top + height * 0.62 + dot, dot * 0.6, dot * 0.9));
        }
    }
    return image;
}

// A mode label: five rows of its height, the top one grey (not current),
// then one per display colour.
QImage modeLabel(const char *text, int width, int height) {
    QImage image(width, 5 * height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QFont font("DejaVu Sans");
    // In pixels, not points, so the label does not grow with the screen's resolution. Where the
    // font is not installed Qt takes another, and the lettering then differs from machine to
    // machine.
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    for (int row = 0; row < 5; ++row) {
        // Row 0 has its own grey, which shifts the display colours by one: with a height of 33 the
        // red text is in row 2, from y 66.
        p.setPen(row == 0 ? QColor(110, 110, 110) : displayColors[row - 1]);
        p.drawText(QRectF(2, row * height, width - 4, height), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    return image;
}

// The month calendar: a panel with a title band and a week-day band, and the
// 23-point marks of the selected day and today.
QImage calendarBitmap(const std::string &name) {
    const bool panel = name == "CalendarMonthBackground";
    QImage image(panel ? 169 : 23, panel ? 200 : 23, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (panel) {
        p.setPen(QColor(10, 10, 10));
        p.setBrush(QColor(32, 32, 32));
        p.drawRoundedRect(QRectF(0.5, 0.5, 168, 199), 3, 3);
        // The bands stay inside the one-pixel outline: the title takes rows 1 to 32, the week days
        // 33 to 54 and a dark rule row 55, and the days get the rest.
        p.fillRect(QRect(1, 1, 167, 32), QColor(48, 48, 48));
        p.fillRect(QRect(1, 33, 167, 22), QColor(40, 40, 40));
        p.fillRect(QRect(1, 55, 167, 1), QColor(14, 14, 14));
    } else if (name == "CalendarMonthSelected") {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(47, 111, 192));
        p.drawRoundedRect(QRectF(0, 0, 23, 23), 3, 3);
    } else {
        // A pen 2 wide reaches one pixel to either side of the rect, so the ring covers 0 to 23
        // and just fits the bitmap. Any calendar name other than the two above ends here.
        p.setPen(QPen(QColor(240, 60, 50), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1, 1, 21, 21), 3, 3);
    }
    return image;
}

// The timeline's tiles: diagonal stripes over the unfilled tail of a playlist
// (amber) and over gap plays (grey), and the mark at the end of a play of
// infinite length.
QImage timelineBitmap(const std::string &name) {
    if (name == "TimelineInfiniteLength") {
        QImage image(14, 9, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(230, 230, 230), 1.5));
        // The circles touch at x 7 and form a lying eight.
        p.drawEllipse(QRectF(1, 1.5, 6, 6));
        p.drawEllipse(QRectF(7, 1.5, 6, 6));
        return image;
    }
    const bool grey = name == "TimelineGapGreyStriped";
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(grey ? QColor(70, 70, 70) : QColor(90, 60, 10));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(grey ? QColor(110, 110, 110) : QColor(200, 140, 30), 2));
    // One stripe through the tile and its two ends, so that tiles join.
    p.drawLine(QPointF(-1, 9), QPointF(9, -1));
    // The stripes lie on x + y = 0, 8 and 16, one tile size apart, so the corner pieces continue
    // the stripe of the neighbouring tile.
    p.drawLine(QPointF(-5, 5), QPointF(5, -5));
    p.drawLine(QPointF(3, 13), QPointF(13, 3));
    return image;
}

// Picks the painter for a name, the exact names before the parts of names. A name that nothing
// claims ends in bitmapPNG, whose last branch draws a plate, so each name yields an image.
QImage skinBitmap(const std::string &name) {
    // The label's text, then the width and the height of one row; the image is five rows high.
    static const std::map<std::string, std::pair<const char *, std::pair<int, int>>> labels = {
        {"TimecodeRemaining", {"REMAINING", {83, 30}}},
        {"TimecodeElapsed", {"ELAPSED", {83, 33}}},
        {"TimecodeTimeOfDay", {"TIME OF DAY", {83, 28}}},
        {"TimecodeMasterTime", {"MASTER TIME", {87, 33}}},
        {"TimecodeNextSyncPoint", {"NEXT SYNC POINT", {124, 33}}},
        {"TimecodeNextLiveEvent", {"NEXT LIVE EVENT", {122, 33}}},
        {"TimecodeEditModeFuture", {"EDIT FUTURE", {120, 33}}},
        {"TimecodeEditModePast", {"EDIT PAST", {108, 33}}}};
    if (name == "TimecodeLarge" || name == "TimecodeSmall") return timecodeSprite(name == "TimecodeLarge");
    if (auto it = labels.find(name); it != labels.end())
        return modeLabel(it->second.first, it->second.second.first, it->second.second.second);
    if (contains(name, "CalendarMonth")) return calendarBitmap(name);
    if (contains(name, "TimelineGap") || name == "TimelineInfiniteLength") return timelineBitmap(name);
    return bitmapPNG(name);
}

// Each entry becomes a file of that name. A new one without a drawing of its own still gets a
// plate rather than an error, so a misspelt name goes unnoticed here.
const char *const bitmapNames[] = {
    "Backwards1", "Backwards2", "Backwards3", "Forwards1", "Forwards2", "Forwards3", "Pause", "Play", "Stop", "Eject",
    "Gear", "StatusLightError", "StatusLightPending", "StatusLightOK", "CheckboxChecked", "CheckboxUnchecked",
    "CheckboxUncheckedDisabled", "ArrowUp", "ArrowDown", "ArrowUpFlipped", "ArrowDownFlipped", "DropDownIcon",
    "ColorWellOverlay", "PanelBackground", "PanelIconOverlayAlpha", "PanelIconOverlayBeta", "PanelIconOverlayRC",
    "AlertErrorIcon", "AlertWarningIcon", "AlertInformationIcon", "CalendarMonthBackground", "CalendarMonthSelected",
    "CalendarMonthToday", "TimecodeLarge", "TimecodeSmall", "TimecodeRemaining", "TimecodeElapsed",
    "TimecodeTimeOfDay", "TimecodeMasterTime", "TimecodeNextSyncPoint", "TimecodeNextLiveEvent",
    "TimecodeEditModeFuture", "TimecodeEditModePast", "TransparentButtonSeparator", "ScrollerBackground",
    "ScrollerBackgroundEmpty", "ScrollerDecrementLine", "ScrollerIncrementLine", "ScrollerIncrementLineTogether",
    "HorizontalScrollerBackground", "HorizontalScrollerBackgroundEmpty", "HorizontalScrollerDecrementLine",
    "HorizontalScrollerIncrementLine", "HorizontalScrollerIncrementLineTogether", "Resize",
    // the schedule model's container icons
    "PlaylistLoops", "PlaylistTimed", "PlaylistChained", "PlaylistLockedIcon",
    // the search field's icons
    "SearchIcon", "SearchCancelIcon",
    // the player timeline's tiles
    "TimelineGapStriped", "TimelineGapGreyStriped", "TimelineInfiniteLength"};

} // namespace

// Returns 2 for a wrong call, 1 when the skin cannot be read or a file cannot be written, and 0
// when all were written.
int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ZUVGUIArtworkMaker <ZUVGUI.xml> <resource folder>\n");
        return 2;
    }
    // Must exist before anything is drawn, because the mode labels use fonts. The tool therefore
    // needs a working Qt platform plugin even though it opens no window.
    QGuiApplication app(argc, argv);
    folder = argv[2];
    std::string error;
    const auto bytes = zuv::readFileBytes(argv[1]);
    // A file that cannot be read never reaches the parser; both failures arrive at the check below
    // as a null skin.
    const auto skin = bytes ? zuv::parseXML(*bytes, &error) : nullptr;
    if (!skin) {
        std::fprintf(stderr, "ZUVGUIArtworkMaker: cannot read %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    bool ok = true;
    std::set<std::string> drawn;
    const auto section = skin->firstElementForName("StretchedBitmaps");
    // A skin without the section gives an empty list, which is no error: the fixed bitmaps and the
    // profile are still written.
    for (const auto &element : section ? section->elementsForName("StretchedBitmap") : std::vector<zuv::XMLNodePtr>{}) {
        const auto layers = element->elementsForName("Layer");
        // Bare pointers into element and layers, which both outlive the inner loop.
        std::vector<const zuv::XMLNode *> sources;
        // A bitmap made of layers gets no file under its own name, just one for each named layer.
        if (layers.empty()) sources.push_back(element.get());
        for (const auto &layer : layers) sources.push_back(layer.get());
        for (const zuv::XMLNode *source : sources) {
            const std::string *name = source->attribute("name");
            // The first use of a name decides its look and margins; later ones are skipped, as is
            // a source without a name, and neither counts as a failure.
            if (!name || !drawn.insert(*name).second) continue;
            // Saving comes before the test of ok, so one failure does not keep the remaining files
            // from being tried.
            ok = save(stretchedPNG(*name, *element), *name) && ok;
        }
    }
    // These are not checked against the names drawn above, so a bitmap listed here replaces a skin
    // layer's file of the same name.
    for (const char *name : bitmapNames) ok = save(skinBitmap(name), name) && ok;

    const QColorSpace cinemaHD(QColorSpace::Primaries::DciP3D65, QColorSpace::TransferFunction::Gamma, 2.2f);
    QFile profile(QString::fromStdString(folder + "/Cinema HD-42483D8.icc"));
    // Opening has to succeed before the write is tried, and an empty profile counts as a failure.
    // The file is closed when profile goes out of scope.
    ok = profile.open(QIODevice::WriteOnly) && profile.write(cinemaHD.iccProfile()) > 0 && ok;
    return ok ? 0 : 1;
}
