// ZUVGK2ArtworkMaker: draws every image of the second widget kit's theme into
// the kit bundle's resource folder at build time (Qt's offscreen platform):
// the cut images within their margins, the check boxes, arrows and icons, the
// scrollers, the status lights and the timecode digit strips and mode labels.
// Usage: ZUVGK2ArtworkMaker <resource folder> <font file for the label texts>
#include "platform/gui/ZUVLabelSwatches.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <functional>
#include <string>

namespace {

QString gFolder;
QString gFontFamily = QStringLiteral("DejaVu Sans");
bool gFailed = false;

QColor grey(int level, int alpha = 255) { return QColor(level, level, level, alpha); }

// Makes a transparent image of the size, lets the drawing paint it, writes "<name>.png".
void make(const char *name, int width, int height, const std::function<void(QPainter &)> &draw) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    const QString path = gFolder + "/" + name + ".png";
    if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
        std::fprintf(stderr, "ZUVGK2ArtworkMaker: cannot write %s\n", qPrintable(path));
        gFailed = true;
    }
}

QLinearGradient vertical(double height, QColor top, QColor bottom) {
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// A rounded button face: a top-to-bottom gradient inside a dark outline, corner radius within the margins.
void button(const char *name, int w, int h, double radius, QColor top, QColor bottom, QColor outline) {
    make(name, w, h, [=](QPainter &p) {
        const QRectF r(0.5, 0.5, w - 1, h - 1);
        p.setPen(outline);
        p.setBrush(vertical(h, top, bottom));
        p.drawRoundedRect(r, radius, radius);
        p.setPen(QColor(255, 255, 255, 40));
        p.drawLine(QPointF(radius, 1.5), QPointF(w - radius, 1.5));
    });
}

// A sunken field: dark face with an inner shadow along the top.
void sunken(const char *name, int size, double radius, QColor face, QColor edge) {
    make(name, size, size, [=](QPainter &p) {
        const QRectF r(0.5, 0.5, size - 1, size - 1);
        p.setPen(edge);
        p.setBrush(face);
        p.drawRoundedRect(r, radius, radius);
        p.setPen(QColor(0, 0, 0, 90));
        p.drawLine(QPointF(radius + 1, 1.5), QPointF(size - radius - 1, 1.5));
        p.setPen(QColor(255, 255, 255, 25));
        p.drawLine(QPointF(radius + 1, size - 0.5), QPointF(size - radius - 1, size - 0.5));
    });
}

// A flat bar with a line at one edge (split views, status bar, headers).
void bar(const char *name, int w, int h, QColor top, QColor bottom, QColor line, bool lineLeft = false) {
    make(name, w, h, [=](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(0, 0, w, h), vertical(h, top, bottom));
        p.setPen(line);
        p.drawLine(0, h - 1, w - 1, h - 1);
        if (lineLeft) p.drawLine(0, 0, 0, h - 1);
        p.setPen(QColor(255, 255, 255, 30));
        p.drawLine(0, 0, w - 1, 0);
    });
}

void triangle(QPainter &p, QPolygonF points, QColor color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(points);
}

enum class Mark { None, Check, Mixed };

void checkbox(const char *name, int size, Mark mark) {
    make(name, size, size, [=](QPainter &p) {
        const QRectF r(0.5, 0.5, size - 1, size - 1);
        p.setPen(grey(20));
        p.setBrush(vertical(size, grey(92), grey(64)));
        p.drawRoundedRect(r, 2, 2);
        QPen pen(grey(225), size >= 14 ? 2.0 : 1.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double s = size;
        if (mark == Mark::Check)
            p.drawPolyline(QPolygonF({QPointF(s * 0.25, s * 0.52), QPointF(s * 0.43, s * 0.72), QPointF(s * 0.76, s * 0.28)}));
        else if (mark == Mark::Mixed)
            p.drawLine(QPointF(s * 0.27, s * 0.5), QPointF(s * 0.73, s * 0.5));
    });
}

void label(QPainter &p, const QRectF &rect, const QString &text, QColor color, int pixelSize, bool bold = true) {
    QFont font(gFontFamily);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, text);
}

