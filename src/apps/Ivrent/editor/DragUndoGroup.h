// One undo group from a mouse press to its release, so that a drag of many
// steps (a move, a resize, a span or key frame dragged) undoes as one edit.
// Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include <memory>

class ZUVManagedObjectContext;
class ZUVUndoManager;

class ZUV_EXPORT DragUndoGroup {
  public:
    DragUndoGroup() = default;
    DragUndoGroup(const DragUndoGroup &) = delete;
    DragUndoGroup &operator=(const DragUndoGroup &) = delete;
    ~DragUndoGroup() { end(); }

    // Opens the group on the context's undo manager; one still open is closed first.
    void begin(ZUVManagedObjectContext *context);
    // Closes the group; nothing when none is open.
    void end();

  private:
    std::weak_ptr<ZUVUndoManager> manager_;
};
