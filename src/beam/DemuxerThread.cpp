/*
 * Runs the thread that reads packets and hands them to consumers through a pair of queues per
 * prepared stream. The free queue holds credits: the thread takes one before it pushes to the
 * output queue, and consumers give one back with each packet they return, which bounds the packets
 * in flight. Buffer duration and streams are set while idle, then start() launches the thread.
 * Seeks and stops reach it through an atomic state and a small queue, signalled under wake_mutex_,
 * while seek and end-of-file commands travel down the output queues in order with the packets.
 */
#include "beam/Demuxer.h"

#include "beam/LavInit.h"
#include "beam/Logging.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <pthread.h>

#include <cassert>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace zuv::beam::lav {

using audio_engine::Time;

namespace {
// Pushes into the forward queue of a credit pair, which cannot be full while
// the producer holds a credit.
void push_forward(frame_bender::WaitingCircularFifo<Packet> &queue, Packet &&packet) {
    // Both queues of a pair have the same capacity and one credit stands for one output place, so
    // spending a credit before each call is what keeps this push from failing.
    [[maybe_unused]] bool pushed = queue.push_element(std::move(packet));
    assert(pushed && "a credit was taken, so the forward queue has room");
}
} // namespace

// The free queue starts full, which makes every output place available to the thread from the
// beginning.
Demuxer::StreamReader::StreamReader(uint64_t capacity, MediaType mediaType, const Time &timeBase)
    : output(capacity), free(capacity), time_base(timeBase), type(mediaType) {
    for (uint64_t i = 0; i < capacity; ++i)
        free.push_element(Packet(mediaType));
}

// The order is essential. The stop request ends an idle wait, and cancelling ends a wait for
// credits, which the request alone can't do. Only after the join may the readers and the format
// context go, since the thread uses both. A demuxer that was never started has no thread to join.
Demuxer::~Demuxer() {
    if (state_ != kStopped)
        ZUVBEAM_LOG(logging::kWarning)
            << "Demuxer is teared down while still being ready-to-read. This might be "
               "dangerous, force-stopping now.";
    request_user_stop();
    {
        std::lock_guard wake(wake_mutex_);
        wake_.notify_all();
    }
    cancel_all_reading();
    if (thread_.joinable()) thread_.join();
    stream_readers_.clear();
    avformat_close_input(&format_context_);
}

// Allowed only while idle, because the thread later walks stream_readers_ without a lock.
void Demuxer::prepare_reading(uint32_t streamIndex) {
    if (state_ != kIdle) {
        ZUVBEAM_LOG(logging::kError) << "Requested reading prep in invalid state.";
        throw std::logic_error("Invalid state.");
    }
    const AVStream *stream = get_stream(streamIndex);
    const MediaType type = utils::media_type_from_stream(stream);
    if (stream_readers_.count(streamIndex)) {
        ZUVBEAM_LOG(logging::kError) << "Stream index " << streamIndex
                                     << " was already prepared for reading.";
        throw std::logic_error("Stream index already prepared.");
    }
    // The video queue covers the configured duration: 1 s of frames lasting 1001/30000 s gives
    // 29.97, rounded up to 30 packets. Other streams get 6.
    uint64_t capacity = 6;
    if (int32_t(streamIndex) == video_stream_index_)
        capacity =
            uint64_t(std::ceil(demuxed_video_buffer_duration_.seconds() / video_frame_duration_.seconds()));
    auto reader =
        std::make_unique<StreamReader>(capacity, type, Time(stream->time_base.num, stream->time_base.den));
    if (!stream_readers_.emplace(streamIndex, std::move(reader)).second) {
        ZUVBEAM_LOG(logging::kError) << "Could not insert doubly-linked queues for stream index '"
                                     << streamIndex << "'.";
        throw std::runtime_error("Error inserting queues.");
    }
    ZUVBEAM_LOG(logging::kInfo) << "Prepared output FIFOs of demuxer for stream index '" << streamIndex
                                << "'.";
}

// Takes effect when the video stream is prepared, so it must be called before that; existing
// queues aren't resized.
void Demuxer::set_demuxed_video_buffer_duration(const Time &duration) {
    if (state_ != kIdle) {
        ZUVBEAM_LOG(logging::kError) << "Can't set the demuxed buffer duration in current state.";
        throw std::runtime_error("Can't set demuxed buffer duration in demuxer.");
    }
    demuxed_video_buffer_duration_ = duration;
}

void Demuxer::start() {
    if (state_ != kIdle) {
        ZUVBEAM_LOG(logging::kError) << "Requested to begin reading in invalid state.";
        throw std::logic_error("Invalid state.");
    }
    // Streams nobody prepared are discarded inside libavformat, so that their packets aren't
    // returned needlessly.
    for (unsigned i = 0; i < format_context_->nb_streams; ++i)
        if (!stream_readers_.count(i)) format_context_->streams[i]->discard = AVDISCARD_ALL;
    ZUVBEAM_LOG(logging::kInfo) << "Will start demuxer thread.";
    // The state must change before the thread starts. A thread that still saw kIdle would go to
    // sleep, and nothing here would wake it.
    state_ = kRunning;
    thread_ = std::thread([this] { run(); });
}

