// The export of a designer document to one composition file, and the info
// file the players read beside it.
//
// Each component's composition becomes one patch of the exported root patch
// (the first child of its own root patch, which carries the published
// inputs), drawn by a copy of the standard "Renderer" patch; filters and
// margins are chained between component and renderer; key frames become
// timeline curves (with multiplexers for values stepping through a list and
// colour makers for colours). A patch-time patch drives the stop-frames
// patch, whose output time is the one clock of every component, enabler and
// timeline, so that all of them halt at a stop frame until "trigger".
#include "apps/Ivrent/model/Composition.h"

#include "apps/Ivrent/model/AbstractComponent.h"
#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/model/QuartzComponentFilter.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "platform/base/ZUVBundle.h"
#include "platform/composition/ZUVCompositionFile.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/composition/ZUVQuartzCompositionModel.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

using zuv::QuartzComposition;
using zuv::QuartzPatch;
using zuv::Value;
using D = Value::Dictionary;

namespace {

void logLine(const std::string &text) { zuv::systemlog::log(4, "Ivrent", text); }

// Guards the override string below, which the setter and the getter may reach from different
// threads.
std::mutex folderMutex;
// Hands out a reference to the one shared string, created at first use. Callers hold folderMutex
// for as long as they use the reference.
std::string &standardFolderOverride() {
    static std::string folder;
    return folder;
}

// Rounds to single precision and widens again, so 0.1 is stored as 0.10000000149011612. Start and
// end times, margins and the composition's size pass through it on their way into the file.
Value single(double number) { return Value(double(float(number))); }

// The curve colours of the timeline editor, archived as a patch's user information is.
Value curveColor(bool red) {
    // Opaque red or opaque green. Components' ordinary inputs get green curves; colour channels,
    // the standard keys and filter attributes get red ones.
    return Value(zuv::archiveCompositionUserInfo(D{{"red", Value(red ? 1.0 : 0.0)},
                                                   {"green", Value(red ? 0.0 : 1.0)},
                                                   {"blue", Value(0.0)},
                                                   {"alpha", Value(1.0)}}));
}

// The attributes that belong to the renderer patch and not to the component's own patch. This list
// decides both where their values are set and where their timeline outputs are connected.
constexpr const char *kStandardKeys[] = {"originX", "originY", "opacity", "zRotation"};
bool isStandardKey(const std::string &key) {
    return std::find(std::begin(kStandardKeys), std::end(kStandardKeys), key) != std::end(kStandardKeys);
}

// A component's or filter's stored composition; none when its bytes hold no composition.
std::unique_ptr<QuartzComposition> storedComposition(const AbstractComponent &component) {
    // Held in a local because the bytes parsed below are only viewed, not copied, and must outlive
    // the parsing.
    const Value stored = component.valueForKey("quartzCompositionData");
    const Value::Data *bytes = stored.data();
    if (!bytes) return nullptr;
    std::optional<Value> file = zuv::parsePropertyList(std::string_view(reinterpret_cast<const char *>(bytes->data()), bytes->size()));
    if (!file || !file->isDictionary()) return nullptr;
    auto composition = std::make_unique<QuartzComposition>(*file);
    // A composition without nodes counts as unreadable. Callers rely on this when they take
    // nodes().front() without a test.
    if (composition->rootPatch().nodes().empty()) return nullptr;
    return composition;
}

// The "port" of the root patch's published input with the key, else the key.
std::string publishedPort(const QuartzComposition &composition, const std::string &key) {
    // Attribute keys are published names, while values and connections need the port behind them.
    // A key that is not published, or an entry without a string "port", is used as the port name
    // itself.
    const Value *entry = composition.rootPatch().infoForPublishedInputPortWithName(key);
    const Value *port = entry ? entry->find("port") : nullptr;
    return port && port->isString() ? port->toString() : key;
}

// Builds one file in memory and writes it as its last step, so an export that fails earlier leaves
// the target path untouched. The run first sets up the templates, the stop-frames patch and the
// timeline timebase, and only then adds components, which use all of them without testing. Names
// and patches pile up in the members, so an instance serves a single run.
class Exporter {
  public:
    // Both arguments are kept by reference and must outlive the exporter.
    Exporter(const Composition &composition, const Composition::KeyFactory &keyFactory)
        : composition_(composition), keyFactory_(keyFactory) {}

