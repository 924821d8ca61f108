// SMPTE bars in Astrel's tests: a simulated capture device that plays them,
// the engine's proxy picture of them and an audio record as the channel
// relays them, and their colours as the screen shows them (which bar of the
// top row a pixel belongs to, each channel either clearly lit or clearly dark).
#pragma once

#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "views/ProxyPreviewView.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QRect>

#include <cstring>
#include <string>
#include <vector>

namespace astreltest {

// Declares the simulated capture device "Bars" ("bars-1") of the size among
// the user's simulated devices; whether it was written.
inline bool declareSimulatedBars(int64_t width, int64_t height) {
    const std::string file =
        zuv::folders::mapLibraryPath("~/Library/Application Support/Quorvane/SimulatedCaptureDevices.plist");
    if (!zuv::test::writeFile(file, "")) return false;
    const zuv::Value::Dictionary bars{{"Name", "Bars"}, {"UniqueID", "bars-1"}, {"Width", width}, {"Height", height}};
    return zuv::writePropertyListFile(
        file, zuv::Value(zuv::Value::Dictionary{{"Devices", zuv::Value::Array{zuv::Value(bars)}}}));
}

// The top row's bars from left to right.
inline const std::vector<std::string> &smpteTopRow() {
    static const std::vector<std::string> row{"grey", "yellow", "cyan", "green", "magenta", "red", "blue"};
    return row;
}

// The engine's proxy picture of the top row's bars at 75 %, 224 × 126, as a JPEG block.
inline std::vector<uint8_t> smpteProxyFrame() {
    static const QRgb bars[] = {qRgb(191, 191, 191), qRgb(191, 191, 0), qRgb(0, 191, 191), qRgb(0, 191, 0),
                                qRgb(191, 0, 191),   qRgb(191, 0, 0),   qRgb(0, 0, 191)};
    QImage proxy(224, 126, QImage::Format_RGB32);
    for (int x = 0; x < proxy.width(); ++x)
        for (int y = 0; y < proxy.height(); ++y) proxy.setPixel(x, y, bars[x / 32]);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    proxy.save(&buffer, "JPEG", 95);
    return std::vector<uint8_t>(jpeg.begin(), jpeg.end());
}

// The engine's audio record with the levels of its two channels (0 to 1).
inline std::vector<uint8_t> audioRecord(float left, float right) {
    std::vector<uint8_t> audio(ProxyPreviewView::kAudioDiagnosticsSize, 0);
    const float levels[2] = {left, right};
    std::memcpy(audio.data() + 4, levels, sizeof levels);
    return audio;
}

// The bar's name, or the colour itself when it is none of them.
inline std::string smpteBarColour(const QColor &c) {
    const bool r = c.red() > 120, g = c.green() > 120, b = c.blue() > 120;
    const bool nr = c.red() < 80, ng = c.green() < 80, nb = c.blue() < 80;
    if (r && g && b) return "grey";
    if (r && g && nb) return "yellow";
    if (nr && g && b) return "cyan";
    if (nr && g && nb) return "green";
    if (r && ng && b) return "magenta";
    if (r && ng && nb) return "red";
    if (nr && ng && b) return "blue";
    return c.name().toStdString();
}

// The bars seen across the top row of the rectangle of the picture, at 30 % of its height.
inline std::vector<std::string> smpteBarsAcross(const QImage &picture, const QRect &rect) {
    std::vector<std::string> shown;
    for (int bar = 0; bar < 7; ++bar)
        shown.push_back(smpteBarColour(
            picture.pixelColor(rect.left() + int(rect.width() * (bar + 0.5) / 7), rect.top() + int(rect.height() * 0.3))));
    return shown;
}

} // namespace astreltest
