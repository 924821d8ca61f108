// A managed object: one object of an entity, living in a context. Its
// attributes are Values by name; its relationships link it to other objects
// of the same context, and every change of a relationship changes the
// inverse as well. Every change is announced by key-value observation (the
// property's name), recorded on the context's undo manager and reported by the
// context's next processPendingChanges.
//
// Objects are made by the context (insertNewObjectForEntityForName, or
// loading a store); the context holds them, relationships refer to them
// without owning them. Subclasses give entities their behaviour and override
// the hooks.
#pragma once

#include "platform/objectstore/ZUVEntityDescription.h"
#include "platform/base/ZUVKeyValueObserving.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Events of awakeFromSnapshotEvents.
enum ZUVSnapshotEvents : unsigned {
    ZUVSnapshotEventUndoInsertion = 1 << 1,
    ZUVSnapshotEventUndoDeletion = 1 << 2,
    ZUVSnapshotEventUndoUpdate = 1 << 3,
};

class ZUV_EXPORT ZUVManagedObject : public zuv::KeyValueObject, public std::enable_shared_from_this<ZUVManagedObject> {
  public:
    using Ptr = std::shared_ptr<ZUVManagedObject>;
    ZUVManagedObject() = default;
    ~ZUVManagedObject() override;

    const ZUVEntityDescription &entity() const { return *entity_; }
    // Null once the context is gone.
    ZUVManagedObjectContext *managedObjectContext() const { return context_; }
    uint64_t objectID() const { return id_; }
    bool isDeleted() const { return deleted_; }

    // Attributes. valueForKey answers an attribute's value (null for none and
    // for relationships); setValue stores it with notification and undo.
    zuv::Value valueForKey(std::string_view key) const override;
    void setValue(const zuv::Value &value, std::string_view key);
    // Without notification, undo or change tracking.
    const zuv::Value &primitiveValueForKey(std::string_view key) const;
    void setPrimitiveValue(const zuv::Value &value, std::string_view key);

    // Relationships. A to-one relationship holds at most one object.
    ZUVManagedObject *objectForKey(std::string_view relationship) const;
    void setObject(ZUVManagedObject *object, std::string_view relationship);
    // The objects of a to-many (or to-one) relationship, in the order they were added.
    const std::vector<ZUVManagedObject *> &objectsForKey(std::string_view relationship) const;
    // The objects of a relationship that are of the class T, in the same order.
    template <typename T> std::vector<T *> objectsForKeyAs(std::string_view relationship) const {
        std::vector<T *> found;
        for (ZUVManagedObject *object : objectsForKey(relationship))
            if (auto *typed = dynamic_cast<T *>(object)) found.push_back(typed);
        return found;
    }
    void addObject(ZUVManagedObject *object, std::string_view relationship);
    void removeObject(ZUVManagedObject *object, std::string_view relationship);

    // Hooks: made in a context; loaded from a store; the context lets go of it;
    // its state was changed back by undo or redo.
    virtual void awakeFromInsert() {}
    virtual void awakeFromFetch() {}
    virtual void willTurnIntoFault() {}
    virtual void awakeFromSnapshotEvents(unsigned events) { (void)events; }

  private:
    friend class ZUVManagedObjectContext;
    friend class ZUVEntityDescription;
    const ZUVRelationshipDescription &relationship(std::string_view name) const;
    const ZUVRelationshipDescription &inverseOf(const ZUVRelationshipDescription &relationship) const;
    // One side of a link, with notification, undo and change tracking.
    void insertLink(const ZUVRelationshipDescription &relationship, ZUVManagedObject *object);
    void eraseLink(const ZUVRelationshipDescription &relationship, ZUVManagedObject *object);
    void connect(const ZUVRelationshipDescription &relationship, ZUVManagedObject *object);
    void disconnect(const ZUVRelationshipDescription &relationship, ZUVManagedObject *object);
    void registerUndo(std::function<void(ZUVManagedObject &)> action);

    const ZUVEntityDescription *entity_ = nullptr;
    ZUVManagedObjectContext *context_ = nullptr;
    uint64_t id_ = 0;
    bool deleted_ = false;
    std::map<std::string, zuv::Value, std::less<>> attributes_;
    std::map<std::string, std::vector<ZUVManagedObject *>, std::less<>> relationships_;
};
