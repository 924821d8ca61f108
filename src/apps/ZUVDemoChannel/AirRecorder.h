// The demo channel's recording of its air: the engine's streaming output
// writes MPEG-TS into a named pipe, and the recorder copies the stream's
// packets as they are (no re-encoding) into MPEG-TS files: from a frame of the
// stream (frame n is stamped n frames after frame 0), for a number of frames or until
// it is stopped. A file that reaches the size limit ends before the next key frame;
// it is kept as the previous part (one at most, an older one is removed) and
// a new file begins, so that the recording never takes more than twice the
// limit. FFmpeg's libraries read and write the stream.
//
// The recorder reads on a thread of its own; the other members are called on
// one thread (the main thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zuv::demo {

// What FFmpeg's libraries find in a media file.
struct StreamFacts {
    int videoStreams = 0, audioStreams = 0;
    std::string videoCodec, audioCodec; // the libraries' codec names: "h264", "aac"...
    int width = 0, height = 0;
    int audioChannels = 0;
    double videoSeconds = 0, audioSeconds = 0; // each stream's duration
    double seconds = 0;                        // the file's
    uint64_t bytes = 0;
};
// Opens the file and reads its streams; none (with *error set) when the
// libraries cannot open it.
std::optional<StreamFacts> probeStreamFile(const std::string &path, std::string *error = nullptr);

// FFmpeg's messages of this process go into its log, never to the terminal.
void sendMediaLibraryMessagesToLog();

class AirRecorder {
  public:
    // Makes the named pipe (replacing what is at its path) and starts reading
    // it; the stream goes into file, previous parts to previousFile.
    AirRecorder(std::string pipe, std::string file, std::string previousFile, uint64_t limitBytes,
                uint32_t framesPerSecond);
    ~AirRecorder(); // stop
    AirRecorder(const AirRecorder &) = delete;
    AirRecorder &operator=(const AirRecorder &) = delete;

    // Whether the pipe could be made (else error()).
    bool ready() const { return fd_ >= 0; }
    const std::string &pipe() const { return pipe_; }
    const std::string &file() const { return file_; }
    const std::string &previousFile() const { return previousFile_; }

    // Records from the stream's frame first (stamped first frames after frame 0) on, for
    // that many frames (0: until stopped). The file begins with that frame
    // when it is a key frame, else with the next key frame.
    void record(int64_t first, int64_t frames);
    // The frames asked for are in the file and the file is closed.
    bool finished() const { return finished_.load(); }
    // Ends the reading; a file being written is closed as it is.
    void stop();

    // Frames in the files since recording began, and the bytes of the current file.
    uint64_t framesWritten() const { return framesWritten_.load(); }
    uint64_t bytes() const { return bytes_.load(); }
    // Whether the first frame written was the one asked for.
    bool startedOnTime() const { return startedOnTime_.load(); }
    // What happened since the last call, for the user ("the stream file
    // reached its limit ..."), and the last failure.
    std::vector<std::string> takeNotes();
    std::string error() const;

  private:
    struct Reading;
    void run();
    void note(const std::string &text);
    void fail(const std::string &text);

    const std::string pipe_, file_, previousFile_;
    const uint64_t limit_;
    const uint32_t framesPerSecond_;
    int fd_ = -1;
    std::atomic<bool> stop_{false}, finished_{false}, startedOnTime_{false};
    std::atomic<int64_t> first_{-1}, frames_{0};
    std::atomic<uint64_t> framesWritten_{0}, bytes_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> notes_;
    std::string error_;
    std::thread thread_;
};

} // namespace zuv::demo
