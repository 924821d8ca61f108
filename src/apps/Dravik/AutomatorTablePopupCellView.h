// The cell view of the channel window's tables: an image, a text and, for
// the columns that need them, a pop-up button and a push button. Each part
// is shown only once a cell fills it. The controls are real widgets inside
// the table's row, so an action finds its object through that row.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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

    // An editable text field: a double click on the enabled text opens an
    // editor in its place; Return or leaving it ends the edit with textEdited,
    // Escape drops it.
    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }
    // The editor while an edit is open, else null.
    QLineEdit *editor() const { return editor_; }

  signals:
    void textEdited(const QString &text);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void beginEditing();
    void endEditing(bool accept);

    QLabel *textField_ = nullptr, *imageView_ = nullptr;
    QLineEdit *editor_ = nullptr;
    bool editable_ = false;
    QComboBox *popupButton_ = nullptr;
    QPushButton *button_ = nullptr;
    ZUVGK2PopUpButton *pathPopup_ = nullptr;
    QImage image_;
    QColor textColor_;
};
