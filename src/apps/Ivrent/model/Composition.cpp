/*
 * Manages a composition's components with their selection and stacking, the play head, rulers,
 * stop frames and the file paths held by attributes. Saved properties go through setValue, while
 * session state such as the play head lives in members; setters announce changes by key so that
 * observers can follow. Inserted and loaded compositions both pass through commonSetup, which
 * starts listening to the object context. Stacking changes rebuild an ordered list and renumber it
 * with adjustZLevels. Playback is a chain of single timer steps that read the clock, each
 * scheduling the next.
 */
#include "apps/Ivrent/model/Composition.h"

#include "apps/Ivrent/model/AbstractComponent.h"
#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVSystemLog.h"
#include "apps/Ivrent/model/NotificationHelper.h"
#include "apps/Ivrent/model/Ruler.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "platform/objectstore/ZUVManagedObjectContext.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

using zuv::Value;

namespace {
// The delay from one step to the next, so at most about 50 steps a second. The position comes from
// the clock, so a late step skips ahead instead of slowing playback.
constexpr double kPlayStepSeconds = 0.02;
} // namespace

Composition::~Composition() = default;

// Only a newly inserted composition takes its background from the user defaults; awakeFromFetch
// leaves them out, so a loaded one keeps what was saved.
void Composition::awakeFromInsert() {
    ZUVManagedObject::awakeFromInsert();
    commonSetup();
    const auto &defaults = zuv::UserDefaults::standard();
    setValue(Value(defaults.integer("defaultCompositionBackgroundMode", 0)), "backgroundMode");
    // The colour is kept as a property list of its components.
    if (auto data = defaults.object("defaultCompositionBackgroundColorData")) {
        // A default that is already a dictionary is used as it is, and data is parsed first. If
        // neither yields a dictionary, the colour is left alone.
        std::optional<Value> color = *data;
        if (data->isData()) color = zuv::parsePropertyList(std::string(data->data()->begin(), data->data()->end()));
        if (color && color->isDictionary()) setValue(*color, "backgroundColor");
    }
    if (auto image = defaults.object("defaultCompositionBackgroundImageData"); image && image->isData())
        setValue(*image, "backgroundImage");
    if (auto movie = defaults.object("defaultCompositionMovieFilename"); movie && movie->isString())
        setValue(*movie, "backgroundMovie");
}

void Composition::awakeFromFetch() {
    ZUVManagedObject::awakeFromFetch();
    commonSetup();
}

void Composition::commonSetup() {
    setEditorTimepoint(0);
    setZoomMode(100);
    setVideoResolution(VideoResolution::videoResolutionForBroadcastMode(broadcastMode()));
    // The handler holds a bare pointer to this composition, so the subscription has to end before
    // the object does. cleanUp removes it.
    if (ZUVManagedObjectContext *context = managedObjectContext())
        NotificationHelper::addObserver(
            *this, [this](const zuv::Notification &n) { objectsChanged(n); },
            kZUVManagedObjectContextObjectsDidChangeNotification, context);
}

void Composition::cleanUp() {
    NotificationHelper::removeObserver(*this, kZUVManagedObjectContextObjectsDidChangeNotification,
                                       managedObjectContext());
}

void Composition::willTurnIntoFault() {
    zuv::NotificationCenter::defaultCenter().removeObserver(static_cast<const zuv::KeyValueObject *>(this));
}

// Also brings the project's frame rate, the tick rate and the stored broadcastMode into line with
// the resolution. A null argument is replaced first, because the lines below dereference the
// resolution.
void Composition::setVideoResolution(VideoResolution::Ptr resolution) {
    if (!resolution) resolution = VideoResolution::videoResolutionForBroadcastMode("");
    willChangeValueForKey("videoResolution");
    videoResolution_ = std::move(resolution);
    didChangeValueForKey("videoResolution");
    // Index 8 (no known rate) keeps the rate that was set last.
    if (videoResolution_->frameRate() >= 0) ZUVProjectTimecode::setFrameRateCode(uint32_t(videoResolution_->frameRate()));
    // Has to follow the frame rate update above, since framesPerSecond is read from the same
    // project-wide setting.
    setTicksPerSecond(ZUVProjectTimecode::framesPerSecond());
    // Writing the same name again would record an empty change.
    if (broadcastMode() != videoResolution_->title() || valueForKey("broadcastMode").isNull())
        setValue(Value(videoResolution_->title()), "broadcastMode");
}

