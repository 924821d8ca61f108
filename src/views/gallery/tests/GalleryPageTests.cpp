// The views' gallery pages (the track view, the local playout preview, the inspector), shown on a virtual display,
// matches its reference screenshot; with one colour changed it does not.
#include "views/gallery/tests/ViewsGalleryTestPaths.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"

#include <gtest/gtest.h>

TEST(ViewsGallery, TheTimelinePageMatchesItsReference) {
    zuv::guitest::expectGalleryPageMatchesItsReference(
        ZUV_VIEWS_GALLERY, std::string(ZUV_TEST_SOURCE_DIR) + "/gallery/reference", "timeline");
}

TEST(ViewsGallery, ThePlayoutPreviewPageMatchesItsReference) {
    zuv::guitest::expectGalleryPageMatchesItsReference(
        ZUV_VIEWS_GALLERY, std::string(ZUV_TEST_SOURCE_DIR) + "/gallery/reference", "playoutPreview");
}

TEST(ViewsGallery, TheInspectorPageMatchesItsReference) {
    zuv::guitest::expectGalleryPageMatchesItsReference(
        ZUV_VIEWS_GALLERY, std::string(ZUV_TEST_SOURCE_DIR) + "/gallery/reference", "inspector");
}
