// The eye check box of the template settings: draws the process-wide picture
// "InspectorEye" when checked and "InspectorEyeClosed" when not, at the right
// edge of its bounds, dimmed to 0.3 when disabled; nothing else.
#pragma once

#include "guikit/ZUVCheckbox.h"

#include <QImage>

class ZUVCheckboxCustomIcon : public ZUVCheckbox {
  public:
    using ZUVCheckbox::ZUVCheckbox;

    // The two pictures, loaded once from the main bundle (drawn eyes without one).
    static const QImage &eyeImage();
    static const QImage &eyeClosedImage();
    // Replaces both pictures (for all boxes).
    static void setEyeImages(QImage open, QImage closed);

    // Kept for the pictures' accessors; drawing does not use them.
    const QImage &_checked() const { return checked_; }
    void set_checked(const QImage &image) { checked_ = image; }
    const QImage &_unchecked() const { return unchecked_; }
    void set_unchecked(const QImage &image) { unchecked_ = image; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QImage checked_, unchecked_;
};