// The preroll time decides where the file is read from, while the target time only travels on to
// the consumers with the seek command. The call returns once the request is queued, before the
// seek happens.
void Demuxer::seek(const Time &prerollTime, const Time &targetTime) {
    if (!prerollTime.is_valid() || !targetTime.is_valid()) throw std::invalid_argument("Invalid seek time.");
    // Converts to ticks of the video time base: rescale to its denominator, then divide by its
    // numerator. With a base of 1001/30000, 2.002 s becomes 60060 / 1001 = 60.
    const int64_t position =
        prerollTime.rescale(video_time_base_.denominator(), 0).value() / video_time_base_.value();
    // The lock also lets several threads request seeks, although the queue itself allows one
    // producer at a time.
    std::lock_guard wake(wake_mutex_);
    if (!seek_queue_.push_element(std::make_pair(position, targetTime))) {
        ZUVBEAM_LOG(logging::kError) << "Seek fifo overload.";
        throw std::runtime_error("Seek FIFO is full.");
    }
    wake_.notify_all();
}

// The map is fixed once the thread has started, so consumer threads can look up their reader
// without a lock.
Demuxer::StreamReader &Demuxer::reader_for(uint32_t streamIndex) {
    auto found = stream_readers_.find(streamIndex);
    if (found == stream_readers_.end()) {
        ZUVBEAM_LOG(logging::kError) << "No stream reader with stream idx " << streamIndex << " does exist.";
        throw std::invalid_argument("Invalid stream idx.");
    }
    return *found->second;
}

bool Demuxer::read_packet_from_stream(uint32_t streamIndex, bool wait, Packet &packet) {
    return reader_for(streamIndex).output.pop(packet, wait);
}

// The returned packet serves as a credit, and its content is dropped when the thread takes it. A
// consumer that keeps its packets stalls all streams, since a single thread feeds them and blocks
// on the first one without credits.
bool Demuxer::put_packet_back_to_stream(uint32_t streamIndex, Packet &&packet) {
    return reader_for(streamIndex).free.push_element(std::move(packet));
}

// Only sets the state and wakes an idle thread. A thread waiting for a credit notices the stop
// after it gets one, or leaves earlier through cancel_all_reading.
void Demuxer::request_user_stop() {
    std::lock_guard wake(wake_mutex_);
    const State current = state_;
    if (current == kStopped) {
        ZUVBEAM_LOG(logging::kWarning) << "Demuxer has already stopped, won't stop again.";
    } else if (current == kStopRequested) {
        ZUVBEAM_LOG(logging::kError) << "Demuxer was already requested to stop, ignoring second attempt.";
    } else {
        ZUVBEAM_LOG(logging::kInfo) << "Requesting to stop demuxer.";
        state_ = kStopRequested;
        // Waking the idle thread here keeps a stop from being missed between its check and its wait.
        wake_.notify_all();
    }
}

// Ends waits on both sides: consumers get CanceledFifoError from output, and the thread gets it
// from free, which takes it to the handler in run.
void Demuxer::cancel_all_reading() {
    ZUVBEAM_LOG(logging::kInfo) << "Demuxer: canceling queues.";
    for (auto &[index, reader] : stream_readers_) {
        reader->output.cancel();
        reader->free.cancel();
    }
}

bool Demuxer::take_seek_request(std::pair<int64_t, Time> &request) {
    return seek_queue_.pop(request);
}

// Returns at once while running, and otherwise sleeps until a seek or a stop arrives. Queue and
// state are checked under the lock that the requests are made under, so no signal is lost between
// check and wait.
void Demuxer::wait_for_work(std::pair<int64_t, Time> &request, bool &haveRequest) {
    std::unique_lock wake(wake_mutex_);
    for (;;) {
        if (!haveRequest) haveRequest = take_seek_request(request);
        const State current = state_;
        if (current == kRunning || haveRequest || current == kStopRequested) return;
        wake_.wait(wake);
    }
}

// A command takes up an output place like any packet, so it costs a credit too, and the call may
// block until each consumer has returned one. Consumers see it after the packets queued earlier.
void Demuxer::send_command_to_all(MediaType command, const Time &seekTime) {
    for (auto &[index, reader] : stream_readers_) {
        Packet credit;
        reader->free.pop(credit, true);
        Packet packet(command);
        packet.seek_time = seekTime;
        push_forward(reader->output, std::move(packet));
    }
}

