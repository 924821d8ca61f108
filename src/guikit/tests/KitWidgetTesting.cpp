// The shared test helpers' meta-object (the action target) is made from this unit's header.
#include "guikit/tests/KitWidgetTesting.h"