// Announces backgroundMode although only the colour is written, so that observers of the mode read
// it again.
void Composition::setBackgroundColor(const Value &color) {
    willChangeValueForKey("backgroundMode");
    setValue(color, "backgroundColor");
    didChangeValueForKey("backgroundMode");
}

// Times outside the composition are pulled to its ends: with a duration of 10, 12 becomes 10 and
// -1 becomes 0. The inner max keeps the upper limit from falling below the lower one, which
// std::clamp does not allow. An unchanged time sends no notification.
void Composition::setEditorTimepoint(double seconds) {
    seconds = std::clamp(seconds, 0.0, std::max(0.0, duration()));
    if (seconds == editorTimepoint_) return;
    willChangeValueForKey("editorTimepoint");
    editorTimepoint_ = seconds;
    didChangeValueForKey("editorTimepoint");
}

// At 25 ticks a second, 1.03 is 25.75 ticks, rounds to 26 and becomes 1.04. A tick rate of 0
// leaves the time unrounded, and the setter still clamps the result.
void Composition::setEditorTimepointForNearestTick(double seconds) {
    const double ticks = ticksPerSecond_;
    setEditorTimepoint(ticks > 0 ? std::round(seconds * ticks) / ticks : seconds);
}

// Corrects the caller's value in place and tells whether it differs from the present time point.
// Values outside the range go exactly to 0 or to the duration without rounding to a tick.
bool Composition::validateEditorTimepoint(double &seconds) const {
    const double ticks = ticksPerSecond_;
    if (seconds < 0)
        seconds = 0;
    else if (seconds > duration())
        seconds = duration();
    else if (ticks > 0)
        seconds = std::round(seconds * ticks) / ticks;
    return seconds != editorTimepoint_;
}

void Composition::setTicksPerSecond(unsigned ticks) {
    if (ticks == ticksPerSecond_) return;
    willChangeValueForKey("ticksPerSecond");
    ticksPerSecond_ = ticks;
    didChangeValueForKey("ticksPerSecond");
}

void Composition::setZoomMode(int zoom) {
    if (zoom == zoomMode_) return;
    willChangeValueForKey("zoomMode");
    zoomMode_ = zoom;
    didChangeValueForKey("zoomMode");
}

// Only the change from off to on starts playback; switching on again while playing does not reset
// the clock. Switching off merely lowers the flag, and the step still pending sees it and settles
// the final position.
void Composition::setPlayMode(bool on) {
    const bool starts = on && !playMode_;
    willChangeValueForKey("playMode");
    playMode_ = on;
    didChangeValueForKey("playMode");
    if (!starts) return;
    // Set back by the present position so that playback resumes from there. Starting at clock time
    // 1000 with the editor at 3 stores 997, and half a second later the elapsed time is 3.5.
    playStart_ = zuv::absoluteTimeNow() - editorTimepoint_;
    // Switching play off and on again before the pending step ran keeps that one step.
    if (!playStepPending_) schedulePlayStep();
}

void Composition::schedulePlayStep() {
    playStepPending_ = true;
    // A weak reference, so a pending step neither keeps the composition alive nor touches it after
    // it is gone.
    std::weak_ptr<ZUVManagedObject> weak = weak_from_this();
    auto step = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + kPlayStepSeconds, 0, [weak](zuv::RunLoopTimer &) {
        if (auto self = weak.lock()) static_cast<Composition &>(*self).updatePlayTimepoint();
    });
    zuv::RunLoop::main()->addTimer(step, zuv::RunLoop::CommonModes);
}

