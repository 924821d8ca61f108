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

#include "platform/base/zuv_export.h"

#include "apps/Ivrent/model/VideoResolution.h"
#include "platform/objectstore/ZUVManagedObject.h"
#include "platform/base/ZUVNotificationCenter.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Shows the composition's modal alerts (the editor gives one; without one alerts are logged).
class CompositionAlertPresenter {
  public:
    virtual ~CompositionAlertPresenter() = default;
    virtual void showAlert(const std::string &message, const std::string &button, const std::string &informativeText) = 0;
};

class AbstractComponent;
class Attribute;
class QuartzComponent;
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

    std::vector<QuartzComponent *> componentArray() const;
    // Back first; front first.
    std::vector<QuartzComponent *> componentsSortedByZLevel() const;
    std::vector<QuartzComponent *> componentsSortedByInverseZLevel() const;
    void sendChangeNotificationForValueOfAnimateableAttributes();

    // ---- selection ----
    // Announces a change of the selection's derived properties.
    void selectionDidChange();
    // A component's selected flag changed (components call it).
    void componentSelectionChanged(QuartzComponent &component);
    void clearSelection();
    void selectAllComponents();
    bool isComponentSelected(const QuartzComponent &component) const;
    std::vector<QuartzComponent *> selectedComponents() const;
    std::set<size_t> selectedComponentsIndexes() const;
    std::set<size_t> selectedComponentsIndexesSortedByZLevel() const;
    bool validSelection() const { return !selectedComponentsIndexes().empty(); }
    // One-level index paths into componentsSortedByInverseZLevel.
    std::vector<std::vector<size_t>> selectionIndexPaths() const;
    void setSelectionIndexPaths(const std::vector<std::vector<size_t>> &paths);
    // The component selected while no other was, for as long as it stays
    // selected; then the earliest selected of those still selected. Null
    // without a selection.
    QuartzComponent *firstSelected() const;
    void sizeToFitSelection();
    void showAllComponents();
    // Shows the selection alone, or everything when it is shown alone already.
    void soloSelectedComponents();
    // Aligns (modes 0 to 5) or distributes (6 to 11) the selected components
    // (ComponentAlignment.h); with the anchor, modes 0 to 5 align to the
    // component selected first.
    void doAlignComponents(unsigned mode, bool anchorToFirstSelected);

    // ---- stacking ----
    void moveSelectionByLevel(int levels);
    void moveComponents(const std::vector<QuartzComponent *> &components, int byLevel);
    void bringSelectionToFront();
    void sendSelectionToBack();
    void sendSelectionTo(unsigned level);
    // Exchanges the levels of exactly two selected components; otherwise alerts and changes nothing.
    void swapSelected();
    void adjustZLevels(const std::vector<QuartzComponent *> &ordered);
    void setAlertPresenter(CompositionAlertPresenter *presenter) { alertPresenter_ = presenter; }

    // ---- adding and removing ----
    // Puts a component of this composition on top and selects it alone.
    void addComponent(QuartzComponent &component);
    QuartzComponent *addComponenWithQuartzCompositionFile(const std::string &path,
                                                          const zuv::Value::Dictionary *inputValues);
    // Deletes the components as one undo step.
    void removeComponents(const std::vector<QuartzComponent *> &components);
    void deleteKeyFramesForSelection();
    std::vector<Attribute *> attributesWithSelectedKeyframes() const;
    void deselectAllKeyFrames();
    // Reloads outdated standard components from the folder of standard components.
    void upgradeComponents(const std::string &standardComponentsFolder);

    // ---- paths ----
    void makePathsRelative();
    // Rewrites file attributes to names inside the package and answers the
    // copies to make: [{"source": path, "dest": path}]. Each file gets a name
    // of its own ("a.png", "a 2.png" ...); a destination that already holds
    // the same bytes needs no copy.
    zuv::Value embedResources();

    std::vector<StopFrame *> stopFrames() const;
    std::vector<double> stopFrameTimepoints() const;
    // [{"name": trigger text or "Stopframe", "time": seconds}] by time.
    zuv::Value stopFrameDictionaries() const;

    std::vector<Ruler *> rulers() const;
    Ruler *addRulerAtPosition(float position, bool horizontal);
    void removeRuler(Ruler *ruler);

    // ---- export (CompositionExport.cpp) ----
    // Proposes the published name of a free value: (component, separator, port key) -> base name.
    using KeyFactory =
        std::function<std::string(const AbstractComponent &component, const std::string &separator, const std::string &portKey)>;
    // Writes the whole composition as one composition file: every component
    // drawn by its own renderer, filters and margins chained in between, key
    // frames as timelines, one clock that halts at the stop frames, and the
    // values the operator may change published under the key factory's
    // names. False, with nothing written, when the standard components are
    // missing or the file cannot be written (error, optional, says which).
    bool exportToPath(const std::string &path, bool includeBackground, const KeyFactory &keyFactory,
                      std::string *error = nullptr) const;
    // Every character that is no ASCII letter, digit or "_" becomes one "_"
    // (a character of several UTF-8 bytes counts once).
    static std::string stringByTrimmingInvalidKeyCharacters(const std::string &text);
    // The folder of the designer's standard components ("QTZ Standard
    // Components" in the program's resources, unless set).
    static std::string standardComponentsFolder();
    static void setStandardComponentsFolder(const std::string &folder);
    // What the players read beside the export: duration, size, pixel aspect,
    // stop frames and each component's title and attributes.
    zuv::Value compositionInfo() const;
    double posterFrameTimepoint() const { return valueForKey("posterFrameTimepoint").toReal(); }

    const std::string &fileURL() const { return fileURL_; }
    void setFileURL(std::string url) { fileURL_ = std::move(url); }

    zuv::Value valueForKey(std::string_view key) const override;
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(std::string_view key) const override;

  protected:
    // The context's objects changed (the editing operations follow them).
    virtual void objectsChanged(const zuv::Notification &notification);

  private:
    void schedulePlayStep();
    void willChangeStacking();
    void didChangeStacking();
    std::string packagePath() const;

    double editorTimepoint_ = 0;
    bool playMode_ = false;
    bool playStepPending_ = false;
    double playStart_ = 0;
    unsigned ticksPerSecond_ = 25;
    int zoomMode_ = 100;
    VideoResolution::Ptr videoResolution_;
    std::string fileURL_;
    // Selected components in the order they were selected.
    std::vector<std::weak_ptr<ZUVManagedObject>> selectionOrder_;
    CompositionAlertPresenter *alertPresenter_ = nullptr;
};

// pathRelativeTo: the path relative to the folder holding base, when both
// are absolute and share a leading part on one volume; else the path itself.
ZUV_EXPORT std::string pathRelativeTo(const std::string &path, const std::string &base);
