/*
 * Checks key-value observing and the undo manager with small fixtures whose state is easy to
 * follow. Box brackets a change with will and did calls and derives a second key from the first,
 * while Recorder stores what it is told, so the tests can assert the order and content of
 * notifications. The undo tests use a setter that registers its own inverse, which is how an undo
 * also yields a redo. Groups are opened by hand in one undo test and follow the run loop's events
 * in the other.
 */
#include "platform/base/RunLoop.h"
#include "platform/base/ZUVKeyValueObserving.h"
#include "platform/base/ZUVUndoManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using zuv::KeyValueChange;
using zuv::KeyValueObject;
using zuv::Value;

namespace {

struct Box : KeyValueObject {
    double width = 0;
    void setWidth(double w) {
        // The will call must come before the assignment, while the old value can still be read,
        // and the did call after it, so that valueForKey gives the new one.
        willChangeValueForKey("width");
        width = w;
        didChangeValueForKey("width");
    }
    Value valueForKey(std::string_view key) const override {
        if (key == "width") return Value(width);
        if (key == "area") return Value(width * width);
        return Value();
    }
    // Ties area to width: nothing announces area itself, yet its observers hear of each width
    // change.
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(std::string_view key) const override {
        if (key == "area") return {"width"};
        return {};
    }
};

struct Recorder : KeyValueObject {
    struct Call {
        std::string keyPath;
        KeyValueChange change;
        void *context;
    };
    std::vector<Call> calls;
    void observeValueForKeyPath(const std::string &keyPath, KeyValueObject &, const KeyValueChange &change,
                                void *context) override {
        calls.push_back({keyPath, change, context});
    }
};

TEST(KeyValueObserving, ObserversHearNewOldPriorAndDependentKeys) {
    Box box;
    Recorder recorder;
    int context = 0;
    box.addObserver(recorder, "width", zuv::KeyValueObservingOptionNew | zuv::KeyValueObservingOptionOld, &context);
    box.addObserver(recorder, "area", zuv::KeyValueObservingOptionNew | zuv::KeyValueObservingOptionPrior, nullptr);
    box.setWidth(3);
    // One assignment makes three calls: the prior one for area before the change, then width going
    // from 0 to 3, then area with 3 * 3 = 9.
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls[0].keyPath, "area"); // the prior notification
    EXPECT_TRUE(recorder.calls[0].change.prior);
    EXPECT_EQ(recorder.calls[1].keyPath, "width");
    EXPECT_EQ(recorder.calls[1].change.oldValue, Value(0.0));
    EXPECT_EQ(recorder.calls[1].change.newValue, Value(3.0));
    EXPECT_EQ(recorder.calls[1].context, &context);
    EXPECT_EQ(recorder.calls[2].change.newValue, Value(9.0));
    EXPECT_FALSE(recorder.calls[2].change.prior);
    EXPECT_TRUE(box.removeObserver(recorder, "width", &context));
    // The call above already took away the one width observation, so nothing is left to remove.
    EXPECT_FALSE(box.removeObserver(recorder, "width"));
}

TEST(KeyValueObserving, ObservationsEndWithEitherSide) {
    Box box;
    {
        Recorder recorder;
        box.addObserver(recorder, "width", 0, nullptr);
    }
    box.setWidth(1); // the observer is gone: nothing may call it
    Recorder recorder;
    bool hookRan = false;
    {
        auto observed = std::make_unique<Box>();
        // Here the observer outlives the observed object, the reverse of the block above.
        observed->addObserver(recorder, "width", 0, nullptr);
        observed->addDestructionHook([&](KeyValueObject &) { hookRan = true; });
    }
    EXPECT_TRUE(hookRan);
    // An observer that removes itself while being told does not disturb the others.
    struct SelfRemover : Recorder {
        Box *box = nullptr;
        void observeValueForKeyPath(const std::string &k, KeyValueObject &o, const KeyValueChange &c, void *x) override {
            Recorder::observeValueForKeyPath(k, o, c, x);
            box->removeObserver(*this, "width");
        }
    } remover;
    remover.box = &box;
    box.addObserver(remover, "width", 0, nullptr);
    box.addObserver(recorder, "width", 0, nullptr);
    box.setWidth(2);
    box.setWidth(3);
    // setWidth(2) reaches both observers and remover drops out during that call, so setWidth(3)
    // reaches recorder alone.
    EXPECT_EQ(remover.calls.size(), 1u);
    EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST(UndoManager, GroupsUndoAndRedoTogether) {
    auto undo = ZUVUndoManager::create();
    undo->setGroupsByEvent(false);
    std::vector<int> values{0};
    std::function<void(int)> set = [&](int v) {
        int old = values.back();
        values.push_back(v);
        // While an undo runs, this same line registers the inverse of the inverse, which becomes
        // the redo step.
        undo->registerUndo(&values, [&set, old] { set(old); });
    };
    undo->beginUndoGrouping();
    set(1);
    set(2);
    undo->endUndoGrouping();
    undo->beginUndoGrouping();
    set(3);
    undo->endUndoGrouping();
    undo->undo();
    EXPECT_EQ(values.back(), 2);
    // Actions of a group run last first: set(1), then set(0), which leaves 0 at the back.
    undo->undo();
    EXPECT_EQ(values.back(), 0);
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_EQ(values.back(), 2);
    undo->disableUndoRegistration();
    set(7);
    undo->enableUndoRegistration();
    EXPECT_TRUE(undo->canRedo()); // nothing was recorded, so redo is kept
    undo->beginUndoGrouping();
    set(8);
    undo->endUndoGrouping();
    // Recording set(8) discards the redo of set(3) that was still pending.
    EXPECT_FALSE(undo->canRedo());
}

TEST(UndoManager, OneEventIsOneUndoStep) {
    auto undo = ZUVUndoManager::create();
    int value = 0;
    std::function<void(int)> set = [&](int v) {
        int old = value;
        value = v;
        undo->registerUndo(&value, [&set, old] { set(old); });
    };
    set(1);
    set(2);
    zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0); // the event ends
    set(3);
    undo->undo(); // closes the open event group first
    EXPECT_EQ(value, 2);
    // Both changes of the first event go back in one step, set(1) and then set(0).
    undo->undo();
    EXPECT_EQ(value, 0);
}

} // namespace
