// The player workbench dropped on against a real channel: Dravik as a child
// process on loopback, the workbench on a logged-in playout client, and a
// second client whose mirror shows what the channel stored. Everything
// happens tomorrow, ahead of any playout time.
#include "apps/Borvel/roadtests/BorvelRoadTesting.h"
#include "apps/Borvel/testsupport/BorvelTesting.h"
#include "apps/Borvel/PlayerWorkbenchController.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectAttributeReader.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QMimeData>
#include <QUrl>

#include <filesystem>

namespace {

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;

using borvelroad::runUntil;

class PlayerWorkbenchRoad : public borvelroad::TomorrowRoad {
  protected:
    static void SetUpTestSuite() { HostEnvironment("borvel workbench road test").SetUp(); }

    void SetUp() override {
        TomorrowRoad::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        workbench = std::make_unique<PlayerWorkbenchController>(this->client->project(), &windows);
        outline = std::make_unique<PlayerWorkbenchOutlineView>(workbench.get());
        outline->resize(900, 400);
        workbench->awakeFromNib();
    }
    void TearDown() override {
        outline.reset();
        workbench.reset();
        TomorrowRoad::TearDown();
    }

    // A playlist of the clips on v0 tomorrow, once the workbench's client holds it: its id.
    std::string schedule(const char *start, const std::vector<std::string> &clips) {
        std::string error;
        const ZUVProjectContainer::Ptr sent = client->insertPlaylist(clips, *at(start), &error);
        EXPECT_TRUE(sent) << error;
        if (!sent) return {};
        const std::string uid = sent->uid();
        EXPECT_TRUE(runUntil([&] { return project().findNodeWithId(uid) && mirror->project()->findNodeWithId(uid); }));
        return uid;
    }
    // The names on the stored playlist's v0, in order.
    std::vector<std::string> storedNames(const std::string &uid) {
        std::vector<std::string> names;
        const auto list = std::dynamic_pointer_cast<ZUVProjectContainer>(mirror->project()->findNodeWithId(uid));
        const auto v0 = list ? list->trackWithIdentifier("v0") : nullptr;
        if (v0)
            for (const auto &play : v0->childNodes())
                names.push_back(std::filesystem::path(std::dynamic_pointer_cast<ZUVProjectPlay>(play)->resourceFile().value_or(""))
                                    .stem()
                                    .string());
        return names;
    }

    std::unique_ptr<PlayerWorkbenchController> workbench;
    std::unique_ptr<PlayerWorkbenchOutlineView> outline;
};

} // namespace

TEST_F(PlayerWorkbenchRoad, AMovieDroppedBetweenTwoItemsOfAPlaylistIsStoredThere) {
    const std::string uid = schedule("10:00:00:00", {makeClip("First", 50), makeClip("Last", 50)});
    ASSERT_FALSE(uid.empty());
    workbench->updateVisibleNodes();
    // The playlist, its two items and its gap row.
    ASSERT_EQ(workbench->visibleItems().size(), 4u);
    const QModelIndex playlist = outline->indexForRow(0);
    ASSERT_EQ(workbench->itemForIndex(playlist).node->uid(), uid);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(makeClip("Middle", 25)))});
    // Between the items; the row after the gap row is no place for a drop.
    EXPECT_FALSE(workbench->canDropMimeData(&data, Qt::CopyAction, 4, 0, playlist));
    ASSERT_TRUE(workbench->canDropMimeData(&data, Qt::CopyAction, 1, 0, playlist));
    EXPECT_TRUE(workbench->dropMimeData(&data, Qt::CopyAction, 1, 0, playlist));
    EXPECT_TRUE(runUntil([&] { return storedNames(uid).size() == 3; }, 20));
    EXPECT_EQ(storedNames(uid), (std::vector<std::string>{"First", "Middle", "Last"}));
    // The channel's answer reaches the workbench: four rows of the playlist now.
    EXPECT_TRUE(runUntil([&] { return workbench->visibleItems().size() == 5; }));
}

TEST_F(PlayerWorkbenchRoad, APlaylistFileDroppedOnAnItemIsMergedBeforeIt) {
    const std::string uid = schedule("10:00:00:00", {makeClip("First", 50), makeClip("Last", 50)});
    ASSERT_FALSE(uid.empty());
    workbench->updateVisibleNodes();
    const QModelIndex playlist = outline->indexForRow(0);
    ASSERT_EQ(workbench->itemForIndex(playlist).node->uid(), uid);
    // A playlist file of one clip, as the library keeps it.
    const std::string extra = makeClip("Extra", 25);
    auto file = project().containerAtTime(*at("12:00:00:00"), *TC::timecodeWithSeconds(1), std::nullopt);
    file->addTracksWithIdentifiers({"v0"});
    {
        std::unique_ptr<ZUVProjectAttributeReader> reader = project().readerForFile(extra, nullptr);
        ASSERT_TRUE(reader);
        file->trackWithIdentifier("v0")->insertChildNode(ZUVProject::nodeWithReader(reader.get(), "v0"), nullptr, true);
    }
    const std::string path = media + "/Extra playlist.xml";
    ASSERT_TRUE(zuv::replaceFileContents(path, zuv::XMLDocumentString(*file->encodeToXML())));
    zuv::Value::Array paths{zuv::Value(path)};
    QMimeData data;
    data.setData(WorkbenchController::LibraryContainerPasteboardType,
                 QByteArray::fromStdString(*zuv::writeXMLPropertyList(zuv::Value(paths))));
    AlertAnswerer alerts;
    EXPECT_TRUE(workbench->dropMimeData(&data, Qt::CopyAction, 1, 0, playlist));
    EXPECT_TRUE(runUntil([&] { return storedNames(uid).size() == 3; }, 20)) << ::testing::PrintToString(alerts.alerts);
    EXPECT_EQ(storedNames(uid), (std::vector<std::string>{"First", "Extra", "Last"}));
    // Merged, not refused (the refresh of the dropped playlist may still warn about its files).
    EXPECT_FALSE(contains(alerts.alerts, "Invalid Merge")) << ::testing::PrintToString(alerts.alerts);
}
