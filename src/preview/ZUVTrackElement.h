// What the clip classes read of the schedule track a clip plays on: its
// identifier ("v0", "vl", ...) and the attributes of its element. The output
// engine's tracks and the previews answer it.
#pragma once

#include "model/ZUVProjectAttribute.h"

#include <memory>
#include <string>
#include <string_view>

class ZUVTrackElement {
  public:
    virtual ~ZUVTrackElement() = default;
    virtual std::string identifier() const = 0;
    // The attribute of the element playing now, or null.
    virtual ZUVProjectAttribute::Ptr attributeForKey(std::string_view key) const = 0;
    // The attribute of the element to be preloaded next, or null.
    virtual ZUVProjectAttribute::Ptr attributeForKeyFromNextElement(std::string_view key) const {
        return attributeForKey(key);
    }
};

using ZUVTrackElementPtr = std::shared_ptr<ZUVTrackElement>;
