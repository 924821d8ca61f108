/*
 * Keeps an object's attribute values and its links to other objects. setValue, insertLink and
 * eraseLink share one pattern: announce, change, record the reverse on the undo manager, then
 * report to the context. The public relationship setters go through connect and disconnect, which
 * pair those one-sided calls so that both ends agree. Changing links needs a context, because the
 * inverse is looked up in its model.
 */
#include "platform/objectstore/ZUVManagedObject.h"

#include "platform/objectstore/ZUVManagedObjectContext.h"

#include <algorithm>
#include <stdexcept>

namespace {
// These are returned by reference for names that hold nothing, so they must outlive the calls.
const zuv::Value kNoValue;
const std::vector<ZUVManagedObject *> kNoObjects;
} // namespace

ZUVManagedObject::~ZUVManagedObject() = default;

zuv::Value ZUVManagedObject::valueForKey(std::string_view key) const { return primitiveValueForKey(key); }

const zuv::Value &ZUVManagedObject::primitiveValueForKey(std::string_view key) const {
    auto it = attributes_.find(key);
    return it == attributes_.end() ? kNoValue : it->second;
}

void ZUVManagedObject::setPrimitiveValue(const zuv::Value &value, std::string_view key) {
    // The string_view is looked up directly thanks to the map's transparent comparison; a
    // std::string key is built just for the first value under a name. A null value is stored, not
    // erased.
    auto it = attributes_.find(key);
    if (it == attributes_.end())
        attributes_.emplace(std::string(key), value);
    else
        it->second = value;
}

void ZUVManagedObject::registerUndo(std::function<void(ZUVManagedObject &)> action) {
    if (!context_ || !context_->undoManager()) return;
    // The action owns the object, so it can still run after the context has let the object go. The
    // hook comes after the action and therefore sees the restored state.
    Ptr self = shared_from_this();
    context_->undoManager()->registerUndo(this, [self, action] {
        action(*self);
        self->awakeFromSnapshotEvents(ZUVSnapshotEventUndoUpdate);
    });
}

void ZUVManagedObject::setValue(const zuv::Value &value, std::string_view key) {
    // This must be a copy: primitiveValueForKey returns a reference into the map, which
    // setPrimitiveValue is about to overwrite.
    zuv::Value old = primitiveValueForKey(key);
    const std::string name(key);
    willChangeValueForKey(name);
    setPrimitiveValue(value, name);
    didChangeValueForKey(name);
    registerUndo([old, name](ZUVManagedObject &self) { self.setValue(old, name); });
    if (context_) context_->objectChanged(this);
}

const ZUVRelationshipDescription &ZUVManagedObject::relationship(std::string_view name) const {
    const ZUVRelationshipDescription *r = entity_ ? entity_->relationshipNamed(name) : nullptr;
    if (!r) throw std::invalid_argument("no relationship " + std::string(name));
    return *r;
}

const ZUVRelationshipDescription &ZUVManagedObject::inverseOf(const ZUVRelationshipDescription &r) const {
    // Without a context there is no model to ask, so this ends in the exception below.
    const ZUVRelationshipDescription *inverse =
        context_ ? context_->model().entityNamed(r.destinationEntityName)->relationshipNamed(r.inverseName) : nullptr;
    if (!inverse) throw std::invalid_argument("no inverse of " + r.name);
    return *inverse;
}

ZUVManagedObject *ZUVManagedObject::objectForKey(std::string_view name) const {
    const auto &list = objectsForKey(name);
    return list.empty() ? nullptr : list.front();
}

const std::vector<ZUVManagedObject *> &ZUVManagedObject::objectsForKey(std::string_view name) const {
    auto it = relationships_.find(name);
    return it == relationships_.end() ? kNoObjects : it->second;
}

void ZUVManagedObject::insertLink(const ZUVRelationshipDescription &r, ZUVManagedObject *object) {
    auto &list = relationships_[r.name];
    // A link already present changes nothing and leaves no notification or undo action, so
    // connecting the same pair twice is harmless.
    if (std::find(list.begin(), list.end(), object) != list.end()) return;
    willChangeValueForKey(r.name);
    list.push_back(object);
    didChangeValueForKey(r.name);
    // The list holds bare pointers, so the undo action has to own the other object itself.
    Ptr keep = object->shared_from_this();
    const ZUVRelationshipDescription *rp = &r;
    registerUndo([rp, keep](ZUVManagedObject &self) { self.eraseLink(*rp, keep.get()); });
    if (context_) context_->objectChanged(this);
}

void ZUVManagedObject::eraseLink(const ZUVRelationshipDescription &r, ZUVManagedObject *object) {
    auto &list = relationships_[r.name];
    auto it = std::find(list.begin(), list.end(), object);
    if (it == list.end()) return;
    willChangeValueForKey(r.name);
    list.erase(it);
    didChangeValueForKey(r.name);
    Ptr keep = object->shared_from_this();
    const ZUVRelationshipDescription *rp = &r;
    // insertLink appends, so a link brought back by undo goes to the end of the list.
    registerUndo([rp, keep](ZUVManagedObject &self) { self.insertLink(*rp, keep.get()); });
    if (context_) context_->objectChanged(this);
}

void ZUVManagedObject::disconnect(const ZUVRelationshipDescription &r, ZUVManagedObject *object) {
    eraseLink(r, object);
    object->eraseLink(inverseOf(r), this);
}

void ZUVManagedObject::connect(const ZUVRelationshipDescription &r, ZUVManagedObject *object) {
    const ZUVRelationshipDescription &inverse = inverseOf(r);
    // Room is made on both sides before linking. If show1 has the item and show2 adds it, the
    // item's to-one "show" still names show1; that pair is disconnected first, which also removes
    // the item from show1's list.
    if (!r.toMany)
        if (ZUVManagedObject *current = objectForKey(r.name); current && current != object) disconnect(r, current);
    if (!inverse.toMany)
        if (ZUVManagedObject *current = object->objectForKey(inverse.name); current && current != this)
            object->disconnect(inverse, current);
    insertLink(r, object);
    object->insertLink(inverse, this);
}

void ZUVManagedObject::setObject(ZUVManagedObject *object, std::string_view name) {
    const ZUVRelationshipDescription &r = relationship(name);
    if (object)
        connect(r, object);
    else if (ZUVManagedObject *current = objectForKey(name))
        disconnect(r, current);
}

void ZUVManagedObject::addObject(ZUVManagedObject *object, std::string_view name) {
    if (object) connect(relationship(name), object);
}

void ZUVManagedObject::removeObject(ZUVManagedObject *object, std::string_view name) {
    const ZUVRelationshipDescription &r = relationship(name);
    // An object that is not linked is ignored, but an unknown relationship name has already thrown
    // above, even for a null object.
    const auto &list = objectsForKey(name);
    if (object && std::find(list.begin(), list.end(), object) != list.end()) disconnect(r, object);
}
