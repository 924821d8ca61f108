// A track element for the tests: an identifier and a map of attributes.
#pragma once

#include "model/ZUVProjectNode.h"
#include "preview/ZUVTrackElement.h"

#include <map>
#include <string>

// Serves attribute lookups from a public map, which tests fill through the setters or directly.
// Setting a key again replaces its attribute, and nothing is preset, so a new element has no
// duration until setDuration is called.
class TestTrackElement : public ZUVTrackElement {
  public:
    explicit TestTrackElement(std::string identifier = "v0") : identifier_(std::move(identifier)) {}
    std::string identifier() const override { return identifier_; }
    // A missing key gives a null pointer, not a default attribute, so callers can tell unset from
    // zero.
    ZUVProjectAttribute::Ptr attributeForKey(std::string_view key) const override {
        auto found = attributes.find(std::string(key));
        return found == attributes.end() ? nullptr : found->second;
    }
    void setDouble(const char *key, double value) {
        attributes[key] = ZUVProjectAttribute::doubleAttribute(value, 0, 1e9, 0);
    }
    void setBool(const char *key, bool value) { attributes[key] = ZUVProjectAttribute::boolAttribute(value, 0); }
    void setDuration(double seconds) {
        attributes[zuvNodeDurationKey] =
            ZUVProjectAttribute::timecodeAttribute(ZUVProjectTimecode::timecodeWithSeconds(seconds), 1);
    }
    std::map<std::string, ZUVProjectAttribute::Ptr> attributes;

  private:
    std::string identifier_;
};
