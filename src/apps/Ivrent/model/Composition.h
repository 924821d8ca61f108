// The root of a designer document: one graphics composition at a broadcast
// video mode, with its components, stop frames and canvas guides (stored),
// and the editing state that starts over with every load (editor time, play
// mode, tick grid, zoom, video resolution, the exported file's location).
//
// The editor time runs in seconds from 0 to `duration`; setting a video
// resolution switches the process-wide timecode rate and the tick grid.
// Playing advances the editor time in 20 ms steps on the main run loop;
// the step after playing stops snaps it to the tick grid. Main thread only.
#pragma once

#include "zuv_export.h"

#include "VideoResolution.h"
#include "ZUVManagedObject.h"
#include "ZUVNotificationCenter.h"

#include <memory>
#include <string>
#include <vector>

class AbstractComponent;
class Ruler;
class StopFrame;

class ZUV_EXPORT Composition : public ZUVManagedObject {
  public:
    ~Composition() override;

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void willTurnIntoFault() override;
    void commonSetup();
    // Ends the observation of the context; the document calls it when its window closes.
    void cleanUp();

    VideoResolution::Ptr videoResolution() const { return videoResolution_; }
    void setVideoResolution(VideoResolution::Ptr resolution);
    std::string broadcastMode() const { return valueForKey("broadcastMode").toString(); }

    double duration() const { return valueForKey("duration").toReal(); }
    void setDuration(double seconds) { setValue(zuv::Value(seconds), "duration"); }
    int64_t backgroundMode() const { return valueForKey("backgroundMode").toInteger(); }
    // A colour: a dictionary of "red", "green", "blue" and "alpha".
    void setBackgroundColor(const zuv::Value &color);
    bool solidColorBackgroundMode() const { return backgroundMode() == 1; }
    bool imageBackgroundMode() const { return backgroundMode() == 2; }

    double editorTimepoint() const { return editorTimepoint_; }
    void setEditorTimepoint(double seconds);
    void setEditorTimepointForNearestTick(double seconds);
    // Clamps and snaps the proposed time in place; true when it differs from the editor time.
    bool validateEditorTimepoint(double &seconds) const;
    unsigned ticksPerSecond() const { return ticksPerSecond_; }
    void setTicksPerSecond(unsigned ticks);
    int zoomMode() const { return zoomMode_; }
    void setZoomMode(int zoom);
    bool playMode() const { return playMode_; }
    void setPlayMode(bool on);
    void updatePlayTimepoint();

    int posterFrameMode() const { return valueForKey("posterFrameTimepoint").toReal() >= 0 ? 0 : 1; }
    void setPosterFrameMode(int mode);

    unsigned width() const { return videoResolution_ ? unsigned(videoResolution_->compositionWidth()) : 0; }
    unsigned height() const { return videoResolution_ ? unsigned(videoResolution_->compositionHeight()) : 0; }

    std::vector<AbstractComponent *> componentArray() const;
    std::vector<AbstractComponent *> componentsSortedByZLevel() const;
    std::vector<AbstractComponent *> componentsSortedByInverseZLevel() const;
    void sendChangeNotificationForValueOfAnimateableAttributes();

    std::vector<StopFrame *> stopFrames() const;
    std::vector<double> stopFrameTimepoints() const;
    // [{"name": trigger text or "Stopframe", "time": seconds}] by time.
    zuv::Value stopFrameDictionaries() const;

    std::vector<Ruler *> rulers() const;
    Ruler *addRulerAtPosition(float position, bool horizontal);
    void removeRuler(Ruler *ruler);

    const std::string &fileURL() const { return fileURL_; }
    void setFileURL(std::string url) { fileURL_ = std::move(url); }

    zuv::Value valueForKey(std::string_view key) const override;
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(std::string_view key) const override;

  protected:
    // The context's objects changed (the editing operations follow them).
    virtual void objectsChanged(const zuv::Notification &notification) { (void)notification; }

  private:
    void schedulePlayStep();

    double editorTimepoint_ = 0;
    bool playMode_ = false;
    bool playStepPending_ = false;
    double playStart_ = 0;
    unsigned ticksPerSecond_ = 25;
    int zoomMode_ = 100;
    VideoResolution::Ptr videoResolution_;
    std::string fileURL_;
};
