/*
 * Draws a skinned search box around a frameless text field and passes what the user types to an
 * optional delegate. A keystroke goes through controlTextDidChange to update, which first brings
 * the cancel state in line with the text and then reports the search. setStringValue changes the
 * same state but tells the delegate nothing. The cancel state picks the background and, together
 * with the waiting state, decides whether the cancel icon is drawn.
 */
#include "shell/TextSearchField.h"

#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVStretchedBitmap.h"
#include "guikit/ZUVTextField.h"

#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>

#include <cmath>

TextSearchFieldDelegate::~TextSearchFieldDelegate() = default;

TextSearchField::TextSearchField(QWidget *parent) : QWidget(parent) {
    resize(160, 23);
    awakeFromNib();
}

TextSearchField::~TextSearchField() = default;

void TextSearchField::awakeFromNib() {
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    backgroundImage_ = skin.stretchedBitmapWithName("SunkenRounded");
    backgroundActiveImage_ = skin.stretchedBitmapWithName("SunkenRoundedBlue");
    searchIcon_ = skin.bitmapWithName("SearchIcon");
    cancelIcon_ = skin.bitmapWithName("SearchCancelIcon");

    textField_ = new ZUVTextField(this);
    textField_->setDrawsOwnBackground(false);
    textField_->setFrame(false);
    QPalette palette = textField_->palette();
    palette.setColor(QPalette::Text, skin.colors().text1());
    palette.setColor(QPalette::Base, Qt::transparent);
    textField_->setPalette(palette);
    // textEdited fires for the user's typing only. Text set or cleared by code does not come back
    // through here, so those paths bring the cancel state up to date themselves.
    connect(textField_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    // Qt emits this when Return is pressed and also when the field loses the focus, so the
    // delegate hears of both.
    connect(textField_, &QLineEdit::editingFinished, this, [this] { enterEnd(); });

    // A spinning indicator: a bar without range, shown only while it runs.
    progressIndicator_ = new QProgressBar(this);
    progressIndicator_->setRange(0, 0);
    progressIndicator_->setTextVisible(false);
    progressIndicator_->hide();
    placeSubviews();
}

void TextSearchField::placeSubviews() {
    if (!textField_) return;
    // The text field 25 in from the left, 3 up from the bottom, 17 high.
    textField_->setGeometry(25, height() - 3 - 17, std::max(0, width() - 50), 17);
    // In a box of 160 by 23 the text field is 110 wide at (25, 3) and the indicator sits at (140,
    // 4).
    progressIndicator_->setGeometry(width() - 20, height() - 3 - 16, 16, 16);
}

void TextSearchField::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeSubviews();
}

void TextSearchField::setStringValue(const QString &text) {
    textField_->setText(text);
    updateCancelWithValue(text);
}

QString TextSearchField::stringValue() const {
    return textField_->text();
}

void TextSearchField::setIsWaiting(bool waiting) {
    if (waiting == isWaiting_) return;
    isWaiting_ = waiting;
    progressIndicator_->setVisible(waiting);
    // The class must be named here: the plain update() of this class would report a search to the
    // delegate instead of repainting.
    QWidget::update();
}

void TextSearchField::update() {
    const QString text = textField_->text();
    updateCancelWithValue(text);
    if (delegate_) delegate_->searchFieldSetSearch(*this, text.isEmpty() ? std::nullopt : std::optional(text));
}

bool TextSearchField::updateCancelWithValue(const std::optional<QString> &value) {
    const bool hasCancel = value && !value->isEmpty();
    if (hasCancel != hasCancel_) {
        hasCancel_ = hasCancel;
        QWidget::update();
    }
    return hasCancel_;
}

void TextSearchField::enterEnd() {
    if (delegate_) delegate_->searchFieldDidEnter(*this);
}

void TextSearchField::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (const auto &background = currentBackground()) background->drawInContext(painter, QRectF(rect()));
    // Centres an icon on a whole pixel: 23 high with an icon of 16 gives 3.5, rounded to 4.
    const auto iconY = [this](const QImage &icon) { return double(std::lround((height() - icon.height()) / 2.0)); };
    if (!searchIcon_.isNull()) painter.drawImage(QPointF(9, iconY(searchIcon_)), searchIcon_);
    if (drawsCancelIcon() && !cancelIcon_.isNull())
        painter.drawImage(QPointF(width() - kIconArea, iconY(cancelIcon_)), cancelIcon_);
}

void TextSearchField::mousePressEvent(QMouseEvent *event) {
    const QPointF point = event->position();
    if (point.x() <= kIconArea) {
        if (delegate_) delegate_->searchFieldSelectSearchFieldAtPoint(*this, point);
    } else if (hasCancel_ && point.x() >= width() - kIconArea) {
        // The area acts while waiting too, where the indicator hides the icon.
        textField_->clear();
        // clear() emits no textEdited, so the delegate is told of the empty search from here.
        update();
    }
}
