// The designer's document: one Composition in a package with the extension
// "composition". Every save writes, beside the store "data.xml", what the
// players of the suite read without the model: "CompositionInfo.xml",
// the export "Composition.qtz", the poster "QuickLook/Thumbnail.jpg", and
// the copies of resources the user chose to embed. Each file is written
// through a temporary file and a rename, so a reader sees an old or a new
// file, never a part.
//
// A save answers false, with the reason logged and in the error, when the
// store, the "QuickLook" folder, the info file or the export cannot be
// written; after a failed export no thumbnail is written. Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/PersistentPackageDocument.h"
#include "apps/Ivrent/model/VideoResolution.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {
struct Image;
}

class ZUV_EXPORT CompositionDocument : public PersistentPackageDocument {
  public:
    static constexpr const char *kInfoFileName = "CompositionInfo.xml";
    static constexpr const char *kExportFileName = "Composition.qtz";
    static constexpr const char *kThumbnailFolder = "QuickLook";
    static constexpr const char *kThumbnailFileName = "Thumbnail.jpg";
    static constexpr int kThumbnailQuality = 90;
    // The step of the thumbnail's walk to the poster time (single precision, added in double).
    static constexpr float kThumbnailStep = 0.04f;

    CompositionDocument() = default;
    ~CompositionDocument() override;

    // Refuses, with the reason in the error and nothing kept of the store, a
    // store without exactly one composition or whose video mode is unknown.
    bool readFromURL(const std::string &url, const std::string &type, std::string *error) override;
    bool writeSafelyToURL(const std::string &url, const std::string &type, SaveOperation operation,
                          std::string *error) override;
    void setFileURL(const std::string &url) override;

    // Fills a new untitled document with one composition of the resolution.
    void emptyDocumentWithResolution(VideoResolution::Ptr resolution);
    void beforeLoad();
    void afterLoad();

    // The package's "Composition.qtz".
    std::string quartzCompositionURL() const;
    Composition *composition() const { return composition_.get(); }
    // Whether the store holds changes that no save has written yet (any change
    // of its objects since it was loaded or saved counts, also one undone since).
    bool isDocumentEdited() const;

    // Copies to make at the next save: [{"source": path, "dest": path in the package}].
    const zuv::Value &saveResources() const { return saveResources_; }
    void addResourcesToSave(const zuv::Value &copies);

    // Stops playback; the document may then close.
    bool canCloseDocument();
    void close();

    // The times the thumbnail renders at on its way to the poster time: 0,
    // then steps of kThumbnailStep while they do not pass it; none for a
    // negative poster time.
    static std::vector<double> thumbnailFrameTimes(double posterTime);
    // The poster picture of an exported composition at the composition size,
    // walking past the stop frames by pulsing "trigger"; none when it cannot be rendered.
    static std::optional<zuv::Image> thumbnailForExport(const std::string &exportPath, int width, int height,
                                                        double posterTime);

    // ---- editing commands (CompositionDocumentCommands.cpp) ----
    // The editor time to 0 (playback stopped and started again around it), to the end.
    void jumpToBeginning();
    void jumpToEnd();
    void play();
    // One tick forward or back, clamped and snapped; nothing when that is the current time.
    void jumpToNextFrame();
    void jumpToPreviousFrame();
    // To the nearest key frame of the selected components; back without one goes to 0.
    void jumpToNextKeyframe();
    void jumpToPreviousKeyframe();
    // A stop frame at the editor time unless one is there (times compared exactly).
    void addStopFrame();
    // Removes the stop frame at the editor time, or adds one.
    void toggleStopframe();
    // The poster time becomes the editor time.
    void togglePosterframe();
    // The zoom menu's items: the item's tag is the zoom mode (0 fits, else a percentage).
    void setZoomModeFromMenu(int tag);
    // The export command's file: without background, with exportKeyForComponent's names.
    bool exportQuartzCompositionToPath(const std::string &path, std::string *error = nullptr) const;
    // Space toggles playback; answers whether the key was taken.
    bool keyDown(int qtKey);

    // ---- clipboard ----
    // The copy forms of the selected components as an XML property list (an
    // array of their dictionaries); none without a selection.
    std::optional<std::string> copyFormsOfSelection() const;
    // copy: then the selection removed; the copy forms (none without a selection).
    std::optional<std::string> cutSelection();
    // Adds one component per copy form; false, adding nothing, when the
    // bytes are no list of component dictionaries.
    bool pasteCopyForms(std::string_view bytes);
    // The standard "ImageComponent" with {"Image": image} / "TextComponent" with {"Text": text}.
    QuartzComponent *pasteImage(const zuv::Value &image);
    QuartzComponent *pasteString(const std::string &text);
    // The path of a standard component ("<folder>/<name>.qtz"); empty when it is not there.
    static std::string standardComponentPath(const std::string &name);

  protected:
    void resetContext() override;

  private:
    // Why a store with these compositions does not open; empty when it does.
    static std::string refusalOfStore(const std::vector<ZUVManagedObject::Ptr> &compositions);
    // The package side of a save into the folder.
    bool writePackageFiles(const std::string &package, std::string *error);
    void releaseComposition();
    // Counts the context's changes from now on as edits not yet saved.
    void followChanges();

    bool edited_ = false;

    std::shared_ptr<Composition> composition_;
    zuv::Value saveResources_{zuv::Value::Array{}};
};

// The export command's key factory: the save's, except that a "TextScroller"
// component publishes its "Strings_1Input" as "EAS_TRANSLATION".
ZUV_EXPORT std::string compositionDocumentExportKeyForComponent(const AbstractComponent &component,
                                                                const std::string &separator, const std::string &key);
// The save's key factory: a published name is the component's title, the separator and the key.
ZUV_EXPORT std::string compositionDocumentKeyForComponent(const AbstractComponent &component,
                                                          const std::string &separator, const std::string &key);
