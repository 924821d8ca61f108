// ZUVPopUpButton: the kit's self-drawn pop-up button. The selected item's
// title over the skin's "PopupButton" bitmap with a drop-down arrow; a click
// opens a context menu built anew from the items (plain records, not menu
// items), placed so that the selected entry comes over the button. A delegate
// may refill the items just before the menu opens.
//
// (The file name differs from the class name because platform/gui has a
// ZUVPopUpButton.h of its own: zuv::gui::PopUpButton, the native pop-up that
// also serves as the path chooser of both kits.)
#pragma once

#include "guikit/ZUVBaseView.h"
#include "guikit/ZUVKitTextStyle.h"
#include "platform/base/zuv_export.h"

#include <QMenu>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class ZUV_EXPORT ZUVPopUpButtonItem {
  public:
    explicit ZUVPopUpButtonItem(QString title) : title_(std::move(title)) {}
    const QString &title() const { return title_; }
    void setTitle(QString title) { title_ = std::move(title); }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

  private:
    QString title_;
    bool enabled_ = true;
};

class ZUVPopUpButton;

class ZUV_EXPORT ZUVPopUpButtonDelegate {
  public:
    virtual ~ZUVPopUpButtonDelegate();
    // At the start of every click on an enabled button, before the menu is
    // built: the items and the selection may be changed here.
    virtual void prepareMenuForPopupButton(ZUVPopUpButton *button);
};

class ZUV_EXPORT ZUVPopUpButton : public ZUVBaseControl {
    Q_OBJECT
  public:
    using Items = std::vector<std::shared_ptr<ZUVPopUpButtonItem>>;

    // Left aligned, word wrapping, "Text1".
    explicit ZUVPopUpButton(QWidget *parent = nullptr);
    // "alignment", "lineBreak", "textColor" through their setters. No items are archived.
    explicit ZUVPopUpButton(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVPopUpButton() override;
    void encodeWithCoder(zuv::Value &archive) const override;

    // 0 left, 1 centre, 2 right; any other value keeps the paragraph style.
    unsigned alignment() const { return alignment_; }
    void setAlignment(unsigned alignment);
    // 0…5 as a label's; any other value keeps the mode. Always redisplays.
    unsigned lineBreak() const { return lineBreak_; }
    void setLineBreak(unsigned lineBreak);
    // 0…6 as a label's; any other value changes nothing and does not redisplay.
    unsigned textColor() const { return textColor_; }
    void setTextColor(unsigned textColor);
    const ZUVKitTextStyle &textAttributes() const { return style_; }

    // The items; none until the first addItemsWithTitles and after removeAllItems.
    const std::optional<Items> &items() const { return items_; }
    // The stored selection within the items, else -1.
    long long indexOfSelectedItem() const;
    // The selected item's title; none without a selection within the items.
    std::optional<QString> titleOfSelectedItem() const;
    void removeAllItems();
    // An index outside the items does nothing. A selection at or after the
    // removed item moves back by one.
    void removeItemAtIndex(long long index);
    // The first item of exactly that title, or -1.
    long long indexOfItemWithTitle(const QString &title) const;
    // Appends the titles not yet present; a selection outside the items
    // becomes 0 (-1 while there are none).
    void addItemsWithTitles(const QStringList &titles);
    // Stores the index as it is: no check, no action.
    void selectItemAtIndex(long long index);
    // An unknown title keeps the selection.
    void selectItemWithTitle(const QString &title);
    void setEnabledForItemAtIndex(bool enabled, long long index);

    ZUVPopUpButtonDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVPopUpButtonDelegate *delegate) { delegate_ = delegate; }

    // The action of every menu entry: its tag becomes the selection, the action is sent.
    void selectedItem(QAction *entry);
    // The menu of the current items, titled "Contextual Menu": the selected
    // entry on, the disabled items' entries disabled, each entry's tag (its
    // data) its index. The caller owns it.
    QMenu *makeMenu();
    // Where the menu opens, in the superview's (top-down) coordinates: 15
    // points left of the button, moved up by one row per entry above the
    // selected one so that it comes over the button.
    QPoint menuLocation(const QMenu &menu) const;
    // Pops the menu up at menuLocation and returns when it closes.
    virtual void showMenu(QMenu *menu);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // Space and the up and down arrows open the menu, as a click does.
    void keyPressEvent(QKeyEvent *event) override;

  private:
    // Lets the delegate prepare the menu, then pops it up.
    void popUpMenu();
    long long count() const { return items_ ? (long long)items_->size() : 0; }

    std::optional<Items> items_;
    long long selectedItem_ = 0;
    ZUVPopUpButtonDelegate *delegate_ = nullptr;
    unsigned alignment_ = 0, lineBreak_ = 0, textColor_ = 0;
    ZUVKitTextStyle style_;
};
