// The delay: republishes its input value on its output a set time after the
// input last changed. The value's port type is a setting ("typeIndex"); the
// value ports are rebuilt when it changes. Images are held as output images
// made from the input image, and an alpha output fades the old image out
// while a new one waits and fades the new one in after it is published. One
// value waits at a time: a new one replaces it and restarts the wait.
#pragma once

#include "composer-patches/ZUVPlugIn.h"

#include <cstdint>
#include <string>

class ZUVDelayPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    // Port types by type index: Boolean, Index, Number, Color, String, Image, Structure.
    static constexpr int64_t kTypeCount = 7;
    static constexpr int64_t kImageTypeIndex = 5;

    bool init() override;
    zuv::Value valueForKey(const std::string &key) const override;
    void setValueForKey(const zuv::Value &value, const std::string &key) override;

    // A missing number, or the index in use, changes nothing; otherwise the ports are rebuilt.
    void setTypeIndex(const zuv::Value &index);
    const zuv::Value &typeIndex() const { return typeIndex_; }
    void setRepresentationIndex(const zuv::Value &index) { representationIndex_ = index; }
    const zuv::Value &representationIndex() const { return representationIndex_; }
    const std::string &portType() const { return portType_; }
    bool hasUpdatedValue() const { return hasUpdatedValue_; }
    double updatedValueTimestamp() const { return updatedValueTimestamp_; }

    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    // Disabled, the waiting value is dropped and will not be published.
    void disableExecution(zuv::QCPlugInContext &context) override;
    double executionTimeForContext(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;

  private:
    void adjustPorts();
    bool isImageType() const { return portType_ == "Image"; }

    zuv::Value typeIndex_;
    zuv::Value representationIndex_;
    double updatedValueTimestamp_ = 0;
    double delay_ = 0;
    bool hasUpdatedValue_ = false;
    zuv::Value updatedValue_;
    zuv::QCImage::Ptr updatedImage_;
    std::string portType_;
};
