// A node attribute's value in the form a composition input takes: the engine's
// compositions and the operator programs' local preview set their inputs
// through it.
#pragma once

#include "model/ZUVProjectAttribute.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

// A node attribute's value in the form a composition input takes.
ZUV_EXPORT zuv::Value ZUVInputValueForAttribute(const ZUVProjectAttribute &attribute);
