/*
 * Keeps undo and redo steps with one mechanism for both directions: registrations collect in
 * open_, closing the outermost group moves them onto a stack, and replayLatest pops a stack's last
 * group and runs it. While undoing_ is set the closed group goes to redo_, otherwise to undo_,
 * which is how a redo refills the undo stack. level_ counts nested groups, and a group is filed
 * only when it returns to 0.
 */
#include "platform/base/ZUVUndoManager.h"

#include "platform/base/RunLoop.h"

#include <algorithm>

std::shared_ptr<ZUVUndoManager> ZUVUndoManager::create() {
    return std::shared_ptr<ZUVUndoManager>(new ZUVUndoManager);
}

void ZUVUndoManager::registerUndo(const void *target, Action action) {
    if (!isUndoRegistrationEnabled() || !action) return;
    if (level_ == 0) {
        if (!groupsByEvent_) return; // outside a group nothing is recorded
        beginUndoGrouping();
        eventGroupOpen_ = true;
        // A weak reference, so a pending close does not keep the manager alive. weak_from_this
        // needs a shared_ptr owner, which create provides.
        std::weak_ptr<ZUVUndoManager> weak = weak_from_this();
        zuv::RunLoop::main()->performAsync([weak] {
            if (auto self = weak.lock()) self->closeEventGroup();
        });
    }
    open_.push_back({target, std::move(action)});
    if (!undoing_ && !redoing_) redo_.clear();
}

void ZUVUndoManager::beginUndoGrouping() {
    if (level_++ == 0) open_.clear();
}

void ZUVUndoManager::endUndoGrouping() {
    if (level_ == 0) return;
    if (--level_ > 0) return;
    eventGroupOpen_ = false;
    if (open_.empty()) return;
    (undoing_ ? redo_ : undo_).push_back(std::move(open_));
    open_.clear();
}

void ZUVUndoManager::closeEventGroup() {
    // Does nothing when undo or redo closed the group before the queued task runs.
    if (eventGroupOpen_ && level_ == 1) endUndoGrouping();
}

bool ZUVUndoManager::canUndo() const { return !undo_.empty() || (eventGroupOpen_ && !open_.empty()); }

void ZUVUndoManager::runGroup(Group group) {
    // Whatever the actions register forms the opposite group.
    const size_t savedLevel = level_;
    Group savedOpen = std::move(open_);
    level_ = 0;
    // Being at level 1 keeps registerUndo from opening an event group, so all that the actions
    // register lands in one group.
    beginUndoGrouping();
    for (auto it = group.rbegin(); it != group.rend(); ++it)
        it->action();
    endUndoGrouping();
    level_ = savedLevel;
    open_ = std::move(savedOpen);
}

void ZUVUndoManager::replayLatest(std::vector<Group> &stack, bool &flag) {
    closeEventGroup();
    if (stack.empty() || level_ > 0) return;
    Group group = std::move(stack.back());
    stack.pop_back();
    flag = true;
    runGroup(std::move(group));
    flag = false;
}

void ZUVUndoManager::undo() { replayLatest(undo_, undoing_); }

void ZUVUndoManager::redo() { replayLatest(redo_, redoing_); }

void ZUVUndoManager::removeAllActions() {
    undo_.clear();
    redo_.clear();
    open_.clear();
}

void ZUVUndoManager::removeAllActionsWithTarget(const void *target) {
    auto strip = [&](Group &group) {
        group.erase(std::remove_if(group.begin(), group.end(), [&](const Entry &e) { return e.target == target; }),
                    group.end());
    };
    for (auto *stacks : {&undo_, &redo_}) {
        for (Group &group : *stacks)
            strip(group);
        // A group left empty would cost an undo or redo that changes nothing.
        stacks->erase(std::remove_if(stacks->begin(), stacks->end(), [](const Group &g) { return g.empty(); }),
                      stacks->end());
    }
    strip(open_);
}
