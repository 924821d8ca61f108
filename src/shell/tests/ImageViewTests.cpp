/*
 * Sends an image view hand-made drag, drop and key events and checks what it keeps, paints and
 * reports. A helper plays the drag as two events, and a recording delegate collects the file lists
 * the view hands out. The test is one sequence on one view: a refused drop first, then an accepted
 * one whose image the key and paint checks go on to use.
 */
#include "guikit/ZUVGUIResources.h"
#include "shell/ZUVImageView.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

struct RecordingDelegate : ZUVImageViewDelegate {
    void imageDropped(ZUVImageView &, const std::vector<std::string> &dropped) override {
        files.push_back(dropped);
    }
    std::vector<std::vector<std::string>> files;
};

// Drops the files on the view as a drag from the file manager would.
bool drop(ZUVImageView &view, const std::vector<std::string> &files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string &file : files)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    // Qt sends no drop to a widget that refused the drag, so the helper stops here too; false can
    // mean a refusal at either step.
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &dropped);
    return dropped.isAccepted();
}

} // namespace

TEST(ImageView, TakesADroppedImageAndTellsTheDelegateTheFiles) {
    zuv::test::TempFolder folder;
    const std::string picture = folder.file("logo.png"), text = folder.file("notes.txt");
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    ASSERT_TRUE(zuv::test::writeFile(text, "not a picture"));

    ZUVImageView view;
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    view.resize(64, 64);

    EXPECT_FALSE(drop(view, {text})); // no image: the drop fails and the delegate hears nothing
    EXPECT_TRUE(delegate.files.empty());
    EXPECT_TRUE(drop(view, {text, picture}));
    ASSERT_EQ(delegate.files.size(), 1u);
    // The list comes whole and in the dropped order, text file included, though just the picture
    // can be shown.
    EXPECT_EQ(delegate.files[0], (std::vector<std::string>{text, picture}));
    EXPECT_EQ(view.image().size(), QSize(16, 8));

    // Delete and cut leave the image.
    QKeyEvent deleteKey(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&view, &deleteKey);
    QKeyEvent cutKey(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
    QApplication::sendEvent(&view, &cutKey);
    EXPECT_FALSE(view.image().isNull());

    // The bounds are the skin's background6 around the image.
    const QImage shown = view.grab().toImage();
    // The image is wider than high, so in a square view the corner lies outside it and the centre
    // inside, whether it is drawn at its own size or scaled in proportion.
    EXPECT_EQ(shown.pixelColor(0, 0), ZUVGUIResources::sharedResources().colors().background6());
    EXPECT_EQ(shown.pixelColor(32, 32), QColor(Qt::red));
}
