/*
 * Passes the command line to zuvBeamDecoderMain and returns its result.
 */
#include "decoders/ZUVBeamDecoder.h"

int main(int argc, char **argv) {
    return zuvBeamDecoderMain(argc, argv);
}