// While playing, moves the editor to the elapsed time and schedules the next step. Once play has
// been switched off, it snaps the position to the nearest tick and schedules nothing. Running past
// the duration switches play off and returns the editor to 0.
void Composition::updatePlayTimepoint() {
    // Cleared first because this call is the pending step; schedulePlayStep sets it again if
    // playback goes on.
    playStepPending_ = false;
    const double elapsed = zuv::absoluteTimeNow() - playStart_;
    double position = elapsed;
    if (playMode_) {
        if (elapsed > duration()) {
            setPlayMode(false);
            position = 0;
        } else {
            setEditorTimepoint(elapsed);
        }
        // Tested a second time because play may have ended just above, at the end of the
        // composition or through an observer of the new time point.
        if (playMode_) {
            schedulePlayStep();
            return;
        }
    }
    setEditorTimepointForNearestTick(position);
    // Sent once when playback ends; the running steps announce only the editor time point.
    sendChangeNotificationForValueOfAnimateableAttributes();
}

// The mode is kept only as a time: mode 1 stores -1, any other mode the present editor time.
void Composition::setPosterFrameMode(int mode) {
    willChangeValueForKey("posterFrameMode");
    setValue(Value(mode == 1 ? -1.0 : editorTimepoint_), "posterFrameTimepoint");
    didChangeValueForKey("posterFrameMode");
}

std::vector<QuartzComponent *> Composition::componentArray() const {
    return objectsForKeyAs<QuartzComponent>("components");
}

// Sorted on each call from the unsorted relationship. The stable sort keeps components of equal
// level in their relationship order, so repeated calls agree.
std::vector<QuartzComponent *> Composition::componentsSortedByZLevel() const {
    auto all = componentArray();
    std::stable_sort(all.begin(), all.end(),
                     [](const QuartzComponent *a, const QuartzComponent *b) { return a->zLevel() < b->zLevel(); });
    return all;
}

std::vector<QuartzComponent *> Composition::componentsSortedByInverseZLevel() const {
    auto all = componentsSortedByZLevel();
    std::reverse(all.begin(), all.end());
    return all;
}

void Composition::sendChangeNotificationForValueOfAnimateableAttributes() {
    for (QuartzComponent *component : componentArray())
        component->sendChangeNotificationForValueOfAnimateableAttributes();
}

// Sorted by time here, which also gives stopFrameTimepoints and stopFrameDictionaries their order.
std::vector<StopFrame *> Composition::stopFrames() const {
    std::vector<StopFrame *> all = objectsForKeyAs<StopFrame>("stopFrames");
    std::stable_sort(all.begin(), all.end(),
                     [](const StopFrame *a, const StopFrame *b) { return a->timepoint() < b->timepoint(); });
    return all;
}

std::vector<double> Composition::stopFrameTimepoints() const {
    std::vector<double> times;
    for (const StopFrame *stopFrame : stopFrames())
        times.push_back(stopFrame->timepoint());
    return times;
}

Value Composition::stopFrameDictionaries() const {
    Value::Array list;
    for (const StopFrame *stopFrame : stopFrames()) {
        const std::string trigger = stopFrame->triggerInformation();
        Value entry;
        entry["name"] = Value(trigger.empty() ? std::string("Stopframe") : trigger);
        entry["time"] = Value(stopFrame->timepoint());
        list.push_back(std::move(entry));
    }
    return Value(std::move(list));
}

std::vector<Ruler *> Composition::rulers() const { return objectsForKeyAs<Ruler>("rulers"); }

// Makes the rulers visible even when no ruler can be created afterwards. The position is rounded
// to a whole number, so 12.6 becomes 13. The returned pointer does not own the ruler.
Ruler *Composition::addRulerAtPosition(float position, bool horizontal) {
    if (!valueForKey("showsRulers").toBool()) setValue(Value(true), "showsRulers");
    ZUVManagedObjectContext *context = managedObjectContext();
    if (!context) return nullptr;
    auto ruler = std::dynamic_pointer_cast<Ruler>(context->insertNewObjectForEntityForName("Ruler"));
    if (!ruler) return nullptr;
    // Setting the owner adds the ruler to `rulers`, which its observers hear of.
    ruler->setValue(Value(double(std::round(position))), "position");
    ruler->setValue(Value(horizontal), "horizontal");
    // Done last so that observers of the new ruler already find its position and direction set.
    ruler->setObject(this, "composition");
    return ruler.get();
}

