// The kit's grids. ZUVGK2CollectionView: a list view in icon mode with the
// theme's background fills (set when it wakes from an interface file, unless
// it is vibrant) and a delegate protocol that reports single and double
// clicks on a selected item; a delegate of any other class is told nothing.
// ZUVGK2ImageBrowserView: a grid of thumbnails (each item's decoration, its
// title and subtitle) that, while dark, shows the scroll background, the
// theme's selection colour and the kit's cell: titles in the control text
// colour without subpixel smoothing. Main thread only.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVInterfaceFile.h"

#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <cstdint>
#include <vector>

class ZUVGK2CollectionView;

// The delegate protocol: both calls required.
class ZUV_EXPORT ZUVGK2CollectionViewDelegate {
  public:
    virtual ~ZUVGK2CollectionViewDelegate();
    virtual void collectionViewClickedItem(ZUVGK2CollectionView &view, const QModelIndex &item, uint64_t index) = 0;
    virtual void collectionViewDoubleClickedItem(ZUVGK2CollectionView &view, const QModelIndex &item,
                                                 uint64_t index) = 0;
};

class ZUV_EXPORT ZUVGK2CollectionView : public ZUVGK2ViewSet<QListView> {
    Q_OBJECT
  public:
    explicit ZUVGK2CollectionView(QWidget *parent = nullptr);
    // From an interface file: "frame", "backgroundColors" (colours in the hex
    // form) and "zuvVibrant", which has no setter of its own (a property).
    explicit ZUVGK2CollectionView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);

    // Any object; only one of the protocol's class is told of clicks. Not owned.
    QObject *delegate() const { return delegate_; }
    void setDelegate(QObject *delegate) { delegate_ = delegate; }

    // One colour fills the view; two alternate by rows of items.
    const std::vector<QColor> &backgroundColors() const { return backgroundColors_; }
    void setBackgroundColors(std::vector<QColor> colors);
    bool allowsVibrancy() const { return property("zuvVibrant").toBool(); }

    // The item at the index (column 0), and where it is drawn.
    QModelIndex itemAtIndex(uint64_t index) const;
    QRect frameForItemAtIndex(uint64_t index) const;

    Q_INVOKABLE void awakeFromNib();
    // Unless light or vibrant: fill 0 for one colour, else fills 0 and 1.
    void zuvgk2Setup();

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

  private:
    void reportClick(const QPointF &point, int clickCount);

    QPointer<QObject> delegate_;
    std::vector<QColor> backgroundColors_;
};

// The thumbnail cell: the decoration scaled into the upper part, the title and subtitle below.
class ZUV_EXPORT ZUVGK2ImageBrowserCell : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The role of an item's subtitle.
    static constexpr int SubtitleRole = Qt::UserRole + 2;

    // The title's attributes: while dark in the control text colour, without font smoothing.
    zuv::gui::TextAttributes currentTitleAttributes(const QStyleOptionViewItem &option) const;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class ZUV_EXPORT ZUVGK2ImageBrowserView : public ZUVGK2ViewSet<QListView> {
    Q_OBJECT
  public:
    explicit ZUVGK2ImageBrowserView(QWidget *parent = nullptr);

    bool backgroundIsDark() const;
    bool backgroundIsWhite() const;
    QColor selectionColor() const { return palette().color(QPalette::Active, QPalette::Highlight); }

  private:
    void zuvgk2Setup();
};
