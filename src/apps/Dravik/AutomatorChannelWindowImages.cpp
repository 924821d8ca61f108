/*
 * Looks up pictures in the main bundle and draws warning icons with the application's style. The
 * status lights and both warning icons sit in function-local statics, so they are built at first
 * use and then handed out as shared copies. The warning icons need a running QApplication before
 * the first call.
 */
#include "apps/Dravik/AutomatorChannelWindowImages.h"

#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"

#include <QApplication>
#include <QStyle>

#include <cstring>

namespace {

constexpr int kLightSize = 16;

QImage bundleImage(const char *name) {
    const QImage image = AutomatorChannelWindowImages::resourceImage(name);
    if (image.isNull()) ZUVCSLogLevel(kZUVLogError, "The status image %s is missing from the bundle", name);
    return image;
}

QImage warningIcon(int size) {
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size).toImage();
}

} // namespace

QImage AutomatorChannelWindowImages::resourceImage(const QString &name) {
    // The pictures are the bundle's PNG files, also where a name asks for an icon file.
    QString stem = name;
    for (const char *extension : {".icns", ".png"})
        if (stem.endsWith(extension)) stem.chop(int(std::strlen(extension)));
    std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    const std::string path = bundle ? bundle->pathForResource(stem.toStdString(), "png") : std::string();
    return path.empty() ? QImage() : QImage(QString::fromStdString(path));
}

QImage AutomatorChannelWindowImages::statusLight(Light light) {
    // The order must match the Light enum, which is the index: LightPending is 2 and gives
    // StatusPartiallyAvailable. A missing picture is logged once, here, and stays a null image.
    static const QImage lights[] = {bundleImage("StatusNone"), bundleImage("StatusUnavailable"),
                                    bundleImage("StatusPartiallyAvailable"), bundleImage("StatusAvailable")};
    return lights[light];
}

QImage AutomatorChannelWindowImages::errorIcon() {
    static const QImage icon = [] {
        const QImage light = statusLight(LightError);
        // A null light has width 0, so the fixed size stands in for it.
        return warningIcon(light.isNull() ? kLightSize : light.width());
    }();
    return icon;
}

QImage AutomatorChannelWindowImages::cautionImage() {
    static const QImage image = warningIcon(kLightSize);
    return image;
}
