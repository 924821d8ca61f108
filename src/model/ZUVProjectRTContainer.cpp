#include "ZUVProjectRTContainer.h"

ZUVProjectRTContainer::Ptr ZUVProjectRTContainer::create() {
    auto container = std::make_shared<ZUVProjectRTContainer>();
    container->setStandardAttributesWithStart(nullptr, nullptr);
    return container;
}
