// The short sounds of Dravik's bundle ("lockOpening", "lockClosing"): 16-bit
// PCM WAVE resources played on the built-in audio output. One sound plays at
// a time; a new one ends the one before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AutomatorSound {
  public:
    // Starts the bundle's sound of that name; false (logged) when it is missing, unreadable or no output plays it.
    static bool play(const std::string &name);
    // The sound started last and the frames of it handed to the output so far.
    static std::string lastPlayed();
    static uint64_t framesPlayed();
    // The samples of a 16-bit PCM WAVE file (the first channel), its rate in *rate; none when it is not one.
    static bool readWave(const std::string &path, std::vector<int16_t> *samples, double *rate);
};
