// The one controller the alignment menu items and palette reach the main
// document's alignment through: items tagged 0 to 5 align (the same mode),
// items tagged 6 to 11 distribute (tags 6, 7, 8 the vertical modes 9, 10,
// 11; tags 9, 10, 11 the horizontal modes 6, 7, 8). Shift held aligns to
// the component selected first. Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include <functional>
#include <optional>

class CompositionDocument;

class ZUV_EXPORT alignmentController {
  public:
    static alignmentController &sharedAlignmentController();
    // The main window's document; none without one.
    CompositionDocument *mainDocument() const { return mainDocument_ ? mainDocument_() : nullptr; }
    void setMainDocumentProvider(std::function<CompositionDocument *()> provider) { mainDocument_ = std::move(provider); }

    // The mode of an item's tag; none for tags the command does not take.
    static std::optional<unsigned> alignModeForTag(int tag);
    static std::optional<unsigned> distributeModeForTag(int tag);

    // The main document aligns with the mode, anchored while Shift is held.
    void callDocumentAlign(unsigned mode);
    void align(int senderTag);
    void distribute(int senderTag);

  private:
    alignmentController() = default;
    std::function<CompositionDocument *()> mainDocument_;
};
