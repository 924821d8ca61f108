// What components and filters share as owners of attributes: the time at
// which their attributes answer, the renderer their values go to, the margins
// of their frame, and the announcement that an attribute's value changed.
#pragma once

#include "zuv_export.h"

#include "ZUVCompositionRenderer.h"
#include "ZUVManagedObject.h"

#include <vector>

class Attribute;
class Composition;

class ZUV_EXPORT AbstractComponent : public ZUVManagedObject {
  public:
    // The composition the component (or the filter's component) belongs to; null for none.
    Composition *composition() const;
    // The composition's editor time; 0 without a composition.
    virtual double renderTimepoint() const;
    // Announces a change of `attributes`.
    virtual void attributeValueChanged(Attribute *attribute);
    // The renderer of the component's composition; none until it is loaded.
    virtual zuv::CompositionRenderer *renderer() const { return nullptr; }
    virtual float marginX() const { return 0; }
    virtual float marginY() const { return 0; }

    std::vector<Attribute *> attributes() const;
    // Every animated attribute announces its current value.
    void sendChangeNotificationForValueOfAnimateableAttributes();
};
