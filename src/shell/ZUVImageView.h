// The drop target for image files of the template editor: an image view on
// the skin's background6 that takes a dropped image file and tells its
// delegate the dropped files' paths. The image cannot be removed by keyboard.
#pragma once

#include "platform/base/zuv_export.h"

#include <QLabel>
#include <string>
#include <vector>

class ZUVImageView;

class ZUV_EXPORT ZUVImageViewDelegate {
  public:
    virtual ~ZUVImageViewDelegate();
    virtual void imageDropped(ZUVImageView &view, const std::vector<std::string> &files) = 0;
};

class ZUV_EXPORT ZUVImageView : public QLabel {
    Q_OBJECT
  public:
    explicit ZUVImageView(QWidget *parent = nullptr);

    ZUVImageViewDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVImageViewDelegate *delegate) { delegate_ = delegate; }
    const QImage &image() const { return image_; }
    // Shows the image scaled into the view, keeping its aspect (a null image clears it).
    void setImage(const QImage &image);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    ZUVImageViewDelegate *delegate_ = nullptr;
    QImage image_;
};
