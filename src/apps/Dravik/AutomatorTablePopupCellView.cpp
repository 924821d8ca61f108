/*
 * Builds a table cell from parts that are created on first request and returned unchanged
 * afterwards. The image stays leftmost and the text follows it, while the pop-ups and the button
 * line up in the order they are first asked for. For editing, an event filter on the text label
 * swaps a line edit into the label's place in the layout, and endEditing() swaps the label back.
 * The signal with the new text comes last, because its receiver may delete the cell.
 */
#include "apps/Dravik/AutomatorTablePopupCellView.h"

#include "guikit2/ZUVGK2PopUpButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// The cell's image as it is, also in a disabled table: a status light keeps its colour while the window is
// locked.
class CellImageView : public QLabel {
  public:
    using QLabel::QLabel;
    // The fixed size makes the layout reserve exactly the image's room; a null image shrinks it to
    // nothing.
    void setImage(const QImage &image) {
        image_ = image;
        setFixedSize(image.size());
        update();
    }

  protected:
    // QLabel's own painting is bypassed, as it would grey out the picture of a disabled label.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.drawImage(QPoint((width() - image_.width()) / 2, (height() - image_.height()) / 2), image_);
    }

  private:
    QImage image_;
};

} // namespace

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
        imageView_ = new CellImageView(this);
        imageView_->setObjectName("imageView");
        // Inserted at the front, so the order holds even when the text was made first.
        static_cast<QHBoxLayout *>(layout())->insertWidget(0, imageView_);
    }
    return imageView_;
}

QLabel *AutomatorTablePopupCellView::textField() {
    if (!textField_) {
        textField_ = new QLabel(this);
        textField_->setObjectName("textField");
        textField_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // QLabel has no double-click signal, so the click that opens the editor is caught by the
        // filter.
        textField_->installEventFilter(this);
        static_cast<QHBoxLayout *>(layout())->insertWidget(imageView_ ? 1 : 0, textField_, 1);
    }
    return textField_;
}

ZUVGK2PopUpButton *AutomatorTablePopupCellView::pathPopup() {
    if (!pathPopup_) {
        pathPopup_ = new ZUVGK2PopUpButton(this);
        pathPopup_->setObjectName("pathPopup");
        pathPopup_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        layout()->addWidget(pathPopup_);
    }
    return pathPopup_;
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
        button_->setMaximumWidth(32); // a small button beside the text or pop-up
        // A flat button has only its title to tell that it cannot act: disabled, the title is dimmed.
        QPalette palette = button_->palette();
        // Derived from the active colour, so the dimming does not depend on what the style uses
        // for disabled text.
        QColor dimmed = palette.color(QPalette::Active, QPalette::ButtonText);
        dimmed.setAlphaF(dimmed.alphaF() * 0.4);
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, dimmed);
        button_->setPalette(palette);
        layout()->addWidget(button_);
    }
    return button_;
}

void AutomatorTablePopupCellView::setImage(const QImage &image) {
    image_ = image;
    // The cast holds because imageView() is the one place that sets imageView_, and it creates a
    // CellImageView.
    auto *view = static_cast<CellImageView *>(imageView());
    view->setImage(image);
    // A hidden widget takes no room in the layout, so the text moves to the left edge.
    view->setVisible(!image.isNull());
}

void AutomatorTablePopupCellView::setText(const QString &text) {
    textField()->setText(text);
}

void AutomatorTablePopupCellView::setTextColor(const QColor &color) {
    textColor_ = color;
    // textField() creates the label if needed, which is why textField_ can be used directly below.
    QPalette palette = textField()->palette();
    palette.setColor(QPalette::WindowText, color);
    textField_->setPalette(palette);
}

bool AutomatorTablePopupCellView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == textField_ && event->type() == QEvent::MouseButtonDblClick && editable_ && !editor_ &&
        textField_->isEnabled()) {
        beginEditing();
        return true;
    }
    // Returning true keeps Escape from travelling on to the window, where it could close a dialog.
    if (watched == editor_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        endEditing(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AutomatorTablePopupCellView::beginEditing() {
    editor_ = new QLineEdit(textField_->text(), this);
    editor_->setObjectName("editor");
    editor_->installEventFilter(this);
    // The layout hands back the item it held the replaced widget in.
    delete layout()->replaceWidget(textField_, editor_);
    textField_->hide();
    editor_->show();
    editor_->selectAll();
    editor_->setFocus();
    // editingFinished comes with Return and with the loss of focus, so both accept the text.
    connect(editor_, &QLineEdit::editingFinished, this, [this] { endEditing(true); });
}

void AutomatorTablePopupCellView::endEditing(bool accept) {
    if (!editor_) return;
    QLineEdit *editor = editor_;
    // Cleared first because hiding the editor takes its focus away and could end the edit a second
    // time; the null check above and the disconnect below both stop that.
    editor_ = nullptr;
    const QString text = editor->text();
    editor->disconnect(this);
    delete layout()->replaceWidget(editor, textField_);
    textField_->show();
    // The edit may reload the row and so delete this cell: the editor, still in its own event, goes later.
    editor->hide();
    editor->setParent(nullptr);
    editor->deleteLater();
    // The label was never changed during the edit, so dropping it leaves the old text showing.
    if (!accept) return;
    textField_->setText(text);
    // Sent even when the text is unchanged. No member may be touched after this line, since the
    // cell may be gone.
    emit textEdited(text);
}
