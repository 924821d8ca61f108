// Outlines the action-safe (90 %) and title-safe (80 %) areas of the
// rendering destination, as a guide while designing broadcast graphics.
#pragma once

#include "composer-patches/ZUVPlugIn.h"

class ZUVSafeAreasPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();

    struct Areas {
        zuv::QCPlugInContext::Bounds actionSafe, titleSafe;
    };
    // Both areas of a destination.
    static Areas areasOfBounds(const zuv::QCPlugInContext::Bounds &bounds);

    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
};
