// The preview window offscreen: its size for the composition, the trigger
// of a composition that waits, the slideshow's cycle and live video from a
// simulated capture device on every "videoInput" input.
#include "apps/Ivrent/model/tests/ComponentFiles.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/app/PreviewController.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "platform/base/ZUVFolders.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/objectstore/ZUVManagedObjectContext.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <filesystem>

#include <gtest/gtest.h>

using namespace componentfiles;

namespace {

// The destructor body runs before the members are destroyed, so the shared preview goes while the
// documents it may show still exist. The documents, declared after the roots, are then destroyed
// before them.
struct PreviewDocuments {
    zuv::test::TempRoots roots;
    std::vector<std::unique_ptr<CompositionDocument>> documents;
    PreviewDocuments() {
        // A static setting of Composition, so it is made here, before a test can add its first
        // document.
        Composition::setStandardComponentsFolder(std::string(ZUV_TEST_SOURCE_DIR) + "/../Resources/QTZ Standard Components");
    }
    ~PreviewDocuments() {
        // Tests may leave the window open. shared() is null once it has closed, and then nothing
        // is deleted.
        if (PreviewController *preview = PreviewController::shared()) delete preview;
    }
    // The returned reference stays valid when more documents are added: a growing vector moves the
    // unique_ptrs, not the documents they own.
    CompositionDocument &add(const std::string &mode, double duration) {
        documents.push_back(std::make_unique<CompositionDocument>());
        documents.back()->emptyDocumentWithResolution(VideoResolution::videoResolutionForBroadcastMode(mode));
        documents.back()->composition()->setDuration(duration);
        return *documents.back();
    }
};

TEST(Preview, A1920By1080CompositionGivesContentOf1920By1112) {
    PreviewDocuments d;
    CompositionDocument &document = d.add("HD 1080i25", 2);
    PreviewController::togglePreviewForCompositionDocument(document);
    PreviewController *preview = PreviewController::shared();
    ASSERT_TRUE(preview);
    // The composition's 1920 by 1080 keeps its width, and the window adds 32 to the height: 1080 +
    // 32 = 1112.
    EXPECT_EQ(preview->size(), QSize(1920, 1112));
    EXPECT_EQ(preview->currentDocument(), &document);
    // No events have run since the toggle, so export, loading and the start of rendering must all
    // happen inside that call.
    EXPECT_TRUE(preview->compositionView()->isRendering());
    // Exported into the window's own temporary folder, and gone once loaded.
    const std::string path = preview->previewFilePath();
    // The controller keeps the path after the file has gone, so the name and folder can still be
    // checked. The folder must exist and be a different one from the shared temporary folder
    // itself.
    EXPECT_EQ(std::filesystem::path(path).filename(), "IvrentPreview.qtz");
    EXPECT_NE(std::filesystem::path(path).parent_path(), std::filesystem::path(QDir::tempPath().toStdString()));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(path).parent_path()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Preview, ACompositionThatWaitsShowsTheTriggerButtonAndItsStatus) {
    PreviewDocuments d;
    CompositionDocument &document = d.add("SD PAL", 10);
    auto stop = std::dynamic_pointer_cast<StopFrame>(
        document.managedObjectContext().insertNewObjectForEntityForName("StopFrame"));
    stop->setObject(document.composition(), "composition");
    // SD PAL runs at 25 frames a second, so 0.04 is one frame in: 1 / 25. The stop comes almost at
    // once, and nearly all of the 10 seconds remain to be seen as playing after the trigger.
    stop->setTimepoint(0.04);
    PreviewController::togglePreviewForCompositionDocument(document);
    PreviewController *preview = PreviewController::shared();
    ASSERT_TRUE(preview);
    // isVisibleTo(preview) asks whether the button would show if the window did, so the answer
    // does not depend on the window being on screen.
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return preview->triggerButton()->isVisibleTo(preview); }, 20));
    EXPECT_EQ(preview->statusTextField()->text(), "Waiting for Trigger");
    EXPECT_TRUE(preview->isWaitingForTrigger());
    EXPECT_TRUE(preview->setTrigger());
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return preview->triggerButton()->isHidden(); }, 20));
    // The status follows the composition's outputs, which a slow renderer reports one frame apart.
    EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return preview->statusTextField()->text().startsWith("Playing"); }, 20))
        << preview->statusTextField()->text().toStdString();
}

TEST(Preview, PreviewAgainForTheDocumentShownClosesTheWindowAndForAnotherShowsThatOne) {
    PreviewDocuments d;
    CompositionDocument &first = d.add("SD PAL", 2), &second = d.add("SD PAL", 2);
    PreviewController::togglePreviewForCompositionDocument(first);
    ASSERT_TRUE(PreviewController::shared());
    EXPECT_TRUE(PreviewController::shared()->isVisible());
    // The window is destroyed within this call, with no event loop in between. A pointer taken
    // from shared() earlier would dangle, which is why it is asked for anew after each toggle.
    PreviewController::togglePreviewForCompositionDocument(first);
    EXPECT_FALSE(PreviewController::shared()) << "the second Preview closes the window";
    PreviewController::togglePreviewForCompositionDocument(first);
    ASSERT_TRUE(PreviewController::shared());
    PreviewController::togglePreviewForCompositionDocument(second);
    ASSERT_TRUE(PreviewController::shared()) << "another document is shown in the open window";
    EXPECT_TRUE(PreviewController::shared()->isVisible());
    EXPECT_EQ(PreviewController::shared()->currentDocument(), &second);
}

