// The operator shell's gallery: "-page <name>" shows one page of the shell's
// windows; "-screenshot <file>" writes the page's picture and ends.
#include "platform/gui/ZUVGallery.h"
#include "shell/gallery/ZUVShellGalleryPages.h"

int main(int argc, char **argv) {
    return zuv::gui::galleryMain(argc, argv, {{"connect", makeConnectPage}});
}
