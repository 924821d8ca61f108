// The designer's document package on disk: saving an untitled document,
// Save As and Save To, reopening, renaming and reverting, the info file the
// players read, embedded resources, the thumbnail walked past the stop
// frames, and saves that fail with their reason.
#include "apps/Ivrent/model/tests/ExportFixture.h"
#include "apps/Ivrent/model/tests/MalformedPackages.h"

#include "platform/base/ZUVPropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include <sys/stat.h>

using namespace componentfiles;
namespace fs = std::filesystem;

namespace {

// A new document of the mode with one red rectangle, its standard components from the source tree.
struct NewDocument {
    // Members are destroyed in reverse order, so the document goes before the temporary folder and
    // roots that its files live in. Keep the document declared after both.
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    CompositionDocument document;
    std::vector<std::string> warnings;

    // The standard components folder is a static setting of Composition, shared by the tests in
    // this process, so it is set before the document is built rather than taken from whatever ran
    // before.
    explicit NewDocument(const std::string &mode = "SD PAL") {
        Composition::setStandardComponentsFolder(standardComponentsFolder());
        document.emptyDocumentWithResolution(VideoResolution::videoResolutionForBroadcastMode(mode));
    }
    // The body runs before the members are destroyed, so each component is cleaned up while its
    // document still exists. The composition can be null, hence the check.
    ~NewDocument() {
        if (Composition *c = document.composition())
            for (QuartzComponent *component : c->componentArray()) component->cleanUp();
        // A test may have pointed the folder elsewhere, as the one with the missing Renderer does.
        // Setting it again keeps that from reaching the next test.
        Composition::setStandardComponentsFolder(standardComponentsFolder());
    }
    Composition &composition() { return *document.composition(); }
    // Writes the sprite to Red.qtz, loads it as a component and places it once it belongs to the
    // composition. A file that does not load gives null, so callers assert the result. The
    // returned pointer does not own the component, which has to be kept alive by the document. A
    // second call in the same test writes the same file name again.
    QuartzComponent *addRedRectangle(float width, float height, float x, float y) {
        auto made = QuartzComponent::componentWithQuartzCompositionFile(write(folder.file("Red.qtz"), redSprite()),
                                                                        composition(), nullptr, &warnings);
        if (!made) return nullptr;
        composition().addComponent(*made);
        made->setWidth(width);
        made->setHeight(height);
        made->setOriginX(x);
        made->setOriginY(y);
        return made.get();
    }
    // Makes the stop frame in the document's context and ties it to the composition. An empty text
    // is stored as an empty string, not left unset, which is the case the info file test needs.
    StopFrame *stopFrame(double time, const std::string &text) {
        auto s = std::dynamic_pointer_cast<StopFrame>(
            document.managedObjectContext().insertNewObjectForEntityForName("StopFrame"));
        s->setObject(&composition(), "composition");
        s->setTimepoint(time);
        s->setValue(Value(text), "triggerInformation");
        return s.get();
    }
};

// A file that cannot be read gives an empty string, so a comparison with known contents fails as
// an ordinary expectation instead of stopping the test.
std::string bytesOf(const std::string &path) { return zuv::readFileBytes(path).value_or(""); }

TEST(CompositionDocument, SavingAnUntitledDocumentWritesTheWholePackage) {
    NewDocument d;
    d.composition().setDuration(12);
    d.stopFrame(4, "Go");
    d.stopFrame(6, "");
    // The rectangle covers x from 100 to 300 and y from 100 to 200, measured from the bottom. The
    // pixels probed in the thumbnail further down depend on these numbers.
    QuartzComponent *c = d.addRedRectangle(200, 100, 100, 100);
    ASSERT_TRUE(c);
    c->setValue(Value("Logo"), "title");
    const std::string package = d.folder.file("Show.composition");
    std::string error;
    ASSERT_TRUE(d.document.saveToURL(package, PersistentPackageDocument::SaveOperation::Save, &error)) << error;
    for (const char *entry : {"data.xml", "CompositionInfo.xml", "Composition.qtz", "QuickLook/Thumbnail.jpg"})
        EXPECT_TRUE(fs::is_regular_file(fs::path(package) / entry)) << entry;
    // An untitled document takes the target as its own URL on Save. The composition's URL is the
    // Composition.qtz inside the package, not the package folder.
    EXPECT_EQ(d.document.fileURL(), package);
    EXPECT_EQ(d.document.quartzCompositionURL(), package + "/Composition.qtz");
    EXPECT_EQ(d.composition().fileURL(), package + "/Composition.qtz");

    const std::optional<Value> info = zuv::readPropertyListFile(package + "/CompositionInfo.xml");
    ASSERT_TRUE(info);
    EXPECT_EQ(at(*info, "duration").toReal(), 12.0);
    // The players get the stored size of 720 by 576 with a pixel aspect ratio beside it. The
    // thumbnail has square pixels, so it is 576 * 4 / 3 = 768 wide.
    EXPECT_EQ(at(*info, "width"), Value(int64_t(720)));
    EXPECT_EQ(at(*info, "height"), Value(int64_t(576)));
    EXPECT_TRUE(at(*info, "pixelAspectRatio").isReal());
    ASSERT_EQ(at(*info, "stopframes").size(), 2u);
    // The order of the stop frames in the file is not promised here, so each entry is recognised
    // by its time.
    for (size_t i = 0; i < 2; ++i) {
        const Value entry = at(*info, "stopframes", i);
        if (at(entry, "timepoint").toReal() == 4.0) {
            EXPECT_EQ(at(entry, "title"), Value("Go"));
        } else {
            // Comparing the whole dictionary also rules out a title key that is present but empty.
            EXPECT_EQ(entry, Value(D{{"timepoint", Value(6.0)}})) << "a stop frame without text has its time alone";
        }
    }
    EXPECT_EQ(at(*info, "components", 0, "title"), Value("Logo"));
    EXPECT_TRUE(at(*info, "components", 0, "attributes").isArray());

    // The thumbnail is the composition's size, at quality 90, and shows the rectangle at the poster time 0.
    const std::optional<std::string> jpeg = zuv::readFileBytes(package + "/QuickLook/Thumbnail.jpg");
    ASSERT_TRUE(jpeg);
    auto thumbnail = zuv::decodeImage(reinterpret_cast<const uint8_t *>(jpeg->data()), jpeg->size());
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 768);
    EXPECT_EQ(thumbnail->height, 576);
    // Image rows count from the top and the composition's y from the bottom, so y 150 is row 575 -
    // 150 = 425. At x 150 the point is inside the rectangle; x 400 on the next line is past its
    // right edge at 300.
    EXPECT_TRUE(isRed(*thumbnail, 150, 575 - 150));
    EXPECT_FALSE(isRed(*thumbnail, 400, 575 - 150));

