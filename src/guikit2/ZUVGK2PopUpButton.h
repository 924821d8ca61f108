// ZUVGK2PopUpButton and ZUVGK2PopUpButtonCell: the kit's pop-up and
// pull-down buttons. With the dark skin the button is the theme's pop-up
// image with its drop-down (pop-up) or combo (pull-down) arrow, the title is
// in the kit's text colours, and any menu the cell gets is turned into a kit
// menu so that it opens dark. The delegate fills the menu before it opens.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVPopUpButton.h"

#include <QStringList>

class ZUVGK2PopUpButton;

// Receives the button before its menu opens, at every press.
class ZUV_EXPORT ZUVGK2PopUpButtonDelegate {
  public:
    virtual ~ZUVGK2PopUpButtonDelegate();
    virtual void prepareMenuForPopupButton(ZUVGK2PopUpButton &button) = 0;
};

class ZUV_EXPORT ZUVGK2PopUpButtonCell : public zuv::gui::PopUpButtonCell,
                                         public ZUVGK2CellSet,
                                         public ZUVGK2ButtonTitleSet {
  public:
    ZUVGK2PopUpButtonCell();
    ZUVGK2PopUpButtonCell(const QString &titleOfSelectedItem, bool pullsDown);
    const zuv::gui::Cell &cellSettings() const override { return *this; }

    // A menu that is not a kit menu is offered as a kit copy of it (owned by
    // the given menu until a button takes it), unless the family is native.
    void setMenu(QMenu *menu) override;
    // The pop-up image (not inside a table view, and only when bezeled or
    // bordered) and the arrow centred in the indicator square, at the cell's
    // background alpha; native: left to Qt.
    bool drawBorderAndBackgroundWithFrame(QPainter &painter, const QRectF &frame,
                                          const QWidget *view) const override;
    // In the kit's text colours, without font smoothing while dark.
    void drawTitle(QPainter &painter, const QString &title, const QRectF &rect, const QWidget *view) const override;
    // The arrow drawn: the combo icon for a pull-down, else the drop-down icon.
    const QImage &arrowImage() const;
};

class ZUV_EXPORT ZUVGK2PopUpButton : public ZUVGK2ViewSet<zuv::gui::PopUpButton> {
    Q_OBJECT
  public:
    explicit ZUVGK2PopUpButton(QWidget *parent = nullptr);
    // From an interface file: "frame", "items" (titles), "pullsDown", "enabled".
    explicit ZUVGK2PopUpButton(const zuv::gui::Coder &coder, QWidget *parent = nullptr);

    // The cell class in force: the kit's cell while dark, else the platform's.
    static std::unique_ptr<zuv::gui::PopUpButtonCell> newCellOfCellClass();

    ZUVGK2PopUpButtonDelegate *delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(ZUVGK2PopUpButtonDelegate *delegate) { delegate_ = delegate; }
    // Adding the first items to an empty button selects item 0.
    bool zuvLegacyBehavior() const { return legacy_; }
    void setZuvLegacyBehavior(bool legacy) { legacy_ = legacy; }

    void addItemsWithTitles(const QStringList &titles);
    QAction *addItemWithTitle(const QString &title);

  protected:
    void mousePressEvent(QMouseEvent *event) override;

  private:
    void selectFirstWhenWasEmpty(int countBefore);

    ZUVGK2PopUpButtonDelegate *delegate_ = nullptr;
    bool legacy_ = false;
};
