/*
 * Checks the composition model in memory: how it snaps and limits the editor time, plays and
 * stops, orders stop frames and components, and tells observers about changes. Tests mostly change
 * the composition, component and context of a ModelFixture directly, while the last builds its own
 * context to see what a new composition takes from the user defaults. Counter tallies
 * notifications by key and is attached just before the change under test, so its counts start at
 * zero. The playback tests turn the run loop by hand, because the time moves on only while it
 * runs.
 */
#include "apps/Ivrent/model/tests/ModelFixture.h"
#include "apps/Ivrent/model/NotificationHelper.h"
#include "apps/Ivrent/model/Ruler.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVUserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>

using zuv::Value;

namespace {

// Counts by key alone and ignores which object sent the change, so two objects watched under one
// key share a count. Asking for a key that was never heard gives 0.
struct Counter : zuv::KeyValueObject {
    std::map<std::string, int> heard;
    void observeValueForKeyPath(const std::string &key, zuv::KeyValueObject &, const zuv::KeyValueChange &,
                                void *) override {
        ++heard[key];
    }
};

TEST(CompositionModel, EditorTimeSnapsToTheTickGridAndStaysInRange) {
    ModelFixture f;
    Composition &c = *f.composition;
    // At 25 ticks a second the grid is 0.04 s. So 1.01 s is 25.25 ticks and goes to 25, or 1.0 s,
    // while 1.03 s is 25.75 ticks and goes to 26, or 1.04 s.
    ASSERT_EQ(c.ticksPerSecond(), 25u);
    c.setEditorTimepointForNearestTick(1.01);
    EXPECT_DOUBLE_EQ(c.editorTimepoint(), 1.0);
    c.setEditorTimepointForNearestTick(1.03);
    EXPECT_DOUBLE_EQ(c.editorTimepoint(), 1.04);
    c.setEditorTimepoint(-1);
    EXPECT_EQ(c.editorTimepoint(), 0);
    // The duration is 10 s, so a later time ends there, just as a negative one ends at 0.
    c.setEditorTimepoint(11.013);
    EXPECT_EQ(c.editorTimepoint(), 10);

    // Validation corrects the value in place and returns whether it differs from the present time.
    // 12.3 is cut to 10, where the time already is, so the answer is false; 3.011 is 75.275 ticks,
    // becomes 3.0 and is a real move.
    double proposed = 12.3;
    EXPECT_FALSE(c.validateEditorTimepoint(proposed)); // the end, unsnapped, is where the time is
    EXPECT_EQ(proposed, 10);
    proposed = 3.011;
    EXPECT_TRUE(c.validateEditorTimepoint(proposed));
    EXPECT_DOUBLE_EQ(proposed, 3.0);

    Counter counter;
    NotificationHelper::addObserver(counter, "editorTimepoint", 0, nullptr, c);
    c.setEditorTimepoint(2);
    // Setting the same time again is not announced, hence one notification for two calls.
    c.setEditorTimepoint(2);
    EXPECT_EQ(counter.heard["editorTimepoint"], 1);
}

TEST(CompositionModel, AVideoResolutionSetsTheRateTheTicksAndTheModeName) {
    ModelFixture f;
    Composition &c = *f.composition;
    c.setVideoResolution(VideoResolution::videoResolutionForBroadcastMode("HD 720p59.94"));
    // The rate of 59.94 is not whole, so the tick grid uses 60.
    EXPECT_EQ(c.ticksPerSecond(), 60u);
    EXPECT_EQ(ZUVProjectTimecode::currentFrameRate(), 6u);
    EXPECT_EQ(c.broadcastMode(), "HD 720p59.94");
    EXPECT_EQ(c.width(), 1280u);
    // An unknown mode keeps the rate that was set last.
    c.setVideoResolution(VideoResolution::videoResolutionForBroadcastMode("Cinema"));
    EXPECT_EQ(c.ticksPerSecond(), 60u);
    // The resolution itself is replaced by the unknown one, with no width; only the tick rate is
    // carried over.
    EXPECT_EQ(c.width(), 0u);
}

TEST(CompositionModel, PlayingPastTheEndReturnsToZero) {
    ModelFixture f;
    Composition &c = *f.composition;
    c.setDuration(0.1);
    c.setPlayMode(true);
    // The number of turns is limited so that playback which never ends makes the test fail instead
    // of hang.
    for (int i = 0; i < 500 && c.playMode(); ++i)
        zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0.05, true);
    EXPECT_FALSE(c.playMode());
    // The time goes back to the start and does not rest at the end of the 0.1 s.
    EXPECT_EQ(c.editorTimepoint(), 0);
}

