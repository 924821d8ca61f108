// The suite's composition patch bundle: every patch class it registers.
#pragma once

#include "ZUVQCPlugIn.h"

#include <vector>

std::vector<zuv::QCPlugInClass> zuvQuartzComposerPlugInClasses();
