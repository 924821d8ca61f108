// SMPTE bars in Astrel's tests: a simulated capture device that plays them,
// and their colours as the screen shows them (which bar of the top row a
// pixel belongs to, each channel either clearly lit or clearly dark).
#pragma once

#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QColor>
#include <QImage>
#include <QRect>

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
