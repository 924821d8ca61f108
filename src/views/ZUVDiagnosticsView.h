// ZUVDiagnosticsView: a timing view of the diagnostics windows. It keeps a
// ring of the latest 1024 samples with their total, count and maximum, and
// draws "<title>: Average a, Maximum m" over one light-grey bar per point of
// its width for the latest samples, oldest on the left.
//
// addSample may be called on another thread than the one that draws (the
// engine's output thread); the ring is guarded by the view's lock.
#pragma once

#include "platform/base/zuv_export.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

class ZUV_EXPORT ZUVDiagnosticsView : public QWidget {
    Q_OBJECT
  public:
    static constexpr uint32_t kSampleBufferSize = 1024;

    explicit ZUVDiagnosticsView(QWidget *parent = nullptr);

    void addSample(uint32_t sample);
    // Zeroes the totals, the maximum, the write index and the ring, and redraws.
    void reset();

    const QString &title() const { return title_; }
    void setTitle(const QString &title);
    virtual Qt::Alignment textAlignment() const { return Qt::AlignRight; }

    uint32_t maximumTime() const;
    uint32_t totalTime() const;
    uint32_t totalSamples() const;
    // The text line: "<title>: Average a, Maximum m".
    QString text() const;
    // The samples the bars show for a width, oldest first.
    std::vector<uint32_t> shownSamples(int width) const;

  protected:
    void paintEvent(QPaintEvent *event) override;

    mutable std::mutex lock_;
    uint64_t previousSample_ = 0; // the byte view's previous counter

  private:
    QString title_;
    uint32_t maximumTime_ = 0, totalTime_ = 0, totalSamples_ = 0, sampleBufferWrite_ = 0;
    std::array<uint32_t, kSampleBufferSize> sampleBuffer_{};
};
