/*
 * Keeps a single QColorDialog and lends it to one widget at a time. Opening cuts the previous
 * widget's report connection before making the new one, so a colour change reaches at most one
 * owner's function.
 */
#include "platform/gui/ZUVColorPanel.h"

#include <QColorDialog>
#include <QPointer>

namespace zuv::gui {

namespace {

QPointer<QColorDialog> gPanel;
QPointer<QWidget> gOwner;
QMetaObject::Connection gReport;

} // namespace

QColorDialog *ColorPanel::shared() {
    if (!gPanel) {
        gPanel = new QColorDialog;
        gPanel->setOption(QColorDialog::DontUseNativeDialog, true);
        gPanel->setOption(QColorDialog::NoButtons, true);
        gPanel->setOption(QColorDialog::ShowAlphaChannel, true);
        gPanel->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    return gPanel;
}

QWidget *ColorPanel::owner() { return gOwner; }

void ColorPanel::open(QWidget *owner, const QColor &color, std::function<void(const QColor &)> colorChanged) {
    QColorDialog *panel = shared();
    QObject::disconnect(gReport);
    gOwner = owner;
    // The old report is already cut; the block keeps other listeners on the shared dialog from
    // taking the starting colour for a choice.
    panel->blockSignals(true);
    panel->setCurrentColor(color);
    panel->blockSignals(false);
    // Tied to the owner, so that a report never reaches a widget that is gone.
    gReport = QObject::connect(panel, &QColorDialog::currentColorChanged, owner, std::move(colorChanged));
    panel->show();
    panel->raise();
}

void ColorPanel::release(QWidget *owner) {
    // A widget that lost the panel to another must not close it.
    if (!owner || gOwner != owner) return;
    QObject::disconnect(gReport);
    gOwner = nullptr;
    if (gPanel) gPanel->hide();
}

} // namespace zuv::gui