void Composition::removeRuler(Ruler *ruler) { removeObject(ruler, "rulers"); }

// Answers the keys that are kept in members or computed; other keys go to the stored properties. A
// new unsaved property needs a line here to be readable by key.
Value Composition::valueForKey(std::string_view key) const {
    if (key == "editorTimepoint") return Value(editorTimepoint_);
    if (key == "playMode") return Value(playMode_);
    if (key == "ticksPerSecond") return Value(ticksPerSecond_);
    if (key == "zoomMode") return Value(zoomMode_);
    if (key == "width") return Value(width());
    if (key == "height") return Value(height());
    if (key == "solidColorBackgroundMode") return Value(solidColorBackgroundMode());
    if (key == "imageBackgroundMode") return Value(imageBackgroundMode());
    if (key == "posterFrameMode") return Value(posterFrameMode());
    return ZUVManagedObject::valueForKey(key);
}

std::vector<std::string> Composition::keyPathsForValuesAffectingValueForKey(std::string_view key) const {
    if (key == "componentArray" || key == "componentsSortedByZLevel" || key == "componentsSortedByInverseZLevel")
        return {"components"};
    if (key == "validSelection") return {"selectedComponentsIndexes"};
    if (key == "selectedComponentsIndexes" || key == "selectedComponentsIndexesSortedByZLevel")
        return {"selectedComponents"};
    if (key == "solidColorBackgroundMode" || key == "imageBackgroundMode") return {"backgroundMode"};
    if (key == "backgroundMode") return {"backgroundColor", "backgroundImage"};
    return {};
}

// ---- selection --------------------------------------------------------------------------

void Composition::selectionDidChange() {
    // The selected flags live in the components and have changed before this runs. The paired
    // calls enclose no change here and only make observers read the derived keys again.
    for (const char *key : {"selectedComponents", "selectedComponentsIndexes", "selectedComponentsIndexesSortedByZLevel",
                            "selectionIndexPaths", "validSelection"}) {
        willChangeValueForKey(key);
        didChangeValueForKey(key);
    }
}

// Keeps selectionOrder_ in the order of selecting, and expects the component's flag to hold its
// new state already. The component's old entry goes first, so one that is deselected and selected
// again moves to the end. Entries of objects that no longer exist are dropped along the way.
void Composition::componentSelectionChanged(QuartzComponent &component) {
    std::erase_if(selectionOrder_, [&](const std::weak_ptr<ZUVManagedObject> &entry) {
        auto held = entry.lock();
        return !held || held.get() == &component;
    });
    if (component.selected()) selectionOrder_.push_back(component.weak_from_this());
    selectionDidChange();
}

void Composition::clearSelection() {
    for (QuartzComponent *component : componentArray()) component->setSelected(false);
}

void Composition::selectAllComponents() {
    for (QuartzComponent *component : componentArray()) component->setSelected(true);
}

bool Composition::isComponentSelected(const QuartzComponent &component) const { return component.selected(); }

std::vector<QuartzComponent *> Composition::selectedComponents() const {
    std::vector<QuartzComponent *> selected;
    for (QuartzComponent *component : componentArray())
        if (component->selected()) selected.push_back(component);
    return selected;
}

std::set<size_t> Composition::selectedComponentsIndexes() const {
    std::set<size_t> indexes;
    const auto all = componentArray();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->selected()) indexes.insert(i);
    return indexes;
}

// Converts levels to rows of a list with the topmost component first: of four components, level 3
// is row 0 and level 0 is row 3. This relies on levels numbered without gaps. A level at or above
// the count is left out, because the unsigned subtraction would wrap.
std::set<size_t> Composition::selectedComponentsIndexesSortedByZLevel() const {
    std::set<size_t> rows;
    const auto all = componentArray();
    for (const QuartzComponent *component : all)
        if (component->selected() && component->zLevel() < all.size()) rows.insert(all.size() - 1 - component->zLevel());
    return rows;
}