TEST(CompositionModel, StoppingLeavesTheTimeOnTheTickGrid) {
    ModelFixture f;
    Composition &c = *f.composition;
    Counter counter;
    c.setPlayMode(true);
    // Waiting for 0.05 s puts the time beyond the first tick at 0.04, so snapping to the nearest
    // tick cannot bring it back to 0 and the check for a time above 0 has a meaning.
    for (int i = 0; i < 500 && c.editorTimepoint() < 0.05; ++i)
        zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0.05, true);
    ASSERT_TRUE(c.playMode());
    c.setPlayMode(false);
    // The pending step snaps the time; the animated attributes announce their values.
    auto a = f.attribute("inputX", Attribute::kNumber, Value(1.0));
    // The attribute is made and observed only after playback stopped, so the single notification
    // counted below belongs to the pending step. It also tells the loop that the step has run.
    a->setAnimateable(true);
    NotificationHelper::addObserver(counter, "currentValue", 0, nullptr, *a);
    for (int i = 0; i < 500 && counter.heard["currentValue"] == 0; ++i)
        zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0.05, true);
    EXPECT_EQ(counter.heard["currentValue"], 1);
    // On the grid, the time multiplied by 25 is a whole number up to rounding error.
    const double ticks = c.editorTimepoint() * 25;
    EXPECT_GT(c.editorTimepoint(), 0);
    EXPECT_NEAR(ticks, std::round(ticks), 1e-9);
}

TEST(CompositionModel, StopFramesAreListedInTimeOrderWithTheirNames) {
    ModelFixture f;
    Composition &c = *f.composition;
    // The later stop frame is inserted first, so a list in order of insertion would fail the
    // comparison.
    auto later = std::dynamic_pointer_cast<StopFrame>(f.context->insertNewObjectForEntityForName("StopFrame"));
    auto earlier = std::dynamic_pointer_cast<StopFrame>(f.context->insertNewObjectForEntityForName("StopFrame"));
    later->setObject(&c, "composition");
    earlier->setObject(&c, "composition");
    later->setTimepoint(5.0);
    earlier->setTimepoint(2.0);
    earlier->setValue(Value("Go"), "triggerInformation");
    // A stop frame without trigger text is listed under the name Stopframe.
    Value expected(Value::Array{Value(Value::Dictionary{{"name", Value("Go")}, {"time", Value(2.0)}}),
                                Value(Value::Dictionary{{"name", Value("Stopframe")}, {"time", Value(5.0)}})});
    EXPECT_EQ(c.stopFrameDictionaries(), expected);
    EXPECT_EQ(c.stopFrameTimepoints(), (std::vector<double>{2.0, 5.0}));

    Counter counter;
    NotificationHelper::addObserver(counter, "stopFrames", 0, nullptr, c);
    // Moving a stop frame changes the composition's list, so observers of the composition hear it
    // although only the stop frame was touched.
    later->setTimepoint(6.0);
    EXPECT_EQ(counter.heard["stopFrames"], 1);
}

TEST(CompositionModel, ARulerIsPlacedOnWholeUnitsAndTurnsTheRulersOn) {
    ModelFixture f;
    Composition &c = *f.composition;
    Counter counter;
    NotificationHelper::addObserver(counter, "rulers", 0, nullptr, c);
    Ruler *ruler = c.addRulerAtPosition(10.5f, true);
    ASSERT_TRUE(ruler);
    // The half goes up: 10.5 becomes 11.
    EXPECT_EQ(ruler->position(), 11.0f);
    EXPECT_TRUE(ruler->horizontal());
    EXPECT_TRUE(c.valueForKey("showsRulers").toBool());
    // Adding a ruler is heard once, although its position and direction are set along the way.
    // Moving it later is heard on the composition as well.
    EXPECT_EQ(counter.heard["rulers"], 1);
    ruler->setPosition(20);
    EXPECT_EQ(counter.heard["rulers"], 2);
    c.removeRuler(ruler);
    EXPECT_TRUE(c.rulers().empty());
    // Removing takes the ruler off the composition without deleting the object, so the pointer can
    // still be read here.
    EXPECT_FALSE(ruler->isDeleted());
}

