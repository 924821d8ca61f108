/*
 * Hands the process arguments to zuvAVFoundationDecoderMain and exits with its result.
 */
#include "decoders/ZUVAVFoundationDecoder.h"

int main(int argc, char **argv) {
    return zuvAVFoundationDecoderMain(argc, argv);
}
