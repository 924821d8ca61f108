// The kit's image view: dropped images and image files, one dropped movie
// shown by its first frame and written back through the "movieFilename"
// binding, and delete. The movies are made with FFmpeg in a temporary folder.
#include "platform/gui/ZUVBindings.h"
#include "guikit2/ZUVGK2ImageView.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Drives the image view with synthetic drag, drop and key events and checks what it shows, what it
// writes to a bound document and when it sends its action. The fixture binds the view's movie path
// to the document and points its action at a recorder, which notes both paths at the moment of
// each call. Tests build file lists as mime data and pass them through one helper that plays the
// whole enter, move and drop sequence. Events are sent directly, so their effects are complete
// when the helper returns.
class Document : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString movieFilename MEMBER movieFilename)
  public:
    // The property reads and writes this member directly. The tests tell a null string from an
    // empty one here: null means that no path is set.
    QString movieFilename;
};

// Records what the document held whenever the view sent its action.
class ActionRecorder : public QObject {
    Q_OBJECT
  public:
    // Both pointers are borrowed and must be set before the first action arrives.
    Document *document = nullptr;
    ZUVGK2ImageView *view = nullptr;
    std::vector<std::pair<QString, QString>> seen; // the document's path, the view's
    // Invokable because the target action names it by the string "changed". It stores copies, so
    // later changes to the view or the document do not alter what was seen.
    Q_INVOKABLE void changed(QObject *) { seen.emplace_back(document->movieFilename, view->movieFilename()); }
};

// Only builds the list; the files need not exist. The caller owns the result, and a temporary
// passed to drag lives until that call has returned.
std::unique_ptr<QMimeData> filesData(const std::vector<std::string> &paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string &path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    data->setUrls(urls);
    return data;
}

// Enters and, when the view takes the drag, drops; answers whether the drop was taken.
struct DragResult {
    bool entered = false;
    bool dropped = false;
};
// Uses EXPECT and not ASSERT for the move, because a fatal GoogleTest assertion can only stand in
// a function that returns void.
DragResult drag(ZUVGK2ImageView &view, const QMimeData &data) {
    DragResult result;
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    result.entered = enter.isAccepted();
    // A widget that refuses the enter event gets no move or drop from Qt, so the helper stops here
    // too and dropped stays false.
    if (!result.entered) return result;
    QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    result.dropped = drop.isAccepted();
    return result;
}

class ImageViewTest : public ::testing::Test {
  protected:
    // A failed ASSERT in here makes GoogleTest skip the test body, so no test runs without its
    // movie and picture.
    void SetUp() override {
        std::string error;
        movie = folder.file("clip.mov");
        zuv::media::test::MovieSpec spec;
        spec.frames = 10;
        ASSERT_TRUE(zuv::media::test::makeMovie(movie, spec, &error)) << error;
        QImage picture(8, 6, QImage::Format_ARGB32);
        picture.fill(QColor(200, 10, 20));
        picturePath = folder.file("still.png");
        ASSERT_TRUE(picture.save(QString::fromStdString(picturePath)));
        // Both switches are turned on for each test; the tests on refused drops turn them off
        // again.
        view.setEditable(true);
        view.setAcceptsMovies(true);
        zuv::gui::Bindings::bind(view, "movieFilename", &document, "movieFilename");
        recorder.document = &document;
        recorder.view = &view;
        view.setTargetAction({&recorder, "changed"});
    }

    // Declared first and so destroyed last, after the view that shows files from this folder.
    zuv::test::TempFolder folder;
    std::string movie, picturePath;
    ZUVGK2ImageView view;
    Document document;
    ActionRecorder recorder;
};

} // namespace

// The decision rests on the names alone, since none of these paths is created here. A bare "mov"
// has no extension, and two movies together are no movie file.
TEST(ImageViewMovieFiles, AreOneFileWithAMovieExtensionInAnyCase) {
    const struct {
        std::vector<std::string> files;
        bool movie;
    } cases[] = {{{"/tmp/CLIP.MOV"}, true}, {{"/tmp/clip.mxf"}, true}, {{"/tmp/a.Mp4"}, true},
                 {{"/tmp/clip.avi"}, false}, {{"/tmp/mov"}, false}, {{"/tmp/a.mov", "/tmp/b.mov"}, false}};
    for (const auto &c : cases)
        EXPECT_EQ(ZUVGK2ImageView::movieFileOf(*filesData(c.files)).has_value(), c.movie) << c.files.front();
}

