// The canvas: the composition at its broadcast size on a zoomable view, with
// its background, the components rendered through the composition runtime,
// safe areas, guides, a rubber band and a transient timecode overlay; and
// the scroll view with rulers it lives in.
//
// Three spaces, all y-up: the canvas's own (view space, which the full-size
// layers share), and the drawing space of the composition (one unit per
// composition pixel, origin at the drawing area's bottom-left corner), in
// which component frames, guides and every editing location are measured.
// The view flips once onto Qt's widget coordinates.
//
// Mouse and keys: a click takes the front component under the pointer (a
// selected component's handle wins over an unselected one's body), selects
// it (Shift or Ctrl toggle) and moves the selection once the pointer has
// moved 2 units, keeping to one axis while Shift is held and snapping the
// selection's edges to the guides while they are shown; a selected
// component's handle resizes it; on empty canvas a guide within 2 units is
// dragged (released outside the drawing area it is removed), else a rubber
// band selects. Arrow keys move the selection 1 unit, with Shift 10.
// Main thread only.
#pragma once

#include "apps/Ivrent/editor/DragUndoGroup.h"

#include "platform/base/zuv_export.h"

#include "apps/Ivrent/editor/CanvasGeometry.h"
#include "apps/Ivrent/editor/CanvasLayers.h"
#include "guikit2/ZUVGK2ScrollView.h"
#include "apps/Ivrent/editor/KeyPathObserver.h"
#include "platform/gui/ZUVLayer.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CompositionDocument;
class PSDLayerImporter;
class PSDView;
class QDialog;
class Composition;
class QuartzComponent;
class ZoomScrollView;
class QComboBox;

class ZUV_EXPORT CompositionView : public zuv::gui::LayerHostWidget {
    Q_OBJECT
  public:
    explicit CompositionView(CompositionDocument &document, QWidget *parent = nullptr);
    ~CompositionView() override;

    Composition *composition() const;
    DrawingAreaLayer *drawingAreaLayer() const { return drawingAreaLayer_.get(); }
    CompositionLayer *componentsLayer() const { return componentsLayer_.get(); }
    SafeAreasLayer *safeAreaLayer() const { return safeAreaLayer_.get(); }
    RubberBandLayer *rubberBandLayer() const { return rubberBandLayer_.get(); }
    zuv::gui::TextLayer *timecodeTextLayer() const { return timecodeTextLayer_.get(); }

    // The sample playout arguments of an edited composition (CanvasGeometry's argumentsAtTime).
    static zuv::Value argumentsAtTime(double seconds, bool playing) {
        return ivrent::canvas::argumentsAtTime(seconds, playing);
    }

    // ---- geometry ----
    float zoomFactor() const;
    float zoomedDocumentWidth() const;
    float zoomedDocumentHeight() const;
    // The bottom-left corner of the zoomed drawing area in view space.
    ivrent::canvas::Point drawingAreaOrigin() const;
    ivrent::canvas::Point drawingPointFromCanvas(ivrent::canvas::Point point) const;
    ivrent::canvas::Point canvasPointFromDrawing(ivrent::canvas::Point point) const;
    // The size of the area the canvas is seen through (its scroll view's clip view, else itself).
    ivrent::canvas::Size clipSize() const;
    // Follows a zoom change: the canvas's size in its scroll view, the layers, the rulers.
    void updateBoundsForZoom();
    // Both rulers count from the drawing area's bottom-left corner in composition pixels, the vertical one upward.
    void setRulerOffsets();
    // A double click in a ruler adds a guide there: in the vertical ruler a
    // horizontal one at the click's height, in the horizontal ruler a vertical
    // one at its place across.
    void rulerViewHandleMouseDown(zuv::gui::RulerView &ruler, const QMouseEvent &event);
    // Keeps the timecode overlay centred at the top of the visible part (a y-up rectangle of the view).
    bool scrolledDocumentRect(const QRectF &visible);
    bool showTimecode() const { return showTimecode_; }
    void setShowTimecode(bool show);
    void hideTimecode() { setShowTimecode(false); }
    // Stops following the model; the document sends it when its window closes.
    void cleanUp();

    // ---- editing ----
    std::vector<QuartzComponent *> selectedComponents() const;
    void moveSelectedComponentsByDelta(float dx, float dy);
    void togglePlay();
    void moveSelectedComponentsBackward() ;
    void moveSelectedComponentsForward();
    void removeSelectedComponents();

    // ---- drop, import and toolbar components (CanvasDrop.cpp) ----
    // Each file becomes a component: a composition as itself (its warnings
    // in the "Import Composition" alert), an image as the standard
    // "ImageComponent", a movie as "MovieComponent"; a ".psd" goes through
    // the import sheet unless the command key is held. False when any path
    // made nothing; the others are added all the same.
    bool addComponentsFromPaths(const std::vector<std::string> &paths, bool commandKeyPressed);
    // The extension is "psd" (case matters).
    static bool isPSDFile(const std::string &path);
    // The picture of an image file as a model value, within the limits of untrusted pictures.
    static std::optional<zuv::Value> imageObjectForImageAtPath(const std::string &path);
    // The toolbar's ready-made components (the resource "ToolbarComponents"), read once.
    static const zuv::Value::Array &toolbarComponents();
    // A toolbar entry: a plain composition is added at once; an image or a
    // movie entry asks for its file first (chooseFile answers it, none when cancelled).
    void addToolbarComponent(const zuv::Value &entry);
    std::function<std::optional<std::string>(const std::string &startKey, bool images)> chooseFile;
    // The end of the toolbar's open panel (code 1: OK) with the chosen file and its context.
    void openPanelDidEnd(int code, const std::string &path, const zuv::Value &context);