// Seven-segment digits: segments a (top), b, c (right), d (bottom), e, f (left), g (middle).
void segmentDigit(QPainter &p, const QRectF &box, int digit, QColor color) {
    static const char *lit[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};
    const double t = box.width() * 0.16; // segment thickness
    const double x0 = box.x(), x1 = box.right(), y0 = box.y(), ym = box.center().y(), y1 = box.bottom();
    auto horizontal = [&](double y) {
        return QPolygonF({QPointF(x0 + t * 0.6, y), QPointF(x0 + t * 1.1, y - t / 2), QPointF(x1 - t * 1.1, y - t / 2),
                          QPointF(x1 - t * 0.6, y), QPointF(x1 - t * 1.1, y + t / 2), QPointF(x0 + t * 1.1, y + t / 2)});
    };
    auto upright = [&](double x, double ya, double yb) {
        return QPolygonF({QPointF(x, ya + t * 0.6), QPointF(x + t / 2, ya + t * 1.1), QPointF(x + t / 2, yb - t * 1.1),
                          QPointF(x, yb - t * 0.6), QPointF(x - t / 2, yb - t * 1.1), QPointF(x - t / 2, ya + t * 1.1)});
    };
    const double top = y0 + t / 2, bottom = y1 - t / 2, left = x0 + t / 2, right = x1 - t / 2;
    for (const char *s = lit[digit]; *s; ++s) {
        QPolygonF segment;
        switch (*s) {
        case 'a': segment = horizontal(top); break;
        case 'b': segment = upright(right, top, ym); break;
        case 'c': segment = upright(right, ym, bottom); break;
        case 'd': segment = horizontal(bottom); break;
        case 'e': segment = upright(left, ym, bottom); break;
        case 'f': segment = upright(left, top, ym); break;
        case 'g': segment = horizontal(ym); break;
        }
        triangle(p, segment, color);
    }
}

// The display colours of the timecode digits and labels: 0 to 3.
const QColor kDisplayColors[4] = {QColor(235, 235, 235), QColor(255, 64, 56), QColor(72, 214, 72), QColor(255, 196, 40)};

struct Strip {
    const char *name;
    int width, height;
    double stripX[11], rowY[4], digitWidth, digitHeight, digitBearing, colonWidth, colonHeight, colonBearing;
    double advance; // from one digit to the next in the display
};

// A digit strip: per display colour one row of the digits 0-9, the colon and
// the semicolon. Rows and columns stand where the timecode view's table says,
// rows measured from the bottom edge.
void timecodeStrip(const Strip &s) {
    make(s.name, s.width, s.height, [&](QPainter &p) {
        for (int c = 0; c < 4; ++c) {
            const double top = s.height - (s.rowY[c] + s.digitHeight);
            for (int d = 0; d < 10; ++d) {
                // The ink starts at the strip x (after the bearing) and keeps within
                // the advance, so neighbouring glyphs of the display do not meet.
                const QRectF ink(s.stripX[d], top + s.digitHeight * 0.06, s.advance * 0.8, s.digitHeight * 0.88);
                segmentDigit(p, ink, d, kDisplayColors[c]);
            }
            const double colonX = s.stripX[10] - s.colonBearing;
            const double dot = s.colonWidth * 0.3;
            for (int k = 0; k < 2; ++k) { // colon, then semicolon right after it
                const double cx = colonX + k * s.colonWidth + s.colonWidth / 2;
                p.setPen(Qt::NoPen);
                p.setBrush(kDisplayColors[c]);
                p.drawRect(QRectF(cx - dot / 2, top + s.colonHeight * 0.3, dot, dot));
                p.drawRect(QRectF(cx - dot / 2, top + s.colonHeight * 0.65, dot, dot));
                if (k == 1) p.drawRect(QRectF(cx - dot / 2 - dot * 0.4, top + s.colonHeight * 0.65 + dot, dot * 0.6, dot));
            }
        }
    });
}

