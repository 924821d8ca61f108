/*
 * Opens and closes an undo grouping on a context's undo manager, held weakly so that end() does
 * nothing once the manager is gone.
 */
#include "apps/Ivrent/editor/DragUndoGroup.h"

#include "platform/objectstore/ZUVManagedObjectContext.h"
#include "platform/base/ZUVUndoManager.h"

void DragUndoGroup::begin(ZUVManagedObjectContext *context) {
    end();
    if (!context || !context->undoManager()) return;
    context->undoManager()->beginUndoGrouping();
    manager_ = context->undoManager();
}

void DragUndoGroup::end() {
    if (const std::shared_ptr<ZUVUndoManager> manager = manager_.lock()) manager->endUndoGrouping();
    manager_.reset();
}
