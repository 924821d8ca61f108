/*
 * Passes the arguments on and exits with what zuvMovieMetadataMain returns.
 */
#include "decoders/ZUVMovieMetadata.h"

int main(int argc, char **argv) {
    return zuvMovieMetadataMain(argc, argv);
}
