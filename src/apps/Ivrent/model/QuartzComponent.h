// A component on the canvas: a composition file with its attributes, a span,
// a frame kept in nine geometry attributes, a stacking level (0 is the back),
// a selection flag, permissions and image filters.
//
// Geometry is in canvas pixels of the composition's drawing space (origin at
// the bottom-left, y upwards): the frame's minimum corner, its size, a
// rotation in degrees about its centre and margins around it. The handles of
// the selection overlay lie in the outline (the frame grown by the margins):
// 1 min-X/min-Y, 2 min-X edge, 3 min-X/max-Y, 4 max-Y edge, 5 min-Y edge,
// 6 max-X/min-Y, 7 max-X edge, 8 max-X/max-Y; a hit test answers 1 to 8 for
// a handle, 0 for the body and 9 for nothing.
//
// The component draws itself through its own renderer, made once per GL
// context it is drawn on: a sprite "Sprite_1" added to the running graph
// draws the composition's first image at the frame, and the graph's Clear
// patches are disabled so that a component never clears what lies behind it.
// Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include "apps/Ivrent/model/AbstractComponent.h"
#include "platform/gl/ZUVGLContext.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class QuartzComponentFilter;

struct ComponentRect {
    float x = 0, y = 0, width = 0, height = 0;
    float minX() const { return x; }
    float minY() const { return y; }
    float maxX() const { return x + width; }
    float maxY() const { return y + height; }
    float midX() const { return x + width * 0.5f; }
    float midY() const { return y + height * 0.5f; }
    // The min edges belong to the rectangle, the max edges do not.
    bool contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool operator==(const ComponentRect &) const = default;
};

class ZUV_EXPORT QuartzComponent : public AbstractComponent {
  public:
    ~QuartzComponent() override;

    // ---- creation ----
    // initWithQuartzCompositionFile:composition:inputValues:warnings: a new
    // component of the composition's context (not yet added to it); none,
    // with the warning "Could not load composition \"<path>\"", when the file
    // does not load. A composition without "outputImage" is wrapped.
    static std::shared_ptr<QuartzComponent> componentWithQuartzCompositionFile(
        const std::string &path, Composition &composition, const zuv::Value::Dictionary *inputValues,
        std::vector<std::string> *warnings);
    // The wrapper of a composition that publishes no image: its nodes in a
    // Render In Image patch, written to the cache folder as "<name>-Wrapped.qtz".
    // Empty when the file cannot be read or the wrapper not written.
    static std::string compositionWrappedWithRenderInImageForFile(const std::string &path, float documentWidth,
                                                                  float documentHeight);
    // initWithDictionaryData:composition: a pasted component lying exactly over the copied one.
    static std::shared_ptr<QuartzComponent> componentWithDictionaryData(const zuv::Value &data,
                                                                        Composition &composition);
    bool shallCreateAttributeForKey(const std::string &key) const override;

    // ---- state ----
    double renderTimepoint() const override;
    unsigned zLevel() const { return unsigned(valueForKey("zLevel").toInteger()); }
    void setZLevel(unsigned level);
    int zLevelComparison(const QuartzComponent &other) const;
    int zLevelInverseComparison(const QuartzComponent &other) const { return -zLevelComparison(other); }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool constrainProportions() const { return valueForKey("constrainProportions").toBool(); }
    void setConstrainProportions(bool on) { setValue(zuv::Value(on), "constrainProportions"); }
    std::vector<QuartzComponentFilter *> filters() const;

    float originX() const { return number("originX"); }
    float originY() const { return number("originY"); }
    float width() const { return number("inputWidth"); }
    float height() const { return number("inputHeight"); }
    float opacity() const { return number("opacity"); }
    float zRotation() const { return number("zRotation"); }
    float marginX() const override { return number("marginX"); }
    float marginY() const override { return number("marginY"); }
    bool visibleInCompositionEditor() const;
    void setOriginX(float x) { setNumber("originX", x); }
    void setOriginY(float y) { setNumber("originY", y); }
    void setWidth(float width);
    void setHeight(float height);
    void setOpacity(float opacity) { setNumber("opacity", opacity); }
    void setZRotation(float degrees) { setNumber("zRotation", degrees); }
    void setMarginX(float margin) { setNumber("marginX", margin); }
    void setMarginY(float margin) { setNumber("marginY", margin); }
    void setVisibleInCompositionEditor(bool visible);
    float opacityHumanReadable() const { return opacity() * 100; }
    void setOpacityHumanReadable(float value) { setOpacity(value / 100); }