// Each path holds a single index into the list sorted from the top down, the same list that
// setSelectionIndexPaths reads.
std::vector<std::vector<size_t>> Composition::selectionIndexPaths() const {
    std::vector<std::vector<size_t>> paths;
    const auto list = componentsSortedByInverseZLevel();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->selected()) paths.push_back({i});
    return paths;
}

// Replaces the whole selection: components not named are deselected. Only the first index of a
// path counts, and empty paths or indexes beyond the list are ignored. The wanted components are
// collected before any flag changes, so reactions to a change cannot shift what an index means.
void Composition::setSelectionIndexPaths(const std::vector<std::vector<size_t>> &paths) {
    const auto list = componentsSortedByInverseZLevel();
    std::set<QuartzComponent *> wanted;
    for (const std::vector<size_t> &path : paths)
        if (!path.empty() && path.front() < list.size()) wanted.insert(list[path.front()]);
    for (QuartzComponent *component : list) component->setSelected(wanted.count(component) > 0);
}

// Walks the selection order and returns the first entry that is still alive, selected, undeleted
// and part of this composition. Others are passed over but not removed. The result is null when
// nothing qualifies.
QuartzComponent *Composition::firstSelected() const {
    for (const std::weak_ptr<ZUVManagedObject> &entry : selectionOrder_) {
        auto *component = dynamic_cast<QuartzComponent *>(entry.lock().get());
        if (component && component->selected() && !component->isDeleted() && component->composition() == this)
            return component;
    }
    return nullptr;
}

void Composition::sizeToFitSelection() {
    for (QuartzComponent *component : selectedComponents()) component->sizeToFit();
}

void Composition::showAllComponents() {
    for (QuartzComponent *component : componentArray()) component->setVisibleInCompositionEditor(true);
}

// Works as a toggle. If exactly the selected components are visible, all become visible again;
// otherwise only the selected ones stay visible. With one of three selected, the first call hides
// the other two and a second call brings them back.
void Composition::soloSelectedComponents() {
    bool alreadySolo = true;
    const auto all = componentArray();
    for (const QuartzComponent *component : all)
        if (component->visibleInCompositionEditor() != component->selected()) alreadySolo = false;
    for (QuartzComponent *component : all)
        component->setVisibleInCompositionEditor(alreadySolo || component->selected());
}

// ---- stacking ---------------------------------------------------------------------------

void Composition::willChangeStacking() {
    // Must be matched by didChangeStacking, which closes the two keys in reverse order so that the
    // pairs nest.
    willChangeValueForKey("componentsSortedByZLevel");
    willChangeValueForKey("componentsSortedByInverseZLevel");
}

void Composition::didChangeStacking() {
    didChangeValueForKey("componentsSortedByInverseZLevel");
    didChangeValueForKey("componentsSortedByZLevel");
}

// Gives each component its list position as level, 0 at the bottom. The list has to hold all the
// components of the composition, or one left out could share a level with another.
void Composition::adjustZLevels(const std::vector<QuartzComponent *> &ordered) {
    for (size_t i = 0; i < ordered.size(); ++i) ordered[i]->setZLevel(unsigned(i));
}

void Composition::moveSelectionByLevel(int levels) { moveComponents(selectedComponents(), levels); }

// Takes each component's target from the order before the move and rebuilds the stack in a second
// list. Moving the second of four up by one gives target 2: it is taken out and put back at index
// 2, behind the former third. Components outside this composition are skipped.
void Composition::moveComponents(const std::vector<QuartzComponent *> &components, int byLevel) {
    willChangeStacking();
    const auto reference = componentsSortedByZLevel();
    auto work = reference;
    const long last = long(reference.size()) - 1;
    for (QuartzComponent *component : components) {
        const auto at = std::find(reference.begin(), reference.end(), component);
        if (at == reference.end()) continue;
        // Signed arithmetic lets a downward move go below 0 before it is clamped, so a component
        // at either end stays there.
        const long target = std::clamp(long(at - reference.begin()) + byLevel, 0L, std::max(0L, last));
        component->setZLevel(unsigned(target));
        work.erase(std::find(work.begin(), work.end(), component));
        // The target is at most the last index, and the list is one shorter after the erase, so
        // the furthest insertion is exactly at the end.
        work.insert(work.begin() + target, component);
    }
    adjustZLevels(work);
    didChangeStacking();
}

