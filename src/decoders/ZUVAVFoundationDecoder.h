// The decoder child process over the in-process clip reader: the asset
// decodes pictures, sound and captions a few frames ahead, and each frame it
// hands out is written on the data pipe as one frame record.
#pragma once

// The whole process; returns 0 in every case.
int zuvAVFoundationDecoderMain(int argc, const char *const *argv);
