/*
 * Placement goes straight to Qt, the collection bits live in a dynamic property on each widget,
 * and the tool-tip delay lives in one proxy style shared by the application. Both bit setters go
 * through one read-modify-write helper, so changing one bit keeps the others. The delay setter
 * needs a QApplication and does nothing before one exists.
 */
#include "platform/gui/ZUVWindowAdditions.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace zuv::gui {

void centerInScreen(QWidget &window) {
    const QScreen *screen = window.screen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const QSize size = window.frameGeometry().size();
    // Dividing by 2.0 and flooring rounds down, where integer division would round toward zero: a
    // window 101 wide in an area 100 wide at x 0 lands at -1, not 0.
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

// A window without the property gives an invalid QVariant, which converts to 0, so no bit counts
// as set.
uint64_t collectionBehavior(const QWidget &window) { return window.property(kCollectionBehavior).toULongLong(); }
void setFullscreenPrimaryEnabled(QWidget &window, bool enabled) { setBehaviorBit(window, 0x80, enabled); }
void setFullscreenAuxiliaryEnabled(QWidget &window, bool enabled) { setBehaviorBit(window, 0x100, enabled); }

namespace {
// The application's style as it was, with the tool-tip delay of our own.
class ToolTipDelayStyle : public QProxyStyle {
  public:
    explicit ToolTipDelayStyle(QStyle *base) : QProxyStyle(base) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return delay;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
    int delay = 700;
};
// QApplication owns the style it is given and may delete it when another replaces it; the QPointer
// then reads null instead of dangling.
QPointer<ToolTipDelayStyle> g_toolTipStyle;
} // namespace

void setInitialToolTipDelay(double seconds) {
    if (!qApp) return;
    const int milliseconds = int(std::lround(std::max(0.0, seconds) * 1000));
    // While the proxy is still the current style, only its delay changes; wrapping again on each
    // call would stack proxies.
    if (!g_toolTipStyle || QApplication::style() != g_toolTipStyle.data()) {
        // The proxy takes the present style as its base and forwards everything else to it.
        g_toolTipStyle = new ToolTipDelayStyle(QApplication::style());
        g_toolTipStyle->delay = milliseconds;
        QApplication::setStyle(g_toolTipStyle.data());
    }
    g_toolTipStyle->delay = milliseconds;
}

} // namespace zuv::gui