void Composition::bringSelectionToFront() {
    const size_t count = componentArray().size();
    // An empty composition is handled apart because count - 1 would wrap around.
    sendSelectionTo(count == 0 ? 0 : unsigned(count - 1));
}

void Composition::sendSelectionToBack() { sendSelectionTo(0); }

// Takes the selected components out one after another and puts each back at the level. Sent to the
// top, they keep their relative order from selectedComponents; sent to level 0, each goes below
// the one before it, so the last one handled ends up lowest.
void Composition::sendSelectionTo(unsigned level) {
    willChangeStacking();
    auto work = componentsSortedByZLevel();
    for (QuartzComponent *component : selectedComponents()) {
        component->setZLevel(level);
        work.erase(std::find(work.begin(), work.end(), component));
        work.insert(work.begin() + std::min<size_t>(level, work.size()), component);
    }
    adjustZLevels(work);
    didChangeStacking();
}

void Composition::swapSelected() {
    const auto selected = selectedComponents();
    if (selected.size() != 2) {
        if (alertPresenter_)
            alertPresenter_->showAlert("Swap Selected:", "Ok", "Please select two components to swap.");
        else
            zuv::systemlog::log(4, "Ivrent", "Swap Selected: Please select two components to swap.");
        return;
    }
    willChangeStacking();
    auto work = componentsSortedByZLevel();
    // Both searches succeed because both lists are built from the same components. Only the places
    // are swapped here, and the renumbering turns them into levels.
    std::iter_swap(std::find(work.begin(), work.end(), selected[0]), std::find(work.begin(), work.end(), selected[1]));
    adjustZLevels(work);
    didChangeStacking();
}

// ---- adding and removing ----------------------------------------------------------------

void Composition::addComponent(QuartzComponent &component) {
    willChangeValueForKey("componentsSortedByInverseZLevel");
    const auto sorted = componentsSortedByZLevel();
    // One above the highest level in use: levels 0, 1 and 4 give 5. The first component starts at
    // 0.
    component.setZLevel(sorted.empty() ? 0 : sorted.back()->zLevel() + 1);
    didChangeValueForKey("componentsSortedByInverseZLevel");
    // Clearing before selecting leaves the new component as the only one selected.
    clearSelection();
    component.setSelected(true);
}

// The new component goes on top and becomes the sole selection. If it cannot be made, the failure
// is logged and the result is null, with stacking and selection untouched.
QuartzComponent *Composition::addComponenWithQuartzCompositionFile(const std::string &path,
                                                                   const Value::Dictionary *inputValues) {
    auto component = QuartzComponent::componentWithQuartzCompositionFile(path, *this, inputValues, nullptr);
    if (!component) {
        zuv::systemlog::log(4, "Ivrent", "Error when instantiating component for " + path);
        return nullptr;
    }
    addComponent(*component);
    return component.get();
}

// Groups the deletions so that a single undo brings all the components back. Without a context
// nothing happens, and without an undo manager the deletion still takes place.
void Composition::removeComponents(const std::vector<QuartzComponent *> &components) {
    ZUVManagedObjectContext *context = managedObjectContext();
    if (!context) return;
    willChangeValueForKey("componentsSortedByInverseZLevel");
    const std::shared_ptr<ZUVUndoManager> &undo = context->undoManager();
    if (undo) undo->beginUndoGrouping();
    for (QuartzComponent *component : components) {
        // Deselected before the deletion so that a deleted component does not go on counting as
        // selected.
        component->setSelected(false);
        context->deleteObject(component);
    }
    // Processed before the group closes, so that the undo records of these deletions fall inside
    // it.
    context->processPendingChanges();
    if (undo) undo->endUndoGrouping();
    didChangeValueForKey("componentsSortedByInverseZLevel");
}

