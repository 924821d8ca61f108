// The colour helper's additions for programs with a user interface.
#pragma once

#include "platform/base/zuv_export.h"

class ZUV_EXPORT ZUVProjectColourHelper_GUIAdditions {
  public:
    // Gives both widget kits' colour wells the label colours as node XML keeps
    // them: each label colour through its hex text and back, the empty label's as
    // the clear colour. The applications call it at start.
    static void setFinderColors();
};
