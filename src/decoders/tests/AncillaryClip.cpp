/*
 * Builds ancillary data elements byte by byte and muxes them into an MXF clip beside its video. A
 * caller makes one element per frame with ancillaryElement and hands the list to addAncillaryData,
 * which copies the video packets unchanged in content and follows each with its element on a
 * second stream. Libav error codes travel in one result variable to a single clean-up at the end,
 * where fail turns them into text.
 */
#include "decoders/tests/AncillaryClip.h"

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

namespace zuv::decoders::test {

namespace {
// Appends the low count bytes of value, highest byte first: put(bytes, 9, 2) adds 00 09. The index
// is signed so that the loop can end below zero.
void put(std::vector<uint8_t> &bytes, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// Returns false so that a caller can report and return in one statement; a null error drops the
// text.
bool fail(std::string *error, const std::string &what, int code) {
    if (error) *error = what + ": " + std::to_string(code);
    return false;
}
} // namespace

std::vector<uint8_t> ancillaryElement(const std::vector<uint8_t> &cdp) {
    std::vector<uint8_t> element;
    // No CDP gives just the two-byte packet count of 0, so the frame still has an element.
    if (cdp.empty()) {
        put(element, 0, 2);
        return element;
    }
    // The size goes into one byte, so a CDP may hold at most 255 bytes.
    std::vector<uint8_t> payload = {0x61, 0x01, uint8_t(cdp.size())};
    payload.insert(payload.end(), cdp.begin(), cdp.end());
    uint32_t sum = 0;
    for (uint8_t byte : payload)
        sum += byte;
    // The checksum keeps the low eight bits of the sum: for the one-byte CDP FF, 61 + 01 + 01 + FF
    // = 162 hex gives 62.
    payload.push_back(uint8_t(sum));
    put(element, 1, 2); // one packet
    put(element, 9, 2); // line 9
    element.push_back(1); // wrapping: frame
    element.push_back(4); // 8-bit luma samples
    put(element, uint32_t(payload.size()), 2);
    put(element, uint32_t(payload.size()), 4);
    put(element, 1, 4);
    element.insert(element.end(), payload.begin(), payload.end());
    return element;
}

bool addAncillaryData(const std::string &from, const std::string &to,
                      const std::vector<std::vector<uint8_t>> &elements, std::string *error) {
    AVFormatContext *in = nullptr;
    int result = avformat_open_input(&in, from.c_str(), nullptr, nullptr);
    if (result < 0) return fail(error, "open " + from, result);
    AVFormatContext *out = nullptr;
    bool ok = false;
    do {
        if ((result = avformat_find_stream_info(in, nullptr)) < 0) break;
        const int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if ((result = video) < 0) break;
        if ((result = avformat_alloc_output_context2(&out, nullptr, "mxf", to.c_str())) < 0) break;
        AVStream *picture = avformat_new_stream(out, nullptr);
        avcodec_parameters_copy(picture->codecpar, in->streams[video]->codecpar);
        picture->time_base = in->streams[video]->time_base;
        picture->avg_frame_rate = in->streams[video]->avg_frame_rate;
        const AVRational frame = av_inv_q(in->streams[video]->avg_frame_rate);
        AVStream *data = avformat_new_stream(out, nullptr); // the data track comes last
        data->codecpar->codec_type = AVMEDIA_TYPE_DATA;
        data->time_base = frame;
        av_dict_set(&data->metadata, "data_type", "vbi_vanc_smpte_436M", 0);
        if ((result = avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE)) < 0) break;
        // Writing the header may change the streams' time bases, so the packets below are rescaled
        // to what the streams hold afterwards.
        if ((result = avformat_write_header(out, nullptr)) < 0) break;
        AVPacket *packet = av_packet_alloc();
        int64_t index = 0;
        while ((result = av_read_frame(in, packet)) >= 0) {
            if (packet->stream_index != video) {
                av_packet_unref(packet);
                continue;
            }
            // Taken before the packet is rescaled, while its pts is still in the input's time
            // base.
            const int64_t pts = packet->pts == AV_NOPTS_VALUE
                                    ? index
                                    : av_rescale_q(packet->pts, in->streams[video]->time_base, frame);
            packet->stream_index = 0;
            av_packet_rescale_ts(packet, in->streams[video]->time_base, picture->time_base);
            if ((result = av_interleaved_write_frame(out, packet)) < 0) break;
            // Stays on the last element once the list runs out: with 3 elements, frame 5 takes
            // elements[2]. The list needs at least one entry.
            const auto &element = elements[size_t(std::min<int64_t>(index++, int64_t(elements.size()) - 1))];
            AVPacket *ancillary = av_packet_alloc();
            av_new_packet(ancillary, int(element.size()));
            std::copy(element.begin(), element.end(), ancillary->data);
            ancillary->stream_index = 1;
            ancillary->pts = ancillary->dts = pts;
            ancillary->duration = 1;
            av_packet_rescale_ts(ancillary, frame, data->time_base);
            result = av_interleaved_write_frame(out, ancillary);
            av_packet_free(&ancillary);
            if (result < 0) break;
        }
        av_packet_free(&packet);
        // AVERROR_EOF is the normal end of reading; another negative code came from a read or a
        // write.
        if (result < 0 && result != AVERROR_EOF) break;
        if ((result = av_write_trailer(out)) < 0) break;
        ok = true;
    } while (false);
    if (out) {
        avio_closep(&out->pb);
        avformat_free_context(out);
    }
    avformat_close_input(&in);
    return ok || fail(error, "remux to " + to, result);
}

} // namespace zuv::decoders::test
