/*
 * Builds a component from a composition file or from its copied form, keeps its geometry in keyed
 * attributes and draws it as a sprite through its own renderer. The factories insert the object,
 * fill it, tie it to the composition and then start observing, since attributes must exist before
 * they can be observed. A change to an observed attribute asks for a redraw. setupRenderer stores
 * pointers to the sprite's ports, which belong to the current renderer, so it has to run again
 * whenever the renderer is replaced. Times, keyframe queries and the copy form include the
 * component's filters.
 */
#include "apps/Ivrent/model/QuartzComponent.h"

#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/NotificationHelper.h"
#include "apps/Ivrent/model/QuartzComponentFilter.h"
#include "platform/objectstore/ZUVManagedObjectContext.h"
#include "platform/composition/ZUVQuartzCompositionModel.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using zuv::Value;
using D = Value::Dictionary;

namespace {

// In the units of the component's frame; getHandleRects places squares of this side inside the
// outline.
constexpr float kHandleSide = 8;
// One past the real answers of handleIndexForLocation, which are 0 for the body and 1 to 8 for the
// handles.
constexpr int kNoHandle = 9;
// Adding and removing observers both walk this list, so a key added here is also released again.
// The margins and the editor visibility are not observed.
const char *const kObservedGeometry[] = {"inputWidth", "inputHeight", "originX", "originY", "opacity", "zRotation"};

// Goes through float so that the stored number equals what the float getters return; 0.1 is stored
// as about 0.1000000015.
Value floatValue(double value) { return Value(double(float(value))); }

} // namespace

QuartzComponent::~QuartzComponent() = default;

// ---- creation -----------------------------------------------------------------------------

std::string QuartzComponent::compositionWrappedWithRenderInImageForFile(const std::string &path, float, float) {
    std::unique_ptr<zuv::QuartzComposition> file = zuv::QuartzComposition::compositionWithFile(path);
    if (!file) return {};
    zuv::QuartzComposition wrapper;
    const Value state(D{{"colorCorrection", Value(int64_t(1))},
                        {"height", Value(int64_t(200))},
                        {"width", Value(int64_t(200))},
                        {"noDepthBuffer", Value(false)},
                        {"noFeedback", Value(true)},
                        {"pixelFormat", Value("RGBAf")},
                        {"target", Value("GL_TEXTURE_RECTANGLE_EXT")},
                        {"version", Value(int64_t(1))}});
    const D ports{{"inputHeight", Value(int64_t(200))},
                  {"inputMipmaps", Value(false)},
                  {"inputRender", Value(true)},
                  {"inputTarget", Value(int64_t(0))},
                  {"inputWidth", Value(int64_t(200))}};
    zuv::QuartzPatch &renderInImage = wrapper.rootPatch().addPatchWithClass("QCRenderInImage", state, &ports);
    // The nodes are put inside the render-in-image patch, so what they draw ends up in its image
    // output instead of on the screen.
    renderInImage.addNodesOfPatch(file->rootPatch());
    // Publishing makes the inner ports reachable from the root under the same names: the size can
    // then be set from outside, and outputImage is the key that componentWithQuartzCompositionFile
    // looks for.
    renderInImage.publishPort("inputWidth", "inputWidth", std::nullopt);
    renderInImage.publishPort("inputHeight", "inputHeight", std::nullopt);
    renderInImage.publishOutputPort("outputImage", "outputImage");
    const std::string folder = ivrentCacheFolder();
    if (folder.empty()) return {};
    const std::string wrapped = folder + "/" + fileBaseName(path) + "-Wrapped.qtz";
    return wrapper.writeToFile(wrapped, false) ? wrapped : std::string();
}

