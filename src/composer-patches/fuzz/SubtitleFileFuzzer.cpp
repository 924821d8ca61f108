// Both subtitle readers and the styled text decoder over any bytes: every
// entry read has a style and a text, look-ups stay in the table, and every
// style run lies within the decoded text.
#include "platform/text/ZUVAttributedString.h"
#include "composer-patches/ZUVStyledSubtitleText.h"
#include "composer-patches/ZUVVideoSubtitlerPlugIns.h"
#include "composer-patches/videoSubTitle.h"
#include "composer-patches/videoSubTitlePlus.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Works for both array types, since each has m_count and m_array with the same style and text
// members.
template <class Table> void check(Table &table) {
    for (uint32_t i = 0; i < table.m_count; ++i)
        if (!table.m_array[i].m_style || !table.m_array[i].m_text || !table.m_array[i].m_style->m_font_name)
            std::abort();
}

void checkRuns(std::u16string_view text) {
    StyledTextInfo info;
    const std::u16string decoded = decodeStyledString(text, info);
    if (decoded.size() > text.size() || info.count < 0 || info.count > kStyledTextMaximumRuns) std::abort();
    for (int32_t i = 0; i < info.count; ++i) {
        const StyledTextRun &run = info.runs[i];
        // An end of 0 is accepted with any start, so start 4 with end 0 passes while start 4 with
        // end 3 aborts.
        if (run.start < 0 || size_t(run.start) > decoded.size() || run.end < 0 ||
            size_t(run.end) > decoded.size() || (run.end != 0 && run.end < run.start))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zuvSubtitleRegisterCoreCallbacks();
    const std::string text(reinterpret_cast<const char *>(data), size);
    // The first four bytes, high byte first, double as the time: 00 00 07 D0 gives 2000, and
    // calcFrames below then gets 0.
    const uint32_t time = size >= 4 ? uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | data[2] << 8 | data[3] : 0;

    videoSubTitleArray ssa;
    videoSubTitle_initArray(&ssa);
    // Through c_str() the readers see the input only up to its first zero byte; the checkRuns call
    // on the whole text further down sees all of it.
    videoSubTitle_parseSAA(text.c_str(), &ssa);
    videoSubTitle_calcFrames(&ssa, time % 2000);
    check(ssa);
    const int32_t found = videoSubTitle_findEntryByTime(&ssa, time, true);
    // A negative result passes as no entry found; only an index past the table aborts.
    if (found >= int32_t(ssa.m_count)) std::abort();
    videoSubTitle_processFrame(&ssa, time);
    videoSubTitle_freeArray(&ssa);

    videoSubTitlePlusArray ass;
    videoSubTitlePlus_initArray(&ass);
    videoSubTitlePlus_parseSAA(text.c_str(), &ass);
    videoSubTitlePlus_calcFrames(&ass, 60);
    check(ass);
    for (uint32_t i = 0; i < ass.m_count; ++i)
        checkRuns(zuv::text::utf16(ass.m_array[i].m_text));
    videoSubTitlePlus_freeArray(&ass);

    checkRuns(zuv::text::utf16(text));
    // unpaired surrogates and other units past ASCII as they come
    std::u16string units(size / 2, u'\0');
    // An odd last byte is left out, so 5 bytes make 2 units, and an input under 2 bytes skips the
    // copy.
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    checkRuns(units);
    return 0;
}