TEST_F(ImageViewTest, AMovieDropShowsTheFirstFrameAndWritesThePathBack) {
    const DragResult result = drag(view, *filesData({movie}));
    EXPECT_TRUE(result.entered);
    EXPECT_TRUE(result.dropped);
    EXPECT_TRUE(view.showingMovie());
    EXPECT_EQ(view.movieFilename().toStdString(), movie);
    EXPECT_EQ(document.movieFilename.toStdString(), movie);
    // The poster is frame 0, read in its channel order.
    const QImage poster = view.image().convertToFormat(QImage::Format_ARGB32);
    // Fatal, because the buffer below is read as 64 × 48 pixels.
    ASSERT_EQ(poster.size(), QSize(64, 48));
    std::vector<uint8_t> argb;
    for (int y = 0; y < poster.height(); ++y)
        for (int x = 0; x < poster.width(); ++x) {
            const QRgb pixel = poster.pixel(x, y);
            // Written byte by byte as alpha, red, green, blue, so the order does not depend on the
            // machine's byte order. That gives rows of 64 · 4 = 256 bytes without padding, the
            // stride passed below.
            argb.insert(argb.end(), {uint8_t(qAlpha(pixel)), uint8_t(qRed(pixel)), uint8_t(qGreen(pixel)), uint8_t(qBlue(pixel))});
        }
    EXPECT_EQ(zuv::media::test::frameIndexOfARGB(argb.data(), 64 * 4, 64, 48), 0);
    // One drop sends one action, although it changes both the image and the path.
    EXPECT_EQ(recorder.seen.size(), 1u);

    // Delete removes the image, forgets the movie and writes no path.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    EXPECT_TRUE(view.image().isNull());
    EXPECT_FALSE(view.showingMovie());
    EXPECT_TRUE(view.movieFilename().isEmpty());
    // Deleting writes a null string to the document, not an empty one.
    EXPECT_TRUE(document.movieFilename.isNull());
}

TEST_F(ImageViewTest, AnImageDroppedOnAMovieClearsTheMovieBeforeTheImageIsTaken) {
    // Fatal, since the rest only means something with a movie already shown.
    ASSERT_TRUE(drag(view, *filesData({movie})).dropped);
    // Forgets the action of the first drop, so that entry 0 below belongs to the picture.
    recorder.seen.clear();
    const DragResult result = drag(view, *filesData({picturePath}));
    EXPECT_TRUE(result.dropped);
    EXPECT_FALSE(view.showingMovie());
    EXPECT_EQ(view.image().size(), QSize(8, 6));
    ASSERT_EQ(recorder.seen.size(), 1u);
    // The recorder saw both paths already cleared when the action came. If the view sent its
    // action before clearing, the old movie path would stand here.
    EXPECT_TRUE(recorder.seen[0].first.isNull());
    EXPECT_TRUE(recorder.seen[0].second.isEmpty());

    // An image on the pasteboard is taken too.
    QMimeData data;
    QImage red(3, 2, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // Raw image data without any URL, so it takes another way in than the file drops above.
    data.setImageData(red);
    EXPECT_TRUE(drag(view, data).dropped);
    EXPECT_EQ(view.image().size(), QSize(3, 2));
}

TEST_F(ImageViewTest, MoviesAreFilesLikeAnyOtherWithoutAcceptsMoviesOrWhenTwoComeAtOnce) {
    const std::string second = folder.file("second.mov");
    // A real copy, so that both files could be opened and only their number can be the reason for
    // the refusal.
    std::filesystem::copy_file(movie, second);
    view.setAcceptsMovies(false);
    // With movies off, the drag is already refused on entering and no drop is sent.
    EXPECT_FALSE(drag(view, *filesData({movie})).entered);
    view.setAcceptsMovies(true);
    EXPECT_FALSE(drag(view, *filesData({movie, second})).entered);
    // As the plain view does, the first of several image files is taken.
    EXPECT_TRUE(drag(view, *filesData({picturePath, movie})).dropped);
    EXPECT_FALSE(view.showingMovie());
    EXPECT_TRUE(document.movieFilename.isNull());
    // Not editable: nothing is taken.
    view.setEditable(false);
    // With movies off as well, the picture is judged as a plain image drop, and the missing
    // editability alone turns it away.
    view.setAcceptsMovies(false);
    EXPECT_FALSE(drag(view, *filesData({picturePath})).entered);
}

TEST_F(ImageViewTest, AMovieThatDoesNotOpenChangesNothing) {
    const std::string folderMovie = folder.file("folder.mov");
    // A folder whose name ends like a movie's passes the check on names and fails only when
    // opened.
    std::filesystem::create_directory(folderMovie);
    const std::string textMovie = folder.file("text.MOV");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the view tries to open it.
    std::ofstream(textMovie) << "not a movie";
    for (const std::string &path : {folderMovie, textMovie, folder.file("missing.mxf")}) {
        const DragResult result = drag(view, *filesData({path}));
        // Entering looks at the name only; the file is opened on the drop. That is why all three
        // are let in and then refused.
        EXPECT_TRUE(result.entered) << path;
        EXPECT_FALSE(result.dropped) << path;
        EXPECT_FALSE(view.showingMovie()) << path;
        EXPECT_TRUE(view.image().isNull()) << path;
        EXPECT_TRUE(document.movieFilename.isNull()) << path;
    }
    // A failed drop sends no action, so a target never hears of a change that did not happen.
    EXPECT_TRUE(recorder.seen.empty());
}

TEST_F(ImageViewTest, TheMovieFilenameBindingIsExposedAndAnUnboundViewWritesNothing) {
    EXPECT_EQ(zuv::gui::Bindings::exposedBindings(view), (std::vector<std::string>{"movieFilename"}));
    ZUVGK2ImageView unbound;
    unbound.setEditable(true);
    unbound.setAcceptsMovies(true);
    // From here to GetCapturedStderr, which also ends the capture, any warning about the missing
    // binding would be caught.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(drag(unbound, *filesData({movie})).dropped);
    unbound.clearMovieFile();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The fixture's document is bound to another view and must not receive this one's path.
    EXPECT_TRUE(document.movieFilename.isNull());
}

#include "ImageViewTests.moc"
