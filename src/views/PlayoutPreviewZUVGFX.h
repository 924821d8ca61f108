// PlayoutPreviewZUVGFX: one script graphic in the local playout preview. It
// owns the graphic and the frame it renders into, creates the graphic on the
// first draw in the preview's drawing context, renders one frame per draw
// into the preview's framebuffer and reads it back as the preview's picture.
// It is the graphic's render context (the preview's, at the layer's size)
// and its delegate: unlike the output engine, the preview has no audio,
// tracks, master clock or channel, and those answers are empty. Main thread
// only.
#pragma once

#include "views/PlayoutPreviewRenderContext.h"
#include "model/ZUVProjectNode.h"
#include "preview/ZUVScriptGraphic.h"

#include "platform/base/zuv_export.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <string>

class ZUVFrame;

class ZUV_EXPORT PlayoutPreviewZUVGFX : public PlayoutPreviewRenderContext, public ZUVScriptGraphicDelegate {
  public:
    // The graphic of the folder for the node, drawn on the surface (which
    // outlives the layer) at the size. The plug-in engine is the one the
    // script plug-in is loaded in.
    PlayoutPreviewZUVGFX(ZUVProjectNode::Ptr node, std::string path, PlayoutPreviewSurface &surface, QSize size,
                         ZUVPlugInEngine *engine = &g_plugin_engine);
    ~PlayoutPreviewZUVGFX() override;
    PlayoutPreviewZUVGFX(const PlayoutPreviewZUVGFX &) = delete;
    PlayoutPreviewZUVGFX &operator=(const PlayoutPreviewZUVGFX &) = delete;

    // Ends the graphic's playout and lets it go (also on destruction).
    void cleanUp();
    // The graphic stands on a stop frame.
    bool waitingForTrigger() const;
    void sendTrigger();
    void setInput(const ZUVProjectAttribute::Ptr &attribute, const std::string &key);
    // The layer's new size; the graphic hears of it before the next frame.
    void resizeFrame(QSize size);
    // Draws the next frame and reads it back into picture(). False when the
    // framebuffer cannot be made.
    bool draw();
    const QImage &picture() const { return picture_; }
    // Null before the first draw and after cleanUp.
    ZUVScriptGraphic *graphic() const { return graphic_.get(); }

    // ---- delegate ----
    ZUVProjectAttribute::Ptr scriptGraphicAttributeForKey(ZUVScriptGraphic *, const std::string &key) override;
    std::shared_ptr<ZUVVideoController> scriptGraphicVideoControllerForMovieAtPath(ZUVScriptGraphic *,
                                                                                  const std::string &path) override;

  private:
    void createGraphic();

    ZUVProjectNode::Ptr node_;
    std::string path_;
    ZUVPlugInEngine *engine_;
    std::unique_ptr<ZUVScriptGraphic> graphic_;
    std::unique_ptr<ZUVFrame> frame_;
    double frameRate_ = 0.04;
    bool didResize_ = false, cleanedUp_ = false;
    QImage picture_;
};