void Composition::deleteKeyFramesForSelection() {
    for (QuartzComponent *component : selectedComponents())
        for (Attribute *attribute : component->attributes()) attribute->deleteAllKeyFrames();
}

std::vector<Attribute *> Composition::attributesWithSelectedKeyframes() const {
    std::vector<Attribute *> found;
    for (const QuartzComponent *component : componentArray()) {
        const auto theirs = component->attributesWithSelectedKeyframes();
        found.insert(found.end(), theirs.begin(), theirs.end());
    }
    return found;
}

void Composition::deselectAllKeyFrames() {
    for (QuartzComponent *component : componentArray()) component->deselectAllKeyFrames();
}

// Compares only the part after the last slash, so a component counts as outdated by its file name,
// whichever folder it came from. A match is updated from the file of the same name in the given
// folder.
void Composition::upgradeComponents(const std::string &standardComponentsFolder) {
    static const char *const kOutdated[] = {"Text.qtz"};
    for (QuartzComponent *component : componentsSortedByZLevel()) {
        const std::string filename = component->compositionFilename();
        const std::string name = filename.substr(filename.find_last_of('/') == std::string::npos ? 0 : filename.find_last_of('/') + 1);
        for (const char *outdated : kOutdated)
            if (name == outdated) component->updateWithFile(standardComponentsFolder + "/" + name);
    }
}

// Reacts to inserted and deleted components, which also covers those that come or go through undo.
// Objects of other kinds fail the cast and are ignored. The flags gather the findings, so many
// objects in one notification lead to a single announcement.
void Composition::objectsChanged(const zuv::Notification &notification) {
    ZUVManagedObjectContext *context = managedObjectContext();
    if (!context) return;
    bool components = false, selected = false;
    for (const char *key : {kZUVInsertedObjectsKey, kZUVDeletedObjectsKey}) {
        const auto found = notification.userInfo.find(key);
        if (found == notification.userInfo.end() || !found->second.array()) continue;
        for (const Value &id : *found->second.array())
            if (auto *component = dynamic_cast<QuartzComponent *>(context->objectWithID(uint64_t(id.toInteger())))) {
                components = true;
                if (component->selected()) selected = true;
            }
    }
    if (components) {
        willChangeValueForKey("componentsSortedByInverseZLevel");
        didChangeValueForKey("componentsSortedByInverseZLevel");
    }
    if (selected) selectionDidChange();
}

// ---- paths ------------------------------------------------------------------------------

