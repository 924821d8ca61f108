// The entities of a designer document and the store versions:
//
//   Composition        the root: video mode, duration, background, poster frame,
//                      rulers and safe-zone switches; owns components, stop frames, rulers
//   AbstractComponent  (abstract) a composition file with its attributes
//   Component          a component on the canvas: z-level, proportions, filters
//   ComponentFilter    an image filter of a component
//   Attribute          one key-framed value of a component or filter
//   StopFrame, Ruler   points on the time line, guides on the canvas
//
// Deleting a composition, component or filter takes what it owns with it.
// Version 1 stored the composition's video mode as a number
// ("videoResolution"); it is migrated to the mode name on reading.
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/objectstore/ZUVEntityDescription.h"

#include <memory>

inline constexpr int kIvrentStoreVersion = 2;

// One model for the process, made on first use.
ZUV_EXPORT std::shared_ptr<const ZUVManagedObjectModel> ivrentManagedObjectModel();
