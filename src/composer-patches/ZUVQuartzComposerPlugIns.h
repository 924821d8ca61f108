// The suite's composition patch bundle: every patch class it registers.
#pragma once

#include "platform/composition/ZUVQCPlugIn.h"

#include <vector>

std::vector<zuv::QCPlugInClass> zuvQuartzComposerPlugInClasses();
