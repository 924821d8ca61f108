#include "AutomatorTablePopupCellView.h"

#include <QHBoxLayout>
#include <QPixmap>

AutomatorTablePopupCellView::AutomatorTablePopupCellView(const QString &identifier, QWidget *parent)
    : QWidget(parent) {
    setObjectName(identifier);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    setAutoFillBackground(false);
}

QLabel *AutomatorTablePopupCellView::imageView() {
    if (!imageView_) {
        imageView_ = new QLabel(this);
        imageView_->setObjectName("imageView");
        static_cast<QHBoxLayout *>(layout())->insertWidget(0, imageView_);
    }
    return imageView_;
}

QLabel *AutomatorTablePopupCellView::textField() {
    if (!textField_) {
        textField_ = new QLabel(this);
        textField_->setObjectName("textField");
        textField_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        static_cast<QHBoxLayout *>(layout())->insertWidget(imageView_ ? 1 : 0, textField_, 1);
    }
    return textField_;
}

QComboBox *AutomatorTablePopupCellView::popupButton() {
    if (!popupButton_) {
        popupButton_ = new QComboBox(this);
        popupButton_->setObjectName("popupButton");
        popupButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        layout()->addWidget(popupButton_);
    }
    return popupButton_;
}

QPushButton *AutomatorTablePopupCellView::button() {
    if (!button_) {
        button_ = new QPushButton(this);
        button_->setObjectName("button");
        button_->setFlat(true);
        layout()->addWidget(button_);
    }
    return button_;
}

void AutomatorTablePopupCellView::setImage(const QImage &image) {
    image_ = image;
    QLabel *view = imageView();
    view->setPixmap(QPixmap::fromImage(image));
    view->setVisible(!image.isNull());
}

void AutomatorTablePopupCellView::setText(const QString &text) { textField()->setText(text); }

void AutomatorTablePopupCellView::setTextColor(const QColor &color) {
    textColor_ = color;
    QPalette palette = textField()->palette();
    palette.setColor(QPalette::WindowText, color);
    textField_->setPalette(palette);
}
