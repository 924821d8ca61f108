// Reading subtitle files: an ASS file of as many styles as dialogue lines,
// each line naming a style by its name, read through the patch's reader from
// a real file.
#include "platform/base/ZUVFileIO.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "composer-patches/ZUVVideoSubtitlerPlugIns.h"
#include "composer-patches/videoSubTitlePlus.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The dialogue lines name the styles in reverse: with a count of 3 they ask for Style2, Style1 and
// Style0. A reader that searched the styles from the front would walk the whole list for the first
// line.
std::string manyStyles(size_t count) {
    std::string text = "[Script Info]\nPlayResX: 1920\nPlayResY: 1080\n\n[V4+ Styles]\n";
    for (size_t i = 0; i < count; ++i)
        text += "Style: Style" + std::to_string(i) +
                ",Arial,28,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,10,1\n";
    text += "\n[Events]\n";
    for (size_t i = 0; i < count; ++i)
        text += "Dialogue: 0,0:00:01.00,0:00:02.00,Style" + std::to_string(count - 1 - i) + ",,0,0,0,,Line " +
                std::to_string(i) + "\n";
    return text;
}

void BM_ReadStyledSubtitles(benchmark::State &state) {
    zuvSubtitleRegisterCoreCallbacks();
    const size_t count = size_t(state.range(0));
    zuv::test::TempFolder folder;
    const std::string path = folder.file("styles.ass"), text = manyStyles(count);
    if (!zuv::replaceFileContents(path, text)) {
        state.SkipWithError("could not write the file");
        return;
    }
    // The file is written once before the loop; an iteration covers setting up the table, reading,
    // checking and freeing it.
    for (auto _ : state) {
        videoSubTitlePlusArray table;
        videoSubTitlePlus_initArray(&table);
        const int32_t result = videoSubTitlePlus_readFromFile(path.c_str(), &table, 60);
        // The first line names the last style, so its pointer must be the address of the last
        // element of the style array. The comparison has to come before the table is freed.
        const bool read = result == 0 && table.m_count == count && table.m_style_count == count &&
                          table.m_array[0].m_style == &table.m_style_array[count - 1];
        videoSubTitlePlus_freeArray(&table);
        if (!read) {
            state.SkipWithError("the file did not read as written");
            return;
        }
    }
    state.counters["file_MB"] = double(text.size()) / 1e6;
}
// The second size is five times the first: a reader with linear cost takes about five times as
// long, one that scans all styles for each line about twenty-five times.
BENCHMARK(BM_ReadStyledSubtitles)->Arg(40000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace
