// ZUVVantorRender: drawing one frame (render stage, with the engine's render
// lock held). The clips' pictures are uploaded and every video track gets the
// composition that draws its clip; then every visible, enabled track is drawn
// in track order into the render context, once per field for interlaced
// output unless its drawing is the same in both fields, and the frame is read
// back (through the colour program when that changes pixels). What needs no
// depth or stencil buffer is drawn into the frame's colour alone, where the
// renderer skips what an opaque layer hides. A video track whose clip a track
// above hides wholly (an opaque picture over the whole frame) renders without
// drawing. In script-graphic mode the engine draws video tracks itself, with
// bars where the clip does not cover the frame.
#pragma once

#include "engine/ZUVVantorTrack.h"
#include "platform/base/zuv_export.h"
#include "preview/ZUVFrame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ZUVVantor;

class ZUV_EXPORT ZUVVantorRender {
  public:
    // One drawing pass: the context's field, and the render attributes
    // "firstField" and "interlaceField" it is drawn with.
    struct FieldPass {
        int32_t field;
        bool firstField;
        int32_t interlaceField;
    };
    struct FieldPasses {
        FieldPass passes[2];
        int count;
        const FieldPass *begin() const { return passes; }
        const FieldPass *end() const { return passes + count; }
    };
    // The passes of a frame for the output's interlace mode (2 progressive:
    // one pass; 1: field 1 first; any other: field 2 first).
    static FieldPasses fieldPassesForInterlaceMode(int32_t interlaceMode);

    explicit ZUVVantorRender(ZUVVantor &engine) : engine_(engine) {}
    ZUVVantorRender(const ZUVVantorRender &) = delete;
    ZUVVantorRender &operator=(const ZUVVantorRender &) = delete;

    // The engine's track list as the frame being drawn sees it; copied
    // without allocating once it has grown.
    const std::vector<ZUVVantorTrack::Ptr> &currentRenderTracks();
    // Draws the frame: the clips' pictures are uploaded and the video tracks
    // get their compositions, the tracks prerender, the context is cleared to
    // the frame's alpha, the field passes draw, and the frame is read back
    // into its pictures.
    void renderFrame(ZUVFrame *frame);
    void renderFrame(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all);
    // One pass over all tracks: field 0 the whole frame, 1 and 2 the two fields.
    void renderCompositionsForFrame(ZUVFrame *frame, int32_t field, bool firstField);
    // Script-graphic mode: the track's clip texture drawn directly, centred,
    // with black bars where it leaves the frame uncovered.
    void renderVideoForFrame(ZUVFrame *frame, ZUVVantorTrack &track, int32_t field);
    // How many visible tracks the frame's drawing leaves out, hidden under a
    // track whose clip covers the whole frame opaquely (the tracks as they are now).
    size_t hiddenClipsInFrame(ZUVFrame *frame);

  private:
    // How a frame's visible tracks are drawn: the first drawnOnce of them in
    // the first pass for both fields at once (their drawing is the same in
    // both), into the colour alone unless one of them may use depth or
    // stencil; the others in each field pass.
    // The visible tracks from hiddenFrom to below hiddenBelow are hidden by
    // the one at hiddenBelow where they only draw their clip: they render
    // without drawing.
    struct FrameDrawing {
        size_t drawnOnce = 0;
        bool onceUsesDepthOrStencil = false;
        size_t hiddenFrom = 0, hiddenBelow = 0;
    };
    void prepareVideoFramesForRendering(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all);
    FrameDrawing drawingForFrame(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all,
                                 bool interlaced) const;
    // The index among the visible tracks of the highest whose clip hides the
    // whole frame below it in each of the frame's passes; 0 when none does.
    size_t indexOfTrackCoveringFrame(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all,
                                     int passes) const;
    bool drawsClipOpaqueOverFrame(ZUVFrame *frame, const ZUVVantorTrack &track, double width,
                                  double height) const;
    bool drawsOnlyItsClip(const ZUVVantorTrack &track) const;
    bool hiddenInFrame(const FrameDrawing &drawing, size_t visibleIndex, const ZUVVantorTrack &track) const;
    void renderCompositionsForFrame(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all,
                                    const FieldPass &pass, const FrameDrawing &drawing);

    ZUVVantor &engine_;
    std::vector<ZUVVantorTrack::Ptr> renderTracks_; // the track list of the frame being drawn (render stage)
};