    bool run(const std::string &path, bool includeBackground, std::string *error);

  private:
    // One curve of a timeline: the input port it drives, its key frames and its colour. The
    // position in the list matters, since entry i leaves the timeline as "output_" followed by i +
    // 1.
    struct Entry {
        std::string identifier;
        Value keyFrames;
        bool red = false;
    };

    QuartzPatch &root() { return file_.rootPatch(); }
    QuartzPatch &append(const QuartzPatch &patch, const std::string &key, zuv::QuartzPoint position);
    void addBackground();
    void addComponent(const QuartzComponent &component, int n);
    void applyFilterAttributes(const QuartzComponentFilter &filter, QuartzPatch &node, const QuartzComposition &file,
                               double y);
    void applyComponentAttributes(const QuartzComponent &component, QuartzPatch &node, const QuartzComposition &file,
                                  QuartzPatch &renderer, const std::string &separator, double y);
    QuartzPatch &addTimeline(const std::vector<Entry> &entries, const std::string &key, const std::string &name,
                             zuv::QuartzPoint position);
    // The published name of a base: {name, the last candidate tried}.
    std::pair<std::string, std::string> allocateName(const std::string &base, const std::string &separator);
    void publish(QuartzPatch &patch, const std::string &port, const std::string &name, const std::string &label,
                 const Value &value);

