#include "platform/objectstore/ZUVEntityDescription.h"

#include "platform/objectstore/ZUVManagedObject.h"
#include "platform/objectstore/ZUVManagedObjectContext.h"

const ZUVEntityDescription *ZUVEntityDescription::superentity() const {
    return superentityName_.empty() ? nullptr : model_->entityNamed(superentityName_);
}

ZUVEntityDescription &ZUVEntityDescription::addAttribute(ZUVAttributeDescription attribute) {
    attributes_.push_back(std::move(attribute));
    return *this;
}

ZUVEntityDescription &ZUVEntityDescription::addRelationship(ZUVRelationshipDescription relationship) {
    relationships_.push_back(std::move(relationship));
    return *this;
}

ZUVEntityDescription &ZUVEntityDescription::setFactory(Factory factory) {
    factory_ = std::move(factory);
    return *this;
}

ZUVEntityDescription &ZUVEntityDescription::setValidator(Validator validator) {
    validator_ = std::move(validator);
    return *this;
}

const ZUVAttributeDescription *ZUVEntityDescription::attributeNamed(std::string_view name) const {
    for (const ZUVEntityDescription *e = this; e; e = e->superentity())
        for (const auto &a : e->attributes_)
            if (a.name == name) return &a;
    return nullptr;
}

const ZUVRelationshipDescription *ZUVEntityDescription::relationshipNamed(std::string_view name) const {
    for (const ZUVEntityDescription *e = this; e; e = e->superentity())
        for (const auto &r : e->relationships_)
            if (r.name == name) return &r;
    return nullptr;
}

std::vector<const ZUVAttributeDescription *> ZUVEntityDescription::allAttributes() const {
    std::vector<const ZUVAttributeDescription *> all;
    for (const ZUVEntityDescription *e = this; e; e = e->superentity())
        for (const auto &a : e->attributes_)
            all.push_back(&a);
    return all;
}

std::vector<const ZUVRelationshipDescription *> ZUVEntityDescription::allRelationships() const {
    std::vector<const ZUVRelationshipDescription *> all;
    for (const ZUVEntityDescription *e = this; e; e = e->superentity())
        for (const auto &r : e->relationships_)
            all.push_back(&r);
    return all;
}

bool ZUVEntityDescription::isKindOfEntity(const ZUVEntityDescription &other) const {
    for (const ZUVEntityDescription *e = this; e; e = e->superentity())
        if (e == &other) return true;
    return false;
}

std::shared_ptr<ZUVManagedObject> ZUVEntityDescription::makeObject() const {
    for (const ZUVEntityDescription *e = this; e; e = e->superentity())
        if (e->factory_) return e->factory_();
    return std::make_shared<ZUVManagedObject>();
}

const ZUVEntityDescription *ZUVEntityDescription::entityForName(std::string_view name,
                                                                const ZUVManagedObjectContext &context) {
    return context.model().entityNamed(name);
}

std::shared_ptr<ZUVManagedObject> ZUVEntityDescription::insertNewObjectForEntityForName(std::string_view name,
                                                                                        ZUVManagedObjectContext &context) {
    return context.insertNewObjectForEntityForName(name);
}

ZUVEntityDescription &ZUVManagedObjectModel::addEntity(std::string name, std::string superentityName) {
    entities_.push_back(
        std::unique_ptr<ZUVEntityDescription>(new ZUVEntityDescription(this, std::move(name), std::move(superentityName))));
    return *entities_.back();
}

const ZUVEntityDescription *ZUVManagedObjectModel::entityNamed(std::string_view name) const {
    for (const auto &e : entities_)
        if (e->name() == name) return e.get();
    return nullptr;
}

std::vector<const ZUVEntityDescription *> ZUVManagedObjectModel::entities() const {
    std::vector<const ZUVEntityDescription *> all;
    for (const auto &e : entities_)
        all.push_back(e.get());
    return all;
}

void ZUVManagedObjectModel::setMigration(int fromVersion, Migration migration) {
    migrations_[fromVersion] = std::move(migration);
}

const ZUVManagedObjectModel::Migration *ZUVManagedObjectModel::migrationFrom(int version) const {
    auto it = migrations_.find(version);
    return it == migrations_.end() ? nullptr : &it->second;
}

bool ZUVManagedObjectModel::isConsistent(std::string *error) const {
    auto fail = [&](const std::string &why) {
        if (error) *error = why;
        return false;
    };
    for (const auto &e : entities_) {
        if (!e->superentityName_.empty() && !entityNamed(e->superentityName_))
            return fail("entity " + e->name() + " has the unknown superentity " + e->superentityName_);
        for (const auto &r : e->relationships_) {
            const ZUVEntityDescription *destination = entityNamed(r.destinationEntityName);
            if (!destination) return fail("relationship " + e->name() + "." + r.name + " has no destination");
            const ZUVRelationshipDescription *inverse = destination->relationshipNamed(r.inverseName);
            if (!inverse) return fail("relationship " + e->name() + "." + r.name + " has no inverse");
            if (inverse->inverseName != r.name)
                return fail("relationship " + e->name() + "." + r.name + " is not named back by its inverse");
        }
    }
    return true;
}
