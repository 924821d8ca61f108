#include "ZUVProjectDay.h"

ZUVProjectDay::Ptr ZUVProjectDay::create() {
    auto day = std::make_shared<ZUVProjectDay>();
    day->setStandardAttributesWithStart(nullptr, nullptr);
    return day;
}