    const Composition &composition_;
    const Composition::KeyFactory &keyFactory_;
    QuartzComposition file_;
    // The library the standard patches are copied from. It stays loaded for the whole run, because
    // rendererTemplate_ points into it and each component takes further templates from it.
    std::unique_ptr<QuartzComposition> standard_;
    const QuartzPatch *rendererTemplate_ = nullptr;
    // Points at a patch inside file_, and references to other added patches are likewise held
    // while more nodes follow. This needs added patches to keep their address.
    QuartzPatch *stopFrames_ = nullptr;
    // Published names handed out so far, in trimmed form; allocateName searches it to keep a new
    // name from repeating one of them.
    std::vector<std::string> names_;
    bool hasStopFrames_ = false;
    // What a new timeline starts with. Timelines of filters keep it; those of components are
    // switched to "external" afterwards.
    std::string timelineTimebase_;
};

QuartzPatch &Exporter::append(const QuartzPatch &patch, const std::string &key, zuv::QuartzPoint position) {
    // Works on a copy, so one template can serve any number of components. An empty key leaves the
    // copied key in place. The key has to be set before the patch is connected, since connections
    // name patches by key.
    QuartzPatch &added = root().addNode(patch.copy());
    if (!key.empty()) added.setKey(key);
    added.setPosition(position);
    return added;
}

// Clashes are looked for after trimming, because different titles can trim to the same name: "A B"
// and "A-B" both give "A_B", and the second becomes "A_B_1". The number is added to the base each
// time, so a third one is "A_B_2" and not "A_B_1_2". The untrimmed candidate is returned beside
// the name for use as a readable label.
std::pair<std::string, std::string> Exporter::allocateName(const std::string &base, const std::string &separator) {
    std::string candidate = base;
    std::string name = Composition::stringByTrimmingInvalidKeyCharacters(base);
    for (int i = 1; std::find(names_.begin(), names_.end(), name) != names_.end(); ++i) {
        candidate = base + separator + std::to_string(i);
        name = Composition::stringByTrimmingInvalidKeyCharacters(candidate);
    }
    names_.push_back(name);
    return {name, candidate};
}

void Exporter::publish(QuartzPatch &patch, const std::string &port, const std::string &name, const std::string &label,
                       const Value &value) {
    // The port is published first, as the value is then set on the file under the published name
    // and not on the patch.
    patch.publishPort(port, name, label);
    file_.setInputParameter(value, name);
}

// Mode 1 is a plain colour. Mode 2 is a movie when one is named and an image otherwise. Any other
// mode adds nothing. A missing resource file or patch also leaves the background out, and the
// export goes on without it.
void Exporter::addBackground() {
    const int64_t mode = composition_.backgroundMode();
    const std::string movie = composition_.valueForKey("backgroundMovie").toString();
    const bool withMovie = mode == 2 && !movie.empty();
    if (mode != 1 && mode != 2) return;
    const std::string folder = Composition::standardComponentsFolder();
    auto resource = QuartzComposition::compositionWithFile(folder + (withMovie ? "/MovieBackground.qtz" : "/Background.qtz"));
    // Points into the loaded resource, which is gone when this method returns; that is why a copy
    // goes into the export.
    QuartzPatch *background = resource ? resource->rootPatch().patchWithName("Background") : nullptr;
    if (!background) return;
    QuartzPatch &added = root().addNode(background->copy());
    if (mode == 1) {
        added.setPortValue(ivrent::quartzValueForObject(composition_.valueForKey("backgroundColor")), "backgroundColor");
    } else if (withMovie) {
        added.setPortValue(Value(movie), "Filename");
    } else {
        added.setPortValue(composition_.valueForKey("backgroundImage"), "backgroundImage");
    }
}

bool Exporter::run(const std::string &path, bool includeBackground, std::string *error) {
    // Gathers the failure exits: each one answers false and fills the error if the caller gave
    // one, while the flag decides whether the reason is also logged here.
    auto fail = [&](const std::string &why, bool logged) {
        if (logged) logLine(why);
        if (error) *error = why;
        return false;
    };
    const D transparentBlack{{"inputColor", ivrent::colorValue(0, 0, 0, 0)}};
    // The first node of the file clears colour and depth to transparent black. Its enable input is
    // published with the value true, so whoever plays the file can switch the clearing off and
    // draw over existing content.
    QuartzPatch &clear = root().addPatchWithClass(
        "QCClear", Value(D{{"clearColorBuffer", Value(true)}, {"clearDepthBuffer", Value(true)}}), &transparentBlack);
    clear.setPosition({500, 400});
    clear.publishPort("_enable", "clear_enable", std::string("Enable Clear"));
    file_.setInputParameter(Value(true), "clear_enable");

    if (includeBackground) addBackground();

    // The scaler and the renderer are taken from this file, and each drawn component needs both,
    // so their absence ends the export. The margin, timer, enabler and logic templates are looked
    // up later, and a missing one only leaves its part out.
    standard_ = QuartzComposition::compositionWithFile(Composition::standardComponentsFolder() + "/Renderer.qtz");
    if (!standard_) return fail("the standard component \"Renderer\" is missing", false);
    const QuartzPatch *scaler = standard_->rootPatch().patchWithName("Scaling Factor");
    if (!scaler) return fail("Unable to find scaling patch", true);
    // One scaler serves the whole file; each renderer is connected to it by the key "Scaler".
    QuartzPatch &scalerPatch = append(*scaler, "Scaler", {500, 500});
    scalerPatch.setPortValue(single(composition_.width()), "compositionWidth");
    scalerPatch.setPortValue(single(composition_.height()), "compositionHeight");
    rendererTemplate_ = standard_->rootPatch().patchWithName("Renderer");
    if (!rendererTemplate_) return fail("Unable to find renderer patch", true);

    // Runs on the parent's time and passes it to the stop-frames patch, which is connected below
    // by the key given here.
    QuartzPatch &timer = root().addPatchWithClass("ZUVPatchTimePlugIn", Value(D{{"timebase", Value("parent")}}));
    timer.setPosition({-200, 500});
    timer.setKey("stopframetimer");
    timer.setName("Stop Frame Timer");

    // Set before any component is added, since the timelines of filters are wired differently
    // depending on it.
    hasStopFrames_ = !composition_.stopFrames().empty();
    // Always on: it is what makes the players read the graphic's length from the file itself.
    D plugInState{{"compositionDuration", Value(composition_.duration())}, {"enableStopframesInZUVApps", Value(true)}};
    if (hasStopFrames_) plugInState["stopframes"] = composition_.stopFrameDictionaries();
    // The patch is added even without stop frames, because component timers, enablers and
    // timelines take their time from its output. Its timebase is external, so it runs on the
    // "_time" connection made below.
    QuartzPatch &stopFrames = root().addPatchWithClass(
        "QCPlugInPatch", Value(D{{"timebase", Value("external")}, {"plugInState", Value(std::move(plugInState))}}));
    stopFrames.setIdentifier("ZUVStopframesPlugIn");
    stopFrames.setPosition({0, 500});
    stopFrames_ = &stopFrames;
    // Without stop frames there is nothing to wait for, so neither the trigger input nor the
    // waiting output appears among the published ports.
    if (hasStopFrames_) {
        stopFrames.publishPort("inputTrigger", "trigger", std::string("trigger"));
        stopFrames.publishOutputPort("outputWaitingForTrigger", "waitingForTrigger");
    }
    root().addConnectionFromComponent("stopframetimer", "outputTime", stopFrames.key(), "_time");
    stopFrames.publishOutputPort("outputActive", "active");
    // Must agree with applyFilterAttributes, which connects a filter timeline's "_time" only when
    // there are stop frames; otherwise that timeline follows its parent.
    timelineTimebase_ = hasStopFrames_ ? "external" : "parent";

    int n = 1;
    // Numbers start at 1 in z-level order and go into patch keys and positions. A component that
    // cannot be read still uses up its number: if the second of three fails, the file holds
    // "Component_1" and "Component_3".
    for (const QuartzComponent *component : composition_.componentsSortedByZLevel()) addComponent(*component, n++);

    // A preview aid tied to a user default, and added only when the background is exported as
    // well.
    if (includeBackground && zuv::UserDefaults::standard().boolean("previewFPS")) {
        D mode{{"inputMode", Value(int64_t(0))}};
        root().addPatchWithClass("QCFPSDisplay", Value(), &mode);
    }

    // The only write to the path.
    if (!file_.writeToFile(path, true)) return fail("Unable to write output file!", true);
    return true;
}

void Exporter::addComponent(const QuartzComponent &component, int n) {
    // Each component gets a row of its own, 250 units apart: 750 for the first, 1000 for the
    // second. The patches of one row share this height and differ in x.
    const double y = 500 + 250 * n;
    std::unique_ptr<QuartzComposition> file = storedComposition(component);
    if (!file) {
        // A component whose composition cannot be read has nothing to draw.
        logLine("Unable to read the composition of component " + component.title());
        return;
    }
    QuartzPatch &node = append(*file->rootPatch().nodes().front(), "Component_" + std::to_string(n), {500, y});
    node.setName(component.title());

    const std::string rendererKey = "Renderer_" + std::to_string(n);
    QuartzPatch &renderer = append(*rendererTemplate_, rendererKey, {750, y});
    renderer.setName("Renderer " + std::to_string(n));

    // The patches the picture passes through between component and renderer, in order. Each has an
    // image input and an "output", which is what the connections below count on.
    std::vector<QuartzPatch *> chain;
    const std::vector<QuartzComponentFilter *> filters = component.filters();
    // The margin patch goes in only when there is at least one filter and a margin above zero in
    // some direction. It is placed first, so that the filters receive the picture with its margin.
    if (!filters.empty() && (component.marginX() > 0 || component.marginY() > 0)) {
        if (const QuartzPatch *margin = standard_->rootPatch().patchWithName("AddMargin")) {
            QuartzPatch &added = append(*margin, "Margin_Component_" + std::to_string(n), node.position());
            added.setName("Margin " + component.title());
            added.setPortValue(single(component.marginX()), "marginX");
            added.setPortValue(single(component.marginY()), "marginY");
            chain.push_back(&added);
        }
    }

    // Joins title, key and number in published labels. In the names themselves both variants end
    // up as an underscore after trimming.
    const std::string separator = zuv::UserDefaults::standard().boolean("avoidSpacesInPortLabels") ? "_" : " ";

    for (const QuartzComponentFilter *filter : filters) {
        std::unique_ptr<QuartzComposition> filterFile = storedComposition(*filter);
        // An unreadable filter is logged and passed over; the next one is then connected to
        // whatever came before it, so the chain has no gap.
        if (!filterFile) {
            logLine("Unable to read the composition of filter " + filter->title());
            continue;
        }
        // The filter's identifier becomes the patch key, and the connections find the patch by it,
        // so it has to differ from the other keys in the file.
        QuartzPatch &filterNode = append(*filterFile->rootPatch().nodes().front(), filter->identifier(), {625, y});
        filterNode.setName(filter->title());
        // A filter's start counts from the start of its component, while the exported patch gets
        // it on the composition's clock: a filter starting at 2 in a component starting at 5 is
        // written with 7.
        filterNode.setPortValue(single(filter->startTime() + component.startTime()), "start");
        filterNode.setPortValue(single(filter->duration()), "duration");
        applyFilterAttributes(*filter, filterNode, *filterFile, y);
        // The first patch of the chain has no predecessor here; it gets the component's picture
        // after the loop.
        if (!chain.empty())
            root().addConnectionFromComponent(chain.back()->key(), "output", filterNode.key(), "inputImage");
        chain.push_back(&filterNode);
    }

    applyComponentAttributes(component, node, *file, renderer, separator, y);

    // With a margin and two filters the picture runs from the component through the margin, the
    // first filter and the second filter to the renderer. Without any of them it goes straight to
    // the renderer's "image" input.
    if (chain.empty()) {
        root().addConnectionFromComponent(node.key(), "outputImage", rendererKey, "image");
    } else {
        QuartzPatch &first = *chain.front();
        // The front of the chain may be the margin patch or a filter, and they can name their
        // image input differently, so the published name is looked up before connecting.
        const std::string input = first.infoForPublishedInputPortWithName("inputImage") ? "inputImage" : "image";
        root().addConnectionFromComponent(node.key(), "outputImage", first.key(), input);
        root().addConnectionFromComponent(chain.back()->key(), "output", rendererKey, "image");
    }

    for (const auto &[from, to] : {std::pair{"widthScalingFactor", "scaleFactorWidth"},
                                   std::pair{"heightScalingFactor", "scaleFactorHeight"},
                                   std::pair{"renderWidth", "renderWidth"}, std::pair{"renderHeight", "renderHeight"}})
        root().addConnectionFromComponent("Scaler", from, rendererKey, to);

    const Value start = single(component.startTime());
    // A component may be set to last longer than the composition; its end is then cut, so an end
    // of 12 in a composition of 10 is written as 10.
    const Value end = single(std::min(component.endTime(), composition_.duration()));
    // Only a patch that depends on time needs a clock of its own. The timer turns the stop-frames
    // time into the time for this component, and the external timebase makes the patch take it
    // from "_time". If the timer template is missing, the patch keeps its own timebase.
    if (node.timebased()) {
        if (const QuartzPatch *timerTemplate = standard_->rootPatch().patchWithName("Timer")) {
            QuartzPatch &timer = append(*timerTemplate, "timer_" + rendererKey, {250, y});
            timer.setPortValue(start, "startTime");
            timer.setPortValue(end, "endTime");
            root().addConnectionFromComponent(stopFrames_->key(), "outputTime", timer.key(), "patchTime");
            node.setTimebase("external");
            root().addConnectionFromComponent(timer.key(), "time", node.key(), "_time");
        }
    }

    // The renderer's "_enable" comes from a logic patch with two inputs: the enabler's result for
    // the start and end times, and a published switch that starts as true. So a player can
    // influence one component's visibility without touching its times.
    const QuartzPatch *enablerTemplate = standard_->rootPatch().patchWithName("Enabler");
    const QuartzPatch *logicTemplate = standard_->rootPatch().patchWithName("Logic_1");
    if (!enablerTemplate || !logicTemplate) return;
    QuartzPatch &enabler = append(*enablerTemplate, "enabler_" + rendererKey, {250, y});
    enabler.setPortValue(start, "startTime");
    enabler.setPortValue(end, "endTime");
    QuartzPatch &logic = append(*logicTemplate, "enablelogic_" + rendererKey, {400, y});
    enabler.setTimebase("external");
    root().addConnectionFromComponent(stopFrames_->key(), "outputTime", enabler.key(), "patchTime");
    root().addConnectionFromComponent(enabler.key(), "outputResult", logic.key(), "inputValue1");
    root().addConnectionFromComponent(logic.key(), "outputResult", rendererKey, "_enable");
    const std::string base = component.title() + separator + "Enable";
    // The label stays the plain base even when the name had to be numbered: a second "Logo" is
    // published as "Logo_Enable_1" with the label "Logo Enable".
    publish(logic, "inputValue2", allocateName(base, separator).first, base, Value(true));
}

QuartzPatch &Exporter::addTimeline(const std::vector<Entry> &entries, const std::string &key, const std::string &name,
                                   zuv::QuartzPoint position) {
    Value::Array lines;
    // Port numbers start at 1 and follow the order of the entries. Callers connect "output_1" and
    // onwards by the same order, so the list must not be sorted or filtered between this call and
    // their connections.
    int64_t number = 1;
    for (const Entry &entry : entries)
        lines.push_back(Value(D{{"color", curveColor(entry.red)},
                                {"identifier", Value(entry.identifier)},
                                {"keyFrames", entry.keyFrames},
                                {"portNumber", Value(number++)},
                                {"visible", Value(true)}}));
    QuartzPatch &timeline = root().addPatchWithClass(
        "QCTimeLine", Value(D{{"timeLines", Value(D{{"timeLines", Value(std::move(lines))}})},
                              {"timebase", Value(timelineTimebase_)},
                              {"version", Value(int64_t(1))}}));
    timeline.setKey(key);
    timeline.setName(name);
    timeline.setPosition(position);
    return timeline;
}

void Exporter::applyFilterAttributes(const QuartzComponentFilter &filter, QuartzPatch &node,
                                     const QuartzComposition &file, double y) {
    std::vector<Entry> entries;
    for (const Attribute *attribute : filter.attributes()) {
        // An attribute without a counterpart in the composition has no port to set and is left
        // out.
        if (!attribute->quartzAttribute()) continue;
        const Value values = attribute->quartzValues();
        if (!values.dictionary()) continue;
        // If the filter publishes the attribute's key, the value goes to the port behind that
        // name; if not, the keys of the value dictionary are taken as port names directly.
        const bool published = file.rootPatch().infoForPublishedInputPortWithName(attribute->key()) != nullptr;
        for (const auto &[key, value] : *values.dictionary()) {
            const std::string target = published ? publishedPort(file, attribute->key()) : key;
            // Animated attributes are collected first, because the timeline is built with all its
            // curves at once. Static values are set on the patch straight away.
            if (attribute->animateable()) entries.push_back({target, value, true});
            else node.setPortValue(value, target);
        }
    }
    if (entries.empty()) return;
    QuartzPatch &timeline = addTimeline(entries, "TimeLine_" + node.key(), "TimeLine " + node.name(), {375, y});
    for (size_t i = 0; i < entries.size(); ++i)
        root().addConnectionFromComponent(timeline.key(), "output_" + std::to_string(i + 1), node.key(),
                                          entries[i].identifier);
    // Matches the timebase chosen in run: with stop frames the timeline is external and needs this
    // clock, without them it follows its parent and gets no connection.
    if (hasStopFrames_)
        root().addConnectionFromComponent(stopFrames_->key(), "outputTime", timeline.key(), "_time");
}

void Exporter::applyComponentAttributes(const QuartzComponent &component, QuartzPatch &node,
                                        const QuartzComposition &file, QuartzPatch &renderer,
                                        const std::string &separator, double y) {
    // Each attribute ends in one of three ways: animated ones become timeline entries, those the
    // user may change are published with their present value, and the rest are fixed on the patch.
    // The entries are gathered over both loops below, so that one timeline serves the component
    // and its renderer.
    std::vector<Entry> entries;
    // Both collections are keyed by the entry's identifier and tell the wiring loop at the end
    // which entries need a patch between timeline and target.
    std::map<std::string, Value> multiplexerValues;
    std::vector<std::string> colourIdentifiers;

    for (const Attribute *attribute : component.attributes()) {
        if (!attribute->quartzAttribute()) continue;
        const Value values = attribute->quartzValues();
        if (!values.dictionary()) continue;
        for (const auto &[key, value] : *values.dictionary()) {
            const std::string port = publishedPort(file, key);
            if (attribute->animateable() && attribute->type() == Attribute::kColor) {
                const Value curves = attribute->keyFrameInformation();
                // A colour takes three entries in a row, one for each channel. A missing curve is
                // filled with an empty one so that the row stays complete: the colour maker below
                // counts on green and blue coming directly after red.
                for (size_t c = 0; c < 3; ++c) {
                    static const char *suffixes[3] = {"_red", "_green", "_blue"};
                    const Value *curve = curves.array() && curves.size() > c ? &(*curves.array())[c] : nullptr;
                    entries.push_back({port + suffixes[c], curve ? *curve : Value(Value::Array{}), true});
                    colourIdentifiers.push_back(port + suffixes[c]);
                }
            } else if (attribute->animateable()) {
                entries.push_back({port, value, false});
                // Values that step through a list have a curve of indices; the list itself is kept
                // here for the multiplexer. An empty list means that the curve drives the port
                // directly.
                const Value steps = attribute->keyFrameValuesForMultiplexer();
                if (steps.array() && !steps.array()->empty()) multiplexerValues[port] = steps;
            } else if (!value.isNull()) {
                if (attribute->permissionToChange() || attribute->type() == Attribute::kVideoInputImage) {
                    // These ports are published under their own name, without the component's
                    // title, which goes into the label instead. The name is then recorded so that
                    // names allocated later avoid it.
                    if (port.starts_with("CI")) {
                        publish(node, port, port, port + separator + component.title(), value);
                        names_.push_back(port);
                    } else {
                        // The key factory proposes the text and allocateName makes it unique. With
                        // the save's factory a component "Logo" and a port "Text" give the name
                        // "Logo_Text" and the label "Logo Text".
                        const std::string base = keyFactory_(component, separator, port);
                        const auto [name, label] = allocateName(base, separator);
                        publish(node, port, name, label, value);
                    }
                } else {
                    node.setPortValue(value, port);
                }
            }
        }
    }

    // The standard attributes go through the same three cases, but static and published values
    // land on the renderer, since it is the patch that places the picture.
    for (const char *key : kStandardKeys) {
        const Attribute *attribute = component.attributeForKey(key);
        if (!attribute) continue;
        if (attribute->animateable()) {
            entries.push_back({key, attribute->keyFrameInformation(), true});
            continue;
        }
        // Asks for the value outside any time on the timeline and with the margin already taken
        // into account.
        const Value value = ivrent::quartzValueForObject(attribute->marginAdjustedValueForTimepoint(Attribute::kStaticTimepoint));
        if (value.isNull()) continue;
        if (attribute->permissionToChange() || attribute->type() == Attribute::kVideoInputImage) {
            const std::string base = keyFactory_(component, separator, attribute->key());
            publish(renderer, attribute->key(), allocateName(base, separator).first, base, value);
        } else {
            renderer.setPortValue(value, attribute->key());
        }
    }

    if (entries.empty()) return;
    // Moved down or up by 100 from the row, because the timer and the enabler already stand at x
    // 250 on it.
    QuartzPatch &timeline = addTimeline(entries, "TimeLine_" + node.key(), "TimeLine " + node.name(), {250, y + 100});
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        const size_t number = i + 1;
        const std::string output = "output_" + std::to_string(number);
        // The identifier alone decides the receiver: the four standard keys belong to the
        // renderer, everything else to the component's patch.
        QuartzPatch &target = isStandardKey(entry.identifier) ? renderer : node;
        // The timeline gives an index and the multiplexer answers with the string at that place.
        // For the list "A", "B", "C" it gets three inputs, and index 1 selects "B".
        if (auto steps = multiplexerValues.find(entry.identifier); steps != multiplexerValues.end()) {
            D sources;
            const Value::Array &list = *steps->second.array();
            // Sources are numbered from 0, unlike the outputs of a timeline, which begin at 1.
            for (size_t s = 0; s < list.size(); ++s) sources["source_" + std::to_string(s)] = Value(D{{"value", list[s]}});
            QuartzPatch &multiplexer = root().addPatchWithClass(
                "QCMultiplexer", Value(D{{"customInputPortStates", Value(std::move(sources))},
                                         {"inputCount", Value(int64_t(list.size()))},
                                         {"portClass", Value("QCStringPort")}}));
            multiplexer.setKey("Multiplexer_" + entry.identifier);
            multiplexer.setName("Multiplexer " + entry.identifier);
            multiplexer.setPosition({375, y});
            root().addConnectionFromComponent(timeline.key(), output, multiplexer.key(), "inputIndex");
            root().addConnectionFromComponent(multiplexer.key(), "output", target.key(), entry.identifier);
        } else if (std::find(colourIdentifiers.begin(), colourIdentifiers.end(), entry.identifier) !=
                   colourIdentifiers.end()) {
            const std::string &id = entry.identifier;
            // One colour maker serves all three channels and is built when the red entry comes up,
            // so the green and blue entries are passed over. Cutting the four characters of "_red"
            // gives the port back: "Color_red" becomes "Color".
            if (id.size() < 4 || !id.ends_with("_red")) continue;
            const std::string base = id.substr(0, id.size() - 4);
            D alpha{{"inputAlpha", Value(1.0)}};
            QuartzPatch &maker = root().addPatchWithClass("QCColorFromComponents", Value(), &alpha);
            maker.setIdentifier("rgb");
            maker.setKey("ColorMaker_" + base);
            maker.setName("Color Maker " + base);
            maker.setPosition({375, y});
            // If red is entry number 3, outputs 3, 4 and 5 go to inputs 1, 2 and 3 of the maker.
            for (size_t c = 0; c < 3; ++c)
                root().addConnectionFromComponent(timeline.key(), "output_" + std::to_string(number + c),
                                                  maker.key(), "input" + std::to_string(c + 1));
            root().addConnectionFromComponent(maker.key(), "outputColor", target.key(), base);
        } else {
            root().addConnectionFromComponent(timeline.key(), output, target.key(), entry.identifier);
        }
    }
    // Replaces the timebase written by addTimeline. A component's timeline takes the stop-frames
    // clock even when there are no stop frames, unlike a filter's.
    timeline.setTimebase("external");
    root().addConnectionFromComponent(stopFrames_->key(), "outputTime", timeline.key(), "_time");
}

} // namespace

