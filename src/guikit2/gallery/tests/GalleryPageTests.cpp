// Every page of the gallery, shown on a virtual display, matches its reference
// screenshot; the same page with one colour changed does not.
#include "platform/gui/testsupport/ZUVGUITestSupport.h"

#include <gtest/gtest.h>

using namespace zuv::guitest;

class GalleryPage : public ::testing::TestWithParam<const char *> {};

TEST_P(GalleryPage, MatchesItsReferenceAndNotWithAColourChanged) {
    expectGalleryPageMatchesItsReference(ZUV_GALLERY, std::string(ZUV_TEST_SOURCE_DIR) + "/gallery/reference", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Pages, GalleryPage, ::testing::Values("alert", "buttons", "containers", "inspector", "layers", "lists", "text", "theme", "values"));
