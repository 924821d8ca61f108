#include "ZUVProjectContainer.h"

ZUVProjectContainer::Ptr ZUVProjectContainer::create() {
    auto container = std::make_shared<ZUVProjectContainer>();
    container->setStandardAttributesWithStart(nullptr, nullptr);
    return container;
}
