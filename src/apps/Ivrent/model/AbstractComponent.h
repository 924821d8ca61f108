// What components and filters share: the composition file they were made
// from and the bytes of the composition they render, its renderer, the
// attributes taken over from its published inputs, the span on the
// composition's time line, the copy form and the info entry.
//
// Composition files are untrusted: they load through the composition runtime
// with its limits, and a file that does not load gives no component. Once
// its bytes are stored, a component never reads the file again.
//
// A component starts with an off-screen renderer of 32 x 32 pixels on a GL
// context of the process's own; components on the canvas replace it with one
// per GL context when they are drawn (QuartzComponent). Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/composition/ZUVCompositionRenderer.h"
#include "platform/objectstore/ZUVManagedObject.h"
#include "platform/composition/ZUVQCComposition.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class Attribute;
class Composition;

class ZUV_EXPORT AbstractComponent : public ZUVManagedObject {
  public:
    ~AbstractComponent() override;

    // The composition the component (or the filter's component) belongs to; null for none.
    Composition *composition() const;
    // The time at which attribute values are read: the composition's editor time; 0 without one.
    virtual double renderTimepoint() const;
    // Announces a change of `attributes`.
    virtual void attributeValueChanged(Attribute *attribute);
    // The renderer of the component's composition; none until it is loaded.
    virtual zuv::CompositionRenderer *renderer() const { return renderer_.get(); }
    virtual float marginX() const { return 0; }
    virtual float marginY() const { return 0; }

    // ---- creation (from a file or a copy form) ----
    // Base creation from a composition file on a component just inserted into
    // its context: loads the file, takes the title and makes one attribute
    // per accepted published input (values from inputValues when given).
    // False (nothing made) when the file does not load.
    bool initWithQuartzCompositionFile(const std::string &path, const zuv::Value::Dictionary *inputValues,
                                       std::vector<std::string> *warnings);
    virtual bool shallCreateAttributeForKey(const std::string &key) const;
    // Base creation from a copy form: properties, attributes, then the
    // composition from the copied bytes.
    void initWithDictionaryData(zuv::Value data);

    // ---- loading ----
    bool initializeQuartzComposition();
    // Loads the composition from another file (not wrapped); the attributes stay.
    void updateWithFile(const std::string &path);
    void setAttributeValuesOnQuartzComposition();
    const zuv::QCComposition::Ptr &quartzComposition() const { return quartzComposition_; }
    // A fresh copy of the composition's graph for a new renderer (each
    // renderer edits its own graph); none without stored bytes.
    zuv::QCComposition::Ptr loadCompositionGraph() const;
    // Renders one frame of the off-screen renderer at the time (its GL
    // context locked and a target bound, 32 x 32 unless another size is
    // given: patches that measure in units of the destination, such as text,
    // lay out for its width); false without one.
    static constexpr int kOffscreenSide = 32;
    bool renderOffscreen(double time, int width = kOffscreenSide, int height = kOffscreenSide);
    // What a new renderer's patches find in its user information from the
    // start: the document's file under "com.quorvane.Ivrent.file" when it has one.
    zuv::Value::Dictionary rendererUserInfo() const;
    void awakeFromFetch() override;

    std::string compositionFilename() const { return valueForKey("compositionFilename").toString(); }
    std::string title() const { return valueForKey("title").toString(); }

    // ---- span ----
    double startTime() const { return valueForKey("startTime").toReal(); }
    double endTime() const { return valueForKey("endTime").toReal(); }
    virtual void setStartTime(double seconds);
    virtual void setEndTime(double seconds);
    double duration() const { return endTime() - startTime(); }
    void setDuration(double seconds);
    bool validateStartTime(double &proposed) const;
    bool validateEndTime(double &proposed) const;
    bool visible() const;

    // ---- attributes ----
    std::vector<Attribute *> attributes() const;
    Attribute *attributeForKey(std::string_view key) const;
    // Pass-through: a key that is no property reads and writes the current
    // value of the attribute of that key. Writing false for a key that names
    // neither (an undefined key).
    zuv::Value valueForKey(std::string_view key) const override;
    virtual bool setValueForKey(const zuv::Value &value, std::string_view key);
    // Every animated attribute announces its current value.
    virtual void sendChangeNotificationForValueOfAnimateableAttributes();
    int animateable() const;
    void setAnimateable(int value);
    virtual double previousTimePoint(double t) const;
    virtual double nextTimePoint(double t) const;
    virtual std::vector<Attribute *> attributesWithSelectedKeyframes() const;
    virtual void deselectAllKeyFrames();
    std::vector<Attribute *> attributesSortedByTitle() const;
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded) { expanded_ = expanded; }
    bool needsUpdate() const { return needsUpdate_; }
    void setNeedsUpdate(bool needsUpdate);
    virtual std::string previewOutputPort() const { return "outputImage"; }

    // ---- copy form and info ----
    virtual zuv::Value dictionaryWithData() const;
    zuv::Value componentInfo() const;
    void bugInfo() const;

    std::vector<std::string> keyPathsForValuesAffectingValueForKey(std::string_view key) const override;

  protected:
    // The renderer was made anew (loading drops the canvas renderer's context).
    virtual void rendererChanged() {}
    void setRenderer(std::shared_ptr<zuv::QCRenderer> renderer) { renderer_ = std::move(renderer); }
    const std::shared_ptr<zuv::QCRenderer> &quartzRenderer() const { return renderer_; }
    // Tri-state over a group of attributes: 1 all, -1 some, 0 none or empty.
    template <typename Flag> static int triState(const std::vector<Attribute *> &group, Flag flag) {
        size_t set = 0;
        for (const Attribute *a : group)
            if (flag(*a)) ++set;
        return set == 0 ? 0 : (set == group.size() ? 1 : -1);
    }

  private:
    zuv::QCComposition::Ptr quartzComposition_;
    std::shared_ptr<zuv::QCRenderer> renderer_;
    bool expanded_ = false;
    bool needsUpdate_ = false;
};

// The folder that holds the wrapper compositions ("Library/Caches/com.quorvane.Ivrent"
// under the user root), made on demand; empty when it cannot be made.
ZUV_EXPORT std::string ivrentCacheFolder();
// The file's name without folder and extension.
ZUV_EXPORT std::string fileBaseName(const std::string &path);