TEST(Preview, ASlideshowOfOneDocumentPlaysItAgainAndAgain) {
    PreviewDocuments d;
    CompositionDocument &only = d.add("SD PAL", 0.2);
    PreviewController::runSlideshowForCompositions({&only});
    PreviewController *preview = PreviewController::shared();
    ASSERT_TRUE(preview);
    // The QPointer turns null if the window is destroyed during the wait. The condition below then
    // ends the wait with true, and the last expectation reports the closed window instead of the
    // lambda reading a dead one.
    QPointer<PreviewController> shown(preview);
    // Each end of the graphic plays it again: the status turns from finished back to playing.
    int restarts = 0;
    // Starting as true keeps the first run from counting as a restart. The sequence playing,
    // finished, playing gives 1, and another finished, playing gives 2, which ends the wait.
    bool wasPlaying = true;
    ASSERT_TRUE(zuv::guitest::runEventsUntil(
        [&] {
            if (!shown) return true;
            const bool playing = shown->statusTextField()->text().startsWith("Playing");
            if (playing && !wasPlaying) ++restarts;
            wasPlaying = playing;
            return restarts >= 2;
        },
        30));
    EXPECT_TRUE(shown) << "the slideshow closed its window";
}

TEST(Preview, ASlideshowOfThreeDocumentsCyclesThroughThemInOrder) {
    PreviewDocuments d;
    std::vector<CompositionDocument *> documents;
    // At 25 frames a second, 0.2 seconds is five frames, so a full cycle fits easily within the
    // wait.
    for (int i = 0; i < 3; ++i) documents.push_back(&d.add("SD PAL", 0.2));
    PreviewController::runSlideshowForCompositions(documents);
    PreviewController *preview = PreviewController::shared();
    ASSERT_TRUE(preview);
    // Seeded with the document shown right after the start, so the first entry also proves where
    // the slideshow begins.
    std::vector<CompositionDocument *> shown{preview->currentDocument()};
    ASSERT_TRUE(zuv::guitest::runEventsUntil(
        [&] {
            // Only changes are recorded, so polling the same document many times adds one entry.
            // The fourth entry is the return to the first document, and as one poll adds at most
            // one, the list holds exactly four when the wait ends.
            if (preview->currentDocument() != shown.back()) shown.push_back(preview->currentDocument());
            return shown.size() >= 4;
        },
        30));
    EXPECT_EQ(shown, (std::vector<CompositionDocument *>{documents[0], documents[1], documents[2], documents[0]}));
}

TEST(Preview, TwoVideoInputsBothReceiveTheCapturedFrames) {
    // No document is added here; the fixture serves for its temporary roots and the components
    // folder.
    PreviewDocuments d;
    const std::string devices =
        zuv::folders::mapLibraryPath("~/Library/Application Support/Quorvane/SimulatedCaptureDevices.plist");
    std::filesystem::create_directories(std::filesystem::path(devices).parent_path());
    using zuv::Value;
    ASSERT_TRUE(zuv::writePropertyListFile(
        devices, Value(Value::Dictionary{{"Devices", Value(Value::Array{Value(Value::Dictionary{
                                                          {"Name", Value("Camera")}, {"UniqueID", Value("cam")},
                                                          {"Pattern", Value("testsrc")}})})}})));
    // Must match the UniqueID written above, and is set before rendering starts, when the view
    // begins capturing.
    zuv::UserDefaults::standard().set("previewVideoDeviceID", Value("cam"));
    zuv::test::TempFolder folder;
    // One key is exactly "videoInput" and the other merely ends with it, so the view must accept
    // both forms. Each feeds a filter of its own.
    const std::string path = write(
        folder.file("Video.qtz"),
        composition(A{patch("Filter_1", "QCImageFilter", {}, D{{"filterName", Value("ColorControls")}}),
                      patch("Filter_2", "QCImageFilter", {}, D{{"filterName", Value("ColorControls")}})},
                    {}, A{published("CameravideoInput", "Filter_1", "inputImage"), published("videoInput", "Filter_2", "inputImage")},
                    A{published("outputImage", "Filter_1", "outputImage")}));
    QCViewWithVideo view;
    ASSERT_TRUE(view.loadCompositionFromFile(path, 320, 180));
    ASSERT_TRUE(view.startRendering());
    EXPECT_EQ(view.videoInputKeys(), (std::vector<std::string>{"CameravideoInput", "videoInput"}));
    EXPECT_TRUE(view.capturing());
    // Frames arrive through the event loop, so both inputs stay without data until it has run.
    // They are compared straight afterwards, with no events between that could replace one of
    // them.
    ASSERT_TRUE(zuv::guitest::runEventsUntil(
        [&] { return view.valueForInputKey("CameravideoInput").isData() && view.valueForInputKey("videoInput").isData(); }, 20));
    EXPECT_EQ(view.valueForInputKey("CameravideoInput"), view.valueForInputKey("videoInput"));
    view.stopRendering();
    EXPECT_FALSE(view.capturing());
    // The defaults are shared by the whole process, so the choice of device is taken back for the
    // tests that follow.
    zuv::UserDefaults::standard().remove("previewVideoDeviceID");
}

} // namespace
