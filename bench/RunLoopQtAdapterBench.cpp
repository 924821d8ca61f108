// Blocks posted to the main run loop from another thread, served by Qt's event
// loop through the adapter and by a bare RunLoop::run, side by side.
#include "platform/base/RunLoop.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/base/ZUVQuitSignals.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {
constexpr int kBlocks = 2000;

// Posts kBlocks blocks from a second thread; the last one ends the loop through `finish`.
template <class Serve, class Finish> void postAndServe(benchmark::State &state, Serve serve, Finish finish) {
    auto loop = zuv::RunLoop::main();
    for (auto _ : state) {
        std::atomic<int> ran{0};
        std::thread poster([&] {
            for (int i = 0; i < kBlocks; ++i)
                loop->performAsync([&ran, &finish] {
                    if (++ran == kBlocks) finish();
                });
        });
        serve();
        poster.join();
    }
    state.counters["blocks_per_s"] = benchmark::Counter(double(kBlocks) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BareRunLoop(benchmark::State &state) {
    auto loop = zuv::RunLoop::main();
    postAndServe(state, [&] { loop->run(zuv::RunLoop::DefaultMode, zuv::RunLoop::Forever); }, [&] { loop->stop(); });
}

void BM_ThroughQtAdapter(benchmark::State &state) {
    postAndServe(state, [] { zuv::gui::Application::shared()->exec(); }, [] { QCoreApplication::quit(); });
}

BENCHMARK(BM_BareRunLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThroughQtAdapter)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the adapter's rate as a share of the bare loop's.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &run : runs) {
            auto it = run.counters.find("blocks_per_s");
            if (it == run.counters.end()) continue;
            (run.benchmark_name().find("Bare") != std::string::npos ? bare_ : adapter_) = it->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (bare_ > 0 && adapter_ > 0)
            std::printf("adapter / bare run loop: %.2f (%.0f vs %.0f blocks per second)\n", adapter_ / bare_, adapter_,
                        bare_);
    }

  private:
    double bare_ = 0, adapter_ = 0;
};
} // namespace

int main(int argc, char **argv) {
    zuv::QuitSignals::block();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    zuv::gui::Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
