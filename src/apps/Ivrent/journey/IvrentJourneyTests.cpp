// Designers' journeys through Ivrent on a real display, driven only by input
// events through the windows as a person would use them: a new document with
// a component saved, closed and opened again through the panels; and the
// designer's whole job, from a typed text and a placed picture through key
// frames, the question on closing, saving and opening again, to an export
// that the composition runtime renders.
#include "apps/Ivrent/app/AppDelegate.h"
#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/app/CompositionDocumentWindow.h"
#include "apps/Ivrent/editor/CompositionView.h"
#include "apps/Ivrent/editor/InspectorController.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/editor/TimeAxisView.h"
#include "apps/Ivrent/editor/TimelineGeometry.h"
#include "apps/Ivrent/editor/TimelineView.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "guikit2/ZUVGK2Containers.h"
#include "guikit2/ZUVGK2ImageView.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "platform/composition/ZUVQCOfflineRenderer.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>

using namespace zuv::guitest;

namespace {

// The shown document window whose title is the title.
CompositionDocumentWindow *documentWindowTitled(const QString &title, double seconds = 10) {
    return qobject_cast<CompositionDocumentWindow *>(waitForWindow(
        [&](QWidget *window) { return qobject_cast<CompositionDocumentWindow *>(window) && window->windowTitle() == title; },
        seconds));
}

bool becomesActive(QWidget *window) {
    return runEventsUntil([&] { return QApplication::activeWindow() == window; }, 10);
}

// The program started as its main starts it, its folders the test's (its own arguments name them).
struct Launched {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    std::string shows = folder.file("Shows"), pictures = folder.file("Pictures"), movies = folder.file("Movies");
    std::vector<std::string> arguments{"-compositionsLibraryPath", shows, "-imagesLibraryPath", pictures,
                                       "-movieLibraryPath", movies};
    std::unique_ptr<zuv::UserDefaults> defaults;
    std::unique_ptr<AppDelegate> ivrent;

    Launched() {
        for (const std::string &made : {shows, pictures, movies}) std::filesystem::create_directories(made);
        defaults = std::make_unique<zuv::UserDefaults>("Ivrent", zuv::UserDefaults::preferencesFolder() + "/Ivrent.plist",
                                                       arguments);
        ivrent = AppDelegate::launch(arguments, *defaults);
    }
    ~Launched() {
        closeMenus();
        if (ivrent)
            for (const auto &window : ivrent->documentsController().windows())
                if (Composition *composition = window->document().composition())
                    for (QuartzComponent *component : composition->componentArray()) component->cleanUp();
        ivrent.reset();
    }
};

// A press, moves in steps and a release of the left button, from one point of the widget to another.
void drag(QWidget *widget, QPoint from, QPoint to, int steps = 8) {
    QWidget *top = widget->window();
    QWindow *window = top->windowHandle();
    ASSERT_TRUE(window);
    const QPoint start = widget->mapTo(top, from), end = widget->mapTo(top, to);
    QTest::mouseMove(window, start);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= steps; ++step) {
        QTest::mouseMove(window, start + (end - start) * step / steps);
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end);
    QCoreApplication::processEvents();
}

// Where a drawing-space point of the canvas lies in the canvas widget (top down).
QPoint onCanvas(const CompositionView &view, float x, float y) {
    const ivrent::canvas::Point p = view.canvasPointFromDrawing({x, y});
    return QPoint(int(std::lround(p.x)), int(std::lround(view.height() - p.y)));
}

// The tree's shown row of the title, below the row given (an invalid index for none).
QModelIndex treeRowTitled(QTreeView &tree, const QString &title, QModelIndex from = {}) {
    QModelIndex index = from.isValid() ? from : tree.indexAt(QPoint(tree.width() / 2, 2));
    for (; index.isValid(); index = tree.indexBelow(index))
        if (index.siblingAtColumn(TimelineView::TitleColumn).data().toString() == title) return index;
    return {};
}

