#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "guikit/gallery/ZUVGalleryPages.h"

#include <QPainter>
#include <QWidget>

using namespace zuv::gui;

namespace {

QColor hex(const char *text) {
    auto color = zuv::colorWithHexRepresentation(text);
    return color ? toQColor(*color) : QColor(Qt::magenta);
}

// A tile 10 wide: a dark edge on the left, a light body.
QImage stripeTile() {
    QImage image(10, 16, QImage::Format_ARGB32);
    image.fill(hex("#d8e0f0ff"));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 2, 16), hex("#30406080"));
    p.fillRect(QRect(4, 6, 4, 4), hex("#4060a0ff"));
    return image;
}

// A three-part image 30 wide: red cap, green stripes to repeat (10...20), blue cap.
QImage cappedImage() {
    QImage image(30, 16, QImage::Format_ARGB32);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 10, 16), hex("#c03030ff"));
    p.fillRect(QRect(10, 0, 10, 16), hex("#40a040ff"));
    p.fillRect(QRect(14, 0, 2, 16), hex("#205020ff"));
    p.fillRect(QRect(20, 0, 10, 16), hex("#3040c0ff"));
    return image;
}

// An arrow pointing up: drawn upright it points up.
QImage arrowImage() {
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(hex("#f0c020ff"));
    p.drawPolygon(QPolygonF({QPointF(12, 2), QPointF(22, 14), QPointF(2, 14)}));
    p.fillRect(QRectF(8, 14, 8, 8), hex("#f0c020ff"));
    return image;
}

class DrawingPage : public QWidget {
  public:
    DrawingPage() { setFixedSize(480, 360); }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), hex("#2b2d31ff"));
        TextAttributes label;
        label.font = QFont(Application::UIFontFamily);
        label.font.setPixelSize(13);
        label.color = hex("#e6e6e6ff");
        label.fontSmoothing = false;
        TextAttributes small = label;
        small.font.setPixelSize(11);
        small.color = hex("#aaaaaaff");

        // Text centred vertically in framed rects: style 0, style 1, any other style.
        for (int style = 0; style < 3; ++style) {
            const QRectF box(20 + style * 150, 16, 130, 28);
            p.setPen(hex("#5a5e66ff"));
            p.drawRect(box.adjusted(0, 0, -1, -1));
            drawVerticallyCenteredInRect(p, QStringLiteral("Style %1 Hxg 0123").arg(style), box.adjusted(6, 0, -6, 0),
                                         label, style);
        }

        // Rounded rects: radii cut to half the height, and a one-point-wide one that stays plain.
        p.setRenderHint(QPainter::Antialiasing);
        const struct {
            QRectF rect;
            const char *color;
        } rounded[] = {{QRectF(20, 64, 120, 40), "#4a90d9ff"},
                       {QRectF(160, 74, 120, 12), "#7bc47fff"},
                       {QRectF(300, 64, 1, 40), "#f5a623ff"},
                       {QRectF(320, 64, 140, 40), "#d0021b80"}};
        for (const auto &r : rounded)
            if (auto path = bezierPathWithVerifiedRoundedRect(r.rect, 8, 8)) p.fillPath(*path, hex(r.color));
        p.setRenderHint(QPainter::Antialiasing, false);

        // Tiling from a fractional x, clipped; three-part tiling with end caps.
        repeatInRect(p, stripeTile(), QRectF(20.5, 124, 205.5, 16), QRectF(0, 0, 480, 360));
        repeatInRect(p, stripeTile(), QRectF(240, 124, 220, 16), QRectF(275, 0, 150, 360));
        repeatInRect(p, cappedImage(), QRectF(20, 152, 440, 16), QRectF(0, 0, 480, 360), 10, 10);

        // Images drawn upright, whole and half transparent.
        const QImage arrow = arrowImage();
        drawFlippedInRect(p, arrow, QRectF(20, 184, 24, 24), QRectF(), QPainter::CompositionMode_SourceOver, 1.0);
        drawFlippedInRect(p, arrow, QRectF(56, 184, 48, 24), QRectF(0, 0, 24, 24),
                          QPainter::CompositionMode_SourceOver, 0.5);
        drawVerticallyCenteredInRect(p, QStringLiteral("upright, opacity 1.0 and 0.5"), QRectF(116, 184, 300, 24),
                                     small);

        // Colours read from their hex form, with the form they write.
        const char *texts[] = {"#ff7f00ff", "#FF7F00FF", "#3366ccff", "#ffffff40", "#00"};
        for (int i = 0; i < 5; ++i) {
            const QRectF swatch(20 + i * 90, 224, 80, 48);
            // A checkerboard shows the transparent part.
            for (int y = 0; y < 48; y += 8)
                for (int x = 0; x < 80; x += 8)
                    p.fillRect(QRectF(swatch.x() + x, swatch.y() + y, 8, 8),
                               ((x + y) / 8) % 2 ? hex("#808080ff") : hex("#b0b0b0ff"));
            auto color = zuv::colorWithHexRepresentation(texts[i]);
            if (color) p.fillRect(swatch, toQColor(*color));
            drawVerticallyCenteredInRect(p, QString::fromLatin1(texts[i]), QRectF(swatch.x(), 276, 80, 18), small);
            drawVerticallyCenteredInRect(p, QString::fromStdString(color ? zuv::hexRepresentation(*color) : "none"),
                                         QRectF(swatch.x(), 294, 80, 18), small);
        }
        drawVerticallyCenteredInRect(p, QStringLiteral("read as text, written back"), QRectF(20, 318, 440, 24), label);
    }
};

} // namespace

QWidget *makeDrawingPage() { return new DrawingPage; }
