#include "ZUVGUIResources.h"

#include "ZUVGUIBundles.h"

#include <QPainter>

namespace {

// A small built-in icon: a rounded square with a mark, until a skin brings its own.
QImage builtInIcon(QColor mark) {
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRoundedRect(QRectF(0.5, 0.5, 11, 11), 2, 2);
    p.setBrush(mark);
    p.drawEllipse(QRectF(3, 3, 6, 6));
    return image;
}

// The kit's English texts. "!CONNECTION_RETRY" is a format that takes the
// number of the coming attempt ("%i") and follows the reason it is retried for.
const std::map<std::string, std::string> &englishTexts() {
    static const std::map<std::string, std::string> texts = {
        {"!CONNECTING", "Connecting\u2026"},
        {"!HOST_NOT_REACHABLE", "The channel's host cannot be reached."},
        {"!CONNECTION_REFUSED", "The channel refused the connection."},
        {"!TIMED_OUT", "The channel did not answer in time."},
        {"!UNKNOWN_CONNECTION_ERROR", "The connection to the channel failed."},
        {"!CONNECTION_RETRY", " Trying again (attempt %i)\u2026"},
        {"!USER_NOT_AUTHORIZED", "Unknown user or wrong password."},
        {"!UI_NOT_AUTHORIZED", "This computer may not use the channel."},
        {"!WRONG_FORMAT_BORVEL", "This is a Borvel channel; Astrel cannot use it."},
        {"!WRONG_FORMAT_ASTREL", "This is an Astrel channel; Borvel cannot use it."},
    };
    return texts;
}

} // namespace

std::string ZUVGUIResources::localizedString(const std::string &text) {
    if (text.empty() || text[0] != '!') return text;
    return zuv::gui::localizedString(text, &englishTexts());
}

ZUVGUIResources::ZUVGUIResources() {
    colors_ = {
        {"ContainerOutline", QColor(70, 70, 70)},
        {"ContainerFill", QColor(32, 32, 32)},
        {"DefaultContainerColor", QColor(96, 128, 176)},
        {"text", QColor(230, 230, 230)},
        {"text2", QColor(170, 170, 170)},
    };
    numbers_ = {{"standardtext", 11}, {"thumbnailWidth", 96}, {"thumbnailHeight", 54}};
    bitmaps_ = {
        {"PlaylistLoops", builtInIcon(QColor(80, 160, 240))},
        {"PlaylistTimed", builtInIcon(QColor(240, 200, 60))},
        {"PlaylistChained", builtInIcon(QColor(120, 200, 120))},
        {"PlaylistLockedIcon", builtInIcon(QColor(220, 80, 80))},
    };
}

ZUVGUIResources &ZUVGUIResources::sharedResources() {
    static ZUVGUIResources resources;
    return resources;
}

QColor ZUVGUIResources::colorWithName(const std::string &name) const {
    const auto it = colors_.find(name);
    return it == colors_.end() ? QColor(Qt::black) : it->second;
}

double ZUVGUIResources::numberWithName(const std::string &name) const {
    const auto it = numbers_.find(name);
    return it == numbers_.end() ? 0 : it->second;
}

QFont ZUVGUIResources::fontOfSize(const std::string &numberName) const {
    QFont font;
    const double size = numberWithName(numberName);
    if (size > 0) font.setPixelSize(int(size));
    return font;
}

QImage ZUVGUIResources::bitmapWithName(const std::string &name) {
    const auto it = bitmaps_.find(name);
    return it == bitmaps_.end() ? QImage() : it->second;
}
