#include "ZUVProjectTrigger.h"

ZUVProjectTrigger::Ptr ZUVProjectTrigger::create() {
    auto trigger = std::make_shared<ZUVProjectTrigger>();
    trigger->setStandardAttributesWithStart(nullptr, nullptr);
    return trigger;
}