namespace {

// Path components as the platform splits them: an absolute path starts with "/".
std::vector<std::string> pathComponents(const std::string &path) {
    // Empty pieces from doubled or trailing slashes are dropped, so "/a//b/" gives "/", "a" and
    // "b", while "a/b" gives just "a" and "b".
    std::vector<std::string> parts;
    if (path.empty()) return parts;
    if (path.front() == '/') parts.push_back("/");
    size_t at = 0;
    while (at < path.size()) {
        const size_t end = path.find('/', at);
        const std::string part = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return parts;
}

// Follows symbolic links, so a link to a file counts as a file; folders and missing paths do not.
bool isRegularFile(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string lastComponent(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isFileAttribute(const Attribute &attribute) {
    return attribute.type() == Attribute::kFilePath || attribute.type() == Attribute::kFilePathAlternate;
}

} // namespace

// Builds the path from the folder that contains base, so base's own last component does not count
// as a level to climb. With base "/Users/me/show", "/Users/me/pics/a.png" becomes "pics/a.png" and
// "/Users/other/a.png" becomes "../other/a.png". If either path is not absolute, the path comes
// back unchanged.
std::string pathRelativeTo(const std::string &path, const std::string &base) {
    const std::vector<std::string> b = pathComponents(base), p = pathComponents(path);
    if (b.empty() || b.front() != "/" || p.empty() || p.front() != "/") return path;
    size_t i = 0;
    while (i < b.size() && i < p.size() && b[i] == p[i]) ++i;
    // Two shared components under "/Volumes" are just "/" and "Volumes", which means different
    // volumes. The path stays absolute then, since climbing from one volume to another would
    // depend on where both are mounted.
    if (i == 0 || (i == 2 && b.size() > 1 && b[1] == "Volumes")) return path;
    std::string result;
    auto append = [&](const std::string &part) {
        if (!result.empty()) result += "/";
        result += part;
    };
    for (long up = long(b.size()) - long(i) - 1; up > 0; --up) append("..");
    for (size_t k = i; k < p.size(); ++k) append(p[k]);
    return result;
}

std::string Composition::packagePath() const {
    const std::string prefix = "file://";
    return fileURL_.starts_with(prefix) ? fileURL_.substr(prefix.size()) : fileURL_;
}

// Needs the composition's own location as the base, so it does nothing before there is a file URL.
// Paths that are already relative pass through unchanged, so calling it again does no harm.
void Composition::makePathsRelative() {
    if (fileURL_.empty()) return;
    const std::string base = packagePath();
    for (QuartzComponent *component : componentsSortedByZLevel())
        for (Attribute *attribute : component->attributes()) {
            if (!isFileAttribute(*attribute)) continue;
            const Value value = attribute->currentValue();
            if (value.isNull()) continue;
            component->setValueForKey(Value(pathRelativeTo(value.toString(), base)), attribute->key());
        }
}

// Plans the copying without doing it: the result lists source and destination pairs for the caller
// to carry out. The attributes are changed at once to bare file names in the folder that holds the
// composition's file. Empty values and sources that are not regular files are left as they are.
Value Composition::embedResources() {
    Value::Array copies;
    if (fileURL_.empty()) return Value(std::move(copies));
    const std::string path = packagePath();
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    // Destinations handed out in this call, by the source that takes each.
    std::map<std::string, std::string> claimed;
    for (QuartzComponent *component : componentsSortedByZLevel())
        for (Attribute *attribute : component->attributes()) {
            if (!isFileAttribute(*attribute)) continue;
            const std::string source = attribute->currentValue().toString();
            if (source.empty() || !isRegularFile(source)) continue;
            const std::string name = lastComponent(source);
            const size_t dot = name.find_last_of('.');
            // Splits at the last dot so that a number can go before the extension: "logo.png" can
            // become "logo 2.png". A name whose only dot comes first, such as ".hidden", counts as
            // having no extension.
            const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
            const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
            const std::optional<std::string> bytes = zuv::readFileBytes(source);
            std::string chosen;
            bool copy = true;
            // Tries the plain name, then "name 2", "name 3" and so on until one is usable. For
            // "/x/logo.png" and "/y/logo.png" with no such file in the folder yet, the first takes
            // "logo.png" and the second "logo 2.png".
            for (int n = 1;; ++n) {
                const std::string candidate = n == 1 ? name : stem + " " + std::to_string(n) + extension;
                const std::string dest = dir + "/" + candidate;
                const auto taken = claimed.find(dest);
                // Checked before the disk because planned copies do not exist there yet. A source
                // met a second time reuses its destination without another copy, while a different
                // source moves on to the next name.
                if (taken != claimed.end()) {
                    if (taken->second != source) continue;
                    chosen = candidate;
                    copy = false;
                    break;
                }
                // The file already lies in the target folder, so only the attribute's value is
                // shortened.
                if (source == dest) {
                    chosen = candidate;
                    copy = false;
                    break;
                }
                if (std::optional<std::string> there = zuv::readFileBytes(dest)) {
                    // A file already in the package is this one only when it holds the same bytes.
                    if (!bytes || *there != *bytes) continue;
                    // The name is still claimed below, so a later, different source does not take
                    // it in this call.
                    copy = false;
                }
                chosen = candidate;
                claimed[dest] = source;
                break;
            }
            if (copy) copies.push_back(Value(Value::Dictionary{{"source", Value(source)}, {"dest", Value(dir + "/" + chosen)}}));
            component->setValueForKey(Value(chosen), attribute->key());
        }
    return Value(std::move(copies));
}
