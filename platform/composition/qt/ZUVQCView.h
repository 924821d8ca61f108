// QCView for Qt programs: a widget that renders one composition file with a
// renderer of the composition runtime on its own GL context (an offscreen
// renderer) and paints the picture read back, while rendering runs, at 25
// frames a second. The outputs "active" and "waitingForTrigger" are
// observed as the key paths "patch.active.value" and
// "patch.waitingForTrigger.value": the observer hears of every change after
// a frame.
//
// Inputs may be set from any thread: they are queued and applied before the
// next frame renders, on the main thread. Everything else runs on the main thread.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zuv {
class QCOfflineRenderer;
}

class ZUV_EXPORT QCView : public QWidget {
    Q_OBJECT
  public:
    explicit QCView(QWidget *parent = nullptr);
    ~QCView() override;

    // Renders at the size given (the composition's pixels); false when the file does not load.
    bool loadCompositionFromFile(const std::string &path, int pixelsWide, int pixelsHigh);
    void unloadComposition();
    bool hasComposition() const { return renderer_ != nullptr; }

    virtual bool startRendering();
    virtual void stopRendering();
    bool isRendering() const { return timer_.isActive(); }
    // Seconds since rendering started.
    double renderTime() const;
    // Renders one frame now (what the timer does).
    void renderFrame();

    std::vector<std::string> inputKeys() const;
    std::vector<std::string> outputKeys() const;
    // Queued for the next frame; false for a key that is no input.
    bool setValueForInputKey(const zuv::Value &value, const std::string &key);
    zuv::Value valueForOutputKey(const std::string &key) const;
    // The value last set on the input at a frame (queued values count once they are applied).
    zuv::Value valueForInputKey(const std::string &key) const;
    // The last picture rendered.
    const QImage &picture() const { return picture_; }
    // Told of each change of an observed output: ("patch.<key>.value", value).
    std::function<void(const std::string &keyPath, const zuv::Value &value)> outputChanged;
    // Values kept with the view for the composition's patches ("com.quorvane.Ivrent.file").
    zuv::Value::Dictionary &userInfo() { return userInfo_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    std::unique_ptr<zuv::QCOfflineRenderer> renderer_;
    std::vector<std::string> inputKeys_;
    mutable std::mutex pendingMutex_;
    std::map<std::string, zuv::Value> pending_;
    std::map<std::string, zuv::Value> outputs_, applied_;
    QTimer timer_;
    QElapsedTimer clock_;
    QImage picture_;
    zuv::Value::Dictionary userInfo_;
};
