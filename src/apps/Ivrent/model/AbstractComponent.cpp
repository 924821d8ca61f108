/*
 * Keeps a timed component of a composition together with its graph and the renderer that draws it.
 * Stored graph bytes, or failing those the file at compositionFilename, are decoded into
 * quartzComposition_; a second decode of the same bytes feeds renderer_. Input ports of the graph
 * become Attribute objects, whose values are pushed back to the renderer once both exist.
 * Key-value access joins computed keys, stored properties and attribute keys in one name space,
 * and the dictionary form written by dictionaryWithData is what initWithDictionaryData reads back.
 */
#include "apps/Ivrent/model/AbstractComponent.h"

#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/RichFontValue.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/gl/ZUVGLContext.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/text/ZUVTextFonts.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

using zuv::Value;

namespace {

// Answer of an attribute that has no time point to offer. previousTimePoint also starts its
// running maximum from it, so it has to lie below every real time point.
constexpr double kNoTimepoint = Attribute::kStaticTimepoint;

void logLine(const std::string &text) { zuv::systemlog::log(4, "Ivrent", text); }

// Strings come back bare for the log; other values are written as an XML property list, with
// "(null)" when they can't be written.
std::string describe(const Value &value) {
    if (value.isString()) return value.toString();
    const auto text = zuv::writeXMLPropertyList(value);
    return text ? *text : std::string("(null)");
}

bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

// The context of the off-screen renderers, made on first use; none when GL is not available.
std::shared_ptr<zuv::GLContext> offscreenContext() {
    // One context is shared by all components. The flag is kept apart from the pointer so that a
    // failed creation is logged once and not tried again at each call.
    static std::shared_ptr<zuv::GLContext> context;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string error;
        context = zuv::GLContext::create(&error);
        if (!context) logLine("Ivrent: no off-screen GL context: " + error);
    }
    return context;
}

// A colour target of the size bound while it lives, with a viewport over it and
// identity matrices (the context locked and current); the caller's
// framebuffer, viewport and matrices come back afterwards.
class OffscreenTarget {
  public:
    OffscreenTarget(int width, int height) {
        glPushAttrib(GL_VIEWPORT_BIT);
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glPushMatrix();
            glLoadIdentity();
        }
        // Must be read before the new framebuffer is bound below, or the destructor would bring
        // back the wrong one.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        // The null pointer reserves storage without filling it, so the pixels are undefined until
        // something is drawn.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        glViewport(0, 0, width, height);
    }
    ~OffscreenTarget() {
        // The earlier framebuffer is bound first: deleting one that is still bound would make GL
        // fall back to framebuffer 0.
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous_));
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_);
        // Each push in the constructor needs exactly one pop here, since the matrix and attribute
        // stacks belong to the context and outlive this object.
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glPopMatrix();
        }
        glPopAttrib();
    }
    // A copy would delete the same GL names and pop the stacks a second time.
    OffscreenTarget(const OffscreenTarget &) = delete;
    OffscreenTarget &operator=(const OffscreenTarget &) = delete;

  private:
    GLint previous_ = 0;
    GLuint texture_ = 0, framebuffer_ = 0;
};

} // namespace

// Makes the folder if need be; an empty string tells the caller that there is none to write to.
std::string ivrentCacheFolder() {
    const std::string folder = zuv::folders::mapLibraryPath("~/Library/Caches/com.quorvane.Ivrent");
    return zuv::folders::makeFolders(folder) ? folder : std::string();
}

