// A guide line on the canvas, in canvas units.
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/objectstore/ZUVManagedObject.h"

class ZUV_EXPORT Ruler : public ZUVManagedObject {
  public:
    float position() const { return float(valueForKey("position").toReal()); }
    bool horizontal() const { return valueForKey("horizontal").toBool(); }
    // Observers of the composition's `rulers` hear of these changes too.
    void setPosition(float position);
    void setHorizontal(bool horizontal);
};