// The pixel of a frame (B, G, R, A rows, top down).
QRgb pixelOf(const zuv::Image &frame, int x, int y) {
    const uint8_t *p = frame.bgra.data() + (size_t(y) * size_t(frame.width) + size_t(x)) * 4;
    return qRgb(p[2], p[1], p[0]);
}

// The box of the blue logo's pixels in a picture: blue well above red and green.
QRect blueBox(int width, int height, const std::function<QRgb(int x, int y)> &pixel) {
    QRect box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb p = pixel(x, y);
            if (qBlue(p) > qRed(p) + 60 && qBlue(p) > qGreen(p) + 60) box |= QRect(x, y, 1, 1);
        }
    return box;
}

// How far apart two boxes' edges lie, at most.
int boxDistance(const QRect &a, const QRect &b) {
    return std::max({std::abs(a.left() - b.left()), std::abs(a.top() - b.top()), std::abs(a.right() - b.right()),
                     std::abs(a.bottom() - b.bottom())});
}

// The program, started once for the test program (its plug-in host is set up
// once per process); the journeys go on in it one after another.
class IvrentJourney : public ::testing::Test {
  protected:
    static Launched &program() {
        if (!launched_) launched_ = std::make_unique<Launched>();
        return *launched_;
    }
    static void TearDownTestSuite() { launched_.reset(); }

  private:
    static std::unique_ptr<Launched> launched_;
};

std::unique_ptr<Launched> IvrentJourney::launched_;

TEST_F(IvrentJourney, ANewDocumentWithAComponentIsSavedClosedAndOpenedAgain) {
    ScreenshotsOnFailure screenshots;
    Launched &l = program();
    ASSERT_TRUE(l.ivrent) << "the start-up ended the program";
    const std::string &shows = l.shows;

    // The program starts with an untitled document.
    CompositionDocumentWindow *first = documentWindowTitled("Untitled");
    ASSERT_TRUE(first);
    ASSERT_TRUE(becomesActive(first));

    // Ctrl+N: a new document in a window of its own, in front.
    pressKeys(QKeySequence("Ctrl+N"));
    CompositionDocumentWindow *made = qobject_cast<CompositionDocumentWindow *>(waitForWindow([&](QWidget *window) {
        return window != first && qobject_cast<CompositionDocumentWindow *>(window) && window->isActiveWindow();
    }));
    ASSERT_TRUE(made) << "Ctrl+N made no window";
    ASSERT_TRUE(made->document().composition());
    EXPECT_TRUE(made->document().composition()->componentArray().empty());

    // The toolbar's Text item, clicked: a text component on the canvas.
    std::string why;
    ASSERT_TRUE(clickButton("Text", made->toolbar(), &why)) << why;
    ASSERT_TRUE(runEventsUntil([&] { return made->document().composition()->componentArray().size() == 1; }, 5));

    // File > Save As… by keyboard; a name typed into the panel, which starts in the shows' folder.
    ASSERT_TRUE(chooseMenuItem(made, {"File", "Save As…"}, &why)) << why;
    QWidget *panel = waitForWindowTitled("Save As");
    ASSERT_TRUE(panel) << "no save panel";
    ASSERT_TRUE(answerFileDialog(panel, "Journey", &why)) << why;
    const std::string package = shows + "/Journey.composition";
    ASSERT_TRUE(runEventsUntil([&] { return std::filesystem::is_regular_file(package + "/data.xml"); }, 5));
    EXPECT_TRUE(std::filesystem::is_regular_file(package + "/Composition.qtz"));
    EXPECT_EQ(made->windowTitle(), "Journey");

    // Ctrl+W closes it; the untitled window stays and carries the menu bar.
    ASSERT_TRUE(becomesActive(made));
    QPointer<CompositionDocumentWindow> closing(made);
    pressKeys(QKeySequence("Ctrl+W"));
    ASSERT_TRUE(waitUntilGone([&](QWidget *window) { return window == closing.data(); }));

    // File > Open… from the window that is left; the package's path typed in.
    ASSERT_TRUE(chooseMenuItem(first, {"File", "Open…"}, &why)) << why;
    panel = waitForWindowTitled("Open");
    ASSERT_TRUE(panel) << "no open panel";
    ASSERT_TRUE(answerFileDialog(panel, QString::fromStdString(package), &why)) << why;
    CompositionDocumentWindow *reopened = documentWindowTitled("Journey");
    ASSERT_TRUE(reopened) << "the package did not open";
    EXPECT_EQ(reopened->document().fileURL(), package);
    ASSERT_TRUE(reopened->document().composition());
    const std::vector<QuartzComponent *> components = reopened->document().composition()->componentArray();
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(std::filesystem::path(components.front()->compositionFilename()).filename(), "TextComponent.qtz");

    // The reopened window with its File menu open: the picture kept for a person to look at.
    ASSERT_TRUE(becomesActive(reopened));
    QMenu *file = openMenu(reopened, "File", &why);
    ASSERT_TRUE(file) << why;
    EXPECT_TRUE(menuItem(file, "Save As…") && menuItem(file, "Save As…")->isEnabled());
    runEventsUntil([] { return false; }, 0.5);
    const QStringList kept = saveScreenshots("IvrentJourney.FileMenu");
    EXPECT_FALSE(kept.isEmpty());
    closeMenus();
}

