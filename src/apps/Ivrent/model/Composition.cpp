#include "Composition.h"

#include "AbstractComponent.h"
#include "NotificationHelper.h"
#include "Ruler.h"
#include "StopFrame.h"
#include "ZUVManagedObjectContext.h"
#include "ZUVProjectTimecode.h"
#include "ZUVPropertyList.h"
#include "ZUVUserDefaults.h"
#include "RunLoop.h"

#include <algorithm>
#include <cmath>

using zuv::Value;

namespace {
constexpr double kPlayStepSeconds = 0.02;
} // namespace

Composition::~Composition() = default;

void Composition::awakeFromInsert() {
    ZUVManagedObject::awakeFromInsert();
    commonSetup();
    const auto &defaults = zuv::UserDefaults::standard();
    setValue(Value(defaults.integer("defaultCompositionBackgroundMode", 0)), "backgroundMode");
    // The colour is kept as a property list of its components.
    if (auto data = defaults.object("defaultCompositionBackgroundColorData")) {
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

void Composition::setVideoResolution(VideoResolution::Ptr resolution) {
    if (!resolution) resolution = VideoResolution::videoResolutionForBroadcastMode("");
    willChangeValueForKey("videoResolution");
    videoResolution_ = std::move(resolution);
    didChangeValueForKey("videoResolution");
    // Index 8 (no known rate) keeps the rate that was set last.
    if (videoResolution_->frameRate() >= 0) ZUVProjectTimecode::setFrameRateCode(uint32_t(videoResolution_->frameRate()));
    setTicksPerSecond(ZUVProjectTimecode::framesPerSecond());
    // Writing the same name again would record an empty change.
    if (broadcastMode() != videoResolution_->title() || valueForKey("broadcastMode").isNull())
        setValue(Value(videoResolution_->title()), "broadcastMode");
}

void Composition::setBackgroundColor(const Value &color) {
    willChangeValueForKey("backgroundMode");
    setValue(color, "backgroundColor");
    didChangeValueForKey("backgroundMode");
}

void Composition::setEditorTimepoint(double seconds) {
    seconds = std::clamp(seconds, 0.0, std::max(0.0, duration()));
    if (seconds == editorTimepoint_) return;
    willChangeValueForKey("editorTimepoint");
    editorTimepoint_ = seconds;
    didChangeValueForKey("editorTimepoint");
}

void Composition::setEditorTimepointForNearestTick(double seconds) {
    const double ticks = ticksPerSecond_;
    setEditorTimepoint(ticks > 0 ? std::round(seconds * ticks) / ticks : seconds);
}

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

void Composition::setPlayMode(bool on) {
    const bool starts = on && !playMode_;
    willChangeValueForKey("playMode");
    playMode_ = on;
    didChangeValueForKey("playMode");
    if (!starts) return;
    playStart_ = zuv::absoluteTimeNow() - editorTimepoint_;
    // Switching play off and on again before the pending step ran keeps that one step.
    if (!playStepPending_) schedulePlayStep();
}

void Composition::schedulePlayStep() {
    playStepPending_ = true;
    std::weak_ptr<ZUVManagedObject> weak = weak_from_this();
    auto step = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + kPlayStepSeconds, 0, [weak](zuv::RunLoopTimer &) {
        if (auto self = weak.lock()) static_cast<Composition &>(*self).updatePlayTimepoint();
    });
    zuv::RunLoop::main()->addTimer(step, zuv::RunLoop::CommonModes);
}

void Composition::updatePlayTimepoint() {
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
        if (playMode_) {
            schedulePlayStep();
            return;
        }
    }
    setEditorTimepointForNearestTick(position);
    sendChangeNotificationForValueOfAnimateableAttributes();
}

void Composition::setPosterFrameMode(int mode) {
    willChangeValueForKey("posterFrameMode");
    setValue(Value(mode == 1 ? -1.0 : editorTimepoint_), "posterFrameTimepoint");
    didChangeValueForKey("posterFrameMode");
}

std::vector<AbstractComponent *> Composition::componentArray() const {
    return objectsForKeyAs<AbstractComponent>("components");
}

std::vector<AbstractComponent *> Composition::componentsSortedByZLevel() const {
    auto all = componentArray();
    std::stable_sort(all.begin(), all.end(), [](const AbstractComponent *a, const AbstractComponent *b) {
        return a->valueForKey("zLevel").toInteger() < b->valueForKey("zLevel").toInteger();
    });
    return all;
}

std::vector<AbstractComponent *> Composition::componentsSortedByInverseZLevel() const {
    auto all = componentsSortedByZLevel();
    std::reverse(all.begin(), all.end());
    return all;
}

void Composition::sendChangeNotificationForValueOfAnimateableAttributes() {
    for (AbstractComponent *component : componentArray())
        component->sendChangeNotificationForValueOfAnimateableAttributes();
}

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

Ruler *Composition::addRulerAtPosition(float position, bool horizontal) {
    if (!valueForKey("showsRulers").toBool()) setValue(Value(true), "showsRulers");
    ZUVManagedObjectContext *context = managedObjectContext();
    if (!context) return nullptr;
    auto ruler = std::dynamic_pointer_cast<Ruler>(context->insertNewObjectForEntityForName("Ruler"));
    if (!ruler) return nullptr;
    // Setting the owner adds the ruler to `rulers`, which its observers hear of.
    ruler->setValue(Value(double(std::round(position))), "position");
    ruler->setValue(Value(horizontal), "horizontal");
    ruler->setObject(this, "composition");
    return ruler.get();
}

void Composition::removeRuler(Ruler *ruler) { removeObject(ruler, "rulers"); }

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
