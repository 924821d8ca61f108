// The undo manager: actions registered while something changes are kept in
// groups; undo runs the latest group's actions in reverse order, and what
// they register in turn becomes the redo group (and redo's registrations the
// next undo group). A new registration outside undo and redo clears the redo
// groups.
//
// Groups are opened and closed explicitly, or, with groupsByEvent (the
// default), a registration outside any group opens one that the main run
// loop's next pass closes, so that all changes of one event undo together.
// undo and redo close such an open group first.
//
// Registration can be switched off (nestable); while it is off, actions are
// dropped. Used on one thread (the models' thread); no locking.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class ZUV_EXPORT ZUVUndoManager : public std::enable_shared_from_this<ZUVUndoManager> {
  public:
    using Action = std::function<void()>;
    static std::shared_ptr<ZUVUndoManager> create();

    // The target lets removeAllActionsWithTarget find the action later.
    void registerUndo(const void *target, Action action);

    void beginUndoGrouping();
    void endUndoGrouping();
    size_t groupingLevel() const { return level_; }
    bool groupsByEvent() const { return groupsByEvent_; }
    void setGroupsByEvent(bool on) { groupsByEvent_ = on; }

    void disableUndoRegistration() { ++disabled_; }
    void enableUndoRegistration() {
        if (disabled_ > 0) --disabled_;
    }
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    bool canUndo() const;
    bool canRedo() const { return !redo_.empty(); }
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }
    void undo();
    void redo();

    size_t undoGroupCount() const { return undo_.size(); }
    void removeAllActions();
    void removeAllActionsWithTarget(const void *target);

  private:
    ZUVUndoManager() = default;
    struct Entry {
        const void *target;
        Action action;
    };
    using Group = std::vector<Entry>;
    void closeEventGroup();
    void runGroup(Group group);
    // Runs the stack's latest group with the flag set (undoing or redoing).
    void replayLatest(std::vector<Group> &stack, bool &flag);

    std::vector<Group> undo_, redo_;
    Group open_;
    size_t level_ = 0;
    bool eventGroupOpen_ = false;
    bool groupsByEvent_ = true;
    unsigned disabled_ = 0;
    bool undoing_ = false, redoing_ = false;
};
