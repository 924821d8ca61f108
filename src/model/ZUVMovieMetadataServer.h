// ZUVMovieMetadataServer: movie facts and poster frames from the metadata
// child process, and the extraction that computes them.
//
// Client side: startTaskServer makes the request and answer pipes before the
// task server forks, so the child (started through the task server, keeping
// exactly those two descriptors) inherits them. Requests run one at a time on a
// serial worker; receivers are called on that worker. Child side: an instance
// made with initMetadataServerWithReadPipe serves the same pipe operations.
//
// Pipe protocol: a code byte, for codes 0, 1 and 2 followed by a string (4-byte
// length in host order, then UTF-8 bytes), for code 6 by a 4-byte frame-rate
// index. Answers: the 84-byte record; for code 2 also a 4-byte length and TIFF
// bytes; for code 5 a count and per entry a string and a record; nothing for
// 3, 4 and 6.
//
// Lengths are counted in frames of the process-wide frame rate. The child
// starts with the rate of its start; the channel's format may come later, so
// every request carries the rate of the moment it was made, and the worker
// tells the child a new rate (code 6) before the first request made at it.
//
// The child holds no end of the pipes beyond its two, but this process and the
// task server hold all four, so a child that dies never shows as end of file:
// a waiting request also watches the task server's exit report for the child,
// ends like a failed read, and every later request fails at once.
#pragma once

#include "model/ZUVMovieAttributes.h"
#include "platform/media/movie/ZUVMovieProbe.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

struct ZUVCSTask;
struct ZUVDispatchQueue;
class ZUVProject;
namespace zuv {
class RunLoopTimer;
}

// The name of the notification for every changed growing file; its object is a
// dictionary: "filename" (string), "attr" (the 84-byte record as data).
ZUV_EXPORT extern const char *const ZUVMovieMetadataChangedNotification;

class ZUV_EXPORT ZUVMovieMetadataReceiver {
  public:
    virtual ~ZUVMovieMetadataReceiver();
    // The path of the file the request is about.
    virtual std::string fullPathForContext(void *context) = 0;
    // The answer, on the worker thread; the thumbnail is null when there is none.
    virtual void receiveMetadata(const ZUVMovieAttributes &attributes, const zuv::Image *thumbnail, void *context);
    // Exactly once for every request, answered or not.
    virtual void releaseContext(void *context);
    // The last pending metadata request (codes 0 and 1) has finished.
    virtual void noMetadataRequestsPending();
};

class ZUV_EXPORT ZUVMovieMetadataServer : public std::enable_shared_from_this<ZUVMovieMetadataServer> {
  public:
    using Ptr = std::shared_ptr<ZUVMovieMetadataServer>;
    enum : uint8_t {
        RequestMetadata = 0,
        RequestRefreshedMetadata = 1,
        RequestThumbnail = 2,
        RequestQuit = 3,
        RequestRefreshMark = 4,
        RequestGrowingPoll = 5,
        RequestFrameRate = 6,
    };
    // Caps on what is read from a pipe before anything is allocated.
    static constexpr uint32_t kMaxStringLength = 8192;
    static constexpr uint32_t kMaxThumbnailLength = 64u << 20;
    static constexpr uint32_t kMaxGrowingEntries = 100000;

    // ---- class operations ---------------------------------------------------------------------
    // Makes the two pipes and starts the task server: first thing in main.
    static void startTaskServer();
    static void setUseSidecarFiles(bool use);
    static bool useSidecarFiles();
    // Adds "growingFileDelay" = 2 and "growingFileUpdate" = 5.0.
    static void setDefaults(zuv::Value::Dictionary &defaults);
    // The shared client, running the main bundle's "ZUVMovieMetadata"; made on first use.
    static Ptr commonClientMetadataServer();
    static void stopIfRunning();
    static bool hasPendingRequests();

    // ---- instances ------------------------------------------------------------------------------
    // A client that starts the given child program through the task server; null
    // when the pipes are missing or the child cannot be started.
    static Ptr initMetadataClient(const std::string &programPath);
    // The child's endpoint: answers go to writePipe, requests come from readPipe.
    static Ptr initMetadataServerWithReadPipe(int readPipe, int writePipe);
    ~ZUVMovieMetadataServer();

    bool requestMetadataForReceiver(std::shared_ptr<ZUVMovieMetadataReceiver> receiver, bool refresh, void *context);
    bool requestThumbnailForReceiver(std::shared_ptr<ZUVMovieMetadataReceiver> receiver, void *context);
    void cancelPendingRequests();
    void refresh();
    void updateGrowing();
    void stop();
    // The child's process id (0 before it started or after it ended).
    int32_t childProcessId() const;

    int clientWritePipe() const { return writePipes_[1]; }
    int clientReadPipe() const { return readPipes_[0]; }
    int serverWritePipe() const { return writePipes_[0]; }
    int serverReadPipe() const { return readPipes_[1]; }

    bool writeBytes(const void *bytes, size_t length, int pipe);
    bool readBytes(void *buffer, size_t length, int pipe);
    bool writeString(const std::string &text, int pipe);
    std::optional<std::string> readStringFromPipe(int pipe);

    // ---- extraction -------------------------------------------------------------------------------
    // The record of a file, and its poster frame (at most 270 lines) when asked for.
    static ZUVMovieAttributes metadataForMovie(const std::string &path, std::optional<zuv::Image> *posterFrame,
                                               const ZUVProject *project);
    static bool getAVFMetadata(ZUVMovieAttributes &attributes, const std::string &path,
                               std::optional<zuv::Image> *posterFrame, const ZUVProjectTimecode *posterTime,
                               std::string *error);
    static bool getZUVBeamMetadata(ZUVMovieAttributes &attributes, const std::string &path,
                                   std::optional<zuv::Image> *posterFrame, const ZUVProjectTimecode *posterTime,
                                   std::string *error);
    static bool getQT7Metadata(ZUVMovieAttributes &attributes, const std::string &path,
                               std::optional<zuv::Image> *posterFrame, const ZUVProjectTimecode *posterTime,
                               std::string *error);
    // Pictures taller than 270 lines become 270 lines high, the width scaled alike.
    static std::optional<zuv::Image> resizeThumbnail(std::optional<zuv::Image> image);
    // 2 for 16:9, 1 for 4:3, 0 for neither, from the display width and height.
    static uint32_t aspectRatioForSize(uint32_t width, uint32_t height);

    ZUVMovieMetadataServer();

  private:
    struct Operation;
    static void runOperation(void *operation);
    void queue(uint8_t code, std::shared_ptr<ZUVMovieMetadataReceiver> receiver, void *context);
    void perform(Operation &op);
    bool answerRequest(Operation &op);
    void tellFrameRate(uint32_t frameRate);
    void readGrowingAnswer();
    bool waitForPipe(int pipe, short events);
    static void childEnded(ZUVCSTask *task, void *self);

    ZUVCSTask *task_ = nullptr;
    ZUVDispatchQueue *queue_ = nullptr;
    std::shared_ptr<zuv::RunLoopTimer> timer_;
    int writePipes_[2] = {-1, -1};
    int readPipes_[2] = {-1, -1};
    // Becomes readable when the task server reports the child's end (client only).
    int childEndedEvent_ = -1;
    std::atomic<bool> childGone_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<int32_t> childPid_{0};
    // The frame rate the child counts at (used by the worker only).
    uint32_t childFrameRate_ = 0;
};