// A mode label: five rows of the label's height; row i (0 not current, 1-4 the
// display colours 0-3) starts (4 - i) rows from the bottom, so row 0 is the lowest.
void modeLabel(const char *name, const QString &text, int width, int height) {
    make(name, width, 5 * height, [&](QPainter &p) {
        for (int i = 0; i < 5; ++i) {
            const QRectF row(0, i * height, width, height); // top-down: row i at i heights from the top
            const QColor color = i == 0 ? grey(110) : kDisplayColors[i - 1];
            label(p, row, text, color, 11);
        }
    });
}

void statusLight(const char *name, QColor color) {
    make(name, 12, 12, [=](QPainter &p) {
        p.setPen(QPen(grey(20), 1));
        QRadialGradient g(QPointF(5, 4.5), 6);
        g.setColorAt(0, color.lighter(150));
        g.setColorAt(1, color);
        p.setBrush(color.alpha() ? QBrush(g) : QBrush(Qt::NoBrush));
        if (!color.alpha()) p.setPen(QPen(grey(120), 1));
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    });
}

void scrollers(bool horizontal) {
    const char *prefix = horizontal ? "Horizontal" : "";
    auto name = [&](const char *base) { return std::string(prefix) + base; };
    const int across = 15, along = 16;
    const int w = horizontal ? along : across, h = horizontal ? across : along;
    auto fill = [=](QPainter &p, QColor c) {
        QLinearGradient g = horizontal ? QLinearGradient(0, 0, 0, h) : QLinearGradient(0, 0, w, 0);
        g.setColorAt(0, c.darker(120));
        g.setColorAt(1, c);
        p.fillRect(QRect(0, 0, w, h), g);
    };
    make(name("ScrollerBackgroundEmpty").c_str(), w, h, [=](QPainter &p) { fill(p, grey(36)); });
    make(name("ScrollerBackground").c_str(), w, h, [=](QPainter &p) { fill(p, grey(42)); });
    auto arrow = [=](const char *base, bool increment, bool together) {
        make(name(base).c_str(), w, h, [=](QPainter &p) {
            fill(p, grey(48));
            const QPointF c(w / 2.0, h / 2.0);
            const double d = increment ? 1 : -1;
            QPolygonF tri = horizontal ? QPolygonF({c + QPointF(3 * d, 0), c + QPointF(-2 * d, -3.5), c + QPointF(-2 * d, 3.5)})
                                       : QPolygonF({c + QPointF(0, 3 * d), c + QPointF(-3.5, -2 * d), c + QPointF(3.5, -2 * d)});
            triangle(p, tri, grey(200));
            if (together) {
                p.setPen(grey(24));
                if (horizontal)
                    p.drawLine(QPointF(0.5, 0), QPointF(0.5, h));
                else
                    p.drawLine(QPointF(0, 0.5), QPointF(w, 0.5));
            }
        });
    };
    arrow("ScrollerDecrementLine", false, false);
    arrow("ScrollerIncrementLine", true, false);
    arrow("ScrollerIncrementLineTogether", true, true);
    const int slot = 20;
    make(name("ScrollerKnobSlot").c_str(), horizontal ? slot : across, horizontal ? across : slot, [=](QPainter &p) {
        const QRectF r = horizontal ? QRectF(0.5, 3.5, slot - 1, across - 7) : QRectF(3.5, 0.5, across - 7, slot - 1);
        p.setPen(grey(24));
        p.setBrush(grey(30));
        p.drawRoundedRect(r, 3.5, 3.5);
    });
    make(name("ScrollerKnob").c_str(), horizontal ? slot : across, horizontal ? across : slot, [=](QPainter &p) {
        const QRectF r = horizontal ? QRectF(1.5, 4, slot - 3, across - 8) : QRectF(4, 1.5, across - 8, slot - 3);
        p.setPen(grey(40));
        p.setBrush(grey(120));
        p.drawRoundedRect(r, 3.5, 3.5);
    });
}

