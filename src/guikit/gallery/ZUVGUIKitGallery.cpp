// The first widget kit's gallery: "-page <name>" shows one page of the kit's
// drawing and widgets; "-screenshot <file>" writes the page's picture and ends.
#include "platform/gui/ZUVGallery.h"
#include "guikit/gallery/ZUVGalleryPages.h"

int main(int argc, char **argv) {
    return zuv::gui::galleryMain(argc, argv,
                                 {{"drawing", makeDrawingPage},
                                  {"skin", makeSkinPage},
                                  {"controls", makeControlsPage},
                                  {"time", makeTimePage},
                                  {"bars", makeBarsPage},
                                  {"fields", makeFieldsPage},
                                  {"inspector", makeInspectorPage},
                                  {"alert", makeAlertPage}});
}
