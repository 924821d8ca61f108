#include "guikit/ZUVAlertPanel.h"
#include "guikit/ZUVCheckbox.h"
#include "guikit/gallery/ZUVGalleryPages.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

// The alert's panel shown in the page's window: a title, an informative
// text, the three buttons and the check box (ticked).
class AlertPage : public QWidget {
  public:
    AlertPage()
        : alert_(ZUVAlertPanel::alertWithMessageText(
              "Delete the selected items?", "Delete", "Cancel", "Keep a copy",
              "The items are removed from the playlist and cannot be brought back with undo.",
              "ZUVGalleryAlertPageDoNotAsk", ZUVAlertPanel::WarningIcon)) {
        QDialog *panel = alert_->panel();
        panel->setParent(this, Qt::Widget);
        panel->move(0, 0);
        alert_->askCheckbox()->setBoolValue(true);
        setFixedSize(panel->size());
    }

  private:
    std::unique_ptr<ZUVAlertPanel> alert_;
};

} // namespace

QWidget *makeAlertPage() { return new AlertPage; }
