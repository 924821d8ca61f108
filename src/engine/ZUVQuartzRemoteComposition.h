// ZUVQuartzRemoteComposition: a composition drawn by a renderer program of
// its own. The engine and the program share an 8-byte segment: bytes 0-3 the
// id of the shared surface the program draws into (0 until it is ready),
// bytes 4-7 the render request (the engine writes 1 to ask for a picture, the
// program writes another value once the picture is in the surface). Both
// 32-bit words are in host order.
//
// The program is started through the task server with the arguments: the
// segment key, the frame width and height (decimal), "Render QTZ" and the
// composition file. No wait on it lasts longer than the composition's time
// limit: a program that does not answer in time costs the frame its picture
// and one error line; a program that ended is reported once and not waited
// for again.
#pragma once

#include "core/cs/ZUVCSSharedMemory.h"
#include "engine/ZUVCendroIOSurface.h"
#include "engine/ZUVVantorQuartzComposition.h"

#include <memory>
#include <mutex>
#include <string>

struct ZUVCSTask;

class ZUV_EXPORT ZUVQuartzRemoteComposition : public ZUVQuartzComposition {
  public:
    using Ptr = std::shared_ptr<ZUVQuartzRemoteComposition>;
    // The first shared-memory key tried.
    static constexpr int32_t kFirstSharedMemoryKey = int32_t(0xDEADBEEF);
    // The longest wait for the surface and for each picture.
    static constexpr double kDefaultWaitSeconds = 2.0;
    // The renderer program beside the running executable.
    static constexpr const char *kRendererProgramName = "ZUVRenderQTZ";
    static std::string defaultRendererProgram();

    // Starts the renderer program for the file and waits (within the limit)
    // for its surface. Without a segment or a program the composition draws nothing.
    static Ptr create(std::string file, std::shared_ptr<ZUVCendroRenderContext> renderContext,
                      const std::string &rendererProgram = defaultRendererProgram(),
                      double waitSeconds = kDefaultWaitSeconds);
    ~ZUVQuartzRemoteComposition() override; // ends the program and lets go of the segment

    // Asks the program for the next picture.
    void prerender() override;
    // Waits for the picture asked for, draws it (the caller holds the render
    // context's lock), then the clock moves on.
    void renderForFramerate(double timeStep, ZUVFrame *frame, int32_t interlacedField) override;

    const std::shared_ptr<ZUVCendroIOSurface> &ioSurface() const { return ioSurface_; }
    const ZUVCSSharedMemory &sharedMemory() const { return sharedMemory_; }
    // The program runs (it was started and has not ended).
    bool rendererRunning() const;

    ZUVQuartzRemoteComposition(std::string file, std::shared_ptr<ZUVCendroRenderContext> renderContext,
                               double waitSeconds);

  private:
    struct TaskState;
    static void taskExited(ZUVCSTask *task, void *userData);
    void start(const std::string &rendererProgram);
    bool segmentReady() const { return sharedMemory_.m_pointer != nullptr; }
    int32_t surfaceIDWord() const;
    int32_t requestWord() const;
    void setRequestWord(int32_t value);
    // Waits until the condition holds, the program ended or the limit passed.
    template <typename Condition> bool waitFor(Condition condition) const;
    // The surface once the program has published it.
    bool takeSurface();
    // Once: the program is gone.
    bool reportIfEnded();

    const double waitSeconds_;
    ZUVCSSharedMemory sharedMemory_{};
    std::shared_ptr<TaskState> task_;
    uint64_t taskToken_ = 0;
    std::shared_ptr<ZUVCendroIOSurface> ioSurface_;
    bool stalled_ = false;       // the last picture asked for has not come (render stage)
    bool endReported_ = false;   // render stage
    bool surfaceReported_ = false;
};
