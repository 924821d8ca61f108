// The model of an object store: entities with typed attributes and
// relationships (to-one or to-many, each with its inverse and a delete rule),
// single inheritance between entities, and the class that stands for each
// entity in memory (a factory making the ZUVManagedObject subclass).
//
// A model has a version; a store written by an older version is brought up to
// date by the model's migrations, one version step at a time, on the store's
// object records before any object is made (see ZUVManagedObjectContext.h for
// the record form).
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ZUVManagedObject;
class ZUVManagedObjectContext;
class ZUVManagedObjectModel;

// What an attribute holds. Real takes integers too; Any takes every value
// that has a property-list form (colours, dictionaries, arrays ...).
enum class ZUVAttributeType { String, Integer, Real, Boolean, Data, Any };
// What deleting an object does to the objects of a relationship: Nullify
// drops the links, Cascade deletes the objects as well.
enum class ZUVDeleteRule { Nullify, Cascade };

struct ZUVAttributeDescription {
    std::string name;
    ZUVAttributeType type = ZUVAttributeType::Any;
    zuv::Value defaultValue; // null: no value
};

struct ZUVRelationshipDescription {
    std::string name;
    std::string destinationEntityName;
    std::string inverseName;
    bool toMany = false;
    ZUVDeleteRule deleteRule = ZUVDeleteRule::Nullify;
};

class ZUV_EXPORT ZUVEntityDescription {
  public:
    using Factory = std::function<std::shared_ptr<ZUVManagedObject>()>;
    // Checks of a loaded object beyond its attribute types (a store whose
    // objects fail it does not open); false with the reason.
    using Validator = std::function<bool(const ZUVManagedObject &object, std::string *error)>;

    const std::string &name() const { return name_; }
    const ZUVEntityDescription *superentity() const;

    ZUVEntityDescription &addAttribute(ZUVAttributeDescription attribute);
    ZUVEntityDescription &addRelationship(ZUVRelationshipDescription relationship);
    ZUVEntityDescription &setFactory(Factory factory);
    ZUVEntityDescription &setValidator(Validator validator);

    // Own and inherited properties.
    const ZUVAttributeDescription *attributeNamed(std::string_view name) const;
    const ZUVRelationshipDescription *relationshipNamed(std::string_view name) const;
    std::vector<const ZUVAttributeDescription *> allAttributes() const;
    std::vector<const ZUVRelationshipDescription *> allRelationships() const;
    bool isKindOfEntity(const ZUVEntityDescription &other) const;

    // A new object of the entity's class (the nearest factory up the
    // inheritance line, else a plain ZUVManagedObject), not yet in a context.
    std::shared_ptr<ZUVManagedObject> makeObject() const;
    const Validator *validator() const { return validator_ ? &validator_ : nullptr; }

    // entityForName:inManagedObjectContext: / insertNewObjectForEntityForName:inManagedObjectContext:
    static const ZUVEntityDescription *entityForName(std::string_view name, const ZUVManagedObjectContext &context);
    static std::shared_ptr<ZUVManagedObject> insertNewObjectForEntityForName(std::string_view name,
                                                                             ZUVManagedObjectContext &context);

  private:
    friend class ZUVManagedObjectModel;
    ZUVEntityDescription(const ZUVManagedObjectModel *model, std::string name, std::string superentityName)
        : model_(model), name_(std::move(name)), superentityName_(std::move(superentityName)) {}

    const ZUVManagedObjectModel *model_;
    std::string name_;
    std::string superentityName_;
    std::vector<ZUVAttributeDescription> attributes_;
    std::vector<ZUVRelationshipDescription> relationships_;
    Factory factory_;
    Validator validator_;
};

class ZUV_EXPORT ZUVManagedObjectModel {
  public:
    // A migration rewrites the store's object records of one version into
    // those of the next; false with the reason when it cannot.
    using Migration = std::function<bool(zuv::Value::Array &objects, std::string *error)>;

    explicit ZUVManagedObjectModel(int version) : version_(version) {}
    ZUVManagedObjectModel(const ZUVManagedObjectModel &) = delete;
    ZUVManagedObjectModel &operator=(const ZUVManagedObjectModel &) = delete;

    int version() const { return version_; }
    ZUVEntityDescription &addEntity(std::string name, std::string superentityName = {});
    const ZUVEntityDescription *entityNamed(std::string_view name) const;
    std::vector<const ZUVEntityDescription *> entities() const;

    void setMigration(int fromVersion, Migration migration);
    const Migration *migrationFrom(int version) const;

    // Every relationship names a known destination and an inverse there that names it back.
    bool isConsistent(std::string *error = nullptr) const;

  private:
    int version_;
    std::vector<std::unique_ptr<ZUVEntityDescription>> entities_;
    std::map<int, Migration> migrations_;
};
