// One layer of a layered Photoshop document as the designer imports it: its
// own picture, name, place and opacity, and whether it is to be shown. Only
// the visibility changes after creation; it is key-value observable
// ("visible"), so that the import sheet's picture follows the layer list.
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/base/ZUVKeyValueObserving.h"
#include "platform/media/movie/ZUVMovieProbe.h"

#include <memory>
#include <string>

class ZUV_EXPORT PSDLayer : public zuv::KeyValueObject {
  public:
    using Ptr = std::shared_ptr<PSDLayer>;
    struct Point {
        float x = 0;
        float y = 0;
        bool operator==(const Point &) const = default;
    };

    // The picture is the layer's own, sized to the layer; opacity 0 to 1.
    PSDLayer(zuv::Image image, std::string name, Point origin, float opacity, bool isVisible);
    static Ptr layerWithImage(zuv::Image image, std::string name, Point origin, float opacity,
                              bool isVisible);

    const zuv::Image &image() const { return image_; }
    const std::string &name() const { return name_; }
    // The lower-left corner in document coordinates, its y counted as the
    // importer's flipped coordinates say.
    Point origin() const { return origin_; }
    float opacity() const { return opacity_; }
    bool visible() const { return visible_; }
    void setVisible(bool visible);

    // "<PSDLayer: 0x...> name: Title, origin: {10, 450}, opacity: 0.50 is visible: Yes"
    std::string description() const;

    std::string className() const override { return "PSDLayer"; }
    // "visible", "name" and "opacity".
    zuv::Value valueForKey(std::string_view key) const override;

  private:
    zuv::Image image_;
    std::string name_;
    Point origin_;
    float opacity_;
    bool visible_;
};
