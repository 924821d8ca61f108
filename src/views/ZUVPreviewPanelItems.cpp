/*
 * Hands an outline's collected files to the shared panel, which calls back into these methods from
 * updateController when control begins and from closing when it ends.
 */
#include "ZUVPreviewPanelItems.h"

void ZUVPreviewPanelItems::togglePreviewPanel(QWidget *view, bool hasSelection) {
    ZUVPreviewPanel *panel = ZUVPreviewPanel::sharedPreviewPanel();
    if (panel->isVisible()) {
        panel->performClose();
    } else if (hasSelection) {
        panel->updateController(view);
        panel->makeKeyAndOrderFront();
    }
}

void ZUVPreviewPanelItems::beginPreviewPanelControl(ZUVPreviewPanel &panel) {
    qlItems_.clear();
    qlSourceRect_ = QRect();
    collectPreviewItems(qlItems_, qlSourceRect_);
    // Set before the data source, whose setter reloads the panel at once and may lead listeners to
    // ask for the rectangle.
    panel.setDelegate(this);
    panel.setDataSource(this);
}

void ZUVPreviewPanelItems::endPreviewPanelControl(ZUVPreviewPanel &panel) {
    if (panel.dataSource() == this) panel.setDataSource(nullptr);
    if (panel.delegate() == this) panel.setDelegate(nullptr);
}

QUrl ZUVPreviewPanelItems::previewItemAtIndex(ZUVPreviewPanel &, int index) {
    return index >= 0 && size_t(index) < qlItems_.size() ? qlItems_[size_t(index)] : QUrl();
}