std::string fileBaseName(const std::string &path) {
    // Without a slash the whole path is the name; a path ending in a slash gives an empty name.
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    // Only the last extension goes, and a leading dot is not taken for one: "/a/clip.tar.gz" gives
    // "clip.tar", while ".clip" stays as it is.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

AbstractComponent::~AbstractComponent() {
    // The renderer goes before the graph, whatever order the members are declared in.
    renderer_.reset();
    quartzComposition_.reset();
}

// Entities with a "composition" relationship answer directly; others ask the component they belong
// to, which may pass the question on in turn. Null when the chain ends without a composition.
Composition *AbstractComponent::composition() const {
    if (entity().relationshipNamed("composition")) return dynamic_cast<Composition *>(objectForKey("composition"));
    // A filter belongs to the composition of its component.
    if (auto *owner = dynamic_cast<AbstractComponent *>(objectForKey("component"))) return owner->composition();
    return nullptr;
}

// Time of the editor in the owning composition, or 0 while the component belongs to none.
double AbstractComponent::renderTimepoint() const {
    const Composition *owner = composition();
    return owner ? owner->editorTimepoint() : 0;
}

// Announces the whole "attributes" key, so that observers of the collection also hear of a new
// value inside one of its members.
void AbstractComponent::attributeValueChanged(Attribute *) {
    willChangeValueForKey("attributes");
    didChangeValueForKey("attributes");
}

// ---- creation ------------------------------------------------------------------------

bool AbstractComponent::initWithQuartzCompositionFile(const std::string &path, const Value::Dictionary *inputValues,
                                                      std::vector<std::string> *warnings) {
    ZUVManagedObjectContext *context = managedObjectContext();
    if (!context) return false;
    // Set before the graph is loaded, because initializeQuartzComposition takes the path from
    // there when no bytes are stored. It stays set if loading fails.
    setValue(Value(path), "compositionFilename");
    if (!initializeQuartzComposition()) return false;
    const std::string name = quartzComposition_->name();
    setValue(Value(name.empty() ? fileBaseName(path) : name), "title");

    // Advances only for attributes that come without a position. If the second of three has its
    // own, the first and third get 0 and 1.
    unsigned counter = 0;
    for (const std::string &key : quartzComposition_->inputKeys()) {
        if (!shallCreateAttributeForKey(key)) continue;
        const zuv::CompositionPortDescription port =
            quartzComposition_->attributesForInputKey(key).value_or(zuv::CompositionPortDescription{});
        Value value;
        // A value given by the caller wins over the one the graph holds for that input.
        if (inputValues && inputValues->count(key))
            value = inputValues->at(key);
        else if (renderer_)
            value = renderer_->valueForInputKey(key);
        // Has to be tested before "Font_Name", which every such key contains too. With a renderer,
        // the archive built from it replaces the value chosen above.
        if (contains(key, "Rich_Font_Name")) {
            if (renderer_) value = RichFontValue(key, *renderer_).archive();
        } else if (contains(key, "Font_Name")) {
            // The size sits in a sibling input: "Title_Font_Name" is paired with
            // "Title_Font_Size". It is read from the renderer, and is 0 without one.
            const std::string sizeKey = zuv::replacingAll(key, "Font_Name", "Font_Size");
            const double size = renderer_ ? renderer_->valueForInputKey(sizeKey).toReal() : 0;
            const std::string requested = value.toString();
            if (zuv::text::fontExists(requested)) {
                value = ivrent::fontValue(requested, size);
            } else {
                // The default face stands in; the warning names the face that is used.
                const auto face = zuv::text::faceForName(zuv::text::kSystemFontName);
                const std::string substitute = face ? face->postScriptName : std::string(zuv::text::kSystemFontName);
                value = ivrent::fontValue(substitute, size);
                if (warnings)
                    warnings->push_back("Could not find font \"" + requested + "\", substituted with font \"" +
                                        substitute + "\".");
            }
        }
        Attribute::Ptr attribute = Attribute::attributeWithPortDescription(key, port, value, *context);
        if (!attribute) continue;
        if (attribute->position() == Attribute::kUnassignedPosition) attribute->setPosition(counter++);
        attribute->setObject(this, "component");
        if (key.starts_with("CI")) attribute->setValue(Value(true), "permissionToChange");
    }
    // The renderer was made before these attributes existed, so their values, substituted fonts
    // included, reach it only now.
    setAttributeValuesOnQuartzComposition();
    return true;
}

bool AbstractComponent::shallCreateAttributeForKey(const std::string &) const { return true; }

// Restores the form made by dictionaryWithData. Without a managed object context, or with data
// that is no dictionary, nothing is changed.
void AbstractComponent::initWithDictionaryData(Value data) {
    ZUVManagedObjectContext *context = managedObjectContext();
    if (!context || !data.isDictionary()) return;
    Value attributeForms;
    // Taken out before the erase below, which would leave the found pointer dangling. The
    // attributes are built last, after the plain properties are set.
    if (const Value *forms = data.find("attributes")) attributeForms = *forms;
    Value::Dictionary &entries = *data.dictionary();
    entries.erase("attributes");
    // Keys that the entity doesn't know are passed over, so a form with extra entries still loads.
    for (const auto &[key, value] : entries) {
        if (key == "animateable")
            setAnimateable(int(value.toInteger()));
        else if (key == "startTime")
            setStartTime(value.toReal());
        else if (key == "endTime")
            setEndTime(value.toReal());
        else if (entity().attributeNamed(key))
            setValue(value, key);
    }
    if (const Value::Array *forms = attributeForms.array())
        for (const Value &form : *forms)
            if (Attribute::Ptr attribute = Attribute::attributeWithDictionaryData(form, *context))
                attribute->setObject(this, "component");
    // The qualified name runs this class's version even if a subclass overrides it. It builds the
    // renderer from the bytes just restored and hands it the attribute values.
    AbstractComponent::awakeFromFetch();
}

// ---- loading --------------------------------------------------------------------------

void AbstractComponent::awakeFromFetch() {
    // The order matters: the stored properties come first, then the graph and renderer made from
    // them, then the values that go into that renderer.
    ZUVManagedObject::awakeFromFetch();
    initializeQuartzComposition();
    setAttributeValuesOnQuartzComposition();
}

// Decodes anew at each call, so callers get a graph of their own that they may edit without
// touching quartzComposition_. Null when no bytes are stored.
zuv::QCComposition::Ptr AbstractComponent::loadCompositionGraph() const {
    const Value stored = valueForKey("quartzCompositionData");
    const Value::Data *bytes = stored.data();
    if (!bytes || bytes->empty()) return nullptr;
    return zuv::QCComposition::compositionWithData(*bytes);
}

// Stored bytes take precedence over the file. True means that both the graph and its renderer are
// in place.
bool AbstractComponent::initializeQuartzComposition() {
    std::string error;
    const Value stored = valueForKey("quartzCompositionData");
    if (stored.data() && !stored.data()->empty()) {
        quartzComposition_ = zuv::QCComposition::compositionWithData(*stored.data(), &error);
    } else {
        const std::string path = compositionFilename();
        const std::optional<std::string> bytes = zuv::readFileBytes(path);
        if (bytes) quartzComposition_ = zuv::QCComposition::compositionWithData(Value::Data(bytes->begin(), bytes->end()), &error);
        // The file's bytes are kept only once they have decoded, so later loads need no file and
        // an undecodable one is never stored. loadCompositionGraph below depends on them.
        if (quartzComposition_) setValue(Value(Value::Data(bytes->begin(), bytes->end())), "quartzCompositionData");
    }
    // Dropped before the early returns, so a failed load never leaves a renderer of the former
    // graph.
    renderer_.reset();
    if (!quartzComposition_) return false;
    // The renderer edits its own copy of the graph.
    zuv::QCComposition::Ptr graph = loadCompositionGraph();
    if (!graph) return false;
    std::shared_ptr<zuv::GLContext> context = offscreenContext();
    // The context may be null; the renderer is made all the same, and renderOffscreen checks for
    // that case.
    renderer_ = std::make_shared<zuv::QCRenderer>(graph, context, rendererUserInfo());
    rendererChanged();
    return true;
}

void AbstractComponent::updateWithFile(const std::string &path) {
    // Old bytes would win over the new path in initializeQuartzComposition, so they are cleared
    // first.
    setValue(Value(), "quartzCompositionData");
    setValue(Value(path), "compositionFilename");
    quartzComposition_.reset();
    renderer_.reset();
    if (!initializeQuartzComposition()) {
        // Loading can fail after quartzComposition_ was set, when the second decode gives nothing;
        // this leaves both pointers empty.
        quartzComposition_.reset();
        renderer_.reset();
    }
    // Runs after a failure too, when the renderer is gone. After a success it follows the call
    // already made in initializeQuartzComposition.
    rendererChanged();
}

// Tells the renderer which file the composition lives in; empty when there is no composition or it
// has no file URL yet.
Value::Dictionary AbstractComponent::rendererUserInfo() const {
    const Composition *owner = composition();
    if (!owner || owner->fileURL().empty()) return {};
    return {{zuv::kCompositionUserInfoFileKey, Value(owner->fileURL())}};
}

bool AbstractComponent::renderOffscreen(double time, int width, int height) {
    // Without a GL context the renderer runs with no target bound; without a renderer the answer
    // is false.
    if (!renderer_ || !renderer_->glContext()) return renderer_ && renderer_->renderAtTime(time, Value(Value::Dictionary{}));
    // Declared before the target so that it is released after it: the target's destructor still
    // makes GL calls and needs the context current.
    zuv::GLContext::Lock lock(*renderer_->glContext());
    // Sizes below 1 are raised, so a request of 0 by 50 draws into 1 by 50.
    OffscreenTarget target(std::max(width, 1), std::max(height, 1));
    return renderer_->renderAtTime(time, Value(Value::Dictionary{}));
}

void AbstractComponent::setAttributeValuesOnQuartzComposition() {
    for (Attribute *attribute : attributes()) attribute->setValueOnRenderer(renderer_.get());
}

// ---- span -----------------------------------------------------------------------------

void AbstractComponent::setStartTime(double seconds) { setValue(Value(seconds), "startTime"); }

void AbstractComponent::setEndTime(double seconds) { setValue(Value(seconds), "endTime"); }

// Moves the end and keeps the start: with a start of 2, a duration of 3 sets the end to 5.
// Negative durations are ignored.
void AbstractComponent::setDuration(double seconds) {
    if (seconds < 0) return;
    setEndTime(startTime() + seconds);
}

// Corrects rather than rejects, hence always true: with an end of 5, a proposed 7 becomes 5.
// Comparing as floats ignores differences too small for float precision.
bool AbstractComponent::validateStartTime(double &proposed) const {
    if (float(proposed) > float(endTime())) proposed = double(float(endTime()));
    return true;
}

bool AbstractComponent::validateEndTime(double &proposed) const {
    if (float(proposed) < float(startTime())) proposed = double(float(startTime()));
    return true;
}

// Both ends count, so a component ending at 5 is still visible at 5.
bool AbstractComponent::visible() const {
    const double t = renderTimepoint();
    return startTime() <= t && t <= endTime();
}

// ---- attributes -----------------------------------------------------------------------

std::vector<Attribute *> AbstractComponent::attributes() const { return objectsForKeyAs<Attribute>("attributes"); }

Attribute *AbstractComponent::attributeForKey(std::string_view key) const {
    for (Attribute *attribute : attributes())
        if (attribute->key() == key) return attribute;
    return nullptr;
}

// Computed keys come first, then what the entity declares, then attribute keys. An attribute whose
// key equals one of the earlier names can't be reached here. An unknown key gives a null value.
Value AbstractComponent::valueForKey(std::string_view key) const {
    if (key == "duration") return Value(duration());
    if (key == "visible") return Value(visible());
    if (key == "animateable") return Value(int64_t(animateable()));
    if (key == "needsUpdate") return Value(needsUpdate_);
    if (key == "expanded") return Value(expanded_);
    if (entity().attributeNamed(key) || entity().relationshipNamed(key)) return ZUVManagedObject::valueForKey(key);
    const Attribute *attribute = attributeForKey(key);
    return attribute ? attribute->currentValue() : Value();
}

// Entity properties are tried before attribute keys, as in valueForKey. False means that neither
// knows the key and nothing was set.
bool AbstractComponent::setValueForKey(const Value &value, std::string_view key) {
    if (entity().attributeNamed(key)) {
        if (key == "startTime") setStartTime(value.toReal());
        else if (key == "endTime") setEndTime(value.toReal());
        else setValue(value, key);
        return true;
    }
    Attribute *attribute = attributeForKey(key);
    if (!attribute) return false;
    attribute->setCurrentValue(value);
    // Only attributes tied to an input of the graph call for an update.
    if (attribute->quartzAttribute()) setNeedsUpdate(true);
    return true;
}

// Sets nothing; it makes observers read the values again, both those watching the component under
// the attribute's key and those watching the attribute's "currentValue".
void AbstractComponent::sendChangeNotificationForValueOfAnimateableAttributes() {
    for (Attribute *attribute : attributes())
        if (attribute->animateable()) {
            const std::string key = attribute->key();
            willChangeValueForKey(key);
            attribute->willChangeValueForKey("currentValue");
            attribute->didChangeValueForKey("currentValue");
            didChangeValueForKey(key);
        }
}

int AbstractComponent::animateable() const {
    return triState(attributes(), [](const Attribute &a) { return a.animateable(); });
}

// Only 1 switches the attributes on; any other number switches them all off.
void AbstractComponent::setAnimateable(int value) {
    for (Attribute *attribute : attributes()) attribute->setAnimateable(value == 1);
}

// Latest time point that the animateable attributes report for t: answers of 2, 3.5 and none give
// 3.5. With no answer at all the result is 0.
double AbstractComponent::previousTimePoint(double t) const {
    double found = kNoTimepoint;
    for (const Attribute *attribute : attributes())
        if (attribute->animateable()) {
            const double previous = attribute->previousTimePoint(t);
            if (previous != kNoTimepoint) found = std::max(found, previous);
        }
    return found == kNoTimepoint ? 0 : found;
}

double AbstractComponent::nextTimePoint(double t) const {
    // Start of the running minimum, and also the result when no attribute has a later time point;
    // callers get this huge time, not kNoTimepoint.
    double found = 1e14;
    for (const Attribute *attribute : attributes())
        if (attribute->animateable()) {
            const double next = attribute->nextTimePoint(t);
            if (next != kNoTimepoint) found = std::min(found, next);
        }
    return found;
}

std::vector<Attribute *> AbstractComponent::attributesWithSelectedKeyframes() const {
    std::vector<Attribute *> found;
    for (Attribute *attribute : attributes())
        if (!attribute->selectedTimepoints().empty()) found.push_back(attribute);
    return found;
}

void AbstractComponent::deselectAllKeyFrames() {
    for (Attribute *attribute : attributes()) attribute->deselectAllTimePoints();
}

std::vector<Attribute *> AbstractComponent::attributesSortedByTitle() const {
    std::vector<Attribute *> sorted = attributes();
    // Stable, so attributes that compare equal keep the order in which attributes() lists them.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Attribute *a, const Attribute *b) { return Attribute::titleComparator(*a, *b); });
    return sorted;
}

// Observers are told at each call, even when the flag keeps its value.
void AbstractComponent::setNeedsUpdate(bool needsUpdate) {
    willChangeValueForKey("needsUpdate");
    needsUpdate_ = needsUpdate;
    didChangeValueForKey("needsUpdate");
}

// ---- copy form and info ---------------------------------------------------------------

Value AbstractComponent::dictionaryWithData() const {
    Value form(Value::Dictionary{});
    form["animateable"] = Value(int64_t(animateable()));
    // Reads the stored properties through the base class, past the computed and attribute keys of
    // valueForKey. The graph's bytes are included, so a copy can be restored without the file.
    for (const char *key : {"compositionFilename", "endTime", "quartzCompositionData", "startTime", "title"})
        form[key] = ZUVManagedObject::valueForKey(key);
    Value::Array forms;
    for (const Attribute *attribute : attributes()) forms.push_back(attribute->dictionaryWithData());
    form["attributes"] = Value(std::move(forms));
    return form;
}

Value AbstractComponent::componentInfo() const {
    Value info(Value::Dictionary{});
    const Value name = ZUVManagedObject::valueForKey("title");
    // A component without a title gives an empty dictionary, with its attributes left out as well.
    if (name.isNull()) return info;
    info["title"] = name;
    Value::Array entries;
    for (const Attribute *attribute : attributes()) entries.push_back(attribute->componentInfo());
    info["attributes"] = Value(std::move(entries));
    return info;
}

void AbstractComponent::bugInfo() const {
    logLine("Bug info for component " + title());
    for (const Attribute *attribute : attributes())
        logLine("Attribute " + attribute->title() + " has value " + describe(attribute->currentValue()));
}

std::vector<std::string> AbstractComponent::keyPathsForValuesAffectingValueForKey(std::string_view key) const {
    // Both values are derived from the span, so a change of either end also notifies their
    // observers.
    if (key == "duration" || key == "visible") return {"startTime", "endTime"};
    return ZUVManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