// The designer's job, by keys and clicks only: a text typed, a picture
// placed and moved (the move undone and done again), two key frames of its
// opacity set in its opened timeline row, the question on closing answered
// with Cancel, the graphic saved, closed and opened again as it was, and
// exported to a composition whose rendered frames show the text and the picture as the canvas does.
TEST_F(IvrentJourney, ADesignerMakesAGraphicKeyFramesItSavesItOpensItAgainAndExportsIt) {
    ScreenshotsOnFailure screenshots;
    Launched &l = program();
    ASSERT_TRUE(l.ivrent) << "the start-up ended the program";
    CompositionDocumentWindow *first = documentWindowTitled("Untitled");
    ASSERT_TRUE(first);
    ASSERT_TRUE(activate(first));
    // The first window fills the screen.
    EXPECT_EQ(first->frameGeometry().size(), first->screen()->availableGeometry().size());

    pressKeys(QKeySequence("Ctrl+N"));
    CompositionDocumentWindow *made = qobject_cast<CompositionDocumentWindow *>(waitForWindow([&](QWidget *window) {
        return window != first && qobject_cast<CompositionDocumentWindow *>(window) && window->isActiveWindow();
    }));
    ASSERT_TRUE(made) << "Ctrl+N made no window";
    Composition &composition = *made->document().composition();

    // A text component from the toolbar, as large as its text; its text typed in the inspector's text panel.
    std::string why;
    ASSERT_TRUE(clickButton("Text", made->toolbar(), &why)) << why;
    ASSERT_TRUE(runEventsUntil([&] { return composition.componentArray().size() == 1; }, 5));
    QuartzComponent *text = composition.componentArray().front();
    EXPECT_GT(text->width(), text->height()) << "four letters on one line";
    EXPECT_GT(text->height(), 30);
    whenShown([](QWidget *shown) { return qobject_cast<ivrent::TextPanel *>(shown) != nullptr; },
              [&](QWidget *shown) {
                  auto *panel = qobject_cast<ivrent::TextPanel *>(shown);
                  typeInto(panel->textView(), "Breaking News");
                  std::string clicked;
                  EXPECT_TRUE(clickButton(panel->okButton(), &clicked)) << clicked;
              });
    ASSERT_TRUE(clickButton("...", made->inspectorView(), &why)) << why;
    ASSERT_TRUE(text->attributeForKey("Text"));
    ASSERT_TRUE(runEventsUntil([&] { return text->attributeForKey("Text")->currentValue().toString() == "Breaking News"; }, 5))
        << "the text is " << text->attributeForKey("Text")->currentValue().toString();
    // Arrange > Size to Fit: the frame takes the longer text's size.
    ASSERT_TRUE(activate(made));
    ASSERT_TRUE(chooseMenuItem(made, {"Arrange", "Size to Fit"}, &why)) << why;
    EXPECT_GT(text->width(), 5 * text->height()) << "\"Breaking News\" on one line";

    // An image component from a picture chosen in the open panel.
    const std::string picture = l.pictures + "/Logo.png";
    QImage blue(160, 90, QImage::Format_ARGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(QString::fromStdString(picture)));
    whenShown([](QWidget *shown) { return qobject_cast<QFileDialog *>(shown) != nullptr; },
              [&](QWidget *panel) {
                  std::string answered;
                  EXPECT_TRUE(answerFileDialog(panel, QString::fromStdString(picture), &answered)) << answered;
              });
    ASSERT_TRUE(clickButton("Image", made->toolbar(), &why)) << why;
    ASSERT_TRUE(runEventsUntil([&] { return composition.componentArray().size() == 2; }, 10)) << "no image component";
    QuartzComponent *image = composition.componentsSortedByInverseZLevel().front();
    ASSERT_NE(image, text);
    ASSERT_TRUE(image->attributeForKey("Image"));
    EXPECT_EQ(image->attributeForKey("Image")->type(), Attribute::kImage);
    EXPECT_EQ(image->width(), 160);
    EXPECT_EQ(image->height(), 90);
    // The inspector shows the picture in a picture well.
    ZUVGK2ImageView *well = nullptr;
    ASSERT_TRUE(runEventsUntil(
        [&] {
            for (ZUVGK2ImageView *view : made->inspectorView()->findChildren<ZUVGK2ImageView *>())
                if (view->isVisible() && view->image().size() == QSize(160, 90)) well = view;
            return well != nullptr;
        },
        5))
        << "no picture well with the picture";

    // Back in the window once the panels are gone, as a click on its title bar brings it.
    ASSERT_TRUE(activate(made));
    // Moved by the mouse, 150 to the right and 120 up; Ctrl+Z takes the move back, Ctrl+Shift+Z does it again.
    const float x0 = image->originX(), y0 = image->originY();
    CompositionView &canvas = *made->compositionView();
    ASSERT_EQ(composition.zoomMode(), 100);
    drag(&canvas, onCanvas(canvas, image->centerH(), image->centerV()),
         onCanvas(canvas, image->centerH() + 150, image->centerV() + 120));
    EXPECT_NEAR(image->originX(), x0 + 150, 1);
    EXPECT_NEAR(image->originY(), y0 + 120, 1);
    const float movedX = image->originX(), movedY = image->originY();
    pressKeys(QKeySequence("Ctrl+Z"));
    EXPECT_EQ(image->originX(), x0);
    EXPECT_EQ(image->originY(), y0);
    pressKeys(QKeySequence("Ctrl+Shift+Z"));
    EXPECT_EQ(image->originX(), movedX);
    EXPECT_EQ(image->originY(), movedY);
    // The inspector shows where the picture is again.
    const auto fieldText = [&](const char *key) {
        return qobject_cast<QLineEdit *>(made->inspector()->controlForKey(key))->text().toStdString();
    };
    EXPECT_EQ(fieldText("originX"), QString::number(movedX).toStdString());
    EXPECT_EQ(fieldText("originY"), QString::number(movedY).toStdString());

    // Narrowed by 40 with the handle in the middle of its right edge.
    std::array<ComponentRect, 9> handles;
    image->getHandleRects(handles);
    const float narrowedFrom = image->width();
    ASSERT_TRUE(image->selected());
    const float edgeTo = handles[7].midX() - 40;
    drag(&canvas, onCanvas(canvas, handles[7].midX(), handles[7].midY()), onCanvas(canvas, edgeTo, handles[7].midY()));
    EXPECT_NEAR(image->originX() + image->width(), edgeTo, 1) << "the edge follows the pointer";
    EXPECT_LT(image->width(), narrowedFrom - 30);
    EXPECT_EQ(fieldText("inputWidth"), QString::number(image->width()).toStdString());
    const float narrowed = image->width(), narrowedHeight = image->height();

    // The image's timeline row opened by its disclosure; its opacity faded in: a key frame at 0 s
    // set in the row's key-frame cell and 0 % typed into the inspector, another at 1 s with 100 %.
    TimelineTreeView &tree = *made->timelineView()->timelineTree();
    const QModelIndex imageRow = tree.model()->index(0, TimelineView::TitleColumn);
    const QRect title = tree.visualRect(imageRow);
    click(tree.viewport(), QPoint(title.left() - tree.indentation() / 2, title.center().y()));
    ASSERT_TRUE(runEventsUntil([&] { return image->expanded(); }, 5)) << "the row did not open";
    const QModelIndex opacityRow = treeRowTitled(tree, "Opacity", imageRow);
    ASSERT_TRUE(opacityRow.isValid()) << "no Opacity row under the image";
    const auto keyFrameCell = [&] { return tree.visualRect(opacityRow.siblingAtColumn(TimelineView::KeyFrameColumn)).center(); };
    QWidget *opacityField = made->inspector()->controlForKey("opacityHumanReadable");
    ASSERT_TRUE(opacityField);
    const auto keyFrameOfOpacity = [&](double seconds, const QString &percent) {
        click(made->timelineView()->timeAxisView(), QPoint(int(ivrent::timeline::xForTime(seconds)), 16));
        EXPECT_DOUBLE_EQ(composition.editorTimepoint(), seconds);
        click(tree.viewport(), keyFrameCell());
        EXPECT_TRUE(image->selected()) << "the click on the cell keeps the picture selected";
        ASSERT_TRUE(opacityField->isVisible()) << "the inspector shows the picture";
        typeInto(opacityField, percent);
        pressKey(Qt::Key_Return);
    };
    keyFrameOfOpacity(0, "0");
    keyFrameOfOpacity(1, "100");
    Attribute *opacity = image->attributeForKey("opacity");
    ASSERT_TRUE(opacity);
    EXPECT_TRUE(opacity->animateable());
    EXPECT_EQ(ivrent::timeline::keyFrameTimes(*opacity), (std::vector<double>{0, 1}));
    EXPECT_EQ(opacity->valueForTimepoint(0).toReal(), 0.0);
    EXPECT_EQ(opacity->valueForTimepoint(1).toReal(), 1.0);

    // The designed graphic, its row open, kept for a person to look at.
    runEventsUntil([] { return false; }, 0.5);
    EXPECT_FALSE(saveScreenshots("IvrentJourney.Designed").isEmpty());

    // Closing asks about the changes in a sheet of the window, over it; Escape is its Cancel and keeps the
    // window (never "Don't Save").
    pressKeys(QKeySequence("Ctrl+W"));
    QWidget *question = waitForWindowWithLabel("Do you want to save the changes made to the document \"Untitled\"?");
    ASSERT_TRUE(question) << "closing did not ask";
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(question->windowHandle());
    EXPECT_EQ(question->windowHandle()->transientParent(), made->windowHandle());
    ASSERT_TRUE(runEventsUntil([&] { return question->windowHandle()->isExposed(); }, 5));
    const QRect asked = question->frameGeometry(), over = made->frameGeometry();
    EXPECT_TRUE(over.contains(asked)) << asked.x() << "," << asked.y() << " on " << over.x() << "," << over.y();
    EXPECT_LE(std::abs(asked.center().x() - over.center().x()), 2) << "centred on the window";
    EXPECT_FALSE(saveScreenshots("IvrentJourney.CloseQuestion").isEmpty());
    ASSERT_TRUE(activate(question));
    pressKey(Qt::Key_Escape);
    ASSERT_TRUE(waitUntilGone([&](QWidget *window) { return window == question; }));
    EXPECT_FALSE(made->isClosed());
    EXPECT_TRUE(made->document().isDocumentEdited()) << "the changes are kept";

    // Saved as a new package, closed without a question, opened again.
    ASSERT_TRUE(activate(made));
    ASSERT_TRUE(chooseMenuItem(made, {"File", "Save As…"}, &why)) << why;
    QWidget *panel = waitForWindowTitled("Save As");
    ASSERT_TRUE(panel) << "no save panel";
    ASSERT_TRUE(answerFileDialog(panel, "Graphic", &why)) << why;
    const std::string package = l.shows + "/Graphic.composition";
    ASSERT_TRUE(runEventsUntil([&] { return std::filesystem::is_regular_file(package + "/data.xml"); }, 5));
    ASSERT_TRUE(activate(made));
    QPointer<CompositionDocumentWindow> closing(made);
    pressKeys(QKeySequence("Ctrl+W"));
    ASSERT_TRUE(waitUntilGone([&](QWidget *window) { return window == closing.data(); })) << "a saved window asked";

    ASSERT_TRUE(activate(first));
    ASSERT_TRUE(chooseMenuItem(first, {"File", "Open…"}, &why)) << why;
    panel = waitForWindowTitled("Open");
    ASSERT_TRUE(panel) << "no open panel";
    ASSERT_TRUE(answerFileDialog(panel, QString::fromStdString(package), &why)) << why;
    CompositionDocumentWindow *reopened = documentWindowTitled("Graphic");
    ASSERT_TRUE(reopened) << "the package did not open";
    Composition &stored = *reopened->document().composition();
    const std::vector<QuartzComponent *> components = stored.componentsSortedByInverseZLevel();
    ASSERT_EQ(components.size(), 2u);
    QuartzComponent *storedImage = components[0], *storedText = components[1];
    EXPECT_EQ(storedText->attributeForKey("Text")->currentValue().toString(), "Breaking News");
    EXPECT_EQ(storedImage->originX(), movedX);
    EXPECT_EQ(storedImage->originY(), movedY);
    EXPECT_EQ(storedImage->width(), narrowed);
    EXPECT_EQ(storedImage->height(), narrowedHeight);
    ASSERT_TRUE(storedImage->attributeForKey("opacity"));
    EXPECT_EQ(ivrent::timeline::keyFrameTimes(*storedImage->attributeForKey("opacity")), (std::vector<double>{0, 1}));

    // Exported to a composition, which the composition runtime renders with the text and the picture.
    ASSERT_TRUE(activate(reopened));
    ASSERT_TRUE(chooseMenuItem(reopened, {"File", "Export…"}, &why)) << why;
    panel = waitForWindowTitled("Export");
    ASSERT_TRUE(panel) << "no export panel";
    const std::string exported = l.shows + "/Graphic.qtz";
    ASSERT_TRUE(answerFileDialog(panel, QString::fromStdString(exported), &why)) << why;
    ASSERT_TRUE(runEventsUntil([&] { return std::filesystem::is_regular_file(exported); }, 5));
    const int width = int(stored.width()), height = int(stored.height());
    auto renderer = zuv::QCOfflineRenderer::create(exported, uint32_t(width), uint32_t(height));
    ASSERT_TRUE(renderer);
    // Frames run top down; the model's y runs up.
    const auto frameRect = [&](const QuartzComponent &c) {
        return QRect(int(c.originX()), height - int(c.originY() + c.height()), int(c.width()), int(c.height()));
    };
    const QRect picturePlace = frameRect(*storedImage), textPlace = frameRect(*storedText);
    // The exported frame and the canvas at the same times, half faded in and whole. The canvas lays
    // the graphic over its chequered ground, which it shows alone at 0 s, before the fade: laid over
    // that ground, the exported frame must give the canvas's pixels, the picture in the same box.
    // A click at 0.5 s on the time axis lands on a frame's time (0.5 s lies between two frames of 25 a second).
    CompositionView &shown = *reopened->compositionView();
    const QPoint drawingTopLeft = onCanvas(shown, 0, float(height));
    const auto canvasAt = [&](double clicked) {
        click(reopened->timelineView()->timeAxisView(), QPoint(int(ivrent::timeline::xForTime(clicked)), 16));
        EXPECT_NEAR(stored.editorTimepoint(), clicked, 0.021);
        const QImage onScreen = shown.grab().toImage();
        EXPECT_TRUE(onScreen.rect().contains(QRect(drawingTopLeft, QSize(width, height)))) << "the whole canvas in view";
        return onScreen.copy(QRect(drawingTopLeft, QSize(width, height)));
    };
    const QImage ground = canvasAt(0);
    for (const double clicked : {0.5, 1.0}) {
        SCOPED_TRACE(clicked);
        const QImage onScreen = canvasAt(clicked);
        const double seconds = stored.editorTimepoint();
        const std::optional<zuv::Image> frame = renderer->bitmapImageForTime(seconds);
        ASSERT_TRUE(frame);
        const auto overGround = [&](int x, int y) {
            const uint8_t *p = frame->bgra.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            const QRgb under = ground.pixel(x, y);
            const auto over = [&](int mine, int below) { return std::min(255, mine + below * (255 - p[3]) / 255); };
            return qRgb(over(p[2], qRed(under)), over(p[1], qGreen(under)), over(p[0], qBlue(under)));
        };
        const QRect inExport = blueBox(width, height, [&](int x, int y) { return pixelOf(*frame, x, y); });
        const QRect onCanvasBox = blueBox(width, height, [&](int x, int y) { return onScreen.pixel(x, y); });
        EXPECT_LE(boxDistance(inExport, picturePlace), 1) << "the picture at its moved place, narrowed";
        EXPECT_LE(boxDistance(onCanvasBox, inExport), 1) << "where the canvas has it";
        const QPoint middle = picturePlace.center();
        const int blue = qBlue(pixelOf(*frame, middle.x(), middle.y()));
        if (clicked == 1.0) EXPECT_EQ(blue, 255) << "faded in";
        else EXPECT_TRUE(blue > 255 * 4 / 10 && blue < 255 * 6 / 10) << "half faded in: " << blue;
        long differing = 0;
        for (int y = picturePlace.top() + 2; y <= picturePlace.bottom() - 2; ++y)
            for (int x = picturePlace.left() + 2; x <= picturePlace.right() - 2; ++x) {
                const QRgb a = overGround(x, y), b = onScreen.pixel(x, y);
                differing += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b))}) > 3;
            }
        EXPECT_EQ(differing, 0) << "picture pixels that differ from the canvas";
        // The letters: their ink in the same box, as much of it (edges may shade apart by a fraction of a pixel).
        const auto ink = [&](const std::function<QRgb(int x, int y)> &pixel, long &count) {
            QRect box;
            count = 0;
            for (int y = textPlace.top(); y <= textPlace.bottom(); ++y)
                for (int x = textPlace.left(); x <= textPlace.right(); ++x)
                    if (const QRgb p = pixel(x, y); qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200) {
                        box |= QRect(x, y, 1, 1);
                        ++count;
                    }
            return box;
        };
        long exportedInk = 0, canvasInk = 0;
        const QRect exportedLetters = ink(overGround, exportedInk);
        const QRect canvasLetters = ink([&](int x, int y) { return onScreen.pixel(x, y); }, canvasInk);
        EXPECT_GT(exportedInk, 200) << "the text's letters";
        EXPECT_LE(boxDistance(exportedLetters, canvasLetters), 1) << "the letters where the canvas has them";
        EXPECT_NEAR(double(exportedInk), double(canvasInk), canvasInk / 10.0);
    }
}

} // namespace