std::shared_ptr<QuartzComponent> QuartzComponent::componentWithQuartzCompositionFile(
    const std::string &path, Composition &composition, const D *inputValues, std::vector<std::string> *warnings) {
    // The failing exits below go through here, so the caller gets one such warning along with the
    // null result.
    auto couldNotLoad = [&] {
        if (warnings) warnings->push_back("Could not load composition \"" + path + "\"");
        return nullptr;
    };
    ZUVManagedObjectContext *context = composition.managedObjectContext();
    if (!context) return couldNotLoad();
    zuv::QCComposition::Ptr loaded = zuv::QCComposition::compositionWithFile(path);
    if (!loaded) return couldNotLoad();
    const std::vector<std::string> outputs = loaded->outputKeys();
    std::string rendered = path;
    // The sprite needs an image to show. A composition without an image output just draws, so it
    // is wrapped in one that renders into an image, and the wrapper is loaded in its place.
    if (std::find(outputs.begin(), outputs.end(), "outputImage") == outputs.end()) {
        rendered = compositionWrappedWithRenderInImageForFile(path, float(composition.width()),
                                                              float(composition.height()));
        if (rendered.empty()) return couldNotLoad();
    }
    auto component = std::dynamic_pointer_cast<QuartzComponent>(context->insertNewObjectForEntityForName("Component"));
    if (!component) return couldNotLoad();
    if (!component->initWithQuartzCompositionFile(rendered, inputValues, warnings)) {
        // The object is already in the context at this point; without the deletion a half-made
        // component would stay there and could be saved.
        context->deleteObject(component.get());
        return couldNotLoad();
    }
    // Records the file the caller asked for, also when a wrapper was loaded instead.
    component->setValue(Value(path), "compositionFilename");
    component->setStartTime(0);
    component->setEndTime(composition.duration());

    // The first size comes from the "Image" input if there is one, otherwise from the renderer's
    // own size inputs. An input that is missing or 0 keeps the 200 of its side, so inputs of 0 and
    // 120 give 200 by 120.
    float width = 200, height = 200;
    std::optional<zuv::Image> image;
    if (inputValues && inputValues->count("Image")) image = ivrent::imageFromValue(inputValues->at("Image"));
    if (image) {
        width = float(image->width);
        height = float(image->height);
    } else if (zuv::CompositionRenderer *renderer = component->renderer()) {
        if (const int64_t w = renderer->valueForInputKey("inputWidth").toInteger(0)) width = float(w);
        if (const int64_t h = renderer->valueForInputKey("inputHeight").toInteger(0)) height = float(h);
    }
    // Must come before the sizes are set, because setNumber does nothing when the attribute does
    // not exist.
    component->makeGeometryAttributes();
    component->setNumber("inputWidth", width);
    component->setNumber("inputHeight", height);

    // sizeToFit measures the image port that setupRenderer finds, and returns at once without it.
    component->setupRenderer();
    component->sizeToFit(int(composition.width()), int(composition.height()));
    // A side that is still 0 takes that of the composition, so the component does not start out
    // invisible.
    if (component->width() == 0) component->setNumber("inputWidth", float(composition.width()));
    if (component->height() == 0) component->setNumber("inputHeight", float(composition.height()));
    // Centres the component: 200 wide in a composition 640 wide gives 320 - 100 = 220.
    component->setOriginX(float(composition.width()) * 0.5f - component->width() * 0.5f);
    component->setOriginY(float(composition.height()) * 0.5f - component->height() * 0.5f);
    component->setObject(&composition, "composition");
    component->initializeAttributeObservers();
    return component;
}

void QuartzComponent::makeGeometryAttributes() {
    ZUVManagedObjectContext *context = managedObjectContext();
    if (!context) return;
    struct Geometry {
        const char *key, *label;
        int64_t type;
        Value value;
        bool quartz;
    };
    const Geometry geometry[] = {
        {"inputWidth", "Width", Attribute::kNumber, floatValue(0), true},
        {"inputHeight", "Height", Attribute::kNumber, floatValue(0), true},
        {"originX", "X", Attribute::kNumber, floatValue(0), false},
        {"originY", "Y", Attribute::kNumber, floatValue(0), false},
        {"opacity", "Opacity", Attribute::kNumber, floatValue(1), false},
        {"zRotation", "Z-Rotation", Attribute::kNumber, floatValue(0), false},
        {"marginX", "Margin X", Attribute::kNumber, floatValue(0), false},
        {"marginY", "Margin Y", Attribute::kNumber, floatValue(0), false},
        {"visibleInCompositionEditor", "visibleInCompositionEditor", Attribute::kBoolean, Value(int64_t(0)), false},
    };
    for (const Geometry &g : geometry) {
        // An attribute that exists already keeps its label and value, so calling this again adds
        // nothing twice.
        if (attributeForKey(g.key)) continue;
        Attribute::Ptr attribute = Attribute::attributeWithKey(g.key, g.label, g.type, g.value, *context);
        if (!attribute) continue;
        // renderForView hands quartz attributes to the renderer. These have no matching input and
        // act through the sprite or the editor instead, so they are marked as not belonging there.
        if (!g.quartz) attribute->setValue(Value(false), "quartzAttribute");
        attribute->setObject(this, "component");
    }
    // The table starts this one at 0, so it is switched on here; otherwise a new component would
    // not be drawn.
    if (Attribute *visible = attributeForKey("visibleInCompositionEditor")) visible->setCurrentValue(Value(true));
}

std::shared_ptr<QuartzComponent> QuartzComponent::componentWithDictionaryData(const Value &data,
                                                                              Composition &composition) {
    ZUVManagedObjectContext *context = composition.managedObjectContext();
    if (!context || !data.isDictionary()) return nullptr;
    auto component = std::dynamic_pointer_cast<QuartzComponent>(context->insertNewObjectForEntityForName("Component"));
    if (!component) return nullptr;
    Value form = data;
    Value filterForms;
    // Copied out before the erase, which destroys the entry that found points to.
    if (const Value *found = form.find("filters")) filterForms = *found;
    form.dictionary()->erase("filters");
    component->initWithDictionaryData(std::move(form));
    // The filters are made after the component is filled, since they are attached to it. A form
    // without a list of filters gives none.
    if (const Value::Array *forms = filterForms.array())
        for (const Value &filterForm : *forms)
            QuartzComponentFilter::filterWithDictionaryData(filterForm, *component, *context);
    component->setObject(&composition, "composition");
    component->initializeAttributeObservers();
    return component;
}