bool Composition::exportToPath(const std::string &path, bool includeBackground, const KeyFactory &keyFactory,
                               std::string *error) const {
    // A fresh exporter for each call, so that names and patches of one export do not carry over
    // into the next.
    return Exporter(*this, keyFactory).run(path, includeBackground, error);
}

// Despite its name it shortens nothing at the ends: whatever is not an ASCII letter or digit is
// replaced by an underscore, and a character of several bytes by a single one. "Größe 1" becomes
// "Gr__e_1". Different texts can therefore give the same result, which allocateName deals with.
std::string Composition::stringByTrimmingInvalidKeyCharacters(const std::string &text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The classification depends on the locale and may accept bytes above 0x7F, so the range
        // is tested as well.
        if (std::isalnum(c) && c < 0x80) {
            result += char(c);
            continue;
        }
        // The bytes that follow a lead byte are skipped below. A continuation byte without a lead
        // byte before it gets an underscore of its own.
        result += '_';
        // The continuation bytes of a character of several bytes.
        while (c >= 0xC0 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
    }
    return result;
}

std::string Composition::standardComponentsFolder() {
    // The folder is returned by value, so the caller's copy stays valid when another thread
    // changes the override after the lock is released.
    std::lock_guard<std::mutex> lock(folderMutex);
    if (!standardFolderOverride().empty()) return standardFolderOverride();
    std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    return bundle ? bundle->resourcePath() + "/QTZ Standard Components" : std::string();
}

