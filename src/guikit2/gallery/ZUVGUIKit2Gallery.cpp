// The second widget kit's gallery: "-page <name>" shows one page of the kit's
// widgets; "-screenshot <file>" writes the page's picture and ends.
#include "platform/gui/ZUVGallery.h"
#include "guikit2/gallery/ZUVGalleryAlertPage.h"
#include "guikit2/gallery/ZUVGalleryContainersPage.h"
#include "guikit2/gallery/ZUVGalleryInspectorPage.h"
#include "guikit2/gallery/ZUVGalleryPages.h"

int main(int argc, char **argv) {
    return zuv::gui::galleryMain(argc, argv, {{"alert", makeAlertPage}, {"buttons", makeButtonsPage}, {"containers", makeContainersPage}, {"inspector", makeInspectorPage}, {"layers", makeLayersPage}, {"lists", makeListsPage}, {"text", makeTextPage}, {"theme", makeThemePage}, {"values", makeValuesPage}});
}
