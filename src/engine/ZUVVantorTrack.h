// ZUVVantorTrack: one track of the output engine, named by a two-character
// identifier (kind letter and a digit or letter); the engine's track array is
// its render order.
#pragma once

#include "ZUVProjectTimecode.h"
#include "ZUVXMLDocument.h"
#include "zuv_export.h"

#include <atomic>
#include <memory>
#include <mutex>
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
    // The element played in gaps of the playlist.
    zuv::XMLNodePtr defaultElement() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return defaultElement_;
    }
    void setDefaultElement(zuv::XMLNodePtr element) {
        std::lock_guard<std::mutex> lock(mutex_);
        defaultElement_ = std::move(element);
    }
    // The time the track holds at; none when it runs free.
    ZUVProjectTimecode::Ptr blockTimecode() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return blockTimecode_;
    }
    void setBlockTimecode(ZUVProjectTimecode::Ptr timecode) {
        std::lock_guard<std::mutex> lock(mutex_);
        blockTimecode_ = std::move(timecode);
    }

  private:
    std::string identifier_;
    ZUVVantor *delegate_;
    std::atomic<bool> visible_{true};
    mutable std::mutex mutex_;
    zuv::XMLNodePtr defaultElement_;
    ZUVProjectTimecode::Ptr blockTimecode_;
};
