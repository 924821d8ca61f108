// ZUVVantorScriptGraphics: the engine's script graphics. The graphics of
// script-graphic nodes (loaded ahead, started and finished with their node),
// the infinite script graphic of a track, and every graphic's delegate (its
// node's attributes, decoders, audio and the master time).
//
// A graphic's script runs on its own script thread while the caller waits.
// Node callbacks call into the script with the track's lock held: for that
// time the track lends the graphic its node element, so that a question the
// script asks about its node never waits for the lock its caller holds.
// Graphics are released with the render context locked: their script's
// OpenGL objects and their movies' textures go with them.
#pragma once

#include "platform/base/zuv_export.h"
#include "preview/ZUVScriptGraphic.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZUVVantor;
class ZUVVantorTrack;

class ZUV_EXPORT ZUVVantorScriptGraphics : public ZUVScriptGraphicDelegate {
  public:
    explicit ZUVVantorScriptGraphics(ZUVVantor &engine) : engine_(engine) {}
    ZUVVantorScriptGraphics(const ZUVVantorScriptGraphics &) = delete;
    ZUVVantorScriptGraphics &operator=(const ZUVVantorScriptGraphics &) = delete;

    // A script graphic of the folder on the render context, this its
    // delegate, pre-flighted; a script error of its load is logged.
    std::shared_ptr<ZUVScriptGraphic> createScriptGraphic(const std::string &folder);
    void loadScriptGraphicForNode(const std::string &uid, const std::string &file, int32_t type);
    void startScriptGraphic(ZUVVantorTrack &track, ZUVFrame *frame, const std::string &uid,
                            const std::string &key, const std::string &file, int32_t type);
    // A graphic whose node plays again (loop, recue, reload) stays loaded for its next pass.
    void finishScriptGraphic(ZUVVantorTrack &track, ZUVFrame *frame, const std::string &uid, uint32_t flags);
    void updateScriptGraphicInputs(ZUVVantorTrack &track);
    void loadInfiniteScriptGraphic(ZUVVantorTrack &track, const std::string &path);
    // Tear-down: every script graphic of the resources and the tracks is
    // released while the render context is still there.
    void releaseScriptGraphics();
    void logScriptError(const ZUVScriptGraphic &graphic) const;

    // ---- the graphics' delegate ----
    ZUVProjectAttribute::Ptr scriptGraphicAttributeForKey(ZUVScriptGraphic *graphic,
                                                          const std::string &key) override;
    // Changes of a graphic that has not rendered yet (its pre-flight, its
    // "init") are its own set-up, not the operator's: they are not sent.
    void scriptGraphicChangedAttribute(ZUVScriptGraphic *graphic, const ZUVProjectAttribute::Ptr &attribute,
                                       const std::string &key) override;
    std::shared_ptr<ZUVVideoController>
    scriptGraphicVideoControllerForMovieAtPath(ZUVScriptGraphic *graphic, const std::string &path) override;
    std::shared_ptr<ZUVVideoController>
    scriptGraphicVideoControllerForTrack(ZUVScriptGraphic *graphic, const std::string &identifier) override;
    void scriptGraphicStartPlayingVideoController(ZUVScriptGraphic *graphic, ZUVVideoController *controller,
                                                  ZUVFrame *frame) override;
    void scriptGraphicStopPlayingVideoController(ZUVScriptGraphic *graphic, ZUVVideoController *controller,
                                                 ZUVFrame *frame) override;
    uint32_t scriptGraphicGetVideoPipelineFrames(ZUVScriptGraphic *graphic) override;
    std::shared_ptr<ZUVAudioStreamInput>
    scriptGraphicCreateAudioStreamWithDescription(ZUVScriptGraphic *graphic,
                                                  const ZUVAudioStreamDescription &description) override;
    void scriptGraphicAddAudioEvent(ZUVScriptGraphic *graphic, const ZUVAudioEvent::Ptr &event) override;
    std::shared_ptr<ZUVScriptAudioDevice>
    scriptGraphicGetAudioOutputDevice(ZUVScriptGraphic *graphic) override;
    ZUVProjectTimecode::Ptr scriptGraphicGetMasterTimecode(ZUVScriptGraphic *graphic) override;
    // The engine's MIDI timecode mode.
    int32_t broadcastTimecode() const override;
    void setBroadcastTimecode(int32_t mode) override;

  private:
    // The node element a track lends its script graphic while the track's
    // lock is held by a caller that waits for the graphic's script: the
    // graphic's questions about its node are answered from it.
    struct LentElement {
        const ZUVScriptGraphic *graphic;
        const ZUVVantorTrack *track;
        zuv::XMLNodePtr element;
    };
    class ElementLoan;

    ZUVVantor &engine_;
    mutable std::mutex lentMutex_;
    std::vector<LentElement> lentElements_;
};