    // The package opens again with its composition.
    CompositionDocument reopened;
    ASSERT_TRUE(reopened.readFromURL(package, PersistentPackageDocument::kDocumentType, &error)) << error;
    ASSERT_TRUE(reopened.composition());
    EXPECT_EQ(reopened.composition()->duration(), 12.0);
    EXPECT_EQ(reopened.composition()->componentArray().size(), 1u);
    EXPECT_EQ(reopened.composition()->fileURL(), package + "/Composition.qtz");
    EXPECT_TRUE(reopened.managedObjectContext().undoManager()) << "a fresh undo manager after loading";
    // This second document is outside the fixture, whose destructor cleans up only its own
    // components, so it is done by hand before the document goes out of scope.
    for (QuartzComponent *component : reopened.composition()->componentArray()) component->cleanUp();
}

TEST(CompositionDocument, APackageWithoutItsStoreDoesNotOpen) {
    NewDocument d;
    // The folder exists but holds no data.xml, so it is the missing store that is refused and not
    // a missing path.
    fs::create_directories(d.folder.file("Empty.composition"));
    CompositionDocument document;
    std::string error;
    EXPECT_FALSE(document.readFromURL(d.folder.file("Empty.composition"), PersistentPackageDocument::kDocumentType, &error));
    // A missing store is refused without a message, unlike the malformed stores in the next test,
    // which have to give one.
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(document.composition());
}

