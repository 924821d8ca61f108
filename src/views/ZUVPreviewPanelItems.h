// ZUVPreviewPanelItems: what an outline does to fill the shared preview panel
// from its selection. When it begins controlling the panel it collects the
// items (file URLs) and the rectangle on the screen they zoom from, once, and
// answers the panel from them until its control ends.
#pragma once

#include "ZUVPreviewPanel.h"
#include "zuv_export.h"

#include <QRect>
#include <QUrl>

#include <vector>

class QWidget;

class ZUV_EXPORT ZUVPreviewPanelItems : public ZUVPreviewPanelController,
                                        public ZUVPreviewPanelDataSource,
                                        public ZUVPreviewPanelDelegate {
  public:
    // Space: closes the shared panel when it shows, else, when the view has
    // something selected, gives the panel to the view and shows it.
    static void togglePreviewPanel(QWidget *view, bool hasSelection);

    const std::vector<QUrl> &quickLookItems() const { return qlItems_; }

    bool acceptsPreviewPanelControl(ZUVPreviewPanel &) override { return true; }
    void beginPreviewPanelControl(ZUVPreviewPanel &panel) override;
    void endPreviewPanelControl(ZUVPreviewPanel &panel) override;
    int numberOfPreviewItemsInPreviewPanel(ZUVPreviewPanel &) override { return int(qlItems_.size()); }
    QUrl previewItemAtIndex(ZUVPreviewPanel &, int index) override;
    // One rectangle for every item.
    QRect sourceFrameOnScreenForPreviewItem(ZUVPreviewPanel &, const QUrl &) override { return qlSourceRect_; }

  protected:
    // The items to show, in order, and the rectangle on the screen they zoom from.
    virtual void collectPreviewItems(std::vector<QUrl> &items, QRect &sourceRect) = 0;

  private:
    std::vector<QUrl> qlItems_;
    QRect qlSourceRect_;
};
