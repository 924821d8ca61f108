// The one preview window of the application: a document's composition
// exported with its background to a temporary file and played in a
// QCViewWithVideo as the players will play it, with the status under the
// picture ("Playing <name>", "Playout finished", "Waiting for Trigger"),
// the trigger and reload buttons, a slideshow through several documents
// (the next one whenever the shown one stops being active) and live video
// on every input whose key contains "videoInput". Main thread only, but
// for the capture device's frames, which reach the view's input queue.
#pragma once

#include "platform/composition/qt/ZUVQCView.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CompositionDocument;
class QLabel;
class QPushButton;
class ZUVCaptureDevice;

class QCViewWithVideo : public QCView {
    Q_OBJECT
  public:
    explicit QCViewWithVideo(QWidget *parent = nullptr);
    ~QCViewWithVideo() override;
    // Starts the device under "previewVideoDeviceID" when an input wants live video.
    bool startRendering() override;
    void stopRendering() override;
    const std::vector<std::string> &videoInputKeys() const { return videoInputKeys_; }
    bool capturing() const { return device_ != nullptr; }

  private:
    std::vector<std::string> videoInputKeys_;
    std::shared_ptr<ZUVCaptureDevice> device_;
};

class PreviewController : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kStatusBarHeight = 32;
    static constexpr const char *kPreviewFileName = "IvrentPreview.qtz";

    // The instance, when a window is open.
    static PreviewController *shared();
    // Shows the document in the window, or closes the window when it shows the document already.
    static void togglePreviewForCompositionDocument(CompositionDocument &document);
    static void runSlideshowForCompositions(const std::vector<CompositionDocument *> &documents);
    static void togglePreviewFullscreen();
    ~PreviewController() override;

    void displayCompositionDocument(CompositionDocument &document);
    void displayCompositions(const std::vector<CompositionDocument *> &documents);
    void showNextComposition();
    void reloadComposition();
    bool isWaitingForTrigger() const;
    bool setTrigger();
    void releaseTrigger();
    // The trigger button: a pulse of 0.1 s.
    void sendTrigger();

    QCViewWithVideo *compositionView() const { return compositionView_; }
    QPushButton *triggerButton() const { return triggerButton_; }
    QLabel *statusTextField() const { return statusTextField_; }
    CompositionDocument *currentDocument() const { return currentDocument_; }
    size_t slideshowIndex() const { return slideshowIndex_; }
    // Where the composition is exported for loading: a folder of this window's
    // own in the temporary directory, so that no other process or user can
    // replace the file between its export and its load.
    std::string previewFilePath() const;

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    PreviewController();
    void outputChanged(const std::string &keyPath, const zuv::Value &value);
    void updateStatusField();

    QCViewWithVideo *compositionView_;
    QPushButton *triggerButton_, *reloadButton_;
    QLabel *statusTextField_;
    std::vector<CompositionDocument *> slideshowCompositions_;
    size_t slideshowIndex_ = 0;
    CompositionDocument *currentDocument_ = nullptr;
    std::unique_ptr<QTemporaryDir> previewFolder_;
};
