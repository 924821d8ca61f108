/*
 * Painting helpers that draw straight onto the caller's painter, and a converter from a pixel
 * buffer to a QImage. The painters that set a pen or font do not restore them, so a caller that
 * needs its own must save them first. The converter either shares the buffer's memory, holding a
 * reference to it, or returns an image with its own pixels.
 */
#include "views/ZUVPreviewOverlays.h"

#include "guikit2/ZUVGUIKit2.h"
#include "platform/media/ZUVPixelBuffer.h"

#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace zuv::views {

namespace {

// QImage cleanup function: runs when the last image sharing the wrapped memory goes, and balances
// the retain made in imageOfPixelBuffer.
void releasePixelBuffer(void *buffer) { ZUVPixelBufferRelease(static_cast<ZUVPixelBufferRef>(buffer)); }

} // namespace

QColor overlayColor() { return QColor(0, 0, 0, 128); }

QFont overlayFont(int pixelSize) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    return font;
}

void paintOverlayBox(QPainter &painter, const QRect &box, const QColor &colour) {
    QPainterPath shape;
    shape.addRoundedRect(box, kOverlayBoxRadius, kOverlayBoxRadius);
    painter.fillPath(shape, colour);
}

void paintTimecodeBox(QPainter &painter, const QRect &box, unsigned mode, const QString &text,
                      const QColor &background) {
    paintOverlayBox(painter, box, background);
    // QRect::bottom() is top + height - 1, so the + 1 gives the true lower edge: a box 32 high at
    // y 0 puts the icon's top at 5.
    const QRectF icon(box.left() + 8, box.bottom() + 1 - 6 - 21, 21, 21);
    painter.setPen(QPen(Qt::white, 2));
    // A mode above 2 gets no icon, only the text.
    if (mode <= 2) {
        painter.drawEllipse(icon.adjusted(2, 2, -2, -2));
        const QPointF centre = icon.center();
        painter.drawLine(centre, centre + QPointF(0, -6));
        if (mode == 2) painter.drawLine(centre, centre + QPointF(4, 0));
        else painter.drawLine(centre, centre + QPointF(mode == 0 ? -5 : 5, 3));
    }
    painter.setFont(overlayFont(25));
    // Starts where the icon ends (8 + 21 = 29) and stops at 182, leaving 8 pixels at the right of
    // a box kTimecodeBoxWidth wide.
    painter.drawText(QRect(box.left() + 29, box.top(), 153, 31), Qt::AlignRight | Qt::AlignVCenter, text);
}

void paintNotConnected(QPainter &painter, const QRect &area) {
    painter.fillRect(area, QColor(0, 0, 0, 204));
    painter.setPen(Qt::white);
    // An area 160 high gives 20 pixel text; below 96 it stays at 12, from 256 up at 32.
    painter.setFont(overlayFont(std::clamp(area.height() / 8, 12, 32)));
    painter.drawText(area, Qt::AlignCenter, QString::fromLatin1(kNotConnected));
}

QLinearGradient horizontalLevelGradient(qreal left, qreal right) {
    QLinearGradient gradient(left, 0, right, 0);
    gradient.setColorAt(0, ZUVGUIKit2::levelIndicator4Color());
    gradient.setColorAt(0.33, ZUVGUIKit2::levelIndicator3Color());
    gradient.setColorAt(0.66, ZUVGUIKit2::levelIndicator2Color());
    gradient.setColorAt(1, ZUVGUIKit2::levelIndicator1Color());
    return gradient;
}

QLinearGradient verticalLevelGradient(qreal bottom, qreal top) {
    QLinearGradient gradient(0, bottom, 0, top);
    // These stops mirror the horizontal ones (1 - 0.66 = 0.34, 1 - 0.33 = 0.67), so both gradients
    // change colour at the same distance from the level 1 end.
    gradient.setColorAt(0, ZUVGUIKit2::levelIndicator1Color());
    gradient.setColorAt(0.34, ZUVGUIKit2::levelIndicator2Color());
    gradient.setColorAt(0.67, ZUVGUIKit2::levelIndicator3Color());
    gradient.setColorAt(1, ZUVGUIKit2::levelIndicator4Color());
    return gradient;
}

QImage imageOfPixelBuffer(ZUVPixelBuffer *buffer, bool keepAlpha) {
    if (!buffer) return {};
    const uint32_t format = ZUVPixelBufferGetPixelFormatType(buffer);
    // Checked before locking, so this return has nothing to unlock.
    if (format != ZUVPixelFormat_BGRA && format != ZUVPixelFormat_32ARGB) return {};
    if (ZUVPixelBufferLockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly) != ZUVPixelBufferSuccess) return {};
    auto *base = static_cast<uchar *>(ZUVPixelBufferGetBaseAddress(buffer));
    const int width = int(ZUVPixelBufferGetWidth(buffer)), height = int(ZUVPixelBufferGetHeight(buffer));
    const qsizetype bytesPerRow = qsizetype(ZUVPixelBufferGetBytesPerRow(buffer));
    QImage image;
    if (base && width > 0 && height > 0) {
        const QImage::Format imageFormat = keepAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        if (format == ZUVPixelFormat_BGRA && !keepAlpha) {
            image = QImage(base, width, height, bytesPerRow, imageFormat, releasePixelBuffer,
                           ZUVPixelBufferRetain(buffer));
        } else if (format == ZUVPixelFormat_BGRA) {
            // The deep copy is made while the buffer is still locked, and the temporary wrapper
            // takes no reference.
            image = QImage(base, width, height, bytesPerRow, imageFormat).copy();
        } else {
            image = QImage(width, height, imageFormat);
            // Bytes A, R, G, B read as a little-endian word are the QRgb byte-reversed.
            const uint32_t opaque = keepAlpha ? 0 : 0xFF000000u;
            for (int y = 0; y < height; ++y) {
                // Steps by bytesPerRow because rows may be padded beyond 4 * width.
                const uchar *in = base + y * bytesPerRow;
                auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    uint32_t word;
                    std::memcpy(&word, in + 4 * x, 4);
                    // Bytes FF 11 22 33 become 0xFF112233, which is the QRgb layout.
                    out[x] = qFromBigEndian(word) | opaque;
                }
            }
        }
    }
    // Also reached with a null base or an empty size, where the returned image is null.
    ZUVPixelBufferUnlockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly);
    return image;
}

} // namespace zuv::views
