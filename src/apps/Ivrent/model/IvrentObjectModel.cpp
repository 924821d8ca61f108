/*
 * Builds the schema of the designer's documents: each entity with its stored attributes, their
 * defaults, its links to other entities and the factory that makes its C++ object. Component and
 * ComponentFilter extend AbstractComponent, so what is declared there, the link to Attribute
 * included, holds for both. The model is assembled once, on the first call of the accessor, and
 * then shared as a const object.
 */
#include "apps/Ivrent/model/IvrentObjectModel.h"

#include "apps/Ivrent/model/AbstractComponent.h"
#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/model/QuartzComponentFilter.h"
#include "apps/Ivrent/model/Ruler.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "apps/Ivrent/model/VideoResolutionModeMigration.h"

using zuv::Value;

namespace {

// Gives an entity the function that creates its objects; T must be default-constructible, since
// each call makes a fresh T without arguments.
template <typename T> ZUVEntityDescription::Factory factory() {
    return [] { return std::make_shared<T>(); };
}

// Each relationship is declared from both ends, and the two must name each other: Composition's
// "components" has the inverse "composition", and Component's "composition" has the inverse
// "components". Owning sides are to-many and cascade, back links are to-one and nullify. Renaming
// one end therefore means changing two entries.
std::shared_ptr<ZUVManagedObjectModel> makeModel() {
    using Type = ZUVAttributeType;
    auto model = std::make_shared<ZUVManagedObjectModel>(kIvrentStoreVersion);
    model->addEntity("Composition")
        .setFactory(factory<Composition>())
        .addAttribute({"broadcastMode", Type::String, {}})
        .addAttribute({"duration", Type::Real, Value(10.0)})
        .addAttribute({"backgroundMode", Type::Integer, Value(0)})
        .addAttribute({"backgroundColor", Type::Any, {}})
        .addAttribute({"backgroundImage", Type::Data, {}})
        .addAttribute({"backgroundMovie", Type::String, {}})
        .addAttribute({"posterFrameTimepoint", Type::Real, Value(0.0)})
        .addAttribute({"showsRulers", Type::Boolean, Value(false)})
        .addAttribute({"showsSafeZones", Type::Boolean, Value(false)})
        .addRelationship({"components", "Component", "composition", true, ZUVDeleteRule::Cascade})
        .addRelationship({"stopFrames", "StopFrame", "composition", true, ZUVDeleteRule::Cascade})
        .addRelationship({"rulers", "Ruler", "composition", true, ZUVDeleteRule::Cascade});
    // Attributes belong to components and filters alike through their common parent.
    model->addEntity("AbstractComponent")
        .setFactory(factory<AbstractComponent>())
        .addAttribute({"compositionFilename", Type::String, {}})
        .addAttribute({"title", Type::String, {}})
        .addAttribute({"startTime", Type::Real, Value(0.0)})
        .addAttribute({"endTime", Type::Real, Value(0.0)})
        .addAttribute({"quartzCompositionData", Type::Data, {}})
        .addRelationship({"attributes", "Attribute", "component", true, ZUVDeleteRule::Cascade});
    // Deleting a composition cascades through here: its components go, then their filters, then
    // the attributes of both.
    model->addEntity("Component", "AbstractComponent")
        .setFactory(factory<QuartzComponent>())
        .addAttribute({"constrainProportions", Type::Boolean, Value(false)})
        .addAttribute({"zLevel", Type::Integer, Value(0)})
        .addRelationship({"composition", "Composition", "components", false, ZUVDeleteRule::Nullify})
        .addRelationship({"filters", "ComponentFilter", "component", true, ZUVDeleteRule::Cascade});
    // Its parent is AbstractComponent and not Component, so a filter has attributes and a time
    // range but no z-level and no filters of its own.
    model->addEntity("ComponentFilter", "AbstractComponent")
        .setFactory(factory<QuartzComponentFilter>())
        .addAttribute({"identifier", Type::String, {}})
        .addRelationship({"component", "Component", "filters", false, ZUVDeleteRule::Nullify});
    // "possibleValues" and "values" are declared Any, so the declaration fixes no type for them;
    // the validator is this entity's own check. "component" points to AbstractComponent, which
    // lets the owner be a component or a filter.
    model->addEntity("Attribute")
        .setFactory(factory<Attribute>())
        .setValidator(Attribute::validateStoredValues)
        .addAttribute({"key", Type::String, {}})
        .addAttribute({"label", Type::String, {}})
        .addAttribute({"type", Type::Integer, Value(int64_t(Attribute::kString))})
        .addAttribute({"quartzAttribute", Type::Boolean, Value(true)})
        .addAttribute({"animateable", Type::Boolean, Value(false)})
        .addAttribute({"permissionToChange", Type::Boolean, Value(false)})
        .addAttribute({"possibleValues", Type::Any, {}})
        .addAttribute({"values", Type::Any, {}})
        .addRelationship({"component", "AbstractComponent", "attributes", false, ZUVDeleteRule::Nullify});
    model->addEntity("StopFrame")
        .setFactory(factory<StopFrame>())
        .addAttribute({"timepoint", Type::Real, Value(0.0)})
        .addAttribute({"triggerInformation", Type::String, Value("")})
        .addRelationship({"composition", "Composition", "stopFrames", false, ZUVDeleteRule::Nullify});
    model->addEntity("Ruler")
        .setFactory(factory<Ruler>())
        .addAttribute({"position", Type::Real, Value(0.0)})
        .addAttribute({"horizontal", Type::Boolean, Value(false)})
        .addRelationship({"composition", "Composition", "rulers", false, ZUVDeleteRule::Nullify});
    // Registered for version 1, the one before the current kIvrentStoreVersion of 2.
    model->setMigration(1, VideoResolutionModeMigration::migrateStoreObjects);
    return model;
}

} // namespace

std::shared_ptr<const ZUVManagedObjectModel> ivrentManagedObjectModel() {
    // Initialization of a local static is thread-safe, so simultaneous first callers still get one
    // model.
    static const std::shared_ptr<const ZUVManagedObjectModel> model = makeModel();
    return model;
}
