// ZUVLiveInputBuffer: captured frames of a live input held ahead of the
// output and handed to the engine frame they belong to. What the engine's
// stages ask of it: it starts with the first playback, it pre-rolls until it
// has collected enough frames, the output stage hands it every output frame,
// and the live-input track takes its pictures through a controller on it.
#pragma once

#include <memory>

class ZUVFrame;
class ZUVVideoController;

class ZUVLiveInputBuffer {
  public:
    virtual ~ZUVLiveInputBuffer() = default;
    // Starts streaming (the engine's first Play).
    virtual void start() = 0;
    // Stops streaming and lets go of the input (the engine's tear-down).
    virtual void stop() = 0;
    // Still collecting frames: nothing is handed out yet.
    virtual bool preRoll() const = 0;
    // After every output frame (output stage).
    virtual void flushFrame(ZUVFrame *frame) = 0;
    // A new live-input controller that takes its pictures from this buffer.
    virtual std::shared_ptr<ZUVVideoController> createController() = 0;
};
