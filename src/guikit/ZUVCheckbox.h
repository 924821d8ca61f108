// ZUVCheckbox: the kit's check box, drawn from two skin images at the right
// end of the view, toggled by a press, by the space bar or by a click on a
// caption label whose delegate it is. ZUVCheckboxCell draws the same images
// for check-box columns of tables.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "guikit/ZUVTextLabel.h"
#include "platform/base/zuv_export.h"

#include <QImage>
#include <QStyledItemDelegate>

class ZUV_EXPORT ZUVCheckbox : public ZUVBaseControl, public ZUVTextLabelDelegate {
    Q_OBJECT
  public:
    explicit ZUVCheckbox(QWidget *parent = nullptr);
    // "boolValue", through setBoolValue.
    explicit ZUVCheckbox(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVCheckbox() override;
    void encodeWithCoder(zuv::Value &archive) const override;

    bool boolValue() const { return boolValue_; }
    void setBoolValue(bool value);
    int state() const { return boolValue_ ? 1 : 0; }
    // On exactly for 1.
    void setState(int state) { setBoolValue(state == 1); }
    // Only while enabled: inverts the value, sends the action and redisplays.
    void toggleState();
    // Whether the box has the keyboard focus (it changes no drawing).
    bool isFirstResponder() const { return firstResponder_; }

    // The caption's release toggles the box; its press is ignored.
    void zuvTextLabelClicked(ZUVTextLabel *label, bool mouseDown) override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    bool boolValue_ = false;
    bool firstResponder_ = false;
};

// The check box of a table column: the item's check state drawn with the
// kit's images ("CheckboxUnchecked" and, on, "CheckboxChecked"; disabled both
// "CheckboxUncheckedDisabled"), toggled by a click on an editable, enabled item.
class ZUV_EXPORT ZUVCheckboxCell : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit ZUVCheckboxCell(QObject *parent = nullptr);

    // The cell's image and alternate (on) image for an enabled or a disabled item.
    struct Images {
        QImage image, alternateImage;
    };
    static Images imagesFor(bool enabled);
    // The image drawn for an item that is on or off, enabled or not.
    static QImage imageForState(bool on, bool enabled);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
