// The second widget kit's gallery: "-page <name>" shows one page of the kit's
// widgets; "-screenshot <file>" writes the page's picture and ends.
#include "ZUVGallery.h"
#include "ZUVGalleryAlertPage.h"
#include "ZUVGalleryContainersPage.h"
#include "ZUVGalleryInspectorPage.h"
#include "ZUVGalleryPages.h"

int main(int argc, char **argv) {
    return zuv::gui::galleryMain(argc, argv, {{"alert", makeAlertPage}, {"buttons", makeButtonsPage}, {"containers", makeContainersPage}, {"inspector", makeInspectorPage}, {"layers", makeLayersPage}, {"lists", makeListsPage}, {"text", makeTextPage}, {"theme", makeThemePage}, {"values", makeValuesPage}});
}
