// The managed object context: the objects of one document, the changes not
// yet reported, the undo manager every change is recorded on, and the store
// file the objects are written to and read from.
//
// processPendingChanges posts kZUVManagedObjectContextObjectsDidChangeNotification
// on the default notification centre (sender: the context) with the ids of
// the inserted, updated and deleted objects since the last post under
// "inserted", "updated" and "deleted"; objectWithID finds them while the
// notification runs.
//
// The store "data.xml" is an XML property list: {"format": "ZUVObjectStore",
// "version": the model's version, "objects": records}, a record being
// {"entity", "id", "attributes": {name: value}, "relationships": {name: [ids]}}
// (attributes without a value are left out, both sides of every link are
// written). A store comes from anywhere, so reading checks it whole before any
// object is made: size, object count, known entities and properties, value
// types, every link resolvable and answered by its inverse, and each entity's
// own validator. A store that fails opens nothing and says why.
#pragma once

#include "platform/objectstore/ZUVManagedObject.h"
#include "platform/base/ZUVUndoManager.h"
#include "platform/base/zuv_export.h"

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char *kZUVManagedObjectContextObjectsDidChangeNotification =
    "ZUVManagedObjectContextObjectsDidChangeNotification";
inline constexpr const char *kZUVInsertedObjectsKey = "inserted";
inline constexpr const char *kZUVUpdatedObjectsKey = "updated";
inline constexpr const char *kZUVDeletedObjectsKey = "deleted";

class ZUV_EXPORT ZUVManagedObjectContext {
  public:
    static constexpr size_t kMaximumStoreBytes = 64u << 20;
    static constexpr size_t kMaximumStoreObjects = 100000;
    static constexpr const char *kStoreFormat = "ZUVObjectStore";

    explicit ZUVManagedObjectContext(std::shared_ptr<const ZUVManagedObjectModel> model);
    ZUVManagedObjectContext(const ZUVManagedObjectContext &) = delete;
    ZUVManagedObjectContext &operator=(const ZUVManagedObjectContext &) = delete;
    // Every object turns into a fault: willTurnIntoFault, then it is let go.
    ~ZUVManagedObjectContext();

    const ZUVManagedObjectModel &model() const { return *model_; }
    // Made with the context; may be replaced or removed (null: changes are not recorded).
    const std::shared_ptr<ZUVUndoManager> &undoManager() const { return undoManager_; }
    void setUndoManager(std::shared_ptr<ZUVUndoManager> undoManager) { undoManager_ = std::move(undoManager); }

    // Null for an entity the model does not have.
    ZUVManagedObject::Ptr insertNewObjectForEntityForName(std::string_view entityName);
    // Deletes the object: its links are dropped and the objects of its
    // cascading relationships deleted with it.
    void deleteObject(ZUVManagedObject *object);
    // The objects of the entity and its sub-entities, oldest first.
    std::vector<ZUVManagedObject::Ptr> fetchObjectsForEntityForName(std::string_view entityName) const;
    ZUVManagedObject *objectWithID(uint64_t id) const;
    size_t registeredObjectCount() const { return objects_.size(); }

    bool hasChanges() const { return !inserted_.empty() || !updated_.empty() || !deleted_.empty(); }
    void processPendingChanges();

    // Writes every object through zuv::replaceFileContents.
    bool writeToFile(const std::string &path, std::string *error = nullptr) const;
    // Reads a store into this context, which must hold no objects; with an
    // error the context stays empty. Undo is not recorded while loading.
    bool readFromFile(const std::string &path, std::string *error = nullptr);

  private:
    friend class ZUVManagedObject;
    void registerObject(const ZUVManagedObject::Ptr &object);
    void unregisterObject(ZUVManagedObject *object);
    void objectChanged(ZUVManagedObject *object);
    bool loadRecords(const zuv::Value::Array &records, std::vector<ZUVManagedObject::Ptr> &out,
                     std::string *error) const;

    std::shared_ptr<const ZUVManagedObjectModel> model_;
    std::shared_ptr<ZUVUndoManager> undoManager_;
    std::map<uint64_t, ZUVManagedObject::Ptr> objects_;
    uint64_t nextID_ = 1;
    std::map<uint64_t, ZUVManagedObject::Ptr> inserted_, updated_, deleted_;
    std::map<uint64_t, ZUVManagedObject::Ptr> posting_; // what the notification in progress reports
};
