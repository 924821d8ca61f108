/*
 * Collects timing samples in a ring and paints them as a line of text above bars scaled to the
 * largest sample since the last reset. Adding a sample only stores it and requests no repaint, so
 * it shows at the next paint, whatever causes that. Counters and ring are touched only under
 * lock_, and painting works on copies taken through the locking getters, so the lock is not held
 * while drawing.
 */
#include "views/ZUVDiagnosticsView.h"

#include <QPainter>

ZUVDiagnosticsView::ZUVDiagnosticsView(QWidget *parent) : QWidget(parent) { setMinimumHeight(40); }

void ZUVDiagnosticsView::addSample(uint32_t sample) {
    std::lock_guard guard(lock_);
    totalTime_ += sample;
    ++totalSamples_;
    if (sample > maximumTime_) maximumTime_ = sample;
    sampleBuffer_[sampleBufferWrite_] = sample;
    sampleBufferWrite_ = (sampleBufferWrite_ + 1) % kSampleBufferSize;
}

void ZUVDiagnosticsView::reset() {
    {
        std::lock_guard guard(lock_);
        totalTime_ = totalSamples_ = maximumTime_ = sampleBufferWrite_ = 0;
        sampleBuffer_.fill(0);
    }
    update();
}

void ZUVDiagnosticsView::setTitle(const QString &title) {
    title_ = title;
    update();
}

uint32_t ZUVDiagnosticsView::maximumTime() const {
    std::lock_guard guard(lock_);
    return maximumTime_;
}

uint32_t ZUVDiagnosticsView::totalTime() const {
    std::lock_guard guard(lock_);
    return totalTime_;
}

uint32_t ZUVDiagnosticsView::totalSamples() const {
    std::lock_guard guard(lock_);
    return totalSamples_;
}

QString ZUVDiagnosticsView::text() const {
    std::lock_guard guard(lock_);
    // Reads the fields directly because lock_ is not recursive and the getters would lock it
    // again. The division truncates: 55 over 3 samples gives 18, and no samples give 0.
    const uint32_t average = totalSamples_ ? totalTime_ / totalSamples_ : 0;
    return QStringLiteral("%1: Average %2, Maximum %3").arg(title_).arg(average).arg(maximumTime_);
}

std::vector<uint32_t> ZUVDiagnosticsView::shownSamples(int width) const {
    std::lock_guard guard(lock_);
    const uint32_t count = uint32_t(std::clamp(width, 0, int(kSampleBufferSize)));
    // once the ring has been filled the latest samples end at the write index; before, they start at 0
    const uint32_t start =
        totalSamples_ >= kSampleBufferSize ? (sampleBufferWrite_ + kSampleBufferSize - count) % kSampleBufferSize : 0;
    std::vector<uint32_t> samples(count);
    // In a full ring with the write index at 10 and 100 samples wanted, start is 934 and the reads
    // wrap from 1023 to 0, ending at 9.
    for (uint32_t i = 0; i < count; ++i) samples[i] = sampleBuffer_[(start + i) % kSampleBufferSize];
    return samples;
}

void ZUVDiagnosticsView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QFont font = this->font();
    font.setPixelSize(9);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const int textHeight = painter.fontMetrics().height();
    painter.drawText(QRect(0, 0, width(), textHeight), int(textAlignment() | Qt::AlignTop), text());
    const QRect area(0, textHeight, width(), height() - textHeight);
    const uint32_t maximum = maximumTime();
    // A maximum of 0 would be the divisor below.
    if (maximum == 0 || area.height() <= 0) return;
    painter.setPen(QColor(211, 211, 211));
    const std::vector<uint32_t> samples = shownSamples(area.width());
    for (size_t x = 0; x < samples.size(); ++x) {
        // The product is 64-bit so it cannot overflow. A sample of 50 with maximum 100 in an area
        // 31 high gives 15 pixels; drawLine includes both ends, hence the + 1.
        const int barHeight = int(uint64_t(samples[x]) * uint64_t(area.height()) / maximum);
        if (barHeight > 0) painter.drawLine(int(x), area.bottom(), int(x), area.bottom() + 1 - barHeight);
    }
}
