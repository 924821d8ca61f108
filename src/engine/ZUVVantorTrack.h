// ZUVVantorTrack: one track of the output engine, named by a two-character
// identifier (kind letter and a digit or letter); the engine's track array is
// its render order.
#pragma once

#include "zuv_export.h"

#include <atomic>
#include <memory>
#include <string>

class ZUVVantor;

class ZUV_EXPORT ZUVVantorTrack {
  public:
    using Ptr = std::shared_ptr<ZUVVantorTrack>;

    static Ptr engineTrackWithIdentifier(const std::string &identifier, ZUVVantor *delegate);
    ZUVVantorTrack(const std::string &identifier, ZUVVantor *delegate) : identifier_(identifier), delegate_(delegate) {}

    const std::string &identifier() const { return identifier_; }
    bool isVideoTrack() const { return !identifier_.empty() && identifier_[0] == 'v'; }
    bool visible() const { return visible_.load(); }
    void setVisible(bool visible) { visible_.store(visible); }
    ZUVVantor *delegate() const { return delegate_; }

  private:
    std::string identifier_;
    ZUVVantor *delegate_;
    std::atomic<bool> visible_{true};
};
