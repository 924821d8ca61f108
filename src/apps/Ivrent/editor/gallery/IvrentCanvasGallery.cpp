// The designer's canvas in a window: a PAL document at half size with two
// components (yellow at 100, 100, 200 x 100 and green at 400, 300,
// 150 x 150), a horizontal guide at 250 and the safe areas shown.
// "-page Canvas" opens it; "-screenshot <file>" writes the window's picture.
// "-page Timeline": the component timeline of an 8 s document of two
// components, A from 1 to 4 s (on top, expanded, its "originX" key-framed at
// 1.5 and 3 s) and B from 2 to 6 s, with the editor time at 5 s.
// "-page Inspector": the inspector of a selected component with the inputs
// "Amount" (2.5) and "Text_Line" ("Hello") besides its geometry at 100, 50.
#include "apps/Ivrent/model/tests/ComponentFiles.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/editor/CompositionView.h"
#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/editor/InspectorController.h"
#include "apps/Ivrent/editor/TimelineView.h"
#include "platform/gui/ZUVGallery.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

QuartzComponent *addComponent(Composition &composition, const std::string &file, const zuv::Value &colour,
                              ComponentRect frame) {
    componentfiles::write(file, componentfiles::colouredImageBehindAClear(colour, componentfiles::color(0, 0, 1)));
    std::vector<std::string> warnings;
    auto component = QuartzComponent::componentWithQuartzCompositionFile(file, composition, nullptr, &warnings);
    if (!component) return nullptr;
    composition.addComponent(*component);
    component->setOriginX(frame.x);
    component->setOriginY(frame.y);
    component->setWidth(frame.width);
    component->setHeight(frame.height);
    return component.get();
}

// A window of the title holding the view alone.
QWidget *pageWindow(const char *title, QWidget *view, QSize size) {
    auto *window = new QWidget;
    window->setWindowTitle(title);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window->resize(size);
    return window;
}

QWidget *canvasWindow() {
    static QTemporaryDir folder;
    static auto &document = *new CompositionDocument; // lives as long as the program
    document.emptyDocumentWithResolution(VideoResolution::videoResolutionForBroadcastMode("SD PAL"));
    Composition &composition = *document.composition();
    const std::string base = folder.path().toStdString();
    addComponent(composition, base + "/Yellow.qtz", componentfiles::color(1, 1, 0), {100, 100, 200, 100});
    addComponent(composition, base + "/Green.qtz", componentfiles::color(0, 1, 0), {400, 300, 150, 150});
    composition.clearSelection();
    composition.addRulerAtPosition(250, true);
    composition.setValue(zuv::Value(true), "showsSafeZones");
    composition.setZoomMode(50);

    auto *scroll = new ZoomScrollView;
    scroll->setDocumentView(new CompositionView(document));
    return pageWindow("Canvas", scroll, QSize(600, 450));
}

QWidget *timelineWindow() {
    static QTemporaryDir folder;
    static auto &document = *new CompositionDocument; // lives as long as the program
    document.emptyDocumentWithResolution(VideoResolution::videoResolutionForBroadcastMode("SD PAL"));
    Composition &composition = *document.composition();
    composition.setDuration(8);
    const std::string base = folder.path().toStdString();
    QuartzComponent *b = addComponent(composition, base + "/B.qtz", componentfiles::color(0, 1, 0), {0, 0, 100, 100});
    QuartzComponent *a = addComponent(composition, base + "/A.qtz", componentfiles::color(1, 1, 0), {0, 0, 100, 100});
    if (!a || !b) return nullptr;
    a->setStartTime(1);
    a->setEndTime(4);
    b->setStartTime(2);
    b->setEndTime(6);
    Attribute *x = a->attributeForKey("originX");
    x->setAnimateable(true);
    x->setValue(zuv::Value(), "values");
    x->setValueForTimepoint(zuv::Value(0.0), 1.5);
    x->setValueForTimepoint(zuv::Value(100.0), 3);
    a->setExpanded(true);
    composition.clearSelection();
    composition.setEditorTimepoint(5);

    return pageWindow("Timeline", new TimelineView(document), QSize(1050, 260));
}

QWidget *inspectorWindow() {
    static QTemporaryDir folder;
    static auto &document = *new CompositionDocument; // lives as long as the program
    document.emptyDocumentWithResolution(VideoResolution::videoResolutionForBroadcastMode("SD PAL"));
    Composition &composition = *document.composition();
    QuartzComponent *a = addComponent(composition, folder.path().toStdString() + "/A.qtz",
                                      componentfiles::color(1, 0, 0), {100, 50, 200, 100});
    if (!a) return nullptr;
    ZUVManagedObjectContext &context = *composition.managedObjectContext();
    Attribute::attributeWithKey("Amount", "Amount", Attribute::kNumber, zuv::Value(2.5), context)->setObject(a, "component");
    Attribute::attributeWithKey("Text_Line", "Text_Line", Attribute::kString, zuv::Value("Hello"), context)
        ->setObject(a, "component");
    composition.clearSelection();
    a->setSelected(true);

    return pageWindow("Inspector", new ivrent::InspectorController(document), QSize(320, 780));
}

} // namespace

int main(int argc, char **argv) {
    return zuv::gui::galleryMain(argc, argv,
                                 {{"Canvas", canvasWindow}, {"Timeline", timelineWindow}, {"Inspector", inspectorWindow}});
}
