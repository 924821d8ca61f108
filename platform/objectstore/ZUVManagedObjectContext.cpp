/*
 * Owns the objects of a document and tracks what happens to them between two reports. Objects
 * enter through insertion, undo or a store, and leave through deletion, undo or the context's end;
 * registerObject and unregisterObject mirror each other, each recording the other as its undo
 * action. The inserted, updated and deleted maps hold the net change until processPendingChanges
 * empties them. Reading builds and checks a detached set of objects first and adopts it once the
 * whole set has passed.
 */
#include "platform/objectstore/ZUVManagedObjectContext.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVNotificationCenter.h"
#include "platform/base/ZUVPropertyList.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

using zuv::Value;

ZUVManagedObjectContext::ZUVManagedObjectContext(std::shared_ptr<const ZUVManagedObjectModel> model)
    : model_(std::move(model)), undoManager_(ZUVUndoManager::create()) {}

ZUVManagedObjectContext::~ZUVManagedObjectContext() {
    // The undo manager may outlive the context: its actions must not reach it.
    if (undoManager_) undoManager_->removeAllActions();
    // With the map moved out, lookups and fetches made from the hooks find no registered objects,
    // while each object still has its context pointer.
    auto objects = std::move(objects_);
    for (auto &[id, object] : objects)
        object->willTurnIntoFault();
    // Objects waiting in the change maps are included because a caller may still hold them,
    // deleted ones among them. Their links are bare pointers to objects that may be freed next, so
    // they are cleared along with the context pointer.
    for (auto *changes : {&inserted_, &updated_, &deleted_, &objects})
        for (auto &[id, object] : *changes) {
            object->context_ = nullptr;
            object->relationships_.clear();
        }
}

void ZUVManagedObjectContext::registerObject(const ZUVManagedObject::Ptr &object) {
    object->context_ = this;
    object->deleted_ = false;
    objects_[object->id_] = object;
    // An object that returns before its deletion was reported cancels that deletion. If 5 is in
    // deleted_ and undo brings it back, it is erased there and not added to inserted_, so
    // observers hear of neither.
    if (deleted_.erase(object->id_) == 0) inserted_[object->id_] = object;
    if (undoManager_) {
        ZUVManagedObject *raw = object.get();
        undoManager_->registerUndo(raw, [this, raw] {
            unregisterObject(raw);
            raw->awakeFromSnapshotEvents(ZUVSnapshotEventUndoInsertion);
        });
    }
}

void ZUVManagedObjectContext::unregisterObject(ZUVManagedObject *object) {
    auto it = objects_.find(object->id_);
    if (it == objects_.end()) return;
    // The map may hold the last reference; this copy keeps the object alive for the rest of the
    // function and then for the undo action.
    ZUVManagedObject::Ptr keep = it->second;
    objects_.erase(it);
    object->deleted_ = true;
    // Dropping the links just before a deletion can mark the object as updated; a deleted object
    // is reported as deleted alone.
    updated_.erase(object->id_);
    // An object inserted and removed between two reports was never announced, so it disappears
    // from inserted_ without an entry in deleted_.
    if (inserted_.erase(object->id_) == 0) deleted_[object->id_] = keep;
    if (undoManager_)
        undoManager_->registerUndo(object, [this, keep] {
            registerObject(keep);
            keep->awakeFromSnapshotEvents(ZUVSnapshotEventUndoDeletion);
        });
}

void ZUVManagedObjectContext::objectChanged(ZUVManagedObject *object) {
    auto it = objects_.find(object->id_);
    // New objects are already reported as inserted, and objects no longer registered are ignored,
    // so an id is not listed as both inserted and updated.
    if (it != objects_.end() && !inserted_.count(object->id_)) updated_[object->id_] = it->second;
}

ZUVManagedObject::Ptr ZUVManagedObjectContext::insertNewObjectForEntityForName(std::string_view entityName) {
    const ZUVEntityDescription *entity = model_->entityNamed(entityName);
    if (!entity) return nullptr;
    ZUVManagedObject::Ptr object = entity->makeObject();
    object->entity_ = entity;
    // Ids count upwards and are not reused within a context. The maps are ordered by id, which is
    // what makes fetches return the oldest object first.
    object->id_ = nextID_++;
    // Defaults are set before the object has a context and by the primitive setter, so they cause
    // no notification, undo action or update.
    for (const ZUVAttributeDescription *a : entity->allAttributes())
        if (!a->defaultValue.isNull()) object->setPrimitiveValue(a->defaultValue, a->name);
    registerObject(object);
    // The hook runs last, when id, defaults and context are in place. What it changes is recorded
    // after the insertion and so is undone before it.
    object->awakeFromInsert();
    return object;
}