    // Opens the layered-image import sheet; false, logged, when the file cannot be read.
    bool importPSDFile(const std::string &path, const std::string &qtzFile);
    bool importPSDLayersAsSeperateComponents() const { return importPSDLayersAsSeperateComponents_; }
    void setImportPSDLayersAsSeperateComponents(bool separate) { importPSDLayersAsSeperateComponents_ = separate; }
    bool importAllPSDLayer() const { return importAllPSDLayer_; }
    // Off shows every layer of the importer.
    void setImportAllPSDLayer(bool all);
    const std::shared_ptr<PSDLayerImporter> &psdImporter() const { return psdImporter_; }
    QDialog *psdImportPanel() const;
    PSDView *psdView() const;
    void doPSDImport();
    void cancelPSDImport();
    void psdImportSheetDidEnd(int code);

  protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    enum class Drag { None, Move, Resize, Guide, RubberBand };
    ZoomScrollView *scrollView() const;
    void layoutLayers();
    void observeComponents();
    void modelChanged(const std::string &keyPath);
    ivrent::canvas::Point drawingLocation(const QMouseEvent &event) const;
    ivrent::canvas::Point viewLocation(const QMouseEvent &event) const;
    std::vector<ivrent::canvas::Guide> guides() const;
    void setCursorForHits(ivrent::canvas::Point drawingPoint);
    void autoscroll(const QMouseEvent &event);
    void finishRubberBand();

    CompositionDocument &document_;
    std::unique_ptr<KeyPathObserver> observer_;
    std::set<QuartzComponent *> observedComponents_;
    std::shared_ptr<zuv::gui::Layer> coreLayer_;
    std::shared_ptr<DrawingAreaLayer> drawingAreaLayer_;
    std::shared_ptr<CompositionLayer> componentsLayer_;
    std::shared_ptr<SafeAreasLayer> safeAreaLayer_;
    std::shared_ptr<RubberBandLayer> rubberBandLayer_;
    std::shared_ptr<zuv::gui::TextLayer> timecodeTextLayer_;
    bool showTimecode_ = false;
    QTimer hideTimecodeTimer_;
    bool cleanedUp_ = false;
    bool importPSDLayersAsSeperateComponents_ = true;
    bool importAllPSDLayer_ = false;
    std::shared_ptr<PSDLayerImporter> psdImporter_;
    std::string psdCompositionPath_;
    QDialog *psdImportPanel_ = nullptr;
    PSDView *psdView_ = nullptr;

    // The drag from press to release.
    struct DragState {
        Drag kind = Drag::None;
        ivrent::canvas::Point start;       // drawing space (view space for the rubber band)
        uint32_t modifiers = 0;            // at the press
        std::vector<QuartzComponent *> components;
        std::vector<ComponentRect> startFrames;
        ComponentRect selectionUnion;
        ivrent::canvas::MoveDrag move;
        QuartzComponent *resized = nullptr;
        int handle = 9;
        size_t guide = 0;
        bool guideOutside = false;
        QCursor cursorBefore;
    } drag_;
    DragUndoGroup dragUndo_;
};

// The scroll view the canvas lives in: rulers along both sides, the canvas
// never smaller than the visible area and with a margin around a drawing
// area at least as large; a fitted zoom re-fits when the view's size changes.
// The zoom pop-up beside the horizontal scroller shows the composition's
// zoom mode and sets the one chosen; it goes out of sight when the scroller
// would keep no more than kMinimumScrollerWidth beside it.
class ZUV_EXPORT ZoomScrollView : public ZUVGK2ScrollView {
    Q_OBJECT
  public:
    // The zoom modes offered, in order: 0 fits the drawing area into the view, the others are percentages.
    static constexpr int kZoomModes[] = {0, 25, 50, 75, 100, 150, 200, 400};
    static constexpr int kMinimumScrollerWidth = 72;
    // "Fit" for 0, else the percentage ("150%").
    static QString zoomModeTitle(int mode);

    explicit ZoomScrollView(QWidget *parent = nullptr);
    void setDocumentView(CompositionView *view);
    CompositionView *documentView() const { return view_; }
    QComboBox *zoomPopup() const { return zoomPopup_; }
    // Sizes the canvas for its zoom, and shows the zoom in the pop-up.
    void updateDocumentView();
    // The visible part of the canvas, y-up in the canvas's space.
    QRectF visibleDocumentRect() const;

  protected:
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    // Follows a change of the visible area's size.
    void visibleSizeChanged();
    // The pop-up in sight only while the scroller keeps enough room beside it.
    void placeZoomPopup();
    CompositionView *view_ = nullptr;
    QComboBox *zoomPopup_ = nullptr;
};
