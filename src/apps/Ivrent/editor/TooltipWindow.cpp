/*
 * Keeps one parentless window with a single label, which callers reach through sharedWindow. The
 * centring in updateTipWithString reads the current width, so setSize has to come first.
 */
#include "apps/Ivrent/editor/TooltipWindow.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

#include "guikit2/ZUVGUIKit2.h"

TooltipWindow &TooltipWindow::sharedWindow() {
    // QPointer goes null if the window is destroyed, so the next call makes a new one instead of
    // returning a dangling reference.
    static QPointer<TooltipWindow> window;
    if (!window) window = new TooltipWindow;
    return *window;
}

TooltipWindow::TooltipWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(0.9);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(1.0f, 0.96f, 0.76f, 1.0f));
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    label_ = new QLabel(" ", this);
    label_->setAlignment(Qt::AlignCenter);
    QFont font = label_->font();
    font.setPointSizeF(ZUVGUIKit2::smallControlFontSize);
    label_->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    // The window has no parent to hide with, so it hides itself once the application is no longer
    // active.
    QObject::connect(qApp, &QApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) hide();
    });
}

void TooltipWindow::setSize(int width, int height) { setFixedSize(width, height); }

void TooltipWindow::updateTipWithString(const QString &text, QPoint globalPoint, int fixedY) {
    label_->setText(text);
    // With a width of 80 and a point at x 500 the left edge lands at 460; a fixedY of 0 or less
    // follows the point's y.
    move(globalPoint.x() - width() / 2, fixedY > 0 ? fixedY : globalPoint.y());
}

void TooltipWindow::showTooltip() {
    show();
    raise();
}

void TooltipWindow::hideTooltip() { hide(); }

QString TooltipWindow::text() const { return label_->text(); }
