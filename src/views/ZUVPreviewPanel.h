// ZUVPreviewPanel: the one shared floating panel that previews files (the
// workbench's and the library's selections). A view that wants to fill it
// takes control of it (ZUVPreviewPanelController): the panel asks the widget
// with the focus and its parents, in turn, whether they accept control; the
// first that does begins controlling and sets itself as the panel's data
// source (the items) and delegate (where each item zooms from); the old
// controller's control ends first, and ends when the panel closes.
//
// The panel shows the picture of the current item: a still image as read from
// its file, a movie's poster frame from the movie metadata server's thumbnail
// (asked for once per file; the answer comes back on the main thread). The
// arrow keys step through the items, Space and Escape close the panel.
// Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include <QImage>
#include <QRect>
#include <QUrl>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class ZUVMovieMetadataServer;
class ZUVPreviewPanel;

class ZUV_EXPORT ZUVPreviewPanelDataSource {
  public:
    virtual ~ZUVPreviewPanelDataSource();
    virtual int numberOfPreviewItemsInPreviewPanel(ZUVPreviewPanel &panel) = 0;
    // A file URL.
    virtual QUrl previewItemAtIndex(ZUVPreviewPanel &panel, int index) = 0;
};

class ZUV_EXPORT ZUVPreviewPanelDelegate {
  public:
    virtual ~ZUVPreviewPanelDelegate();
    // The rectangle on the screen the item zooms from (empty: none).
    virtual QRect sourceFrameOnScreenForPreviewItem(ZUVPreviewPanel &panel, const QUrl &item) = 0;
};

class ZUV_EXPORT ZUVPreviewPanelController {
  public:
    virtual ~ZUVPreviewPanelController();
    virtual bool acceptsPreviewPanelControl(ZUVPreviewPanel &panel) = 0;
    // The controller fills its items and becomes data source and delegate...
    virtual void beginPreviewPanelControl(ZUVPreviewPanel &panel) = 0;
    // ... and gives both up.
    virtual void endPreviewPanelControl(ZUVPreviewPanel &panel) = 0;
};

// A controller whose items are the file URLs it collects when control
// begins, all zooming from one rectangle on the screen.
class ZUV_EXPORT ZUVPreviewPanelItemList : public ZUVPreviewPanelController,
                                           public ZUVPreviewPanelDataSource,
                                           public ZUVPreviewPanelDelegate {
  public:
    bool acceptsPreviewPanelControl(ZUVPreviewPanel &) override { return true; }
    void beginPreviewPanelControl(ZUVPreviewPanel &panel) override;
    void endPreviewPanelControl(ZUVPreviewPanel &panel) override;
    int numberOfPreviewItemsInPreviewPanel(ZUVPreviewPanel &) override { return int(qlItems_.size()); }
    QUrl previewItemAtIndex(ZUVPreviewPanel &panel, int index) override;
    QRect sourceFrameOnScreenForPreviewItem(ZUVPreviewPanel &, const QUrl &) override { return qlSourceRect_; }
    const std::vector<QUrl> &quickLookItems() const { return qlItems_; }

  protected:
    // The files to show and the rectangle they zoom from.
    virtual void collectPreviewItems(std::vector<QUrl> &items, QRect &sourceRect) = 0;

  private:
    std::vector<QUrl> qlItems_;
    QRect qlSourceRect_;
};

class ZUV_EXPORT ZUVPreviewPanel : public QWidget {
    Q_OBJECT
  public:
    // The shared panel, made on first use.
    static ZUVPreviewPanel *sharedPreviewPanel();
    static bool sharedPreviewPanelExists();
    ~ZUVPreviewPanel() override;

    ZUVPreviewPanelDataSource *dataSource() const { return dataSource_; }
    void setDataSource(ZUVPreviewPanelDataSource *source);
    ZUVPreviewPanelDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVPreviewPanelDelegate *delegate) { delegate_ = delegate; }
    ZUVPreviewPanelController *currentController() const { return controller_; }

    // Finds the controller from the focus widget up (or from the given widget
    // up): control moves to it when it differs from the current one.
    void updateController();
    void updateController(QWidget *from);
    // Shows the panel in front, with the items read afresh.
    void makeKeyAndOrderFront();
    // The Space key of a view that controls the panel: closes the panel when
    // it shows; otherwise, with something selected, the view takes control
    // afresh and the panel comes to the front.
    void toggleFor(QWidget *view, bool hasSelection);
    // Hides the panel; the current controller's control ends.
    void performClose();
    void reloadData();

    int numberOfItems() const;
    int currentPreviewItemIndex() const { return currentIndex_; }
    void setCurrentPreviewItemIndex(int index);
    QUrl currentPreviewItem() const;
    // The picture of the current item (null while a poster frame is on its way, or when there is none).
    QImage currentPicture() const;
    // The rectangle the current item zooms from, as the delegate gives it.
    QRect currentSourceFrame() const;

    // Where movies' poster frames are asked for (default: the shared metadata client).
    void setMetadataServer(std::shared_ptr<ZUVMovieMetadataServer> server) { metadataServer_ = std::move(server); }

  signals:
    // The current item or its picture changed.
    void previewChanged();

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    class PosterReceiver;
    ZUVPreviewPanel();
    void setController(ZUVPreviewPanelController *controller);
    void endControl();
    void showCurrentItem();
    void posterArrived(const std::string &path, const QImage &picture);
    friend class ZUVPreviewPanelDataSource;
    friend class ZUVPreviewPanelDelegate;
    friend class ZUVPreviewPanelController;

    ZUVPreviewPanelDataSource *dataSource_ = nullptr;
    ZUVPreviewPanelDelegate *delegate_ = nullptr;
    ZUVPreviewPanelController *controller_ = nullptr;
    int currentIndex_ = 0;
    std::shared_ptr<ZUVMovieMetadataServer> metadataServer_;
    std::shared_ptr<PosterReceiver> receiver_;
    // Pictures by path: a null picture is a poster frame asked for and not (yet) come.
    std::map<std::string, QImage> pictures_;
};
