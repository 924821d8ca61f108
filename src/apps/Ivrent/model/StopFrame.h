// A point on the composition's time line where playout waits for a trigger.
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/objectstore/ZUVManagedObject.h"

#include <string>

class ZUV_EXPORT StopFrame : public ZUVManagedObject {
  public:
    double timepoint() const { return valueForKey("timepoint").toReal(); }
    // Observers of the composition's `stopFrames` hear of it too.
    void setTimepoint(double seconds);
    std::string triggerInformation() const { return valueForKey("triggerInformation").toString(); }
};
