// The skinned search box of the library and the workbench: a sunken field
// with curved ends, a search icon, a cancel icon while it holds text and a
// spinning indicator while a search runs. Every change reaches the delegate.
#pragma once

#include "platform/base/zuv_export.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <memory>
#include <optional>

class QProgressBar;
class TextSearchField;
class ZUVStretchedBitmap;
class ZUVTextField;

class ZUV_EXPORT TextSearchFieldDelegate {
  public:
    virtual ~TextSearchFieldDelegate();
    // The search changed: the text, or none when the field is empty.
    virtual void searchFieldSetSearch(TextSearchField &field, const std::optional<QString> &search) = 0;
    // The search icon was clicked at the point (the field's coordinates).
    virtual void searchFieldSelectSearchFieldAtPoint(TextSearchField &, const QPointF &) {}
    // The user ended the entry.
    virtual void searchFieldDidEnter(TextSearchField &) {}
};

class ZUV_EXPORT TextSearchField : public QWidget {
    Q_OBJECT
  public:
    // The width of the icon areas at either end.
    static constexpr int kIconArea = 18;

    explicit TextSearchField(QWidget *parent = nullptr);
    ~TextSearchField() override;
    // The skin's images, the text field and the indicator.
    void awakeFromNib();

    // The text, without telling the delegate.
    void setStringValue(const QString &text);
    QString stringValue() const;
    bool isWaiting() const { return isWaiting_; }
    void setIsWaiting(bool waiting);
    TextSearchFieldDelegate *delegate() const { return delegate_; }
    void setDelegate(TextSearchFieldDelegate *delegate) { delegate_ = delegate; }
    bool hasCancel() const { return hasCancel_; }
    void setHasCancel(bool hasCancel) { hasCancel_ = hasCancel; }

    // The text changed: the cancel icon follows, and the delegate hears the search.
    void update();
    bool updateCancelWithValue(const std::optional<QString> &value);
    void enterEnd();
    void controlTextDidChange() { update(); }

    ZUVTextField *textField() const { return textField_; }
    QProgressBar *progressIndicator() const { return progressIndicator_; }
    // The bitmap drawn behind the field now.
    const std::shared_ptr<ZUVStretchedBitmap> &currentBackground() const {
        return hasCancel_ ? backgroundActiveImage_ : backgroundImage_;
    }
    const std::shared_ptr<ZUVStretchedBitmap> &backgroundImage() const { return backgroundImage_; }
    const std::shared_ptr<ZUVStretchedBitmap> &backgroundActiveImage() const { return backgroundActiveImage_; }
    // Whether the cancel icon is drawn.
    bool drawsCancelIcon() const { return hasCancel_ && !isWaiting_; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void placeSubviews();

    TextSearchFieldDelegate *delegate_ = nullptr;
    std::shared_ptr<ZUVStretchedBitmap> backgroundImage_, backgroundActiveImage_;
    QImage searchIcon_, cancelIcon_;
    QProgressBar *progressIndicator_ = nullptr;
    ZUVTextField *textField_ = nullptr;
    bool hasCancel_ = false, isWaiting_ = false;
};
