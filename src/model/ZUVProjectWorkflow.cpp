#include "ZUVProjectWorkflow.h"

ZUVProjectWorkflow::Ptr ZUVProjectWorkflow::create() {
    auto workflow = std::make_shared<ZUVProjectWorkflow>();
    workflow->setStandardAttributesWithStart(nullptr, nullptr);
    return workflow;
}