void Demuxer::perform_seek(std::pair<int64_t, Time> request) {
    std::pair<int64_t, Time> later;
    // Only the newest request counts: with 100, 500 and 300 waiting, the file is moved once, to
    // 300, and consumers get one seek command.
    while (take_seek_request(later))
        request = later;
    const int64_t position = request.first;
    ZUVBEAM_LOG(logging::kInfo) << "Will try to (pre)seek to " << position
                                << " (tb=" << video_time_base_.value() << "/"
                                << video_time_base_.denominator() << ").";
    // The upper limit equals the wanted position, so reading resumes at or before it. After a
    // packet at 9000, a seek to 4500 sets the backward flag and one to 12000 doesn't.
    const int flags = position < last_video_timestamp_ ? AVSEEK_FLAG_BACKWARD : 0;
    int result = avformat_seek_file(format_context_, video_stream_index_, std::numeric_limits<int64_t>::min(),
                                    position, position, flags);
    if (result < 0) {
        ZUVBEAM_LOG(logging::kError) << "Error seeking : '" << utils::lav_error_text(result) << "'.";
        throw std::runtime_error("Could not seek within AV stream.");
    }
    ZUVBEAM_LOG(logging::kInfo) << "Notifying all readers of demuxer with seek command, time="
                                << request.second << ".";
    // Sent after the file has moved and before another packet is read, so it marks the exact
    // border between old and new packets in each queue.
    send_command_to_all(kMediaTypeSeekCommand, request.second);
    // Only a demuxer resting at the end is set running again. A plain store could overwrite a stop
    // requested meanwhile by another thread.
    State expected = kAtEnd;
    state_.compare_exchange_strong(expected, kRunning);
}

void Demuxer::read_one_packet() {
    AVPacketPtr packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    int result = av_read_frame(format_context_, packet.get());
    if (result < 0) {
        if (result != AVERROR_EOF && (!format_context_->pb || !format_context_->pb->eof_reached)) {
            ZUVBEAM_LOG(logging::kError) << "Encountered error during reading frame in demuxer: '"
                                         << utils::lav_error_text(result) << "'.";
            throw std::runtime_error("LAV error in read-frame.");
        }
        ZUVBEAM_LOG(logging::kInfo) << "Demuxer has reached EOF, notifying all readers.";
        // Consumers get the end marker first; then the state makes the thread sleep until a seek
        // or a stop. The exchange again leaves a concurrent stop request in place.
        send_command_to_all(kMediaTypeFlushEofCommand, Time());
        State expected = kRunning;
        state_.compare_exchange_strong(expected, kAtEnd);
        return;
    }
    auto found = stream_readers_.find(uint32_t(packet->stream_index));
    if (found == stream_readers_.end()) return;
    StreamReader &reader = *found->second;
    // This wait is what slows reading to the pace of the consumers. The packet is already read by
    // then, so it is held until a place is free.
    Packet credit;
    reader.free.pop(credit, true);
    if (logging::tracing())
        ZUVBEAM_LOG(logging::kInfo) << "DEMUXER OUT (" << media_type_name(reader.type)
                                    << " packet) :: stream " << packet->stream_index
                                    << ", dts=" << packet->dts << ", pts=" << packet->pts
                                    << ", duration=" << packet->duration
                                    << ", time_demuxed=" << reader.time_demuxed
                                    << ", timebase=" << reader.time_base.value() << "/"
                                    << reader.time_base.denominator() << ".";
    // Both values are read here because the packet is moved away two lines below. time_demuxed
    // adds up durations in ticks of the stream's own time base.
    reader.time_demuxed += packet->duration;
    if (packet->stream_index == video_stream_index_) last_video_timestamp_ = packet->pts;
    push_forward(reader.output, Packet(std::move(packet), reader.type, reader.time_base));
}

void Demuxer::run() {
    std::ostringstream id;
    id << reinterpret_cast<const void *>(pthread_self());
    // Linux allows thread names of 15 characters, which this one fills exactly; a longer name
    // would be rejected.
    pthread_setname_np(pthread_self(), "ZUVBeam demuxer");
    ZUVBEAM_LOG(logging::kInfo) << "Entered demuxer thread (" << id.str() << ")";
    if (state_ != kStopped) {
        try {
            for (;;) {
                std::lock_guard lock(mutex_);
                std::pair<int64_t, Time> request;
                bool haveRequest = false;
                wait_for_work(request, haveRequest);
                // The stop is checked before the request, so a seek that arrives together with a
                // stop is dropped.
                if (state_ == kStopRequested) {
                    ZUVBEAM_LOG(logging::kInfo) << "Stopping due to user stop.";
                    state_ = kStopped;
                    break;
                }
                // After a seek from the end of the file the state is kRunning again, so the same
                // turn goes on to read the first packet.
                if (haveRequest) perform_seek(request);
                if (state_ == kRunning) read_one_packet();
                if (state_ == kStopped) break;
            }
        } catch (const std::exception &error) {
            ZUVBEAM_LOG(logging::kError)
                << "Exception during demuxer thread: '" << error.what() << "', canceling downstream.";
            // Read errors, failed seeks and cancelled credit waits end up here. Cancelling the
            // outputs makes waiting consumers throw; otherwise they would wait for packets that no
            // longer come.
            for (auto &[index, reader] : stream_readers_)
                reader->output.cancel();
        }
    }
    state_ = kStopped;
    ZUVBEAM_LOG(logging::kInfo) << "Demuxer thread is done (" << id.str() << ")";
}

} // namespace zuv::beam::lav
