/*
 * Changes stop frames and rulers so that observers of the owning composition's collections are
 * told, although the collections keep the same members.
 */
#include "apps/Ivrent/model/Ruler.h"
#include "apps/Ivrent/model/StopFrame.h"

namespace {

// Announces a change of one of the owner's to-many keys around the change itself.
template <typename Change> void changeWithinOwner(ZUVManagedObject &object, const char *ownerKey, Change change) {
    // An object without a composition is still changed, just without the announcement. The owner
    // is looked up once so that both calls reach the same object.
    ZUVManagedObject *owner = object.objectForKey("composition");
    if (owner) owner->willChangeValueForKey(ownerKey);
    change();
    if (owner) owner->didChangeValueForKey(ownerKey);
}

} // namespace

void StopFrame::setTimepoint(double seconds) {
    changeWithinOwner(*this, "stopFrames", [&] { setValue(zuv::Value(seconds), "timepoint"); });
}

void Ruler::setPosition(float position) {
    changeWithinOwner(*this, "rulers", [&] { setValue(zuv::Value(double(position)), "position"); });
}

void Ruler::setHorizontal(bool horizontal) {
    changeWithinOwner(*this, "rulers", [&] { setValue(zuv::Value(horizontal), "horizontal"); });
}
