// Files dropped on the canvas and the layered-image import sheet, on Qt's
// offscreen platform with the designer's own standard components.
#include "apps/Ivrent/editor/tests/CanvasFixture.h"
#include "apps/Ivrent/model/PSDLayerImporter.h"
#include "apps/Ivrent/editor/PSDView.h"
#include "platform/media/testsupport/ZUVPSDWriter.h"

#include <QDialog>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using componentfiles::color;
using zuv::test::PSDTestDocument;
using zuv::test::solidLayer;

namespace {

std::string standardComponents() {
    return std::string(ZUV_TEST_SOURCE_DIR) + "/../Resources/QTZ Standard Components";
}

// A shown canvas of 1000 x 800 over the fixture's document. The standard components folder is set
// before the view is made, because a dropped picture becomes a component loaded from
// ImageComponent.qtz in that folder.
struct DropCanvas : CanvasDocument {
    std::unique_ptr<CompositionView> view;
    DropCanvas() {
        Composition::setStandardComponentsFolder(standardComponents());
        view = std::make_unique<CompositionView>(document);
        view->resize(1000, 800);
        view->show();
    }
    ~DropCanvas() {
        // The view goes first, while the document it refers to and the components it draws are
        // still whole. The base destructor then calls cleanUp again on the components still in the
        // array, so cleanUp has to bear a second call.
        view.reset();
        for (QuartzComponent *c : composition().componentArray()) c->cleanUp();
    }
    // Drops the files on the canvas's middle; whether the drop was taken.
    bool drop(const std::vector<std::string> &paths, Qt::KeyboardModifiers modifiers = {}) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string &path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        data.setUrls(urls);
        // Follows Qt's order for a real drag: a widget that refuses the enter event gets no drop,
        // so a refusal here already returns false. sendEvent delivers at once, which lets both
        // events and the mime data live on the stack.
        QDragEnterEvent enter(QPoint(500, 400), Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(view.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent event(QPointF(500, 400), Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(view.get(), &event);
        return event.isAccepted();
    }
    std::string png(const std::string &name, int width, int height) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const std::string path = folder.file(name);
        image.save(QString::fromStdString(path));
        return path;
    }
    // Four layers, the second from the top hidden (the file lists them bottom first).
    std::string layered(const std::string &name) {
        // The sizes and places differ from layer to layer, so a test can tell from a component's
        // geometry which layer it came from. Top also carries an opacity of 128 out of 255.
        PSDTestDocument doc(200, 100);
        doc.layers.push_back(solidLayer("Back", 0, 0, 200, 100, {0, 0, 255, 255}));
        doc.layers.push_back(solidLayer("Middle", 10, 20, 50, 40, {0, 255, 0, 255}));
        doc.layers.push_back(solidLayer("Hidden", 0, 0, 20, 20, {255, 255, 0, 255}, 10));
        doc.layers.push_back(solidLayer("Top", 100, 50, 40, 30, {255, 0, 0, 255}, 0, 128));
        const std::string path = folder.file(name);
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before its path is handed out.
        std::ofstream(path, std::ios::binary) << zuv::test::writePSD(doc);
        return path;
    }
    // Titles from the bottom component to the top one, which makes the stacking order part of
    // every comparison.
    std::vector<std::string> titles() {
        std::vector<std::string> all;
        for (QuartzComponent *c : composition().componentsSortedByZLevel()) all.push_back(c->title());
        return all;
    }
};

// One path that fails does not undo the others: the folder turns the result to false, yet the
// composition and the picture stay, stacked in the order of the paths.
TEST(CanvasDrop, ACompositionAPictureAndAFolderAddTwoComponentsAndReportFailure) {
    DropCanvas c;
    const std::string qtz = componentfiles::write(c.folder.file("Logo.qtz"),
                                                  componentfiles::colouredImageBehindAClear(color(0, 1, 0), color(0, 0, 0)));
    const std::string picture = c.png("Picture.png", 64, 48);
    const std::string folder = c.folder.file("Folder");
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(c.drop({qtz, picture, folder}));
    const std::vector<QuartzComponent *> added = c.composition().componentsSortedByZLevel();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->compositionFilename(), qtz);
    EXPECT_EQ(added[1]->compositionFilename(), standardComponents() + "/ImageComponent.qtz");
    EXPECT_EQ(added[1]->width(), 64);
    EXPECT_EQ(added[1]->height(), 48);

