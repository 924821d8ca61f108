// The thumbnail cache without poster-frame requests (resource files that do
// not exist, or thumbnails switched off); the requests are tested with the
// metadata client's own tests.
#include "model/tests/ModelTestSupport.h"

#include "platform/base/ZUVFolders.h"
#include "platform/media/ZUVImageFile.h"
#include "model/ZUVProjectResource.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "model/ZUVThumbnailCache.h"
#include "platform/base/ZUVUserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace modeltest;
using zuv::Value;

class ThumbnailCache : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        ZUVProjectResource::resetRepositories();
        zuv::UserDefaults::standard().registerDefaults(
            {{"thumbnailCachePath", Value(folder.file("Poster Frames"))}, {"enableThumbnails", Value(true)}});
        cache = ZUVThumbnailCache::create();
    }
    void TearDown() override { zuv::UserDefaults::standard().registerDefaults({{"thumbnailCachePath", Value("")}}); }
    ZUVProjectPlay::Ptr play(ZUVProjectResourceType type, const std::string &file = "/nowhere/clip.mov") {
        auto p = ZUVProjectPlay::create();
        p->setResource(file, type);
        return p;
    }
    ZUVThumbnailPtr standard(size_t index) { return cache->standardImage(index); }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    ZUVThumbnailCache::Ptr cache;
};

TEST_F(ThumbnailCache, StandardPicturesByResourceType) {
    EXPECT_EQ(cache->cacheDirectory(), folder.file("Poster Frames"));
    EXPECT_TRUE(std::filesystem::is_directory(cache->cacheDirectory()));
    using C = ZUVThumbnailCache;
    struct Case {
        ZUVProjectResourceType type;
        int thumbnail, icon;
        bool cached;
    } cases[] = {
        {ZUVProjectResourceMovie, C::MovieThumbnail, C::MovieIcon, true},
        {ZUVProjectResourceComposition, C::GraphicThumbnail, C::GraphicIcon, true},
        {ZUVProjectResourceLiveInput, C::LiveThumbnail, C::LiveThumbnail, false},
        {ZUVProjectResourceImage, C::GraphicThumbnail, C::GraphicIcon, true},
        {ZUVProjectResourceGap, C::GapThumbnail, -1, false},
        {ZUVProjectResourceEventScript, C::EventThumbnail, C::EventThumbnail, false},
        {ZUVProjectResourceGraphicMovieScripted, C::GraphicThumbnail, C::GraphicIcon, true},
        {ZUVProjectResourcePlaceholder, C::PlaceholderThumbnail, -1, false},
        {ZUVProjectResourceAudio, C::AudioThumbnail, C::AudioThumbnail, true},
        {ZUVProjectResourceIngestEvent, C::EventThumbnail, C::EventThumbnail, false},
        {13, -1, -1, false},
    };
    for (const Case &c : cases) {
        const auto p = play(c.type);
        EXPECT_EQ(cache->thumbnailForNode(p), c.thumbnail < 0 ? nullptr : standard(size_t(c.thumbnail))) << c.type;
        EXPECT_EQ(cache->iconForNode(p), c.icon < 0 ? nullptr : standard(size_t(c.icon))) << c.type;
        EXPECT_EQ(cache->cachedThumbnail(p->uid()) != nullptr, c.cached) << c.type;
    }
    // Nine distinct pictures; none for plays without a file and for other nodes.
    for (size_t i = 0; i < C::StandardImageCount; ++i) {
        ASSERT_TRUE(standard(i));
        EXPECT_FALSE(standard(i)->image.empty());
        for (size_t j = 0; j < i; ++j) EXPECT_NE(standard(i)->image.bgra, standard(j)->image.bgra) << i << " " << j;
    }
    EXPECT_EQ(cache->thumbnailForNode(ZUVProjectPlay::create()), nullptr);
    EXPECT_EQ(cache->thumbnailForNode(ZUVProjectContainer::create()), nullptr);
    EXPECT_EQ(ZUVThumbnailCache::costOfImage(*standard(0)), uint64_t(standard(0)->image.width) * 4 * standard(0)->image.height);
}

TEST_F(ThumbnailCache, TheMemoryCacheKeepsTheFiftyLatest) {
    std::vector<ZUVProjectPlay::Ptr> plays;
    for (int i = 0; i < 51; ++i) {
        plays.push_back(play(ZUVProjectResourceMovie));
        cache->thumbnailForNode(plays.back());
    }
    EXPECT_EQ(cache->cachedThumbnail(plays[0]->uid()), nullptr);
    for (int i = 1; i < 51; ++i) EXPECT_TRUE(cache->cachedThumbnail(plays[size_t(i)]->uid())) << i;
}