TEST(CompositionDocument, AStoreWithoutExactlyOneCompositionOfAKnownModeDoesNotOpenAndStaysAsItWas) {
    NewDocument d;
    const std::string sound = d.folder.file("Sound.composition");
    std::string error;
    // The saved package is the pattern the malformed ones are made from, and it is opened again at
    // the end to show that the refusals come from the damage alone.
    ASSERT_TRUE(d.document.saveToURL(sound, PersistentPackageDocument::SaveOperation::Save, &error)) << error;
    const auto packages = malformedpackages::writeMalformedPackages(sound, d.folder.path());
    ASSERT_EQ(packages.size(), 4u);
    for (const auto &package : packages) {
        SCOPED_TRACE(package.name);
        const std::string before = bytesOf(package.path + "/data.xml");
        CompositionDocument document;
        // The string is shared by all rounds. Without clearing it, a reason left by the previous
        // package would satisfy the check for a non-empty error.
        error.clear();
        EXPECT_FALSE(document.readFromURL(package.path, PersistentPackageDocument::kDocumentType, &error));
        // Some packages may come without an exact expected text. For those the check below still
        // asks for some reason.
        if (!package.reason.empty()) {
            EXPECT_EQ(error, package.reason);
        }
        EXPECT_FALSE(error.empty()) << "a refusal names its reason";
        EXPECT_FALSE(document.composition());
        // A refused document must look as if nothing had been opened: no composition, no URL, no
        // attached store and no objects left in its context.
        EXPECT_TRUE(document.fileURL().empty());
        EXPECT_TRUE(document.attachedStorePath().empty());
        EXPECT_EQ(document.managedObjectContext().registeredObjectCount(), 0u) << "nothing of the store is kept";
        EXPECT_EQ(bytesOf(package.path + "/data.xml"), before);
        // The one entry is data.xml itself. A second one would mean that a failed open had written
        // something into the package.
        EXPECT_EQ(std::distance(fs::directory_iterator(package.path), fs::directory_iterator()), 1)
            << "nothing is written beside the store";
    }
    // The sound one still opens.
    CompositionDocument reopened;
    ASSERT_TRUE(reopened.readFromURL(sound, PersistentPackageDocument::kDocumentType, &error)) << error;
    EXPECT_TRUE(reopened.composition());
}

TEST(CompositionDocument, SaveAsLeavesTheOldPackageAndSaveToWritesACompleteCopy) {
    NewDocument d;
    const std::string first = d.folder.file("First.composition"), second = d.folder.file("Second.composition"),
                      copy = d.folder.file("Copy.composition");
    std::string error;
    ASSERT_TRUE(d.document.saveToURL(first, PersistentPackageDocument::SaveOperation::Save, &error)) << error;
    // Both files are read before the duration changes, so the later comparison shows that Save As
    // puts the new value in the second package only.
    const std::string before = bytesOf(first + "/data.xml"), infoBefore = bytesOf(first + "/CompositionInfo.xml");
    d.composition().setDuration(20);
    ASSERT_TRUE(d.document.saveToURL(second, PersistentPackageDocument::SaveOperation::SaveAs, &error)) << error;
    EXPECT_EQ(bytesOf(first + "/data.xml"), before);
    EXPECT_EQ(bytesOf(first + "/CompositionInfo.xml"), infoBefore);
    EXPECT_EQ(d.document.fileURL(), second);
    // Save As also moves the store: from here on the document works on the second package's
    // data.xml.
    EXPECT_EQ(d.document.attachedStorePath(), second + "/data.xml");
    // Searching the raw text checks the type as well as the value, since 20 has to be written as a
    // real.
    EXPECT_NE(bytesOf(second + "/CompositionInfo.xml").find("<real>20</real>"), std::string::npos);

    // Save To: a complete package at the target; the document stays where it is.
    d.composition().setDuration(30);
    ASSERT_TRUE(d.document.saveToURL(copy, PersistentPackageDocument::SaveOperation::SaveTo, &error)) << error;
    for (const char *entry : {"data.xml", "CompositionInfo.xml", "Composition.qtz", "QuickLook/Thumbnail.jpg"})
        EXPECT_TRUE(fs::is_regular_file(fs::path(copy) / entry)) << entry;
    // The duration of 30 is in memory and in the copy, but the document still belongs to the
    // second package, whose info file must not contain it.
    EXPECT_EQ(d.document.fileURL(), second);
    EXPECT_EQ(d.document.attachedStorePath(), second + "/data.xml");
    EXPECT_EQ(bytesOf(second + "/CompositionInfo.xml").find("<real>30</real>"), std::string::npos);
}