    // The same files without the folder make a drop that succeeds.
    EXPECT_TRUE(c.drop({qtz, picture}));
    // The two components of the first drop are still there, so two more make four.
    EXPECT_EQ(c.composition().componentArray().size(), 4u);
    // Text that is neither composition, picture nor movie.
    const std::string notes = c.folder.file("notes.txt");
    std::ofstream(notes) << "hello";
    // Calls the view directly rather than through drop, so the false comes from handling the path
    // and not from a refused drag.
    EXPECT_FALSE(c.view->addComponentsFromPaths({notes}, false));
    EXPECT_EQ(c.composition().componentArray().size(), 4u);
}

// The drop only opens the sheet and reports success while the document is still empty; doPSDImport
// then adds the components. Afterwards the importer is gone but the panel object remains, merely
// hidden, which is why the checks before and after differ in kind.
TEST(CanvasDrop, ALayeredFileOpensTheSheetAndItsVisibleLayersBecomeComponentsAtTheirPlaces) {
    DropCanvas c;
    const std::string path = c.layered("Poster.psd");
    EXPECT_TRUE(c.drop({path}));
    EXPECT_TRUE(c.composition().componentArray().empty()) << "nothing is added before the sheet ends";
    ASSERT_TRUE(c.view->psdImportPanel());
    EXPECT_TRUE(c.view->psdImportPanel()->isVisible());
    ASSERT_TRUE(c.view->psdImporter());
    EXPECT_EQ(c.view->psdView()->importer(), c.view->psdImporter());
    EXPECT_TRUE(c.view->importPSDLayersAsSeperateComponents());
    EXPECT_TRUE(c.view->importAllPSDLayer()) << "one layer is hidden";

    c.view->doPSDImport();
    EXPECT_FALSE(c.view->psdImportPanel()->isVisible());
    EXPECT_FALSE(c.view->psdImporter());
    EXPECT_EQ(c.titles(), (std::vector<std::string>{"Back - Poster", "Middle - Poster", "Top - Poster"}));
    const std::vector<QuartzComponent *> added = c.composition().componentsSortedByZLevel();
    ASSERT_EQ(added.size(), 3u);
    // Origins count from the document's bottom edge: Middle spans rows 20 to 60 of 100.
    EXPECT_EQ(added[1]->originX(), 10);
    EXPECT_EQ(added[1]->originY(), 40);
    EXPECT_EQ(added[1]->width(), 50);
    // Hidden was left out, so index 2 is Top. Its 128 of 255 is about 0.502, and the tolerance
    // leaves room for rounding.
    EXPECT_NEAR(added[2]->opacity(), 128 / 255.0, 0.01);
}

// The option works against what its name suggests: left at true, as in the test before, the hidden
// layer is skipped and three components result; set to false, all four layers are added.
TEST(CanvasDrop, ClearingTheImportAllOptionShowsHiddenLayersAndCancelAddsNothing) {
    DropCanvas c;
    const std::string path = c.layered("Poster.psd");
    ASSERT_TRUE(c.view->importPSDFile(path, CompositionDocument::standardComponentPath("ImageComponent")));
    c.view->cancelPSDImport();
    EXPECT_TRUE(c.composition().componentArray().empty());

    // Importing the same file again on the same view also shows that a cancelled import leaves
    // nothing behind that blocks the next one.
    ASSERT_TRUE(c.view->importPSDFile(path, CompositionDocument::standardComponentPath("ImageComponent")));
    c.view->setImportAllPSDLayer(false);
    c.view->doPSDImport();
    EXPECT_EQ(c.composition().componentArray().size(), 4u);
}

// Qt reports the Command key as ControlModifier on macOS. Either way around the sheet gives a
// single component as wide as the whole document, 200, and no importer.
TEST(CanvasDrop, CommandHeldOrACapitalExtensionAddsTheFlattenedPicture) {
    DropCanvas c;
    const std::string path = c.layered("Poster.psd");
    EXPECT_TRUE(c.drop({path}, Qt::ControlModifier));
    EXPECT_FALSE(c.view->psdImporter());
    ASSERT_EQ(c.composition().componentArray().size(), 1u);
    EXPECT_EQ(c.composition().componentArray()[0]->width(), 200);

    const std::string capital = c.folder.file("Upper.PSD");
    // The copy has the same bytes, so the different outcome comes from the name: the extension is
    // compared with regard to case.
    std::filesystem::copy_file(path, capital);
    EXPECT_TRUE(c.view->addComponentsFromPaths({capital}, false));
    EXPECT_FALSE(c.view->psdImporter());
    EXPECT_EQ(c.composition().componentArray().size(), 2u);
}

TEST(CanvasDrop, AnUnreadableLayeredFileOpensNoSheet) {
    DropCanvas c;
    const std::string path = c.folder.file("Broken.psd");
    // The text begins with the signature of the PSD format but is shorter than its 26 byte header,
    // so a check of the first four bytes alone would let it pass.
    std::ofstream(path) << "8BPS but nothing more";
    EXPECT_FALSE(c.view->importPSDFile(path, CompositionDocument::standardComponentPath("ImageComponent")));
    // On a fresh view the panel is still null, since a failed read ends before the sheet is made.
    EXPECT_FALSE(c.view->psdImportPanel());
}

TEST(CanvasDrop, AToolbarEntryAsksForItsFileAndAPlainOneIsAddedAtOnce) {
    DropCanvas c;
    const std::string picture = c.png("Still.png", 30, 20);
    std::string askedFor;
    // Stands in for the file panel: it records the key it is asked with and answers with the
    // picture, so no dialog blocks the test.
    c.view->chooseFile = [&](const std::string &key, bool) -> std::optional<std::string> {
        askedFor = key;
        return picture;
    };
    using zuv::Value;
    c.view->addToolbarComponent(Value(Value::Dictionary{{"component", Value("ImageComponent")}, {"type", Value("IMAGE")}}));
    EXPECT_EQ(askedFor, "imagesLibraryPath");
    ASSERT_EQ(c.composition().componentArray().size(), 1u);
    EXPECT_EQ(c.composition().componentArray()[0]->width(), 30);
    c.view->addToolbarComponent(Value(Value::Dictionary{{"component", Value("TextComponent")}, {"type", Value("TEXT")}}));
    // A name without a component file adds nothing, so the count of two below is the picture and
    // the text.
    c.view->addToolbarComponent(Value(Value::Dictionary{{"component", Value("NoSuch")}, {"type", Value("TEXT")}}));
    EXPECT_EQ(c.composition().componentArray().size(), 2u);
    // A cancelled panel adds nothing.
    c.view->chooseFile = [](const std::string &, bool) { return std::optional<std::string>(); };
    // The empty optional is the cancelled panel; the entry needs a file and therefore stops there.
    c.view->addToolbarComponent(Value(Value::Dictionary{{"component", Value("MovieComponent")}, {"type", Value("MOVIE_PATH")}}));
    EXPECT_EQ(c.composition().componentArray().size(), 2u);
}

} // namespace