TEST_F(ThumbnailCache, PicturesComeFromThumbFilesAndLeaveWithTheirPlays) {
    auto list = playlist("10:00:00:00", 60, false);
    auto p = play(ZUVProjectResourceMovie), q = play(ZUVProjectResourceMovie);
    list.video->insertChildNode(p);
    list.graphic->insertChildNode(q);
    const std::string file = *cache->thumbnailPath(p->uid());
    ASSERT_EQ(file, cache->cacheDirectory() + "/" + p->uid() + ".thumb");

    // A thumbnail file made earlier (PNG, 4 x 2) is read, also with thumbnails off.
    const std::vector<uint8_t> rgba(4 * 2 * 4, 200);
    const std::optional<std::string> png = zuv::media::encodeImageRGBA(ZUVImageFile_PNG, rgba.data(), 4, 2, 16);
    ASSERT_TRUE(png);
    ASSERT_TRUE(zuv::test::writeFile(file, *png));
    zuv::UserDefaults::standard().registerDefaults({{"enableThumbnails", Value(false)}});
    auto restarted = ZUVThumbnailCache::create();
    zuv::UserDefaults::standard().registerDefaults({{"enableThumbnails", Value(true)}});
    EXPECT_FALSE(restarted->enabled());
    const auto picture = restarted->thumbnailForNode(p);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 4);
    EXPECT_EQ(picture->height, 2);
    EXPECT_EQ(restarted->cachedThumbnail(p->uid()), picture);

    // An unreadable file counts as absent.
    ASSERT_TRUE(zuv::test::writeFile(cache->cacheDirectory() + "/" + q->uid() + ".thumb", "not a picture"));
    EXPECT_EQ(restarted->thumbnailForNode(q), restarted->standardImage(ZUVThumbnailCache::MovieThumbnail));

    // Deleting the playlist forgets the pictures of every play below it.
    restarted->deleteNode(list.list, false);
    EXPECT_FALSE(restarted->cachedThumbnail(p->uid()));
    EXPECT_FALSE(restarted->cachedThumbnail(q->uid()));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(cache->cacheDirectory() + "/" + q->uid() + ".thumb"));
}

TEST_F(ThumbnailCache, IdsThatAreNoPlainFileNamesStayInMemory) {
    for (const char *id : {"../escape", "a/b", ".", "..", ""}) EXPECT_EQ(cache->thumbnailPath(id), std::nullopt) << id;
    EXPECT_TRUE(cache->thumbnailPath("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    auto p = play(ZUVProjectResourceMovie);
    p->setUid("../../outside");
    EXPECT_EQ(cache->thumbnailForNode(p), standard(ZUVThumbnailCache::MovieThumbnail));
    EXPECT_TRUE(cache->cachedThumbnail("../../outside"));
    cache->deleteNode(p, false);
    EXPECT_FALSE(cache->cachedThumbnail("../../outside"));
}

TEST_F(ThumbnailCache, OldThumbFilesArePurged) {
    const std::string dir = cache->cacheDirectory();
    for (const char *name : {"a.thumb", "B.THUMB", "keep.png"}) ASSERT_TRUE(zuv::test::writeFile(dir + "/" + name, "x"));
    std::filesystem::create_directories(dir + "/folder.thumb");
    const double now = double(time(nullptr));
    cache->purgeFilesOlderThanTwoDaysAt(now + 86400); // one day on: all young
    EXPECT_TRUE(std::filesystem::exists(dir + "/a.thumb"));
    cache->purgeFilesOlderThanTwoDaysAt(now + 3 * 86400);
    EXPECT_FALSE(std::filesystem::exists(dir + "/a.thumb"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/B.THUMB"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/keep.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/folder.thumb"));
}

TEST_F(ThumbnailCache, TheFolderDefaultsToPosterFramesInDocuments) {
    zuv::UserDefaults::standard().registerDefaults({{"thumbnailCachePath", Value("")}});
    EXPECT_EQ(ZUVThumbnailCache::currentThumbnailsFolder(), zuv::folders::homeFolder() + "/Documents/Poster Frames");
    zuv::UserDefaults::standard().registerDefaults({{"thumbnailCachePath", Value("~/Thumbs")}});
    EXPECT_EQ(ZUVThumbnailCache::currentThumbnailsFolder(), zuv::folders::homeFolder() + "/Thumbs");
}

} // namespace
