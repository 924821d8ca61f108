// Every page of the shell's gallery, shown on a virtual display, matches its
// reference screenshot; the same page with one colour changed does not.
#include "platform/gui/testsupport/ZUVGUITestSupport.h"

#include <gtest/gtest.h>

TEST(ShellGallery, TheConnectPageMatchesItsReferenceAndNotWithAColourChanged) {
    zuv::guitest::expectGalleryPageMatchesItsReference(ZUV_GALLERY, std::string(ZUV_TEST_SOURCE_DIR) + "/gallery/reference",
                                                       "connect");
}
