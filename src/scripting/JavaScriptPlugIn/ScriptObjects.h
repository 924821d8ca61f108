// The script plug-in's classes, objects, properties and property lists.
#pragma once

#include "scripting/JavaScriptPlugIn/ScriptInstance.h"

namespace zuv::javascript {

// Performs one of these selectors on the script thread; false for any other selector.
bool performObjectSelector(ScriptInstance &self, uint32_t selector, ZUVJavaScriptParams *b, ZUVErr *outErr);

} // namespace zuv::javascript
