// LTC test signals made with libltc, and a recorder of the reader's events.
#pragma once

#include "plugins/LtcReader/LtcReaderPlugIn.h"

#include <ltc.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace ltctest {

using Time = std::array<int, 4>; // hours, minutes, seconds, frames

// The LTC of the given frames, one after the other, as float samples in -1 ... 1.
inline std::vector<float> encode(double sampleRate, double fps, const std::vector<Time> &frames) {
    // 29.97 and 30 fps both take the 525-line standard; 23.98 and 24 fps take the film one.
    const LTC_TV_STANDARD standard = fps == 25 ? LTC_TV_625_50 : fps < 25 ? LTC_TV_FILM_24 : LTC_TV_525_60;
    LTCEncoder *encoder = ltc_encoder_create(sampleRate, fps, standard, 0);
    std::vector<float> out;
    for (const Time &t : frames) {
        SMPTETimecode tc{};
        std::strcpy(tc.timezone, "+0000");
        tc.hours = uint8_t(t[0]);
        tc.mins = uint8_t(t[1]);
        tc.secs = uint8_t(t[2]);
        tc.frame = uint8_t(t[3]);
        ltc_encoder_set_timecode(encoder, &tc);
        ltc_encoder_encode_frame(encoder);
        ltcsnd_sample_t *buffer = nullptr;
        // The 1 flushes the encoder's buffer, so the next round starts empty and no frame is
        // appended twice.
        int length = ltc_encoder_get_bufferptr(encoder, &buffer, 1);
        // Samples are unsigned bytes centred on 128: 255 becomes 1, 128 becomes 0 and 1 becomes
        // -1.
        for (int i = 0; i < length; ++i) out.push_back((float(buffer[i]) - 128.0f) / 127.0f);
    }
    ltc_encoder_free(encoder);
    return out;
}

// count frames from start, counted at the frame base (drop frame skips frames 0 and 1 of most minutes).
inline std::vector<Time> run(Time start, int count, int base, bool dropFrame = false) {
    std::vector<Time> out;
    // Counts by itself instead of using LTCSMPTETime, so the expected times do not depend on the
    // code under test. Hours do not wrap at 24.
    Time t = start;
    for (int i = 0; i < count; ++i) {
        out.push_back(t);
        if (++t[3] == base) {
            t[3] = 0;
            if (++t[2] == 60) {
                t[2] = 0;
                if (++t[1] == 60) {
                    t[1] = 0;
                    ++t[0];
                }
                // Applied as a minute begins: at base 30, 00:00:59:29 is followed by 00:01:00:02,
                // but 00:09:59:29 by 00:10:00:00.
                if (dropFrame && t[1] % 10 != 0) t[3] = 2;
            }
        }
    }
    return out;
}

// Every event of the host callback, in order.
struct Event {
    uint32_t event;
    uint64_t value;
    Time time; // of 'lttc'
};
// One shared object, because the host callback is a plain function without user data. The mutex is
// needed since events can arrive on another thread while a test reads.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Event> events;
    int32_t answer = 0;

    static Recorder &shared() {
        static Recorder recorder;
        return recorder;
    }
    // Copies the time fields during the call, as the value of 'lttc' is a pointer to the reader's
    // time. The answer goes back to the plug-in, which reports a non-zero one.
    static int32_t callback(uint32_t event, LtcEventRecord *record) {
        Recorder &r = shared();
        std::lock_guard lock(r.mutex);
        Event e{event, record->value, {}};
        if (event == kLtcEventTimecode) {
            const auto *t = reinterpret_cast<const LTCSMPTETime *>(record->value);
            e.time = {t->time.hours, t->time.minutes, t->time.seconds, t->time.frames};
        }
        r.events.push_back(e);
        r.changed.notify_all();
        return r.answer;
    }
    // Returns a copy and removes nothing; clear() empties the list.
    std::vector<Event> take() {
        std::lock_guard lock(mutex);
        return events;
    }
    void clear() {
        std::lock_guard lock(mutex);
        events.clear();
        answer = 0;
    }
    // The predicate runs with the mutex held, so it must use the events it is given and not call
    // take(). False means the time ran out.
    template <typename Pred> bool waitFor(Pred pred, double seconds = 30) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return pred(events); });
    }
};

inline std::vector<Time> timecodes(const std::vector<Event> &events) {
    std::vector<Time> out;
    for (const auto &e : events)
        if (e.event == kLtcEventTimecode) out.push_back(e.time);
    return out;
}
inline std::vector<uint64_t> values(const std::vector<Event> &events, uint32_t event) {
    std::vector<uint64_t> out;
    for (const auto &e : events)
        if (e.event == event) out.push_back(e.value);
    return out;
}

} // namespace ltctest