void ZUVManagedObjectContext::deleteObject(ZUVManagedObject *object) {
    // The deleted_ test also ends cascades that lead back to an object already being deleted.
    if (!object || object->context_ != this || object->deleted_ || !objects_.count(object->id_)) return;
    ZUVManagedObject::Ptr keep = object->shared_from_this();
    std::vector<ZUVManagedObject *> cascade;
    for (const ZUVRelationshipDescription *r : object->entity().allRelationships()) {
        // This has to be a copy, since disconnect erases from the very list being walked.
        const std::vector<ZUVManagedObject *> linked = object->objectsForKey(r->name);
        for (ZUVManagedObject *other : linked) {
            object->disconnect(*r, other);
            if (r->deleteRule == ZUVDeleteRule::Cascade) cascade.push_back(other);
        }
    }
    // Links are dropped while the object is still registered. Undo runs the actions in reverse, so
    // the object is registered again before its links return, and objectChanged can find it.
    unregisterObject(object);
    // Cascading waits until this object is marked as deleted, so that a cycle of cascading
    // relationships comes to an end.
    for (ZUVManagedObject *other : cascade)
        deleteObject(other);
}

std::vector<ZUVManagedObject::Ptr> ZUVManagedObjectContext::fetchObjectsForEntityForName(std::string_view entityName) const {
    std::vector<ZUVManagedObject::Ptr> found;
    const ZUVEntityDescription *entity = model_->entityNamed(entityName);
    if (!entity) return found;
    for (const auto &[id, object] : objects_)
        if (object->entity().isKindOfEntity(*entity)) found.push_back(object);
    return found;
}

ZUVManagedObject *ZUVManagedObjectContext::objectWithID(uint64_t id) const {
    if (auto it = objects_.find(id); it != objects_.end()) return it->second.get();
    // During a report this still finds deleted objects, which have already left objects_.
    if (auto it = posting_.find(id); it != posting_.end()) return it->second.get();
    return nullptr;
}

void ZUVManagedObjectContext::processPendingChanges() {
    if (!hasChanges()) return;
    zuv::Notification notification;
    notification.name = kZUVManagedObjectContextObjectsDidChangeNotification;
    notification.sender = this;
    auto ids = [&](std::map<uint64_t, ZUVManagedObject::Ptr> &changes) {
        Value::Array list;
        for (auto &[id, object] : changes) {
            list.emplace_back(int64_t(id));
            // Keeps the reported objects alive and findable by id while the observers run.
            posting_[id] = object;
        }
        // The map is emptied before the post, so changes made by an observer collect for a later
        // report instead of being lost or mixed into this one.
        changes.clear();
        return Value(std::move(list));
    };
    notification.userInfo[kZUVInsertedObjectsKey] = ids(inserted_);
    notification.userInfo[kZUVUpdatedObjectsKey] = ids(updated_);
    notification.userInfo[kZUVDeletedObjectsKey] = ids(deleted_);
    zuv::NotificationCenter::defaultCenter().post(notification);
    posting_.clear();
}

// ---- the store ------------------------------------------------------------------------

bool ZUVManagedObjectContext::writeToFile(const std::string &path, std::string *error) const {
    Value::Array records;
    for (const auto &[id, object] : objects_) {
        Value::Dictionary attributes, relationships;
        // The primitive setter accepts any name, but loadRecords refuses attributes the entity
        // does not know; leaving them out keeps the file readable.
        for (const auto &[name, value] : object->attributes_)
            if (!value.isNull() && object->entity().attributeNamed(name)) attributes[name] = value;
        for (const auto &[name, linked] : object->relationships_) {
            Value::Array targets;
            // The ids written are those of this context. They serve to connect records within the
            // file; reading hands out new ones.
            for (ZUVManagedObject *other : linked)
                targets.emplace_back(int64_t(other->id_));
            relationships[name] = Value(std::move(targets));
        }
        Value entry;
        entry["entity"] = Value(object->entity().name());
        entry["id"] = Value(id);
        entry["attributes"] = Value(std::move(attributes));
        entry["relationships"] = Value(std::move(relationships));
        records.push_back(std::move(entry));
    }
    Value store;
    store["format"] = Value(kStoreFormat);
    store["version"] = Value(model_->version());
    store["objects"] = Value(std::move(records));
    std::string why;
    auto text = zuv::writeXMLPropertyList(store, &why);
    if (!text) {
        if (error) *error = "the objects cannot be written: " + why;
        return false;
    }
    return zuv::replaceFileContents(path, *text, error);
}

