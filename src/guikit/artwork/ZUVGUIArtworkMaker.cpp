// Draws the first kit's artwork into its bundle's resources at build time:
// the PNG of every stretched bitmap and layer the skin file names, the kit's
// bitmaps and the colour profile "Cinema HD-42483D8.icc" (P3 primaries,
// gamma 2.2). Usage: ZUVGUIArtworkMaker <ZUVGUI.xml> <resource folder>.
#include "ZUVFileIO.h"
#include "ZUVXMLDocument.h"

#include <QColorSpace>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <set>
#include <string>

namespace {

std::string folder;

bool contains(const std::string &name, const char *part) { return name.find(part) != std::string::npos; }

bool save(const QImage &image, const std::string &name) {
    return image.save(QString::fromStdString(folder + "/" + name + ".png"));
}

QColor baseColorOf(const std::string &name) {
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
    const int w = int(margins[0] + margins[1]) + 8, h = int(margins[2] + margins[3]) + 8;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(0.5, 0.5, w - 1, h - 1);
    if (contains(name, "Halo")) { // a grey glow: bright at the rim, for a screen blend
        QPainterPath ring;
        ring.addRoundedRect(body, 5, 5);
        ring.addRoundedRect(body.adjusted(3, 3, -3, -3), 3, 3);
        p.fillPath(ring, QColor(160, 160, 160));
        return image;
    }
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
    const bool sunken = contains(name, "Sunken") || contains(name, "Slot");
    const bool transparent = contains(name, "Transparent");
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, sunken ? base.darker(130) : base.lighter(150));
    gradient.setColorAt(1, sunken ? base.lighter(130) : base.darker(115));
    p.setPen(QPen(sunken ? QColor(0, 0, 0) : base.darker(180), 1));
    if (transparent) p.setOpacity(contains(name, "Light") ? 0.35 : 0.6);
    const double radius = contains(name, "Round") || contains(name, "Knob") || contains(name, "Large") ? 5 : 2;
    p.setBrush(gradient);
    p.drawRoundedRect(body, radius, radius);
    if (contains(name, "Pushed") || contains(name, "Pressed")) p.fillRect(body, QColor(0, 0, 0, 60));
    return image;
}

// The kit's bitmaps: small glyphs on transparent ground.
QImage bitmapPNG(const std::string &name) {
    const bool large = contains(name, "Panel") || contains(name, "Alert") || contains(name, "Calendar");
    // The pop-up button's arrow sits in the last ten points of the button.
    const bool dropDown = name == "DropDownIcon";
    const int s = large ? 32 : contains(name, "Timecode") ? 24 : dropDown ? 8 : 12;
    QImage image(s, s, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor ink(225, 225, 225);
    p.setBrush(ink);
    auto triangle = [&](double x0, double x1) {
        QPainterPath path;
        path.moveTo(x0, 2);
        path.lineTo(x1, s / 2.0);
        path.lineTo(x0, s - 2);
        path.closeSubpath();
        p.drawPath(path);
    };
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
        const int count = name.back() - '0';
        const double step = (s - 2.0) / count;
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            const double x0 = 1 + i * step, x1 = x0 + step;
            const bool forwards = contains(name, "Forwards");
            path.moveTo(forwards ? x0 : x1, 2);
            path.lineTo(forwards ? x1 : x0, s / 2.0);
            path.lineTo(forwards ? x0 : x1, s - 2);
            path.closeSubpath();
            p.drawPath(path);
        }
    } else if (contains(name, "StatusLight") || contains(name, "Playlist")) {
        const QColor light = contains(name, "Error") || contains(name, "Locked")   ? QColor(220, 60, 50)
                             : contains(name, "Pending") || contains(name, "Timed") ? QColor(240, 190, 40)
                             : contains(name, "Loops")                              ? QColor(80, 160, 240)
                                                                                    : QColor(60, 200, 90);
        p.setBrush(light);
        p.drawEllipse(QRectF(1.5, 1.5, s - 3, s - 3));
    } else if (contains(name, "Checkbox")) {
        p.setPen(QPen(contains(name, "Disabled") ? QColor(110, 110, 110) : ink, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1.5, 1.5, s - 3, s - 3), 2, 2);
        if (contains(name, "Checked")) {
            p.setPen(QPen(ink, 1.5));
            p.drawLine(QPointF(3.5, 6), QPointF(5.5, 8.5));
            p.drawLine(QPointF(5.5, 8.5), QPointF(9, 3.5));
        }
    } else if (dropDown) {
        QPainterPath path;
        path.moveTo(0.5, 2);
        path.lineTo(s - 0.5, 2);
        path.lineTo(s / 2.0, s - 2);
        path.closeSubpath();
        p.drawPath(path);
    } else if (contains(name, "Arrow")) {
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
    } else if (name == "Resize") {
        p.setPen(QPen(QColor(150, 150, 150), 1));
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(s - 1, 3 + 3 * i), QPointF(3 + 3 * i, s - 1));
    } else { // a neutral plate with a mark of its own shade
        const unsigned hash = unsigned(std::hash<std::string>()(name));
        p.setBrush(QColor(60, 60, 60));
        p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), 3, 3);
        p.setBrush(QColor::fromHsv(int(hash % 360), 120, 220));
        p.drawEllipse(QRectF(s / 4.0, s / 4.0, s / 2.0, s / 2.0));
    }
    return image;
}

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
    "PlaylistLoops", "PlaylistTimed", "PlaylistChained", "PlaylistLockedIcon"};

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ZUVGUIArtworkMaker <ZUVGUI.xml> <resource folder>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    folder = argv[2];
    std::string error;
    const auto bytes = zuv::readFileBytes(argv[1]);
    const auto skin = bytes ? zuv::parseXML(*bytes, &error) : nullptr;
    if (!skin) {
        std::fprintf(stderr, "ZUVGUIArtworkMaker: cannot read %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    bool ok = true;
    std::set<std::string> drawn;
    const auto section = skin->firstElementForName("StretchedBitmaps");
    for (const auto &element : section ? section->elementsForName("StretchedBitmap") : std::vector<zuv::XMLNodePtr>{}) {
        const auto layers = element->elementsForName("Layer");
        std::vector<const zuv::XMLNode *> sources;
        if (layers.empty()) sources.push_back(element.get());
        for (const auto &layer : layers) sources.push_back(layer.get());
        for (const zuv::XMLNode *source : sources) {
            const std::string *name = source->attribute("name");
            if (!name || !drawn.insert(*name).second) continue;
            ok = save(stretchedPNG(*name, *element), *name) && ok;
        }
    }
    for (const char *name : bitmapNames) ok = save(bitmapPNG(name), name) && ok;

    const QColorSpace cinemaHD(QColorSpace::Primaries::DciP3D65, QColorSpace::TransferFunction::Gamma, 2.2f);
    QFile profile(QString::fromStdString(folder + "/Cinema HD-42483D8.icc"));
    ok = profile.open(QIODevice::WriteOnly) && profile.write(cinemaHD.iccProfile()) > 0 && ok;
    return ok ? 0 : 1;
}
