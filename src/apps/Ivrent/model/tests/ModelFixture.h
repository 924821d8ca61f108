// A designer document in memory: a context of the designer's model holding
// one composition and one component that owns attributes.
#pragma once

#include "apps/Ivrent/model/AbstractComponent.h"
#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/IvrentObjectModel.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "platform/base/RunLoop.h"
#include "platform/objectstore/ZUVManagedObjectContext.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <memory>

struct ModelFixture {
    zuv::test::TempRoots roots;
    std::unique_ptr<ZUVManagedObjectContext> context = std::make_unique<ZUVManagedObjectContext>(ivrentManagedObjectModel());
    std::shared_ptr<Composition> composition =
        std::dynamic_pointer_cast<Composition>(context->insertNewObjectForEntityForName("Composition"));
    std::shared_ptr<AbstractComponent> component =
        std::dynamic_pointer_cast<AbstractComponent>(context->insertNewObjectForEntityForName("Component"));

    ModelFixture() {
        composition->setVideoResolution(VideoResolution::videoResolutionForBroadcastMode("SD PAL"));
        composition->setDuration(10);
        component->setObject(composition.get(), "composition");
    }
    ~ModelFixture() { composition->cleanUp(); }

    Attribute::Ptr attribute(const std::string &key, int64_t type, const zuv::Value &value) {
        auto a = Attribute::attributeWithKey(key, key, type, value, *context);
        a->setObject(component.get(), "component");
        return a;
    }
    // Key frames at the given times, set as the editor does: at the editor time.
    void keyFrames(Attribute &a, std::initializer_list<std::pair<double, zuv::Value>> frames) {
        a.setAnimateable(true);
        a.setValue(zuv::Value(), "values");
        for (const auto &[time, value] : frames)
            a.setValueForTimepoint(value, time);
    }
    // Lets the main run loop end the current event (closing its undo group).
    static void endEvent() { zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0); }
};
