// A caller error (a missing record or argument, a value the function does not
// take) stops the process with the checked expression where assertions are
// compiled in, and makes the call return ZUVPLUGIN_PARAM_ERR where they are not.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"

#include <gtest/gtest.h>

#ifdef NDEBUG
#define EXPECT_CALLER_ERROR(call, text) EXPECT_EQ((call), ZUVPLUGIN_PARAM_ERR)
#else
#define EXPECT_CALLER_ERROR(call, text) EXPECT_DEATH((void)(call), text)
#endif
