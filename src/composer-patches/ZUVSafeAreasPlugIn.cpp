/*
 * Strokes up to two coloured rectangles straight into the current OpenGL context, as a consumer
 * patch without outputs. Each execution takes the bounds from the context, shrinks them into the
 * two areas and outlines those whose Boolean input is on. No state is kept between executions, so
 * a change of the destination's bounds shows at the next one.
 */
#include "composer-patches/ZUVSafeAreasPlugIn.h"

#include <GL/gl.h>

using zuv::QCPortType;
using zuv::Value;

namespace {

// The fraction comes off at each of the four sides, so the size shrinks by twice as much: a width
// of 1920 at 0.05 starts 96 further in and measures 1728.
zuv::QCPlugInContext::Bounds inset(const zuv::QCPlugInContext::Bounds &b, double fraction) {
    return {b.x + fraction * b.width, b.y + fraction * b.height, b.width * (1 - 2 * fraction),
            b.height * (1 - 2 * fraction)};
}

// The first corner is repeated at the end because a line strip does not close itself. Colour and
// line width are whatever the caller has set.
void outline(const zuv::QCPlugInContext::Bounds &r) {
    glBegin(GL_LINE_STRIP);
    glVertex2d(r.x, r.y);
    glVertex2d(r.x + r.width, r.y);
    glVertex2d(r.x + r.width, r.y + r.height);
    glVertex2d(r.x, r.y + r.height);
    glVertex2d(r.x, r.y);
    glEnd();
}

} // namespace

zuv::QCPlugInClass ZUVSafeAreasPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVSafeAreasPlugIn";
    c.attributes =
        zuvPlugInAttributes("ZUV Safe Areas", "This patch renders the title safe area and action safe area.");
    c.executionMode = zuv::QCPlugInExecutionMode::Consumer;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    c.ports = {{"inputShowTitleSafeArea", QCPortType::Boolean,
                zuvPortAttributes("Show Title Safe Area", Value(true))},
               {"inputShowActionSafeArea", QCPortType::Boolean,
                zuvPortAttributes("Show Action Safe Area", Value(true))}};
    // Nothing of the patch is stored besides its port values.
    c.plugInKeys = std::vector<std::string>{};
    c.create = [] { return std::make_unique<ZUVSafeAreasPlugIn>(); };
    return c;
}

ZUVSafeAreasPlugIn::Areas ZUVSafeAreasPlugIn::areasOfBounds(const zuv::QCPlugInContext::Bounds &bounds) {
    return {inset(bounds, 0.05), inset(bounds, 0.1)};
}

bool ZUVSafeAreasPlugIn::execute(zuv::QCPlugInContext &context, double, const Value &) {
    const Areas areas = areasOfBounds(context.bounds());
    glLineWidth(2);
    // The action-safe outline first: the title-safe one lies on top.
    if (valueForInputKey("inputShowActionSafeArea").toBool()) {
        glColor3d(1, 0, 0);
        outline(areas.actionSafe);
    }
    if (valueForInputKey("inputShowTitleSafeArea").toBool()) {
        glColor3d(1, 1, 0);
        outline(areas.titleSafe);
    }
    return true;
}
