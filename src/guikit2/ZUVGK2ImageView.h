// ZUVGK2ImageView: the kit's image view. It shows an image with a frame
// style, an alignment and a scaling; when editable it takes dropped images
// and image files, delete removes the image, and every change made there
// sends its action. With acceptsMovies it also takes one dropped movie file
// (".mov", ".mp4" or ".mxf", in any case): it then shows the movie's first
// frame and keeps the movie's path in movieFilename, which it writes back
// through its "movieFilename" binding.
#pragma once

#include "guikit2/ZUVGK2ImageCell.h"
#include "guikit2/ZUVGK2OverrideSets.h"

#include <QImage>
#include <QLabel>

#include <memory>
#include <optional>

class QMimeData;

// Image alignments (where a smaller image sits) and scalings.
enum ZUVGK2ImageAlignment {
    ZUVGK2ImageAlignCenter = 0,
    ZUVGK2ImageAlignTop = 1,
    ZUVGK2ImageAlignTopLeft = 2,
    ZUVGK2ImageAlignTopRight = 3,
    ZUVGK2ImageAlignLeft = 4,
    ZUVGK2ImageAlignBottom = 5,
    ZUVGK2ImageAlignBottomLeft = 6,
    ZUVGK2ImageAlignBottomRight = 7,
    ZUVGK2ImageAlignRight = 8
};
enum ZUVGK2ImageScaling {
    ZUVGK2ImageScaleProportionallyDown = 0,
    ZUVGK2ImageScaleAxesIndependently = 1,
    ZUVGK2ImageScaleNone = 2,
    ZUVGK2ImageScaleProportionallyUpOrDown = 3
};

// How a movie is opened: by path, not for editing, looping and muted.
struct ZUV_EXPORT ZUVGK2MovieAttributes {
    std::string fileName;
    bool editable = false;
    bool loops = true;
    bool muted = true;
};

// The first video frame of the movie as 32-bit ARGB; none when the file does
// not open as a movie with a video track.
ZUV_EXPORT std::optional<QImage> zuvgk2MoviePosterImage(const ZUVGK2MovieAttributes &attributes);

class ZUV_EXPORT ZUVGK2ImageView : public ZUVGK2ViewSet<QLabel>, public zuv::gui::ActionSender {
    Q_OBJECT
    Q_PROPERTY(QString movieFilename READ movieFilename WRITE setMovieFilename)
  public:
    explicit ZUVGK2ImageView(QWidget *parent = nullptr);

    // The drawing helper in force: the kit's while dark, else none (Qt's frame).
    ZUVGK2ImageCell *kitCell() const { return cell_.get(); }

    const QImage &image() const { return image_; }
    void setImage(const QImage &image);
    int imageFrameStyle() const { return frameStyle_; }
    void setImageFrameStyle(int style);
    int imageAlignment() const { return alignment_; }
    void setImageAlignment(int alignment);
    int imageScaling() const { return scaling_; }
    void setImageScaling(int scaling);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);

    bool acceptsMovies() const { return acceptsMovies_; }
    void setAcceptsMovies(bool accepts) { acceptsMovies_ = accepts; }
    bool showingMovie() const { return showingMovie_; }
    // Only stores the path; the image stays.
    QString movieFilename() const { return movieFilename_; }
    void setMovieFilename(const QString &path) { movieFilename_ = path; }

    // Removes the image (sending the action), then forgets the movie.
    void deleteImage();
    // Forgets the movie and writes no path through the "movieFilename" binding.
    void clearMovieFile();

    void setTargetAction(zuv::gui::TargetAction targetAction) override { targetAction_ = std::move(targetAction); }
    const zuv::gui::TargetAction &targetAction() const { return targetAction_; }

    // Where the image is drawn inside the frame, after scaling and alignment.
    QRectF imageRect() const;
    // The file of a drag carrying exactly one file that is a movie.
    static std::optional<QString> movieFileOf(const QMimeData &data);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    void setImageAndNotifyTarget(const QImage &image);
    // The plain view's part: images and image files when editable.
    bool acceptsImageDrag(const QMimeData &data) const;
    bool performImageDrop(const QMimeData &data);
    bool performMovieDrop(const QString &path);
    QRectF contentRect() const;

    std::unique_ptr<ZUVGK2ImageCell> cell_;
    QImage image_;
    int frameStyle_ = ZUVGK2ImageFrameNone;
    int alignment_ = ZUVGK2ImageAlignCenter;
    int scaling_ = ZUVGK2ImageScaleProportionallyDown;
    bool editable_ = false;
    bool acceptsMovies_ = false;
    bool showingMovie_ = false;
    bool draggingMovieType_ = false;
    QString movieFilename_;
    zuv::gui::TargetAction targetAction_;
};