TEST(CompositionDocument, RenameMovesTheStoreAndRevertReadsThePackageAgain) {
    NewDocument d;
    const std::string first = d.folder.file("A.composition"), moved = d.folder.file("B.composition");
    std::string error;
    d.composition().setDuration(7);
    ASSERT_TRUE(d.document.saveToURL(first, PersistentPackageDocument::SaveOperation::Save, &error)) << error;
    // The folder is moved on disk first and the document told afterwards. setFileURL then has to
    // carry the store path and the composition's URL along to the new place.
    fs::rename(first, moved);
    d.document.setFileURL(moved);
    EXPECT_EQ(d.document.attachedStorePath(), moved + "/data.xml");
    EXPECT_EQ(d.composition().fileURL(), moved + "/Composition.qtz");

    // This change is never saved, so reverting has to bring back the 7 seconds that were written
    // before the rename.
    d.composition().setDuration(99);
    ASSERT_TRUE(d.document.revertToContentsOfURL(moved, PersistentPackageDocument::kDocumentType, &error)) << error;
    // The composition is asked for again through the document, because reverting reads the package
    // anew and an earlier reference may no longer be the current one.
    ASSERT_TRUE(d.document.composition());
    EXPECT_EQ(d.document.composition()->duration(), 7.0);
}

TEST(CompositionDocument, TheThumbnailWalksToThePosterTimeInStepsOfFortyMilliseconds) {
    const std::vector<double> times = CompositionDocument::thumbnailFrameTimes(1.0);
    // Times 0 to 25 steps make 26 entries. The float 0.04 is slightly below the decimal one, so 25
    // steps come to just under 1.0 and the last still fits.
    ASSERT_EQ(times.size(), 26u);
    EXPECT_EQ(times.front(), 0.0);
    // The step is a float widened to double, so an exact comparison needs the same conversion; the
    // double 0.04 would differ.
    EXPECT_EQ(times[1], double(0.04f));
    EXPECT_LE(times.back(), 1.0);
    EXPECT_GT(times.back() + double(0.04f), 1.0);
    EXPECT_EQ(CompositionDocument::thumbnailFrameTimes(0), std::vector<double>{0.0});
    // A negative poster time gives no frames at all, while 0 gives the single frame at 0. The
    // value -1 is what the composition stores for poster frame mode 1.
    EXPECT_TRUE(CompositionDocument::thumbnailFrameTimes(-1).empty());
}

TEST(CompositionDocument, TheThumbnailPassesStopFramesByPullingTheTrigger) {
    // A rectangle from 0.5 s behind a stop frame at 0.2 s: at the poster time 1 s it shows only
    // when the walk pulled the trigger; at 0.3 s it does not show yet.
    for (auto [poster, shown] : {std::pair{1.0, true}, std::pair{0.3, false}}) {
        SCOPED_TRACE(poster);
        NewDocument d("HD 720p50");
        QuartzComponent *c = d.addRedRectangle(200, 100, 100, 100);
        ASSERT_TRUE(c);
        c->setStartTime(0.5);
        d.stopFrame(0.2, "");
        d.composition().setValue(Value(poster), "posterFrameTimepoint");
        const std::string path = d.folder.file("Walk.qtz");
        // The exported file is rendered directly, without a package, so the walk is tested apart
        // from saving.
        ASSERT_TRUE(d.composition().exportToPath(path, false, compositionDocumentKeyForComponent));
        auto thumbnail = CompositionDocument::thumbnailForExport(path, 1280, 720, poster);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width, 1280);
        // At 720 lines the probe is row 719 - 150 = 569, inside the rectangle once it shows. Only
        // the poster time differs between the two rounds.
        EXPECT_EQ(isRed(*thumbnail, 150, 719 - 150), shown);
    }
}

