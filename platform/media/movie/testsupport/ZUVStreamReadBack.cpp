/*
 * Demuxes a whole file, decodes its best video stream and records what a player would meet:
 * codecs, packet count, decode order, and for each picture its time, key flag, bar index and
 * captions. Packets go to the decoder one at a time and a shared lambda collects the pictures they
 * release, with a final flush for the rest. Bars are read from the first plane as 8-bit luma.
 */
#include "platform/media/movie/testsupport/ZUVStreamReadBack.h"

#include "platform/media/movie/testsupport/ZUVMovieMaker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zuv::media::test {

namespace {

// The field-1 pairs of A/53 cc_data triplets (marker and type byte, two data bytes).
std::vector<std::pair<uint8_t, uint8_t>> field1Pairs(const AVFrameSideData *captions) {
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    if (!captions) return pairs;
    // An incomplete triplet at the end is left out.
    for (size_t at = 0; at + 3 <= captions->size; at += 3) {
        const uint8_t marker = captions->data[at];
        // Bit 2 marks the triplet valid and the low two bits give its type, 0 for field 1: 0xFC
        // passes, 0xFD does not.
        if ((marker & 0x04) && (marker & 0x03) == 0) pairs.emplace_back(captions->data[at + 1], captions->data[at + 2]);
    }
    return pairs;
}

} // namespace

StreamReadBack readBackStream(const std::string &path, int barsRow) {
    StreamReadBack result;
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) != 0) return result;
    result.opened = avformat_find_stream_info(input, nullptr) >= 0;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        result.codecs.push_back(int(input->streams[i]->codecpar->codec_id));
    // One entry per stream, since decode times are only comparable within a stream.
    std::vector<int64_t> lastDecodeTimes(input->nb_streams, INT64_MIN);
    const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVCodecContext *decoder = nullptr;
    if (video >= 0) {
        const AVCodecParameters *parameters = input->streams[video]->codecpar;
        result.sampleAspectNum = parameters->sample_aspect_ratio.num;
        result.sampleAspectDen = parameters->sample_aspect_ratio.den;
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        decoder = avcodec_alloc_context3(codec);
        decoder->thread_count = 1;
        // Freeing also nulls the pointer, so without a working decoder packets are still counted
        // but no pictures are collected.
        if (avcodec_parameters_to_context(decoder, parameters) < 0 || avcodec_open2(decoder, codec, nullptr) < 0)
            avcodec_free_context(&decoder);
    }
    AVFrame *frame = av_frame_alloc();
    auto receive = [&] {
        // One packet may release no picture or several, so this reads until the decoder has none
        // ready.
        while (decoder && avcodec_receive_frame(decoder, frame) == 0) {
            StreamPicture picture;
            picture.key = frame->key_frame != 0;
            picture.seconds = double(frame->best_effort_timestamp) * av_q2d(input->streams[video]->time_base);
            // A row outside the picture, such as a negative one, falls back to the middle.
            const int row = barsRow >= 0 && barsRow < frame->height ? barsRow : frame->height / 2;
            picture.index = frameIndexOfLumaRow(frame->data[0] + size_t(row) * size_t(frame->linesize[0]), frame->width);
            const AVFrameSideData *captions = av_frame_get_side_data(frame, AV_FRAME_DATA_A53_CC);
            picture.captioned = captions != nullptr;
            picture.captionPairs = field1Pairs(captions);
            result.pictures.push_back(std::move(picture));
        }
    };
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(input, packet) == 0) {
        if (packet->stream_index == video) {
            ++result.videoPackets;
            if (decoder && avcodec_send_packet(decoder, packet) == 0) receive();
        }
        int64_t &last = lastDecodeTimes[size_t(packet->stream_index)];
        // Equal times count as a violation too.
        if (packet->dts <= last) result.increasingDecodeTimes = false;
        last = packet->dts;
        av_packet_unref(packet);
    }
    // A null packet makes the decoder hand over the pictures it still holds for reordering.
    if (decoder && avcodec_send_packet(decoder, nullptr) == 0) receive();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return result;
}

} // namespace zuv::media::test