void drawAll() {
    // Buttons and their pressed faces (margins 4).
    button("RoundGradientButton", 20, 22, 3.5, grey(92), grey(64), grey(22));
    button("RoundGradientButtonPressed", 20, 22, 3.5, grey(52), grey(72), grey(18));
    button("RoundGradientBlueButton", 20, 22, 3.5, QColor(74, 126, 178), QColor(40, 80, 124), QColor(16, 32, 52));
    button("RoundGradientBlueButtonPressed", 20, 22, 3.5, QColor(36, 72, 112), QColor(56, 100, 146), QColor(12, 26, 44));
    // Segmented control: middle (margins 1, 1, 3, 3), ends and separator (caps 3 high).
    auto segment = [](const char *name, int w, bool pressed, int roundSide) {
        make(name, w, 22, [=](QPainter &p) {
            QPainterPath path;
            const QRectF r(0.5, 0.5, w - 1 + (roundSide ? 4 : 0), 21);
            path.addRoundedRect(roundSide < 0 ? r : roundSide > 0 ? r.translated(-4, 0) : r, roundSide ? 3.5 : 0,
                                roundSide ? 3.5 : 0);
            p.setPen(grey(22));
            p.setBrush(vertical(22, pressed ? grey(52) : grey(92), pressed ? grey(72) : grey(64)));
            p.drawPath(path);
        });
    };
    segment("SegmentedGradientButtonMiddle", 10, false, 0);
    segment("SegmentedGradientButtonMiddlePressed", 10, true, 0);
    segment("SegmentedGradientButtonLeft", 8, false, -1);
    segment("SegmentedGradientButtonLeftPressed", 8, true, -1);
    segment("SegmentedGradientButtonRight", 8, false, 1);
    segment("SegmentedGradientButtonRightPressed", 8, true, 1);
    make("SegmentedGradientButtonSeparator", 1, 22, [](QPainter &p) { p.fillRect(QRect(0, 0, 1, 22), grey(22)); });
    // Pop-up button and slider slots (margins 3, 3, 3 or 2).
    make("PopUpButton", 12, 12, [](QPainter &p) {
        p.setPen(grey(20));
        p.setBrush(vertical(12, grey(70), grey(54)));
        p.drawRoundedRect(QRectF(0.5, 0.5, 11, 11), 2.5, 2.5);
    });
    // Split views, status bar, headers (margins 2 or 3).
    bar("SplitHorizontal", 8, 8, grey(58), grey(46), grey(24));
    bar("SplitVertical", 8, 8, grey(52), grey(52), grey(24), true);
    bar("StatusBar", 8, 22, grey(56), grey(40), grey(20));
    bar("ColumnHeader", 8, 18, grey(60), grey(48), grey(26));
    bar("ColumnHeaderBorderLeft", 8, 18, grey(60), grey(48), grey(26), true);
    button("Header", 10, 20, 2.5, grey(70), grey(52), grey(24));
    button("HeaderRed", 10, 20, 2.5, QColor(176, 52, 48), QColor(128, 30, 28), QColor(48, 12, 10));
    // Sunken fields (margins 5, 7, 6, 10).
    sunken("Sunken", 14, 3, grey(28), grey(18));
    sunken("SunkenDark", 18, 4, grey(14), grey(8));
    sunken("SunkenLight", 16, 4, grey(58), grey(30));
    sunken("SunkenRounded", 24, 8, grey(28), grey(16));
    sunken("SunkenRoundedBlue", 24, 8, QColor(29, 49, 67), QColor(14, 26, 38));
    // Combo box: text field on the left, the button part in the right 9 points.
    make("ComboBox", 24, 22, [](QPainter &p) {
        p.setPen(grey(20));
        p.setBrush(grey(30));
        p.drawRoundedRect(QRectF(0.5, 0.5, 23, 21), 2.5, 2.5);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(15, 1, 8, 20), vertical(22, grey(84), grey(60)));
        p.setPen(grey(20));
        p.drawLine(15, 1, 15, 20);
    });
    // Timeline elements (margins 3, 3, 1, 1).
    button("TimelineElement", 10, 16, 2.5, QColor(70, 96, 120), QColor(52, 72, 92), grey(20));
    button("TimelineElementSelected", 10, 16, 2.5, QColor(120, 160, 200), QColor(90, 126, 164), grey(230));
    // Tabs: selected ends of 18 points, the normal tab all fill.
    auto tab = [](const char *name, int w, bool selected, bool leftCap, bool rightCap) {
        make(name, w, 24, [=](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(QRect(0, 0, w, 24), vertical(24, selected ? grey(78) : grey(44), selected ? grey(60) : grey(36)));
            p.setPen(grey(20));
            p.drawLine(0, 23, w - 1, 23);
            if (leftCap) p.drawLine(0, 0, 0, 23);
            if (rightCap) p.drawLine(w - 1, 0, w - 1, 23);
            if (selected) {
                p.setPen(QColor(120, 170, 220));
                p.drawLine(leftCap ? 4 : 0, 21, rightCap ? w - 5 : w - 1, 21);
            }
        });
    };
    tab("TabLeftSelected", 30, true, true, false);
    tab("TabNormal", 8, false, false, false);
    tab("TabRightSelected", 30, true, false, true);
    tab("TabSelected", 40, true, true, true);
    // Scrollers.
    scrollers(false);
    scrollers(true);
    // Disclosure arrows: dark skin light grey, light skin dark grey.
    auto arrow = [](const char *name, bool open, QColor color) {
        make(name, 9, 9, [=](QPainter &p) {
            triangle(p, open ? QPolygonF({QPointF(0.5, 2), QPointF(8.5, 2), QPointF(4.5, 7.5)})
                             : QPolygonF({QPointF(2, 0.5), QPointF(7.5, 4.5), QPointF(2, 8.5)}),
                     color);
        });
    };
    arrow("ArrowClosed", false, grey(200));
    arrow("ArrowOpen", true, grey(200));
    arrow("ArrowClosedLight", false, grey(80));
    arrow("ArrowOpenLight", true, grey(80));
    make("DropDownIcon", 7, 5, [](QPainter &p) { triangle(p, QPolygonF({QPointF(0, 0.5), QPointF(7, 0.5), QPointF(3.5, 4.5)}), grey(210)); });
    make("ComboIcon", 9, 11, [](QPainter &p) {
        triangle(p, QPolygonF({QPointF(1, 4.5), QPointF(8, 4.5), QPointF(4.5, 0.5)}), grey(210));
        triangle(p, QPolygonF({QPointF(1, 6.5), QPointF(8, 6.5), QPointF(4.5, 10.5)}), grey(210));
    });
    // Month calendar: the panel (title band, week-day band, grid) and the cell marks.
    make("CalendarMonthBackground", 169, 200, [](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(grey(20));
        p.setBrush(grey(36));
        p.drawRoundedRect(QRectF(0.5, 0.5, 168, 199), 4, 4);
        p.fillRect(QRect(1, 1, 167, 31), grey(46));
        p.fillRect(QRect(1, 32, 167, 1), grey(22));
        p.fillRect(QRect(1, 55, 167, 1), grey(28));
    });
    make("CalendarMonthSelected", 23, 23, [](QPainter &p) {
        p.setBrush(QColor(29, 49, 67));
        p.setPen(QColor(90, 140, 190));
        p.drawRoundedRect(QRectF(0.5, 0.5, 22, 22), 3, 3);
    });
    make("CalendarMonthToday", 23, 23, [](QPainter &p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 64, 56), 1.5));
        p.drawRoundedRect(QRectF(1, 1, 21, 21), 3, 3);
    });
    // Check boxes: regular, small, mini; unchecked, checked, mixed.
    const struct {
        const char *size;
        int pixels;
    } sizes[] = {{"Regular", 14}, {"Small", 12}, {"Mini", 10}};
    for (const auto &s : sizes) {
        checkbox(("CheckboxUnchecked" + std::string(s.size)).c_str(), s.pixels, Mark::None);
        checkbox(("CheckboxChecked" + std::string(s.size)).c_str(), s.pixels, Mark::Check);
        checkbox(("CheckboxMixed" + std::string(s.size)).c_str(), s.pixels, Mark::Mixed);
    }
    // Panel icon overlays: a corner ribbon with the release's word.
    auto overlay = [](const char *name, const char *word, QColor color) {
        make(name, 64, 64, [=](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(4, 40, 56, 18), 4, 4);
            label(p, QRectF(4, 40, 56, 18), word, Qt::white, 11);
        });
    };
    overlay("PanelIconOverlayAlpha", "ALPHA", QColor(200, 50, 40));
    overlay("PanelIconOverlayBeta", "BETA", QColor(220, 140, 20));
    overlay("PanelIconOverlayRC", "RC", QColor(40, 130, 60));
    make("HorizontalSeparator", 16, 2, [](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(0, 0, 16, 1), grey(20));
        p.fillRect(QRect(0, 1, 16, 1), grey(64));
    });
    // Label colour swatches, in label order.
    const auto &colors = zuv::gui::fileLabelColors();
    make("FinderColours", 16 * int(colors.size()), 16, [&](QPainter &p) {
        for (size_t i = 0; i < colors.size(); ++i) {
            const auto &c = colors[i];
            p.setPen(grey(20));
            p.setBrush(i == 0 ? QBrush(Qt::NoBrush) : QBrush(QColor::fromRgbF(c.red, c.green, c.blue, c.alpha)));
            p.drawEllipse(QRectF(16 * double(i) + 2.5, 2.5, 11, 11));
        }
    });
    make("Resize", 11, 11, [](QPainter &p) {
        p.setPen(QPen(grey(140), 1));
        for (int k = 0; k < 3; ++k) p.drawLine(QPointF(10.5, 2.5 + 3 * k), QPointF(2.5 + 3 * k, 10.5));
    });
    // Status lights: the platform's names for unavailable, partially available, available and none.
    statusLight("NSStatusUnavailable", QColor(220, 40, 36));
    statusLight("NSStatusPartiallyAvailable", QColor(230, 190, 30));
    statusLight("NSStatusAvailable", QColor(60, 190, 60));
    statusLight("NSStatusNone", QColor(0, 0, 0, 0));
    // Timecode digit strips, large and small.
    timecodeStrip({"TimecodeLarge", 1040, 440, {13, 108, 202, 297, 391, 486, 580, 675, 769, 864, 974},
                   {214, 334, 120, 13}, 66, 94, 13, 34, 94, 13, 48});
    timecodeStrip({"TimecodeSmall", 600, 300, {13, 66, 119, 173, 226, 279, 332, 386, 439, 492, 555},
                   {146, 226, 74, 2}, 48, 64, 13, 25, 64, 11, 27});
    // Mode labels, one row height each.
    modeLabel("TimecodeRemaining", "REMAINING", 83, 30);
    modeLabel("TimecodeElapsed", "ELAPSED", 83, 33);
    modeLabel("TimecodeTimeOfDay", "TIME OF DAY", 83, 28);
    modeLabel("TimecodeMasterTime", "MASTER TIME", 87, 33);
    modeLabel("TimecodeNextSyncPoint", "NEXT SYNC POINT", 124, 33);
    modeLabel("TimecodeNextLiveEvent", "NEXT LIVE EVENT", 122, 33);
    modeLabel("TimecodeEditModeFuture", "EDIT FUTURE", 120, 33);
    modeLabel("TimecodeEditModePast", "EDIT PAST", 108, 33);
    // The maker's logo for the about panel: light artwork for the dark theme and dark for the light one.
    auto logo = [](const char *name, QColor ink) {
        make(name, 180, 40, [ink](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 120, 220));
            p.drawEllipse(QRectF(4, 6, 28, 28));
            p.setBrush(ink);
            p.drawEllipse(QRectF(12, 14, 12, 12));
            QFont font(gFontFamily);
            font.setPixelSize(20);
            font.setBold(true);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
            p.setFont(font);
            p.setPen(ink);
            p.drawText(QRectF(40, 0, 140, 40), Qt::AlignLeft | Qt::AlignVCenter, "QUORVANE");
        });
    };
    logo("QuorvaneLogo", grey(230));
    logo("QuorvaneLogoLight", grey(40));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ZUVGK2ArtworkMaker <resource folder> <font file>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    gFolder = QString::fromLocal8Bit(argv[1]);
    // The label texts use the pinned font file, whatever fonts the machine has.
    const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[2]));
    if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty()) {
        std::fprintf(stderr, "ZUVGK2ArtworkMaker: cannot load the font %s\n", argv[2]);
        return 1;
    }
    gFontFamily = QFontDatabase::applicationFontFamilies(id).first();
    drawAll();
    return gFailed ? 1 : 0;
}