TEST(CompositionModel, DependentKeysAndTheBackground) {
    ModelFixture f;
    Composition &c = *f.composition;
    Counter counter;
    NotificationHelper::addObserver(counter, "componentArray", 0, nullptr, c);
    NotificationHelper::addObserver(counter, "backgroundMode", 0, nullptr, c);
    auto second = f.context->insertNewObjectForEntityForName("Component");
    // Setting the relation from the component's side is enough for the composition to announce its
    // list. The fixture already has one component, so there are now two.
    second->setObject(&c, "composition");
    EXPECT_EQ(counter.heard["componentArray"], 1);
    EXPECT_EQ(c.componentArray().size(), 2u);
    // The second component gets the lower level, so it comes first in ascending order and last in
    // the inverse one, against the order in which they were made.
    f.component->setValue(Value(1), "zLevel");
    second->setValue(Value(0), "zLevel");
    EXPECT_EQ(static_cast<ZUVManagedObject *>(c.componentsSortedByZLevel().front()), second.get());
    EXPECT_EQ(static_cast<ZUVManagedObject *>(c.componentsSortedByInverseZLevel().back()), second.get());
    c.setBackgroundColor(Value(Value::Dictionary{{"red", Value(1.0)}, {"green", Value(0.0)}, {"blue", Value(0.0)},
                                                 {"alpha", Value(1.0)}}));
    // A new colour has to be heard as a change of the background mode too. How often is left open,
    // so the check is for at least once.
    EXPECT_GE(counter.heard["backgroundMode"], 1);
    // Mode 1 stores -1 as the poster time. Going back to mode 0 takes the editor time of that
    // moment, here 3.
    c.setPosterFrameMode(1);
    EXPECT_EQ(c.valueForKey("posterFrameTimepoint"), Value(-1.0));
    c.setEditorTimepoint(3);
    c.setPosterFrameMode(0);
    EXPECT_EQ(c.valueForKey("posterFrameTimepoint"), Value(3.0));
}

TEST(CompositionModel, DeletingAComponentTakesItsAttributesWithIt) {
    ModelFixture f;
    auto a = f.attribute("inputX", Attribute::kNumber, Value(1.0));
    auto filter = f.context->insertNewObjectForEntityForName("ComponentFilter");
    filter->setObject(f.component.get(), "component");
    // The chain has two levels: this attribute belongs to the filter through its component key,
    // and the filter belongs to the component. Deleting the component has to reach down to it, and
    // the attribute has to find the composition upwards.
    auto filterAttribute = Attribute::attributeWithKey("inputRadius", "Radius", Attribute::kNumber, Value(2.0), *f.context);
    filterAttribute->setObject(filter.get(), "component");
    EXPECT_EQ(filterAttribute->component()->composition(), f.composition.get());
    f.context->deleteObject(f.component.get());
    EXPECT_TRUE(a->isDeleted());
    EXPECT_TRUE(filter->isDeleted());
    EXPECT_TRUE(filterAttribute->isDeleted());
    EXPECT_TRUE(f.composition->componentArray().empty());
}

} // namespace

namespace {

TEST(CompositionModel, ANewCompositionTakesTheBackgroundDefaults) {
    zuv::test::TempRoots roots;
    auto &defaults = zuv::UserDefaults::standard();
    // The defaults are set before the composition is inserted, because that is when it takes them
    // over.
    defaults.set("defaultCompositionBackgroundMode", Value(1));
    defaults.set("defaultCompositionBackgroundColorData", ivrent::colorValue(0, 0, 1, 1));
    defaults.set("defaultCompositionMovieFilename", Value("/movies/loop.mov"));
    ZUVManagedObjectContext context(ivrentManagedObjectModel());
    auto c = std::dynamic_pointer_cast<Composition>(context.insertNewObjectForEntityForName("Composition"));
    // They are removed before the checks, so no other test sees them and the values read below
    // must be the composition's own.
    for (const char *key : {"defaultCompositionBackgroundMode", "defaultCompositionBackgroundColorData",
                            "defaultCompositionMovieFilename"})
        defaults.remove(key);
    EXPECT_TRUE(c->solidColorBackgroundMode());
    EXPECT_EQ(c->valueForKey("backgroundColor"), ivrent::colorValue(0, 0, 1, 1));
    EXPECT_EQ(c->valueForKey("backgroundMovie"), Value("/movies/loop.mov"));
    // No mode stored yet: the empty resolution until the document sets one.
    EXPECT_EQ(c->videoResolution()->frameRate(), VideoResolution::kUnknownFrameRate);
    EXPECT_EQ(c->zoomMode(), 100);
    // Cleaned up by hand while its context still exists, as there is no fixture here to do it.
    c->cleanUp();
}

} // namespace