    int permissionToMove() const;
    void setPermissionToMove(int value);
    int permissionToResize() const;
    void setPermissionToResize(int value);
    int permissionToChangeAttributes() const;
    void setPermissionToChangeAttributes(int value);
    std::vector<Attribute *> nonStandardAttributes() const;

    // ---- span (filters follow) ----
    void setStartTime(double seconds) override;
    void setEndTime(double seconds) override;
    double previousTimePoint(double t) const override;
    double nextTimePoint(double t) const override;
    std::vector<Attribute *> attributesWithSelectedKeyframes() const override;
    void deselectAllKeyFrames() override;
    void sendChangeNotificationForValueOfAnimateableAttributes() override;

    // ---- geometry ----
    ComponentRect drawingFrame() const { return {originX(), originY(), width(), height()}; }
    float extentH() const { return originX() + width(); }
    float extentV() const { return originY() + height(); }
    float centerH() const { return originX() + width() * 0.5f; }
    float centerV() const { return originY() + height() * 0.5f; }
    void moveByDelta(float dx, float dy);
    void moveByDeltaX(float dx) { setOriginX(originX() + dx); }
    void moveByDeltaY(float dy) { setOriginY(originY() + dy); }
    // The frame takes the size of the composition's own image, laid out for
    // a destination of the document's size (its composition's, else the given one).
    void sizeToFit(int documentWidth = 0, int documentHeight = 0);
    int resizeByMovingHandle(int handle, float px, float py, bool proportionalResize, bool resizeFromCenter,
                             const ComponentRect &startFrame);
    // Index 0 the outline, 1 to 8 the handles.
    void getHandleRects(std::array<ComponentRect, 9> &rects) const;
    int handleIndexForLocation(float x, float y) const;

    // ---- rendering ----
    void setupRenderer();
    // Draws the component at the composition time into the framebuffer the
    // caller has bound, in the caller's projection of the drawing space (one
    // unit per canvas pixel). The context is locked by the caller.
    void renderForView(double time, zuv::GLContext &context, const zuv::Value &arguments);
    void renderOverlaysForView(zuv::GLContext &context);

    // ---- copy form ----
    zuv::Value dictionaryWithData() const override;
    zuv::Value arrayWithFiltersData() const;

    // ---- lifecycle ----
    void awakeFromFetch() override;
    void awakeFromSnapshotEvents(unsigned events) override;
    void willTurnIntoFault() override;
    void initializeAttributeObservers();
    void removeAttributeObservers();
    void cleanUp();
    void observeValueForKeyPath(const std::string &keyPath, zuv::KeyValueObject &object,
                                const zuv::KeyValueChange &change, void *context) override;

    zuv::Value valueForKey(std::string_view key) const override;
    // The derived properties (opacity in per cent, the permissions, the
    // duration, the editor's visibility) are written through their setters.
    bool setValueForKey(const zuv::Value &value, std::string_view key) override;
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(std::string_view key) const override;

  protected:
    void rendererChanged() override { renderContext_ = nullptr; }

  private:
    std::vector<Attribute *> attributesForKeys(std::initializer_list<const char *> keys) const;
    // The permission to change over the group, as a tri-state.
    static int permissionOf(const std::vector<Attribute *> &group);
    float number(const char *key) const;
    void setSide(float x, const char *key, const char *otherKey, const char *otherProperty);
    void setNumber(const char *key, float value);
    void makeGeometryAttributes();

    bool selected_ = false;
    // The sprite's ports in the current renderer's graph.
    struct SpritePorts {
        zuv::QCPort *x = nullptr, *y = nullptr, *width = nullptr, *height = nullptr, *rotation = nullptr,
                    *color = nullptr, *enable = nullptr, *image = nullptr;
    } sprite_;
    bool imageFromRenderInImage_ = false;
    zuv::GLContext *renderContext_ = nullptr;
    std::shared_ptr<zuv::GLContext> renderContextOwner_;
};
