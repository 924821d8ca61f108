/*
 * Makes trigger nodes: the standard attributes go in first, then a copy of the given timecode, so
 * the node does not share the caller's object.
 */
#include "model/ZUVProjectTrigger.h"

ZUVProjectTrigger::Ptr ZUVProjectTrigger::triggerAtTimecode(const ZUVProjectTimecode &stopFrameTime) {
    auto trigger = std::make_shared<ZUVProjectTrigger>();
    trigger->setStandardAttributesWithStart(ZUVProjectTimecode::calendarDate(), nullptr);
    trigger->setAttribute(ZUVProjectAttribute::timecodeAttribute(stopFrameTime.copy(), ZUVProjectAttributeFlagReadOnly),
                          zuvNodeStopFrameTimeKey);
    return trigger;
}
