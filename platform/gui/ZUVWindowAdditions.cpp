#include "ZUVWindowAdditions.h"

#include <QScreen>

#include <cmath>

namespace zuv::gui {

void centerInScreen(QWidget &window) {
    const QScreen *screen = window.screen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const QSize size = window.frameGeometry().size();
    const int x = int(std::floor((visible.width() - size.width()) / 2.0)) + visible.x();
    const int y = int(std::floor((visible.height() - size.height()) / 2.0)) + visible.y();
    window.move(x, y);
}

namespace {
constexpr const char *kCollectionBehavior = "zuvCollectionBehavior";
void setBehaviorBit(QWidget &window, uint64_t bit, bool enabled) {
    const uint64_t behavior = collectionBehavior(window);
    window.setProperty(kCollectionBehavior, QVariant::fromValue<qulonglong>(enabled ? behavior | bit : behavior & ~bit));
}
} // namespace

uint64_t collectionBehavior(const QWidget &window) { return window.property(kCollectionBehavior).toULongLong(); }
void setFullscreenPrimaryEnabled(QWidget &window, bool enabled) { setBehaviorBit(window, 0x80, enabled); }
void setFullscreenAuxiliaryEnabled(QWidget &window, bool enabled) { setBehaviorBit(window, 0x100, enabled); }

} // namespace zuv::gui
