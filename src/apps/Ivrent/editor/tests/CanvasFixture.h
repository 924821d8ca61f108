// A PAL document with components of plain colours for the canvas's tests,
// and mouse and key events sent to a widget.
#pragma once

#include "apps/Ivrent/model/tests/ComponentFiles.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/editor/CompositionView.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <memory>
#include <string>

// Members are destroyed in reverse order, so the document goes before the temporary folders that
// hold its components' files.
struct CanvasDocument {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    CompositionDocument document;

    CanvasDocument() { document.emptyDocumentWithResolution(VideoResolution::videoResolutionForBroadcastMode("SD PAL")); }
    // Runs while all members are alive, so every component is cleaned up before the document is
    // torn down.
    ~CanvasDocument() {
        for (QuartzComponent *c : composition().componentArray()) c->cleanUp();
    }
    Composition &composition() { return *document.composition(); }

    // A component of one colour at the frame, added on top (and selected alone).
    QuartzComponent *add(const std::string &name, const zuv::Value &colour, ComponentRect frame) {
        const std::string path = componentfiles::write(
            folder.file(name), componentfiles::colouredImageBehindAClear(colour, componentfiles::color(0, 0, 1)));
        std::vector<std::string> warnings;
        auto made = QuartzComponent::componentWithQuartzCompositionFile(path, composition(), nullptr, &warnings);
        // A file that fails to load gives null and leaves the composition unchanged; the warnings
        // are dropped, so callers have to check the pointer.
        if (!made) return nullptr;
        composition().addComponent(*made);
        made->setOriginX(frame.x);
        made->setOriginY(frame.y);
        made->setWidth(frame.width);
        made->setHeight(frame.height);
        return made.get();
    }
};

// The widget point (top-down) of a drawing-space point on the canvas.
inline QPointF widgetPoint(const CompositionView &view, float x, float y) {
    // Canvas points count y from the bottom edge and widgets from the top: in a view 800 high, a
    // canvas y of 300 becomes 500.
    const ivrent::canvas::Point p = view.canvasPointFromDrawing({x, y});
    return QPointF(p.x, view.height() - p.y);
}

inline void sendMouse(QWidget &widget, QEvent::Type type, const QPointF &at, Qt::KeyboardModifiers modifiers = {}) {
    // Qt names no button as the cause of a move but lists those held, so a move sent here is
    // always a left drag. A release names the left button while none is held any more.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, modifiers);
    QCoreApplication::sendEvent(&widget, &event);
}

// Sends the press alone, without text or a release, so it reaches only handlers that go by the key
// code.
inline void sendKey(QWidget &widget, int key, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&widget, &event);
}
