// A theme's nine-part image drawn into a control-sized (120 × 22) and a
// panel-sized (600 × 400) rect, stretched and tiled, against Qt drawing the
// uncut image scaled into the same rect; the last benchmark reports the ratio.
#include "guikit2/ZUVGK2ImageAdditions.h"
#include "guikit2/ZUVGUIKit2.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>

namespace {

const QRectF kRects[] = {QRectF(0, 0, 120, 22), QRectF(0, 0, 600, 400)};

QImage &target() {
    static QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    return image;
}

const ZUVGK2NinePartImage &ninePart() {
    ZUVGUIKit2::enterGUIKit2();
    return zuvGK2Image_roundedGrayButton;
}

const QImage &uncut() {
    static const QImage image = zuv::gk2::namedGK2Image("RoundGradientButton.png");
    return image;
}

void drawNinePart(QPainter &p, const QRectF &rect, bool tiled) {
    ninePart().draw(p, rect, QPainter::CompositionMode_SourceOver, 1, tiled);
}

void drawScaled(QPainter &p, const QRectF &rect) { p.drawImage(rect, uncut()); }

// Arguments: rect (0 small, 1 large), tiled (0 or 1).
void BM_NinePartImage(benchmark::State &state) {
    const QRectF rect = kRects[state.range(0)];
    const bool tiled = state.range(1) != 0;
    QPainter p(&target());
    for (auto _ : state) drawNinePart(p, rect, tiled);
}

void BM_ScaledUncutImage(benchmark::State &state) {
    const QRectF rect = kRects[state.range(0)];
    QPainter p(&target());
    for (auto _ : state) drawScaled(p, rect);
}

// Both drawings timed in turn; "ratio" is the nine-part time over the scaled one.
void BM_NinePartOverScaled(benchmark::State &state) {
    const QRectF rect = kRects[state.range(0)];
    const bool tiled = state.range(1) != 0;
    using Clock = std::chrono::steady_clock;
    Clock::duration ninePartTime{}, scaledTime{};
    QPainter p(&target());
    for (auto _ : state) {
        const auto t0 = Clock::now();
        drawNinePart(p, rect, tiled);
        const auto t1 = Clock::now();
        drawScaled(p, rect);
        scaledTime += Clock::now() - t1;
        ninePartTime += t1 - t0;
    }
    state.counters["ratio"] = double(ninePartTime.count()) / double(std::max<Clock::rep>(scaledTime.count(), 1));
}

void sizes(benchmark::internal::Benchmark *b) {
    b->ArgNames({"large", "tiled"});
    for (int size : {0, 1})
        for (int tiled : {0, 1}) b->Args({size, tiled});
}

} // namespace

BENCHMARK(BM_NinePartImage)->Apply(sizes);
BENCHMARK(BM_ScaledUncutImage)->ArgName("large")->Arg(0)->Arg(1);
BENCHMARK(BM_NinePartOverScaled)->Apply(sizes);
