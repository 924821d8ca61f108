/*
 * Turns the tag of a menu or palette item into a mode and hands it to the main document's
 * composition, which does the arranging. align and distribute ignore tags outside their ranges, so
 * a wrong tag changes nothing. Without a document or composition the call also ends quietly.
 */
#include "apps/Ivrent/editor/AlignmentController.h"

#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/CompositionDocument.h"

#include <QGuiApplication>

alignmentController &alignmentController::sharedAlignmentController() {
    static alignmentController shared;
    return shared;
}

std::optional<unsigned> alignmentController::alignModeForTag(int tag) {
    if (tag >= 0 && tag <= 5) return unsigned(tag);
    return std::nullopt;
}

std::optional<unsigned> alignmentController::distributeModeForTag(int tag) {
    // Tag 7 gives mode 10 here; tag 10 gives mode 7 below.
    if (tag >= 6 && tag <= 8) return unsigned(tag + 3);
    if (tag >= 9 && tag <= 11) return unsigned(tag - 3);
    return std::nullopt;
}

void alignmentController::callDocumentAlign(unsigned mode) {
    CompositionDocument *document = mainDocument();
    if (!document || !document->composition()) return;
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    document->composition()->doAlignComponents(mode, shift);
}

void alignmentController::align(int senderTag) {
    if (const auto mode = alignModeForTag(senderTag)) callDocumentAlign(*mode);
}

void alignmentController::distribute(int senderTag) {
    if (const auto mode = distributeModeForTag(senderTag)) callDocumentAlign(*mode);
}