// Decides which inputs of a composition become attributes. The two sizes are refused because
// makeGeometryAttributes creates them with its own labels. Of the font inputs "Rich_Font_Name"
// passes, while "Rich_Font_Color" and "Title_Font_Size" do not.
bool QuartzComponent::shallCreateAttributeForKey(const std::string &key) const {
    if (key == "inputWidth" || key == "inputHeight") return false;
    if (key.find("Font_Size") != std::string::npos) return false;
    if (key.find("Rich_Font_") != std::string::npos && key.find("Rich_Font_Name") == std::string::npos) return false;
    return true;
}

// ---- state --------------------------------------------------------------------------------

double QuartzComponent::renderTimepoint() const {
    const Composition *owner = composition();
    return owner ? owner->editorTimepoint() : 0;
}

void QuartzComponent::setZLevel(unsigned level) {
    setValue(Value(int64_t(level)), "zLevel");
    setNeedsUpdate(true);
}

int QuartzComponent::zLevelComparison(const QuartzComponent &other) const {
    // Compared and not subtracted, because the levels are unsigned and 1 - 2 would wrap to a huge
    // number.
    const unsigned mine = zLevel(), theirs = other.zLevel();
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

void QuartzComponent::setSelected(bool selected) {
    // Observers and the composition hear of real changes, and the composition is told after the
    // flag is set, so it reads the new state. The redraw is requested in either case.
    if (selected != selected_) {
        willChangeValueForKey("selected");
        selected_ = selected;
        didChangeValueForKey("selected");
        if (Composition *owner = composition()) owner->componentSelectionChanged(*this);
    }
    setNeedsUpdate(true);
}

std::vector<QuartzComponentFilter *> QuartzComponent::filters() const {
    return objectsForKeyAs<QuartzComponentFilter>("filters");
}

// A missing attribute reads as 0, which is why a width of 0 can also mean that there is no such
// attribute.
float QuartzComponent::number(const char *key) const {
    const Attribute *attribute = attributeForKey(key);
    return attribute ? float(attribute->currentValue().toReal()) : 0.0f;
}

void QuartzComponent::setNumber(const char *key, float value) {
    if (Attribute *attribute = attributeForKey(key)) attribute->setCurrentValue(floatValue(value));
}

bool QuartzComponent::visibleInCompositionEditor() const {
    const Attribute *attribute = attributeForKey("visibleInCompositionEditor");
    // Without the attribute the component counts as visible, so that it is still drawn.
    return !attribute || attribute->currentValue().toBool();
}

void QuartzComponent::setVisibleInCompositionEditor(bool visible) {
    if (Attribute *attribute = attributeForKey("visibleInCompositionEditor")) attribute->setCurrentValue(Value(visible));
    setNeedsUpdate(true);
}

void QuartzComponent::setWidth(float x) { setSide(x, "inputWidth", "inputHeight", "height"); }

void QuartzComponent::setHeight(float x) { setSide(x, "inputHeight", "inputWidth", "width"); }

// One side of the frame; with constrained proportions the other follows,
// rounded to whole pixels, unless no proportion can be made.
void QuartzComponent::setSide(float x, const char *key, const char *otherKey, const char *otherProperty) {
    // A negative side is ignored and leaves the frame as it was.
    if (x < 0) return;
    if (constrainProportions()) {
        // Uses the sides as they are before the change, so it must come before either is written.
        // At 200 by 100 a new width of 300 gives 100 / 200 * 300 = 150 for the height.
        const double proportional = double(number(otherKey)) / double(number(key)) * double(x);
        // A current side of 0 makes the ratio infinite or NaN. The method then leaves both sides
        // alone, so a constrained frame cannot be resized from 0.
        if (!std::isfinite(proportional) || std::round(proportional) < 0) return;
        // The caller set just the one side, so observers of the other property are told here that
        // it moved along.
        willChangeValueForKey(otherProperty);
        setNumber(otherKey, float(int64_t(std::round(proportional))));
        didChangeValueForKey(otherProperty);
    }
    setNumber(key, x);
}

namespace {

void setPermission(const std::vector<Attribute *> &group, int value) {
    // The value 1 grants the permission; 0 and any other number, such as one for a mixed state,
    // withdraw it from the whole group.
    for (Attribute *a : group) a->setValue(Value(value == 1), "permissionToChange");
}

} // namespace

std::vector<Attribute *> QuartzComponent::attributesForKeys(std::initializer_list<const char *> keys) const {
    // Keys without an attribute are left out, so the result can be shorter than the list of keys,
    // or empty.
    std::vector<Attribute *> found;
    for (const char *key : keys)
        if (Attribute *attribute = attributeForKey(key)) found.push_back(attribute);
    return found;
}

int QuartzComponent::permissionOf(const std::vector<Attribute *> &group) {
    return triState(group, [](const Attribute &a) { return a.permissionToChange(); });
}

int QuartzComponent::permissionToMove() const { return permissionOf(attributesForKeys({"originX", "originY"})); }

void QuartzComponent::setPermissionToMove(int value) { setPermission(attributesForKeys({"originX", "originY"}), value); }

int QuartzComponent::permissionToResize() const { return permissionOf(attributesForKeys({"inputWidth", "inputHeight"})); }

void QuartzComponent::setPermissionToResize(int value) {
    setPermission(attributesForKeys({"inputWidth", "inputHeight"}), value);
}

int QuartzComponent::permissionToChangeAttributes() const { return permissionOf(nonStandardAttributes()); }

void QuartzComponent::setPermissionToChangeAttributes(int value) { setPermission(nonStandardAttributes(), value); }

// The attributes behind the permission to change attributes. Position, size, opacity and rotation
// are left out, while the margins and the editor visibility stay in.
std::vector<Attribute *> QuartzComponent::nonStandardAttributes() const {
    std::vector<Attribute *> found;
    for (Attribute *attribute : attributes()) {
        const std::string key = attribute->key();
        if (key == "originX" || key == "originY" || key == "inputWidth" || key == "inputHeight" || key == "opacity" ||
            key == "zRotation")
            continue;
        found.push_back(attribute);
    }
    return found;
}

// ---- span ---------------------------------------------------------------------------------

void QuartzComponent::setStartTime(double seconds) {
    // Read before the base class changes it, because the filters move by the difference: a start
    // going from 2 to 5 takes a filter's start from 3 to 6.
    const double before = startTime();
    AbstractComponent::setStartTime(seconds);
    for (QuartzComponentFilter *filter : filters()) filter->setStartTime(filter->startTime() + (seconds - before));
}

void QuartzComponent::setEndTime(double seconds) {
    // The filters keep their distance from the component's end, so making the component 2 seconds
    // longer makes them end 2 seconds later too.
    const double before = endTime();
    AbstractComponent::setEndTime(seconds);
    for (QuartzComponentFilter *filter : filters()) filter->setEndTime(filter->endTime() + (seconds - before));
}

double QuartzComponent::previousTimePoint(double t) const {
    double found = AbstractComponent::previousTimePoint(t);
    // An answer equal to t is not an earlier point, so it falls back to 0, the lowest candidate
    // for the maximum below. With an own point at 2 and a filter's at 3.5, asking for 5 gives 3.5.
    if (found == t) found = 0;
    for (const QuartzComponentFilter *filter : filters()) {
        const double theirs = filter->previousTimePoint(t);
        if (theirs != Attribute::kStaticTimepoint && theirs != t) found = std::max(found, theirs);
    }
    return found;
}

double QuartzComponent::nextTimePoint(double t) const {
    double found = AbstractComponent::nextTimePoint(t);
    // Mirrors previousTimePoint with a very large time as the start of the minimum, so a filter's
    // point wins over it. The same number comes back when no point follows.
    if (found == t) found = 1e14;
    for (const QuartzComponentFilter *filter : filters()) {
        const double theirs = filter->nextTimePoint(t);
        if (theirs != Attribute::kStaticTimepoint && theirs != t) found = std::min(found, theirs);
    }
    return found;
}

std::vector<Attribute *> QuartzComponent::attributesWithSelectedKeyframes() const {
    std::vector<Attribute *> found = AbstractComponent::attributesWithSelectedKeyframes();
    for (const QuartzComponentFilter *filter : filters()) {
        const std::vector<Attribute *> theirs = filter->attributesWithSelectedKeyframes();
        found.insert(found.end(), theirs.begin(), theirs.end());
    }
    return found;
}

void QuartzComponent::deselectAllKeyFrames() {
    AbstractComponent::deselectAllKeyFrames();
    for (QuartzComponentFilter *filter : filters()) filter->deselectAllKeyFrames();
}

void QuartzComponent::sendChangeNotificationForValueOfAnimateableAttributes() {
    AbstractComponent::sendChangeNotificationForValueOfAnimateableAttributes();
    for (QuartzComponentFilter *filter : filters()) filter->sendChangeNotificationForValueOfAnimateableAttributes();
}

// ---- geometry -----------------------------------------------------------------------------

void QuartzComponent::moveByDelta(float dx, float dy) {
    setOriginX(originX() + dx);
    setOriginY(originY() + dy);
}

void QuartzComponent::sizeToFit(int documentWidth, int documentHeight) {
    zuv::CompositionRenderer *renderer = this->renderer();
    // A picture from a QCRenderInImage node is not measured, and the frame keeps its size. Without
    // an image port or a renderer there is nothing to measure.
    if (imageFromRenderInImage_ || !sprite_.image || !renderer) return;
    // A component that already belongs to a composition uses its size, whatever the arguments say;
    // they count while it is not attached yet.
    if (const Composition *within = composition()) {
        documentWidth = int(within->width());
        documentHeight = int(within->height());
    }
    // The size inputs are cleared for this one rendering, so that the measured picture does not
    // depend on the frame the component has now.
    renderer->setValue(Value(int64_t(0)), "inputWidth");
    renderer->setValue(Value(int64_t(0)), "inputHeight");
    if (documentWidth > 0 && documentHeight > 0) renderOffscreen(0, documentWidth, documentHeight);
    else renderOffscreen(0);
    const zuv::QCImage::Ptr &image = sprite_.image->image();
    if (image && image->pixelsWide() > 0 && image->pixelsHigh() > 0) {
        // Both sides are set to measured values, so the constraint must be off. With it, a 200 by
        // 200 frame for a 400 by 100 picture would go to 400 by 400 and then to 100 by 100.
        const bool constrained = constrainProportions();
        if (constrained) setConstrainProportions(false);
        setWidth(float(image->pixelsWide()));
        setHeight(float(image->pixelsHigh()));
        if (constrained) setConstrainProportions(true);
    }
    // Puts a size back in place of the zeros above, also when no picture came out and the frame is
    // unchanged.
    renderer->setValue(Value(double(width())), "inputWidth");
    renderer->setValue(Value(double(height())), "inputHeight");
}

// Resizes from the frame at the start of the drag and not from the current one, so repeated calls
// during a drag do not add up. Handles 1 to 3 lie on the left edge, 6 to 8 on the right, 3, 4 and
// 8 on the edge of largest y, and 1, 5 and 6 on that of smallest y.
int QuartzComponent::resizeByMovingHandle(int h, float px, float py, bool proportional, bool fromCenter,
                                          const ComponentRect &start) {
    const float sx = start.x, sy = start.y, sw = start.width, sh = start.height;
    float dx = 0, dy = 0, nx = sx, ny = sy;
    bool minXStays = true, minYStays = true;
    // dx and dy are the growth of the sides, positive for larger. For a start of 200 by 100 at
    // (100, 100), handle 8 dragged to (350, 220) gives dx 350 - 300 = 50 and dy 220 - 200 = 20.
    if (h == 3 || h == 4 || h == 8) {
        dy = py - (sy + sh);
    } else if (h == 1 || h == 5 || h == 6) {
        dy = sy - py;
        minYStays = false;
        ny = py;
    }
    if (h == 6 || h == 7 || h == 8) {
        dx = px - (sx + sw);
    } else if (h == 1 || h == 2 || h == 3) {
        dx = sx - px;
        minXStays = false;
        nx = px;
    }
    if (proportional) {
        // The larger growth decides and the other follows from the starting ratio: dx 50 and dy 20
        // at 200 by 100 make dy 50 * 100 / 200 = 25.
        if (dy > dx) {
            const float old = dx;
            dx = dy * sw / sh;
            if (!minXStays) nx = px + (old - dx);
        } else {
            const float old = dy;
            dy = dx * sh / sw;
            // The pointer no longer gives the moving edge once dy has been replaced. This makes ny
            // equal to sy - dy, so the opposite edge stays in place.
            if (!minYStays) ny = py + (old - dy);
        }
        // A handle in the middle of an edge has no opposite corner to hold on to, so a
        // proportional resize goes about the centre.
        if (h == 2 || h == 4 || h == 5 || h == 7) fromCenter = true;
    }
    if (dx != 0) {
        if (sw + dx < 2) return h;
        if (!minXStays) setOriginX(nx);
        if (fromCenter) {
            // Growing from the centre moves the origin by dx and the side by twice that: x 100 and
            // width 200 with dx 50 become x 50 and width 300, and the centre stays at 200. This
            // replaces the origin set just before.
            setOriginX(sx - dx);
            dx *= 2;
        }
        setWidth(sw + dx);
    }
    if (dy != 0) {
        if (sh + dy < 2) return h;
        if (!minYStays) setOriginY(ny);
        if (fromCenter) {
            setOriginY(sy - dy);
            dy *= 2;
        }
        setHeight(sh + dy);
    }
    // The limit of 2 is tested before the doubling, so a resize about the centre can get below it:
    // with free proportions a width of 10 and dx -5 gives 0, which is raised to 1.
    if (width() < 1) setWidth(1);
    if (height() < 1) setHeight(1);
    return h;
}

void QuartzComponent::getHandleRects(std::array<ComponentRect, 9> &rects) const {
    // The outline includes the margins, and the handles lie inside its edges. With x 100, width
    // 200 and margin 10 it runs from 90 to 310, and the right handles start at 302. Rotation is
    // not applied here; callers have to add it.
    const ComponentRect outline{originX() - marginX(), originY() - marginY(), width() + 2 * marginX(),
                                height() + 2 * marginY()};
    const float minX = outline.minX(), midX = outline.midX(), maxX = outline.maxX();
    const float minY = outline.minY(), midY = outline.midY(), maxY = outline.maxY();
    const float s = kHandleSide, half = kHandleSide / 2;
    rects[0] = outline;
    rects[1] = {minX, minY, s, s};
    rects[2] = {minX, midY - half, s, s};
    rects[3] = {minX, maxY - s, s, s};
    rects[4] = {midX - half, maxY - s, s, s};
    rects[5] = {midX - half, minY, s, s};
    rects[6] = {maxX - s, minY, s, s};
    rects[7] = {maxX - s, midY - half, s, s};
    rects[8] = {maxX - s, maxY - s, s, s};
}

int QuartzComponent::handleIndexForLocation(float x, float y) const {
    if (!visible() || !visibleInCompositionEditor()) return kNoHandle;
    std::array<ComponentRect, 9> rects;
    getHandleRects(rects);
    if (const float rotation = zRotation(); rotation != 0) {
        const float cx = rects[0].midX(), cy = rects[0].midY();
        // Turns the point back about the centre instead of turning nine rectangles, hence the
        // negative angle. At 90 degrees a point 10 above the centre in y is tested 10 to the right
        // of it in x.
        const float a = float(double(rotation) / 180.0 * -std::numbers::pi);
        const float rx = (x - cx) * std::cos(a) - (y - cy) * std::sin(a) + cx;
        const float ry = (x - cx) * std::sin(a) + (y - cy) * std::cos(a) + cy;
        x = rx;
        y = ry;
    }
    if (!rects[0].contains(x, y)) return kNoHandle;
    // On a small frame the handles overlap, and the one with the lowest number wins. A point in
    // the outline but on no handle gives 0, the body.
    for (int i = 1; i <= 8; ++i)
        if (rects[size_t(i)].contains(x, y)) return i;
    return 0;
}

// ---- rendering ----------------------------------------------------------------------------

void QuartzComponent::setupRenderer() {
    const std::shared_ptr<zuv::QCRenderer> &renderer = quartzRenderer();
    // The stored ports belong to the graph of an earlier renderer. Clearing them first leaves null
    // pointers when there is no renderer now.
    sprite_ = {};
    imageFromRenderInImage_ = false;
    if (renderer) {
        zuv::QCPatch &root = renderer->rootPatch();
        // Takes away the sprite of an earlier setup, so that a second call does not leave two of
        // them drawing.
        root.removeNode("Sprite_1");
        std::unique_ptr<zuv::QCPatch> made = renderer->makePatch("QCSprite");
        made->setKey("Sprite_1");
        zuv::QCPatch &sprite = root.addNode(std::move(made));
        sprite_.x = sprite.inputPort("inputX");
        sprite_.y = sprite.inputPort("inputY");
        sprite_.width = sprite.inputPort("inputWidth");
        sprite_.height = sprite.inputPort("inputHeight");
        sprite_.rotation = sprite.inputPort("inputRZ");
        sprite_.color = sprite.inputPort("inputColor");
        sprite_.enable = sprite.inputPort("_enable");
        // The component's image is laid over what lies behind it.
        if (zuv::QCPort *blending = sprite.inputPort("inputBlending")) blending->setValue(Value(int64_t(1)));
        zuv::QCPort *spriteImage = sprite.inputPort("inputImage");
        // The first node whose image output can be connected to the sprite supplies the picture.
        // The sprite itself is a child of the root as well and has to be passed over. Whether the
        // node is a QCRenderInImage is remembered for sizeToFit.
        for (const std::unique_ptr<zuv::QCPatch> &child : root.nodes()) {
            if (child.get() == &sprite) continue;
            sprite_.image = child->outputPort("outputImage");
            if (sprite_.image && spriteImage && root.connect(*sprite_.image, *spriteImage)) {
                imageFromRenderInImage_ = child->className() == "QCRenderInImage";
                break;
            }
        }
        // A clear node would wipe out the components already drawn into the same view, so it is
        // switched off.
        for (const std::unique_ptr<zuv::QCPatch> &child : root.nodes())
            if (child->className() == "QCClear")
                if (zuv::QCPort *enable = child->inputPort("_enable")) enable->setValue(Value(false));
    }
    if (const Composition *owner = composition(); owner && renderer && !owner->fileURL().empty())
        renderer->setUserInfoValue(Value(owner->fileURL()), zuv::kCompositionUserInfoFileKey);
    // Comes last, so that the finished graph starts with the component's values.
    setAttributeValuesOnQuartzComposition();
}

void QuartzComponent::renderForView(double time, zuv::GLContext &context, const Value &arguments) {
    if (!quartzComposition()) return;
    // A renderer is bound to one context, so a different context needs a new renderer with a
    // freshly loaded graph and a new sprite setup. renderContext_ is cleared first and set once
    // the renderer exists, so if the graph does not load, the next call tries again.
    if (&context != renderContext_) {
        setRenderer(nullptr);
        renderContext_ = nullptr;
        renderContextOwner_.reset();
        zuv::QCComposition::Ptr graph = loadCompositionGraph();
        if (!graph) return;
        renderContextOwner_ = context.shared_from_this();
        setRenderer(std::make_shared<zuv::QCRenderer>(graph, renderContextOwner_, rendererUserInfo()));
        renderContext_ = &context;
        setupRenderer();
    }
    zuv::CompositionRenderer *renderer = this->renderer();
    // The enable port stands for the whole sprite: it is null until setupRenderer has built one.
    if (!renderer || !sprite_.enable) return;
    for (Attribute *attribute : attributes())
        if (attribute->animateable() && attribute->quartzAttribute()) attribute->setValueOnRenderer(renderer);
    const ComponentRect frame = drawingFrame();
    // The sprite is placed by its centre, while the component's frame is kept by its corner.
    sprite_.x->setValue(Value(double(frame.midX())));
    sprite_.y->setValue(Value(double(frame.midY())));
    sprite_.width->setValue(Value(double(frame.width)));
    sprite_.height->setValue(Value(double(frame.height)));
    sprite_.rotation->setValue(Value(double(zRotation())));
    sprite_.color->setValue(ivrent::colorValue(1, 1, 1, opacity()));
    const bool enabled = visible() && visibleInCompositionEditor();
    // Written before the early return, so that the sprite is also off in the graph while the
    // component is hidden.
    sprite_.enable->setValue(Value(enabled));
    if (!enabled) return;
    // The composition runs on the component's own clock: at time 5 a component starting at 3 is
    // rendered at 2. The negated test turns a NaN into 0 as well as a negative time.
    double local = time - startTime();
    if (!(local >= 0)) local = 0;
    // The runtime scales y by the viewport's aspect for the composition's own
    // space; the sprite works in the caller's drawing space, so that scale is undone.
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // For a viewport of 800 by 400 this scales y by 0.5. An empty viewport is left unscaled, which
    // also avoids dividing by 0.
    if (viewport[2] > 0 && viewport[3] > 0) glScaled(1, double(viewport[3]) / double(viewport[2]), 1);
    renderer->renderAtTime(local, arguments);
    // Selected again because rendering may have left another matrix mode, and the pop has to take
    // the matrix pushed above.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void QuartzComponent::renderOverlaysForView(zuv::GLContext &) {
    if (!selected_ || !visible() || !visibleInCompositionEditor()) return;
    std::array<ComponentRect, 9> rects;
    getHandleRects(rects);
    const float cx = rects[0].midX(), cy = rects[0].midY();
    // Saves the colour and the enable switches, so that turning textures off and blending on does
    // not reach whatever is drawn next.
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The origin is moved to the centre of the outline before rotating, so the overlay turns about
    // its own centre like the sprite. For the same reason cx and cy are subtracted from the
    // vertices below.
    glTranslatef(cx, cy, 0);
    glRotatef(zRotation(), 0, 0, 1);
    glColor4f(0, 0, 0, 0.7f);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    // With texturing on, the lines and handles would be coloured by a texture and not by the flat
    // colour set above.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const ComponentRect &o = rects[0];
    glBegin(GL_LINES);
    // The first corner is repeated at the end, so that the fourth line closes the outline.
    const float corners[5][2] = {{o.minX(), o.minY()}, {o.minX(), o.maxY()}, {o.maxX(), o.maxY()}, {o.maxX(), o.minY()},
                                 {o.minX(), o.minY()}};
    for (int i = 0; i < 4; ++i) {
        glVertex2f(corners[i][0] - cx, corners[i][1] - cy);
        glVertex2f(corners[i + 1][0] - cx, corners[i + 1][1] - cy);
    }
    glEnd();
    glBegin(GL_QUADS);
    for (int i = 1; i <= 8; ++i) {
        const ComponentRect &r = rects[size_t(i)];
        glVertex2f(r.minX() - cx, r.minY() - cy);
        glVertex2f(r.minX() - cx, r.maxY() - cy);
        glVertex2f(r.maxX() - cx, r.maxY() - cy);
        glVertex2f(r.maxX() - cx, r.minY() - cy);
    }
    glEnd();
    glPopMatrix();
    glPopAttrib();
}

// ---- copy form ----------------------------------------------------------------------------

Value QuartzComponent::dictionaryWithData() const {
    Value form = AbstractComponent::dictionaryWithData();
    form["constrainProportions"] = Value(constrainProportions());
    // The same key that componentWithDictionaryData takes out again to rebuild the filters.
    // Without filters it holds an empty list.
    form["filters"] = arrayWithFiltersData();
    return form;
}

Value QuartzComponent::arrayWithFiltersData() const {
    Value::Array forms;
    for (const QuartzComponentFilter *filter : filters()) forms.push_back(filter->dictionaryWithData());
    return Value(std::move(forms));
}

// ---- lifecycle ----------------------------------------------------------------------------

void QuartzComponent::awakeFromFetch() {
    initializeAttributeObservers();
    AbstractComponent::awakeFromFetch();
}

void QuartzComponent::awakeFromSnapshotEvents(unsigned events) {
    AbstractComponent::awakeFromSnapshotEvents(events);
    initializeAttributeObservers();
}

void QuartzComponent::willTurnIntoFault() {
    // Done before the base class lets go of the object's data, because the attributes are found
    // through it and could no longer be reached afterwards.
    removeAttributeObservers();
    AbstractComponent::willTurnIntoFault();
}

void QuartzComponent::cleanUp() { removeAttributeObservers(); }

void QuartzComponent::initializeAttributeObservers() {
    ZUVManagedObjectContext *context = managedObjectContext();
    // Gives the margins to a component that came without them, for instance from an older store.
    // Both are made together, so testing for the first is enough.
    if (context && !attributeForKey("marginX")) {
        for (const auto &[key, label] : {std::pair{"marginX", "Margin X"}, std::pair{"marginY", "Margin Y"}})
            if (Attribute::Ptr margin = Attribute::attributeWithKey(key, label, Attribute::kNumber, floatValue(0), *context)) {
                margin->setValue(Value(false), "quartzAttribute");
                margin->setObject(this, "component");
            }
    }
    // Made as true, so a component that lacked the attribute looks the same as before.
    if (context && !attributeForKey("visibleInCompositionEditor"))
        if (Attribute::Ptr visible = Attribute::attributeWithKey("visibleInCompositionEditor",
                                                                 "visibleInCompositionEditor", Attribute::kBoolean,
                                                                 Value(true), *context)) {
            visible->setValue(Value(false), "quartzAttribute");
            visible->setObject(this, "component");
        }
    // The factories and the awake methods can both get here for one object. NotificationHelper
    // records the registrations, so an attribute is not observed twice and one change is not
    // reported twice.
    for (const char *key : kObservedGeometry)
        if (Attribute *attribute = attributeForKey(key))
            NotificationHelper::addObserver(*this, "currentValue", zuv::KeyValueObservingOptionNew, nullptr, *attribute);
}

// Looks the attributes up by the same keys as the registration does; a key without an attribute is
// passed over.
void QuartzComponent::removeAttributeObservers() {
    for (const char *key : kObservedGeometry)
        if (Attribute *attribute = attributeForKey(key)) NotificationHelper::removeObserver(*this, "currentValue", *attribute);
}

void QuartzComponent::observeValueForKeyPath(const std::string &keyPath, zuv::KeyValueObject &,
                                             const zuv::KeyValueChange &, void *) {
    // The observed attributes share this one key path, and a change to any of them just asks for a
    // redraw, so the object that changed need not be told apart.
    if (keyPath == "currentValue") setNeedsUpdate(true);
}

Value QuartzComponent::valueForKey(std::string_view key) const {
    if (key == "selected") return Value(selected_);
    if (key == "width") return Value(double(width()));
    if (key == "height") return Value(double(height()));
    if (key == "opacityHumanReadable") return Value(double(opacityHumanReadable()));
    if (key == "visibleInCompositionEditor") return Value(visibleInCompositionEditor());
    // The permissions are given as integers and not as yes or no, because a group of attributes
    // can also be in a mixed state.
    if (key == "permissionToMove") return Value(int64_t(permissionToMove()));
    if (key == "permissionToResize") return Value(int64_t(permissionToResize()));
    if (key == "permissionToChangeAttributes") return Value(int64_t(permissionToChangeAttributes()));
    return AbstractComponent::valueForKey(key);
}

// Sends a key to the matching setter here or on to the base class. The editor visibility is an
// attribute too, but is exempt from the first test, because its own setter also asks for a redraw.
// A key handled here gives true even if the setter found no attribute to change.
bool QuartzComponent::setValueForKey(const Value &value, std::string_view key) {
    // A published input of the same name keeps its key.
    if (key != "visibleInCompositionEditor" && attributeForKey(key)) return AbstractComponent::setValueForKey(value, key);
    if (key == "opacityHumanReadable") setOpacityHumanReadable(float(value.toReal()));
    else if (key == "visibleInCompositionEditor") setVisibleInCompositionEditor(value.toBool());
    else if (key == "permissionToMove") setPermissionToMove(int(value.toInteger()));
    else if (key == "permissionToResize") setPermissionToResize(int(value.toInteger()));
    else if (key == "permissionToChangeAttributes") setPermissionToChangeAttributes(int(value.toInteger()));
    else if (key == "duration") setDuration(value.toReal());
    else return AbstractComponent::setValueForKey(value, key);
    return true;
}

std::vector<std::string> QuartzComponent::keyPathsForValuesAffectingValueForKey(std::string_view key) const {
    if (key == "children") return {"filters"};
    // The two opacity keys name each other, so a change made through either one is also reported
    // for the other.
    if (key == "opacity") return {"opacityHumanReadable"};
    if (key == "opacityHumanReadable") return {"opacity"};
    return AbstractComponent::keyPathsForValuesAffectingValueForKey(key);
}
