/*
 * Holds the state of one imported layer and writes it out for logs and key-value readers. The
 * picture, name, origin and opacity are fixed by the constructor; setVisible is the one change
 * made later, and it reports itself to observers.
 */
#include "apps/Ivrent/model/PSDLayer.h"

#include <cstdio>

PSDLayer::PSDLayer(zuv::Image image, std::string name, Point origin, float opacity, bool isVisible)
    : image_(std::move(image)), name_(std::move(name)), origin_(origin), opacity_(opacity),
      visible_(isVisible) {}

PSDLayer::Ptr PSDLayer::layerWithImage(zuv::Image image, std::string name, Point origin, float opacity,
                                       bool isVisible) {
    return std::make_shared<PSDLayer>(std::move(image), std::move(name), origin, opacity, isVisible);
}

void PSDLayer::setVisible(bool visible) {
    // The write has to stand between the two calls, so that an observer can get the value before
    // and after. Setting the same value again is reported too.
    willChangeValueForKey("visible");
    visible_ = visible;
    didChangeValueForKey("visible");
}

zuv::Value PSDLayer::valueForKey(std::string_view key) const {
    if (key == "visible") return zuv::Value(visible_);
    if (key == "name") return zuv::Value(name_);
    if (key == "opacity") return zuv::Value(double(opacity_));
    return KeyValueObject::valueForKey(key);
}

std::string PSDLayer::description() const {
    // The name is appended to the string and not formatted into the buffer, so a long name is not
    // cut off.
    char text[160];
    std::snprintf(text, sizeof text, "<PSDLayer: %p> name: ", static_cast<const void *>(this));
    std::string out = text;
    out += name_;
    std::snprintf(text, sizeof text, ", origin: {%g, %g}, opacity: %3.2f is visible: %s", double(origin_.x),
                  double(origin_.y), double(opacity_), visible_ ? "Yes" : "No");
    return out + text;
}
