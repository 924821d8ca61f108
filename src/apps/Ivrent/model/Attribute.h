// One editable value of a component or filter: a published input of its
// composition or one of the component's own properties. The value is static
// (one entry at kStaticTimepoint) or animated by key frames (entries at times
// of 0 or more) that interpolate over the composition's time line.
//
// Times enter reduced to single precision, so times that differ only beyond
// float precision address the same key frame. The stored `values` is a list
// of {"time", "value"} entries; an entry without "value" is the null marker,
// which reads as no value. Value changes, moves and deletions are recorded on
// the context's undo manager. Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/composition/ZUVCompositionFile.h"
#include "platform/composition/ZUVCompositionRenderer.h"
#include "platform/objectstore/ZUVManagedObject.h"
#include "platform/objectstore/ZUVManagedObjectContext.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AbstractComponent;

class ZUV_EXPORT Attribute : public ZUVManagedObject {
  public:
    using Ptr = std::shared_ptr<Attribute>;
    static constexpr double kStaticTimepoint = -1000000.0;
    static constexpr size_t kMaximumKeyFrames = 10000;
    static constexpr unsigned kUnassignedPosition = 9999;

    // Type codes.
    enum : int64_t {
        kString = 0,
        kIndex = 1,
        kNumber = 2,
        kBoolean = 3,
        kMenuIndex = 4,
        kColor = 5,
        kImage = 6,
        kFont = 7,
        kRichText = 8,
        kFilePath = 9,
        kFilePathAlternate = 10,
        kVideoInputImage = 11,
        kRichFont = 12,
    };

    // initWithKey:label:type:value:insertIntoManagedObjectContext:
    static Ptr attributeWithKey(const std::string &key, const std::string &label, int64_t type,
                                const zuv::Value &value, ZUVManagedObjectContext &context);
    // initWithQuartzAttributeInfo:value:insertIntoManagedObjectContext: from
    // the description of a published input and its key.
    static Ptr attributeWithPortDescription(const std::string &key, const zuv::CompositionPortDescription &port,
                                            const zuv::Value &value, ZUVManagedObjectContext &context);
    // The picture a new video-input attribute starts with: the image under the
    // user default "videoInputPosterImage" (TIFF data), none when it holds no picture.
    static std::optional<zuv::Value> videoInputPoster();
    // initWithDictionaryData:insertIntoManagedObjectContext: (the form dictionaryWithData makes).
    static Ptr attributeWithDictionaryData(const zuv::Value &data, ZUVManagedObjectContext &context);
    void commonInit();
    // Loaded attributes start at position 0 without a category.
    void awakeFromFetch() override;

    std::string key() const { return valueForKey("key").toString(); }
    std::string label() const { return valueForKey("label").toString(); }
    std::string title() const { return label(); }
    int64_t type() const { return valueForKey("type").toInteger(); }
    bool quartzAttribute() const { return valueForKey("quartzAttribute").toBool(); }
    bool animateable() const { return valueForKey("animateable").toBool(); }
    bool permissionToChange() const { return valueForKey("permissionToChange").toBool(); }
    bool animationPossible() const;
    unsigned position() const { return position_; }
    void setPosition(unsigned position) { position_ = position; }
    const std::string &category() const { return category_; }

    AbstractComponent *component() const;

    // The value at the component's render time, and its setter (with undo).
    zuv::Value currentValue() const;
    void setCurrentValue(const zuv::Value &value);
    // What currentValue answers when the render time is t.
    zuv::Value valueAtTimepoint(double t) const;

    zuv::Value valueForTimepoint(double t) const;
    void setValueForTimepoint(const zuv::Value &value, double t);
    bool hasKeyframeAtTimePoint(double t) const;
    static double roundedTimepoint(double t) { return double(float(t)); }
    double previousTimePoint(double t) const;
    double nextTimePoint(double t) const;
    zuv::Value interpolateValueForStartTime(double start, double end, double t) const;
    static float interpolateFloatStartValue(float startValue, double startTime, float endValue, double endTime,
                                            double currentTime);
    zuv::Value marginAdjustedValueForTimepoint(double t) const;

    void moveValueFromTimepoint(double from, double to);
    void undoTimepointMove(double from, double to);
    void deleteTimepoint(double t);
    void deleteSelectedTimepoints();
    void deleteAllKeyFrames();
    void setAnimateable(bool animated);

    bool isTimePointSelected(double t) const;
    void setTimePointSelected(double t, bool selected);
    void deselectAllTimePoints() { selectedTimepoints_.clear(); }
    const std::vector<double> &selectedTimepoints() const { return selectedTimepoints_; }

    // The key-frame entries by time (null: the null marker).
    std::map<float, zuv::Value> timeValues() const;

    void setValueOnRenderer(zuv::CompositionRenderer *renderer) const;
    zuv::Value quartzValues() const;
    zuv::Value keyFrameInformation() const;
    // Null for numbers, colours and index types.
    zuv::Value keyFrameValuesForMultiplexer() const;
    static zuv::Value keyFrameInfoForTime(double time, const zuv::Value &value, double lc, double rc);
    zuv::Value dictionaryWithData() const;
    zuv::Value componentInfo() const;
    static bool positionComparator(const Attribute &a, const Attribute &b) { return a.position() < b.position(); }
    static bool titleComparator(const Attribute &a, const Attribute &b) { return a.title() < b.title(); }

    zuv::Value valueForKey(std::string_view key) const override;

    // The store's check of a loaded attribute: well-formed values, at most kMaximumKeyFrames.
    static bool validateStoredValues(const ZUVManagedObject &object, std::string *error);

  private:
    // Switches the store's undo records off for its lifetime.
    class UndoSuspension {
      public:
        explicit UndoSuspension(const Attribute &attribute);
        ~UndoSuspension();
        UndoSuspension(const UndoSuspension &) = delete;
        UndoSuspension &operator=(const UndoSuspension &) = delete;

      private:
        std::shared_ptr<ZUVUndoManager> manager_;
    };
    // Puts the key frames back as they were and records the way back again.
    void restoreValues(const zuv::Value &values);
    void registerValuesUndo(const zuv::Value &values);
    void storeTimeValues(const std::map<float, zuv::Value> &values);
    double renderTimepoint() const;

    unsigned position_ = kUnassignedPosition;
    std::string category_;
    std::vector<double> selectedTimepoints_;
};
