#include "apps/QuorvanePreferences/ZUVPreferencesSACellView.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>

ZUVPreferencesSACellView::ZUVPreferencesSACellView(bool withPath, QWidget *parent)
    : QWidget(parent), checkButton_(new QCheckBox(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(checkButton_);
    if (withPath) {
        pathControl_ = new QPushButton(this);
        pathControl_->setFlat(true);
        pathControl_->setStyleSheet("text-align: left");
        layout->addWidget(pathControl_, 1);
    } else {
        layout->addStretch(1);
    }
}

void ZUVPreferencesSACellView::setPath(const QString &path) {
    path_ = path;
    if (!pathControl_) return;
    // Like a path control: the folder's name, its whole path as the tip.
    const QString name = QFileInfo(path).fileName();
    pathControl_->setText(name.isEmpty() ? path : name);
    pathControl_->setToolTip(path);
}