namespace {

bool valueHasType(const Value &value, ZUVAttributeType type) {
    switch (type) {
    case ZUVAttributeType::String: return value.isString();
    case ZUVAttributeType::Integer: return value.isInteger();
    case ZUVAttributeType::Real: return value.isNumber();
    case ZUVAttributeType::Boolean: return value.isBool();
    case ZUVAttributeType::Data: return value.isData();
    case ZUVAttributeType::Any: return true;
    }
    // Reached for a type value outside the enumerators above, which is then refused.
    return false;
}

} // namespace

// Builds detached objects from the records, without context or id, and checks them. On failure,
// out keeps the objects made so far, perhaps with some links between them, and the caller has to
// clear those.
bool ZUVManagedObjectContext::loadRecords(const Value::Array &records, std::vector<ZUVManagedObject::Ptr> &out,
                                          std::string *error) const {
    auto fail = [&](const std::string &why) {
        if (error) *error = why;
        return false;
    };
    // First every object with its attributes, by its id in the store ...
    std::map<int64_t, ZUVManagedObject::Ptr> byStoreID;
    // These point into records, which must therefore stay unchanged until the links are resolved.
    // Links need a second pass because a record may refer to one further down the list.
    std::vector<std::pair<ZUVManagedObject::Ptr, const Value *>> links;
    for (const Value &record : records) {
        const Value *entityName = record.find("entity");
        const Value *storeID = record.find("id");
        if (!entityName || !entityName->isString() || !storeID || !storeID->isInteger())
            return fail("an object has no entity or id");
        const ZUVEntityDescription *entity = model_->entityNamed(entityName->toString());
        if (!entity) return fail("unknown entity " + entityName->toString());
        if (byStoreID.count(storeID->toInteger())) return fail("the id " + std::to_string(storeID->toInteger()) + " is used twice");
        ZUVManagedObject::Ptr object = entity->makeObject();
        object->entity_ = entity;
        // Defaults come first, so an attribute missing from the record keeps its default and a
        // stored one replaces it.
        for (const ZUVAttributeDescription *a : entity->allAttributes())
            if (!a->defaultValue.isNull()) object->setPrimitiveValue(a->defaultValue, a->name);
        if (const Value *attributes = record.find("attributes")) {
            if (!attributes->isDictionary()) return fail("the attributes of a " + entity->name() + " are no dictionary");
            for (const auto &[name, value] : *attributes->dictionary()) {
                const ZUVAttributeDescription *a = entity->attributeNamed(name);
                if (!a) return fail("unknown attribute " + entity->name() + "." + name);
                if (!valueHasType(value, a->type))
                    return fail("the attribute " + entity->name() + "." + name + " holds a value of the wrong type (" +
                                Value::typeName(value.type()) + ")");
                object->setPrimitiveValue(value, name);
            }
        }
        byStoreID[storeID->toInteger()] = object;
        links.emplace_back(object, record.find("relationships"));
        out.push_back(object);
    }
    // ... then the links, each of which must be answered by its inverse.
    for (auto &[object, relationships] : links) {
        if (!relationships) continue;
        if (!relationships->isDictionary()) return fail("the relationships of a " + object->entity().name() + " are no dictionary");
        for (const auto &[name, targets] : *relationships->dictionary()) {
            const ZUVRelationshipDescription *r = object->entity().relationshipNamed(name);
            if (!r) return fail("unknown relationship " + object->entity().name() + "." + name);
            if (!targets.isArray() || (!r->toMany && targets.size() > 1))
                return fail("the relationship " + object->entity().name() + "." + name + " holds a wrong value");
            // The list is filled directly instead of through connect, which needs a context and
            // would set both sides. Here each side must come from the file, or the inverse check
            // below would have nothing to compare.
            auto &list = object->relationships_[r->name];
            for (const Value &target : *targets.array()) {
                auto it = byStoreID.find(target.toInteger(-1));
                // The type test is needed beside the lookup, because -1 could itself be the id of
                // a record.
                if (!target.isInteger() || it == byStoreID.end())
                    return fail("the relationship " + object->entity().name() + "." + name + " refers to a missing object");
                if (!it->second->entity().isKindOfEntity(*model_->entityNamed(r->destinationEntityName)))
                    return fail("the relationship " + object->entity().name() + "." + name + " refers to a " +
                                it->second->entity().name());
                // Repeated ids make one link: [2, 2] in a to-many relationship gives a single
                // entry. In a to-one relationship the size test above has already refused it.
                if (std::find(list.begin(), list.end(), it->second.get()) == list.end()) list.push_back(it->second.get());
            }
        }
    }
    // This has to wait until every list is filled. If Show 1 lists Item 2 but Item 2 has no
    // "show", the item's list is empty here and the store is refused.
    for (const auto &object : out)
        for (const auto &[name, linked] : object->relationships_) {
            const ZUVRelationshipDescription *r = object->entity().relationshipNamed(name);
            for (ZUVManagedObject *other : linked) {
                const auto &back = other->objectsForKey(r->inverseName);
                if (std::find(back.begin(), back.end(), object.get()) == back.end())
                    return fail("the relationship " + object->entity().name() + "." + name + " is not answered by " +
                                other->entity().name() + "." + r->inverseName);
            }
        }
    // Validators run on complete, linked objects, starting with the object's own entity and going
    // up through its superentities.
    for (const auto &object : out)
        for (const ZUVEntityDescription *e = &object->entity(); e; e = e->superentity())
            if (const auto *validator = e->validator(); validator && !(*validator)(*object, error)) return false;
    return true;
}

