// The cell view of the channel window's tables: an image, a text and, for
// the columns that need them, a pop-up button and a push button. Each part
// is shown only once a cell fills it. The controls are real widgets inside
// the table's row, so an action finds its object through that row.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

class ZUVGK2PopUpButton;

class AutomatorTablePopupCellView : public QWidget {
    Q_OBJECT
  public:
    // The identifier is the column's (the view's object name).
    explicit AutomatorTablePopupCellView(const QString &identifier, QWidget *parent = nullptr);

    QString identifier() const { return objectName(); }
    // Each part appears the first time it is asked for.
    QLabel *textField();
    QLabel *imageView();
    QComboBox *popupButton();
    QPushButton *button();
    // A path pop-up with its chooser (the kit's pop-up button).
    ZUVGK2PopUpButton *pathPopup();
    // The parts made so far (null otherwise).
    QLabel *textFieldIfAny() const { return textField_; }
    QLabel *imageViewIfAny() const { return imageView_; }
    QComboBox *popupButtonIfAny() const { return popupButton_; }
    QPushButton *buttonIfAny() const { return button_; }
    ZUVGK2PopUpButton *pathPopupIfAny() const { return pathPopup_; }

    // The image the image view shows (a null image hides it).
    void setImage(const QImage &image);
    QImage image() const { return image_; }
    void setText(const QString &text);
    QString text() const { return textField_ ? textField_->text() : QString(); }
    // The text field's colour.
    void setTextColor(const QColor &color);
    QColor textColor() const { return textColor_; }

  private:
    QLabel *textField_ = nullptr, *imageView_ = nullptr;
    QComboBox *popupButton_ = nullptr;
    QPushButton *button_ = nullptr;
    ZUVGK2PopUpButton *pathPopup_ = nullptr;
    QImage image_;
    QColor textColor_;
};
