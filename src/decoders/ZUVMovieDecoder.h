// The decoder child process for movies read through the platform's movie
// stand-in: the pipe contract of every decoder over the movie decoder's media.
#pragma once

// The whole process; returns 0 in every case.
int zuvMovieDecoderMain(int argc, const char *const *argv);