void Composition::setStandardComponentsFolder(const std::string &folder) {
    std::lock_guard<std::mutex> lock(folderMutex);
    // Setting an empty folder ends the override, and the getter goes back to the main bundle's
    // resources.
    standardFolderOverride() = folder;
}

// Durations and time points are rounded to single precision like the exported times. Without a
// resolution, width, height and aspect ratio are written as 0 and not left out, so the keys are
// there in either case.
Value Composition::compositionInfo() const {
    Value info(D{});
    info["duration"] = single(duration());
    const VideoResolution::Ptr resolution = videoResolution();
    info["width"] = Value(int64_t(resolution ? resolution->width() : 0));
    info["height"] = Value(int64_t(resolution ? resolution->height() : 0));
    info["pixelAspectRatio"] = single(resolution ? resolution->aspectRatio() : 0);
    Value::Array stopframes;
    for (const StopFrame *stopFrame : stopFrames()) {
        Value entry(D{{"timepoint", single(stopFrame->timepoint())}});
        // The title is written only when the stop frame has trigger information, so a reader has
        // to expect entries without one.
        if (const std::string title = stopFrame->triggerInformation(); !title.empty()) entry["title"] = Value(title);
        stopframes.push_back(std::move(entry));
    }
    info["stopframes"] = Value(std::move(stopframes));
    Value::Array components;
    // The same z-level order as in the export, so the first entry here describes the component
    // exported as number 1. A component that cannot be read is still listed.
    for (const QuartzComponent *component : componentsSortedByZLevel()) components.push_back(component->componentInfo());
    info["components"] = Value(std::move(components));
    return info;
}
