// The columns of the as-run log: ZUVAsRunLogField and one subclass per
// column. A column has its key (identifier), title, description, width in
// the fixed-width format and whether it is written; it answers its text for
// the item a track has just finished.
#pragma once

#include "model/ZUVProjectAttribute.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/zuv_export.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What a column reads of the track that finished an item.
class ZUVAsRunLogTrack {
  public:
    virtual ~ZUVAsRunLogTrack() = default;
    // The attribute of the item the track is finishing, or null.
    virtual ZUVProjectAttribute::Ptr attributeForKey(std::string_view key) const = 0;
    virtual std::optional<std::string> currentNodeUID() const = 0;
    // Whether the item's media went out: a clip whose file did not open did not air.
    virtual bool currentNodeAired() const { return true; }
};

class ZUV_EXPORT ZUVAsRunLogField {
  public:
    using Ptr = std::shared_ptr<ZUVAsRunLogField>;
    virtual ~ZUVAsRunLogField() = default;

    virtual std::string logValueForTrack(const ZUVAsRunLogTrack &track, const std::string &filename) const = 0;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    int32_t characters() const { return characters_; }
    const std::string &title() const { return title_; }
    const std::string &description() const { return description_; }
    const std::string &identifier() const { return identifier_; }

    // The item's start and duration (zero when the track has none), and its
    // end: start plus duration minus one frame.
    static ZUVProjectTimecode::Ptr startTimeForTrack(const ZUVAsRunLogTrack &track);
    static ZUVProjectTimecode::Ptr durationForTrack(const ZUVAsRunLogTrack &track);
    static ZUVProjectTimecode::Ptr endTimeForTrack(const ZUVAsRunLogTrack &track);
    // What went out: the scheduled duration and end, or for an item that did
    // not air, no time (its end its start).
    static ZUVProjectTimecode::Ptr actualDurationForTrack(const ZUVAsRunLogTrack &track);
    static ZUVProjectTimecode::Ptr actualEndTimeForTrack(const ZUVAsRunLogTrack &track);
    // The timecode's date in the locale's short date style, without time.
    static std::string shortDate(const ZUVProjectTimecode &timecode);
    // The width of the date columns: today's short date.
    static int32_t shortDateCharacters();

  protected:
    ZUVAsRunLogField(std::string identifier, std::string title, std::string description, int32_t characters,
                     bool enabled)
        : enabled_(enabled), characters_(characters), title_(std::move(title)), description_(std::move(description)),
          identifier_(std::move(identifier)) {}

  private:
    bool enabled_ = true;
    int32_t characters_ = 32;
    std::string title_, description_, identifier_;
};

// A date column (start or end, scheduled or actual).
class ZUV_EXPORT ZUVAsRunLogDateField : public ZUVAsRunLogField {
  public:
    std::string logValueForTrack(const ZUVAsRunLogTrack &track, const std::string &) const override;

  protected:
    ZUVAsRunLogDateField(std::string identifier, std::string title, std::string description, bool enabled, bool end,
                         bool actual = false)
        : ZUVAsRunLogField(std::move(identifier), std::move(title), std::move(description), shortDateCharacters(),
                           enabled),
          end_(end), actual_(actual) {}

  private:
    bool end_, actual_;
};

// A time column: start, end or duration as timecode text.
class ZUV_EXPORT ZUVAsRunLogTimeField : public ZUVAsRunLogField {
  public:
    enum class Time { Start, End, Duration };
    std::string logValueForTrack(const ZUVAsRunLogTrack &track, const std::string &) const override;

  protected:
    ZUVAsRunLogTimeField(std::string identifier, std::string title, std::string description, bool enabled, Time time,
                         bool actual = false)
        : ZUVAsRunLogField(std::move(identifier), std::move(title), std::move(description), 11, enabled), time_(time),
          actual_(actual) {}

  private:
    Time time_;
    bool actual_;
};

class ZUV_EXPORT ZUVAsRunLogScheduledDateField : public ZUVAsRunLogDateField {
  public:
    ZUVAsRunLogScheduledDateField();
};
class ZUV_EXPORT ZUVAsRunLogScheduledStartField : public ZUVAsRunLogTimeField {
  public:
    ZUVAsRunLogScheduledStartField();
};
class ZUV_EXPORT ZUVAsRunLogScheduledEndDateField : public ZUVAsRunLogDateField {
  public:
    ZUVAsRunLogScheduledEndDateField();
};
class ZUV_EXPORT ZUVAsRunLogScheduledEndField : public ZUVAsRunLogTimeField {
  public:
    ZUVAsRunLogScheduledEndField();
};
class ZUV_EXPORT ZUVAsRunLogScheduledDurationField : public ZUVAsRunLogTimeField {
  public:
    ZUVAsRunLogScheduledDurationField();
};
class ZUV_EXPORT ZUVAsRunLogActualDateField : public ZUVAsRunLogDateField {
  public:
    ZUVAsRunLogActualDateField();
};
class ZUV_EXPORT ZUVAsRunLogActualStartField : public ZUVAsRunLogTimeField {
  public:
    ZUVAsRunLogActualStartField();
};
class ZUV_EXPORT ZUVAsRunLogActualEndDateField : public ZUVAsRunLogDateField {
  public:
    ZUVAsRunLogActualEndDateField();
};
class ZUV_EXPORT ZUVAsRunLogActualEndField : public ZUVAsRunLogTimeField {
  public:
    ZUVAsRunLogActualEndField();
};
class ZUV_EXPORT ZUVAsRunLogActualDurationField : public ZUVAsRunLogTimeField {
  public:
    ZUVAsRunLogActualDurationField();
};

class ZUV_EXPORT ZUVAsRunLogPathField : public ZUVAsRunLogField {
  public:
    ZUVAsRunLogPathField();
    std::string logValueForTrack(const ZUVAsRunLogTrack &, const std::string &filename) const override;
};
class ZUV_EXPORT ZUVAsRunLogFullPathField : public ZUVAsRunLogField {
  public:
    ZUVAsRunLogFullPathField();
    std::string logValueForTrack(const ZUVAsRunLogTrack &, const std::string &filename) const override {
        return filename;
    }
};
class ZUV_EXPORT ZUVAsRunLogNameField : public ZUVAsRunLogField {
  public:
    ZUVAsRunLogNameField();
    std::string logValueForTrack(const ZUVAsRunLogTrack &track, const std::string &) const override;
};
class ZUV_EXPORT ZUVAsRunLogAiredStatusField : public ZUVAsRunLogField {
  public:
    ZUVAsRunLogAiredStatusField();
    std::string logValueForTrack(const ZUVAsRunLogTrack &track, const std::string &) const override {
        return track.currentNodeAired() ? "Aired" : "Skipped";
    }
};
class ZUV_EXPORT ZUVAsRunLogUUIDField : public ZUVAsRunLogField {
  public:
    ZUVAsRunLogUUIDField();
    std::string logValueForTrack(const ZUVAsRunLogTrack &track, const std::string &) const override {
        return track.currentNodeUID().value_or("");
    }
};