bool ZUVManagedObjectContext::readFromFile(const std::string &path, std::string *error) {
    auto fail = [&](const std::string &why) {
        if (error) *error = why;
        return false;
    };
    if (!objects_.empty()) return fail("the context already holds objects");
    std::error_code ec;
    // The size is taken from the file system first, so a file over the limit is refused without
    // being read into memory. A file of exactly 64 MiB is accepted.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return fail(path + " cannot be read: " + ec.message());
    if (size > kMaximumStoreBytes) return fail(path + " is larger than the store's limit");
    auto bytes = zuv::readFileBytes(path);
    if (!bytes) return fail(path + " cannot be read");
    std::string why;
    auto store = zuv::parseXMLPropertyList(*bytes, &why);
    if (!store) return fail(path + " is no store: " + why);
    const Value *format = store->find("format");
    const Value *version = store->find("version");
    const Value *objects = store->find("objects");
    if (!format || format->toString() != kStoreFormat || !version || !version->isInteger() || !objects ||
        !objects->isArray())
        return fail(path + " is no store of objects");
    if (objects->size() > kMaximumStoreObjects) return fail(path + " holds more objects than the store's limit");
    int storeVersion = static_cast<int>(version->toInteger());
    if (storeVersion < 1 || storeVersion > model_->version())
        return fail(path + " has the unknown store version " + std::to_string(version->toInteger()));
    // A copy, because migrations edit the records in place.
    Value::Array records = *objects->array();
    // Each migration raises the store by one version. A store of version 1 under a model of
    // version 3 runs the migrations from 1 and from 2, then stops. They see records that have not
    // been checked yet, as loadRecords runs on their result.
    for (; storeVersion < model_->version(); ++storeVersion) {
        const auto *migration = model_->migrationFrom(storeVersion);
        if (!migration) return fail("a store of version " + std::to_string(storeVersion) + " cannot be migrated");
        if (!(*migration)(records, &why)) return fail("migrating the store failed: " + why);
    }
    std::vector<ZUVManagedObject::Ptr> loaded;
    if (!loadRecords(records, loaded, &why)) {
        // No object has been registered yet, so the context stays empty; the bare links are
        // cleared before the objects are freed.
        for (const auto &object : loaded)
            object->relationships_.clear();
        return fail(path + " does not hold together: " + why);
    }
    if (undoManager_) undoManager_->disableUndoRegistration();
    // Loaded objects are not entered in inserted_, so loading by itself leaves no pending changes.
    for (const auto &object : loaded) {
        object->context_ = this;
        object->id_ = nextID_++;
        objects_[object->id_] = object;
    }
    // A second loop, so that a hook can already reach the other loaded objects through links,
    // fetches and ids.
    for (const auto &object : loaded)
        object->awakeFromFetch();
    if (undoManager_) undoManager_->enableUndoRegistration();
    return true;
}
