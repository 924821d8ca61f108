/*
 * Hands the arguments to zuvMovieDecoderMain, whose result becomes the exit status.
 */
#include "decoders/ZUVMovieDecoder.h"

int main(int argc, char **argv) {
    return zuvMovieDecoderMain(argc, argv);
}