TEST(CompositionDocument, ALockedInfoFileOrAMissingRendererFailsTheSaveWithItsReason) {
    for (bool lockedInfo : {true, false}) {
        SCOPED_TRACE(lockedInfo ? "locked CompositionInfo.xml" : "no Renderer");
        NewDocument d;
        const std::string package = d.folder.file("Show.composition");
        fs::create_directories(package);
        if (lockedInfo) {
            // The file is there before the save and made read-only, so its old contents can show
            // afterwards that nothing was written over it.
            ASSERT_TRUE(zuv::test::writeFile(package + "/CompositionInfo.xml", "old"));
            ::chmod((package + "/CompositionInfo.xml").c_str(), 0444);
        } else {
            // The temporary folder has no Renderer in it. The switch comes after the document was
            // built with the real folder, so it is the export that fails and not the setup.
            Composition::setStandardComponentsFolder(d.folder.path());
        }
        std::string error;
        EXPECT_FALSE(d.document.saveToURL(package, PersistentPackageDocument::SaveOperation::Save, &error));
        // Only the start of the message is compared, as it names the step that failed; the rest
        // may vary and is printed when the check fails.
        EXPECT_NE(error.find(lockedInfo ? "Could not write CompositionInfo.xml: " : "Could not export the composition: "),
                  std::string::npos)
            << error;
        // The store is written even though a later step fails, so the user's work is on disk
        // although the save reports failure.
        EXPECT_TRUE(fs::is_regular_file(package + "/data.xml")) << "the store is saved";
        EXPECT_FALSE(fs::exists(package + "/QuickLook/Thumbnail.jpg")) << "no thumbnail after a failure";
        if (lockedInfo) {
            EXPECT_EQ(bytesOf(package + "/CompositionInfo.xml"), "old");
        } else {
            EXPECT_FALSE(fs::exists(package + "/Composition.qtz"));
        }
    }
}

TEST(CompositionDocument, EmbeddedResourcesAreCopiedOnceAndNeverReplaceAFile) {
    NewDocument d;
    const std::string package = d.folder.file("Show.composition");
    // The package folder is made in advance so that a logo.png can already be lying in it when the
    // save begins.
    fs::create_directories(package);
    ASSERT_TRUE(zuv::test::writeFile(d.folder.file("logo.png"), "new logo"));
    ASSERT_TRUE(zuv::test::writeFile(d.folder.file("other.png"), "other"));
    ASSERT_TRUE(zuv::test::writeFile(package + "/logo.png", "existing"));
    // Each entry names a full source and destination path. The first destination is taken and the
    // second is free, so one save covers both cases.
    d.document.addResourcesToSave(Value(A{Value(D{{"source", Value(d.folder.file("logo.png"))}, {"dest", Value(package + "/logo.png")}}),
                                          Value(D{{"source", Value(d.folder.file("other.png"))}, {"dest", Value(package + "/other.png")}})}));
    std::string error;
    ASSERT_TRUE(d.document.saveToURL(package, PersistentPackageDocument::SaveOperation::Save, &error)) << error;
    // A taken destination is passed over silently: the save succeeds and the file that was there
    // keeps its contents.
    EXPECT_EQ(bytesOf(package + "/logo.png"), "existing");
    EXPECT_EQ(bytesOf(package + "/other.png"), "other");
    // The list is emptied by the save, so a later save does not try the same copies again.
    EXPECT_TRUE(d.document.saveResources().array()->empty());
}

} // namespace
