// Listing, filtering ("mov", "mxf") and sorting a tree of 20,000 files through
// a library root, beside a plain std::filesystem walk with the same filter and
// sort. Goal: the root within twice the plain walk.
#include "model/FileSystemItem.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <strings.h>

namespace {

namespace fs = std::filesystem;

// 20 folders of 1,000 files: a third .mov, a third .MXF, a third .txt.
const zuv::test::TempFolder &tree() {
    // The static pointer builds the tree on the first call and hands the same folder to both
    // benchmarks. It is never deleted, so TempFolder's destructor does not run for it.
    static auto *folder = [] {
        auto *made = new zuv::test::TempFolder;
        const char *extensions[] = {"mov", "MXF", "txt"};
        for (int f = 0; f < 20; ++f) {
            const std::string dir = made->file("Folder " + std::to_string(f));
            fs::create_directories(dir);
            // 7919 shares no factor with 1000, so the first number takes each value from 0 to 999
            // once, in scattered order: i = 1 gives 919, i = 2 gives 838. With i % 3, 334 files
            // are mov, 333 MXF and 333 txt, so 667 a folder and 13,340 in the tree pass the
            // filter.
            for (int i = 0; i < 1000; ++i)
                zuv::test::writeFile(dir + "/Clip " + std::to_string((i * 7919) % 1000) + "_" + std::to_string(i) +
                                         "." + extensions[i % 3],
                                     "");
        }
        return made;
    }();
    return *folder;
}

void BM_RootItemListFilterSort(benchmark::State &state) {
    const std::string path = tree().path();
    size_t shown = 0;
    for (auto _ : state) {
        auto root = zuv::FileSystemRootItem::addRootItemWithPath(path, {"mov", "mxf"}, false, false, "name");
        root->preloadWithMetadata(false);
        shown = root->filteredNonFolderDescendents();
        // Dropping the tree ends its watches, which the plain walk has none of.
        state.PauseTiming();
        // The next round adds the root again, so what is timed is a listing from scratch.
        root.reset();
        zuv::FileSystemRootItem::cleanUp();
        state.ResumeTiming();
    }
    state.counters["files"] = double(shown);
}

struct Entry {
    std::string name;
    bool folder;
    std::vector<Entry> children;
};

// Depth first: a folder's children are listed and sorted by the inner call before the folder
// itself is moved into out. A folder is kept even when nothing in it passes the filter.
void walk(const fs::path &dir, std::vector<Entry> &out) {
    for (const auto &entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') continue;
        if (entry.is_directory()) {
            Entry folder{name, true, {}};
            walk(entry.path(), folder.children);
            out.push_back(std::move(folder));
            continue;
        }
        // extension() keeps its dot, so ".MXF" becomes "MXF" and then "mxf". The empty check must
        // come first, as erase would otherwise cut into nothing.
        std::string extension = entry.path().extension().string();
        if (extension.empty()) continue;
        extension.erase(0, 1);
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (extension == "mov" || extension == "mxf") out.push_back({name, false, {}});
    }
    // Descending and without regard to case; folders and files are sorted together.
    std::sort(out.begin(), out.end(),
              [](const Entry &a, const Entry &b) { return strcasecmp(a.name.c_str(), b.name.c_str()) > 0; });
}

// A folder counts only through its children, so an empty one adds 0.
size_t countFiles(const std::vector<Entry> &entries) {
    size_t n = 0;
    for (const Entry &e : entries)
        n += e.folder ? countFiles(e.children) : 1;
    return n;
}

void BM_PlainWalkFilterSort(benchmark::State &state) {
    const std::string path = tree().path();
    size_t shown = 0;
    for (auto _ : state) {
        std::vector<Entry> top;
        walk(path, top);
        shown = countFiles(top);
        benchmark::DoNotOptimize(top);
    }
    state.counters["files"] = double(shown);
}

BENCHMARK(BM_RootItemListFilterSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalkFilterSort)->Unit(benchmark::kMillisecond);

} // namespace
