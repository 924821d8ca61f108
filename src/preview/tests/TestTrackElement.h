// A track element for the tests: an identifier and a map of attributes.
#pragma once

#include "ZUVTrackElement.h"

#include <map>
#include <string>

class TestTrackElement : public ZUVTrackElement {
  public:
    explicit TestTrackElement(std::string identifier = "v1") : identifier_(std::move(identifier)) {}
    std::string identifier() const override { return identifier_; }
    ZUVProjectAttribute::Ptr attributeForKey(std::string_view key) const override {
        auto found = attributes.find(std::string(key));
        return found == attributes.end() ? nullptr : found->second;
    }
    std::map<std::string, ZUVProjectAttribute::Ptr> attributes;

  private:
    std::string identifier_;
};
