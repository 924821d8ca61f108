/*
 * Finds video sources, opens one through libavformat and delivers its pictures as BGRA pixel
 * buffers on a thread of its own. Enumeration builds closed device objects that hold just a format
 * name and a URL, so camera nodes and generated patterns share one path from there on. Opening
 * fills an Input with demuxer and decoder, and starting hands that Input to the thread, which
 * reads, decodes, waits for each picture's time, converts it and calls the handler. One mutex
 * guards the Input pointer and the stop signal. The thread must have ended before the Input is
 * destroyed, so closing always stops it first.
 */
#include "platform/media/movie/ZUVCaptureDevice.h"

#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>

namespace {

// Relative to a root; simulatedDevicesFile puts "~/" or "/" in front.
constexpr const char *kDeclaration = "Library/Application Support/Quorvane/SimulatedCaptureDevices.plist";
// A pattern name is copied verbatim into the filter graph, so an entry naming anything outside
// this set is dropped.
const std::set<std::string> kPatterns{"smptebars", "smptehdbars", "testsrc", "testsrc2",
                                      "rgbtestsrc", "yuvtestsrc", "pal75bars"};

// libavdevice, and what it links (libavfilter, the sound servers, the
// windowing systems), is loaded when the first device opens: most programs
// that link this library never capture, and start without them.
bool registerDevices(std::string *error) {
    // The outcome of the first attempt is kept for the life of the process: after a failure each
    // later call reports the same text without trying again.
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        // The major version comes from the headers this was built with, so the library loaded has
        // the matching binary interface.
        const std::string name = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
        void *library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL); // never closed: the formats stay registered
        void *registerAll = library ? dlsym(library, "avdevice_register_all") : nullptr;
        if (!registerAll) {
            const char *reason = dlerror();
            failure = "capture devices are unavailable: " + (reason ? std::string(reason) : name);
            return;
        }
        // Registration makes av_find_input_format able to find "video4linux2" and "lavfi"; open
        // therefore calls registerDevices before looking a format up.
        reinterpret_cast<void (*)()>(registerAll)();
    });
    if (!failure.empty() && error) *error = failure;
    return failure.empty();
}

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The machine's capture nodes, in node order: (path, card name, bus).
struct Node {
    std::string path, card, bus;
};
std::vector<Node> videoNodes() {
    std::vector<Node> nodes;
    // Without a readable /dev the list is empty and only simulated devices remain.
    DIR *dev = opendir("/dev");
    if (!dev) return nodes;
    std::vector<std::string> paths;
    while (dirent *entry = readdir(dev))
        if (std::strncmp(entry->d_name, "video", 5) == 0) paths.push_back(std::string("/dev/") + entry->d_name);
    closedir(dev);
    // Directory order is arbitrary, so the paths are sorted. The order is by text: /dev/video10
    // comes before /dev/video2.
    std::sort(paths.begin(), paths.end());
    for (const std::string &path : paths) {
        // A node that cannot be opened for reading and writing, for lack of permission for
        // example, is left out and the search goes on.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability capability{};
        if (ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
            // One camera can own several nodes. The capabilities field covers the whole device,
            // while device_caps, when the driver fills it, covers this node alone; testing it
            // keeps out a camera's metadata node, which delivers no pictures.
            const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                                   : capability.capabilities;
            if (caps & V4L2_CAP_VIDEO_CAPTURE)
                nodes.push_back({path, reinterpret_cast<const char *>(capability.card),
                                 reinterpret_cast<const char *>(capability.bus_info)});
        }
        ::close(fd);
    }
    return nodes;
}

// A missing key gives the fallback, but a value of the wrong type gives -1. That is below the
// lower limit of width, height and rate, so the caller's range check rejects the entry instead of
// using a default.
int64_t integerOr(const zuv::Value &entry, const char *key, int64_t fallback) {
    const zuv::Value *found = entry.find(key);
    if (!found) return fallback;
    return found->isNumber() ? found->toInteger() : -1;
}

} // namespace

// What an open device owns. The three release calls accept null, so an Input abandoned halfway
// through open cleans up whatever it had got.
struct ZUVCaptureDevice::Input {
    AVFormatContext *format = nullptr;
    AVCodecContext *decoder = nullptr;
    SwsContext *scaler = nullptr;
    int stream = -1;
    ~Input() {
        sws_freeContext(scaler);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
};

std::string ZUVCaptureDevice::simulatedDevicesFile() {
    // The first regular file wins and the two are not merged: a file in the home directory hides
    // the one under "/Library" completely.
    for (const char *root : {"~/", "/"}) {
        const std::string path = zuv::folders::mapLibraryPath(root + std::string(kDeclaration));
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
    }
    return {};
}

// Each call scans again and returns new, closed objects, so a device opened through an earlier
// result is unaffected. The two lists keep video devices ahead of muxed ones while each retains
// its own order; every machine node counts as video.
std::vector<ZUVCaptureDevice::Ptr> ZUVCaptureDevice::allVideoDevices() {
    std::vector<Ptr> video, muxed;
    for (const Node &node : videoNodes())
        video.push_back(Ptr(new ZUVCaptureDevice("v4l2:" + node.bus + ":" + node.path, node.card, MediaType::Video,
                                                 "video4linux2", node.path)));
    const std::string file = simulatedDevicesFile();
    std::optional<zuv::Value> root = file.empty() ? std::nullopt : zuv::readPropertyListFile(file);
    const zuv::Value *devices = root && root->dictionary() ? root->find("Devices") : nullptr;
    if (devices && devices->array()) {
        int index = 0;
        for (const zuv::Value &entry : *devices->array()) {
            // Counted before any check, so skipped entries use up a number too: when the second of
            // three entries is invalid, the third still defaults to "simulated-2".
            const int position = index++;
            if (!entry.dictionary()) continue;
            // Tells a missing key, which yields the fallback, from one that is not a string, which
            // yields nullopt and gets the entry skipped. Name falls back to "", which the check
            // below refuses, and that makes it required.
            const auto text = [&](const char *key, const std::string &fallback) -> std::optional<std::string> {
                const zuv::Value *found = entry.find(key);
                if (!found) return fallback;
                if (!found->string()) return std::nullopt;
                return *found->string();
            };
            const auto name = text("Name", ""), id = text("UniqueID", "simulated-" + std::to_string(position)),
                       type = text("MediaType", "video"), pattern = text("Pattern", "smptebars");
            const int64_t width = integerOr(entry, "Width", 320), height = integerOr(entry, "Height", 180),
                          rate = integerOr(entry, "FrameRate", 25);
            // only known values reach the filter graph's text
            if (!name || name->empty() || !id || id->empty() || !type || (*type != "video" && *type != "muxed") ||
                !pattern || !kPatterns.count(*pattern) || width < 2 || width > 7680 || height < 2 || height > 4320 ||
                rate < 1 || rate > 120)
                continue;
            // An entry with nothing but a Name gives "smptebars=size=320x180:rate=25".
            const std::string graph = *pattern + "=size=" + std::to_string(width) + "x" + std::to_string(height) +
                                      ":rate=" + std::to_string(rate);
            (*type == "video" ? video : muxed)
                .push_back(Ptr(new ZUVCaptureDevice(*id, *name, *type == "video" ? MediaType::Video : MediaType::Muxed,
                                                    "lavfi", graph)));
        }
    }
    video.insert(video.end(), muxed.begin(), muxed.end());
    return video;
}

ZUVCaptureDevice::Ptr ZUVCaptureDevice::deviceWithUniqueID(const std::string &uniqueID) {
    // With duplicate ids the first device in list order is returned.
    for (Ptr &device : allVideoDevices())
        if (device->uniqueID() == uniqueID) return device;
    return nullptr;
}

ZUVCaptureDevice::ZUVCaptureDevice(std::string uniqueID, std::string description, MediaType type, std::string format,
                                   std::string url)
    : uniqueID_(std::move(uniqueID)), description_(std::move(description)), mediaType_(type),
      format_(std::move(format)), url_(std::move(url)) {}

ZUVCaptureDevice::~ZUVCaptureDevice() { close(); }

bool ZUVCaptureDevice::isOpen() const {
    std::lock_guard guard(lock_);
    return input_ != nullptr;
}

// Holds the lock throughout, so isOpen waits for the outcome. Opening an open device succeeds and
// changes nothing.
bool ZUVCaptureDevice::open(std::string *error) {
    std::lock_guard guard(lock_);
    if (input_) return true;
    if (!registerDevices(error)) return false;
    // Kept local until every step has worked; an early return destroys it and input_ stays null.
    auto input = std::make_unique<Input>();
    const AVInputFormat *format = av_find_input_format(format_.c_str());
    if (!format) {
        if (error) *error = "no input format " + format_;
        return false;
    }
    // Each step runs only if result is still non-negative, so the first error code survives to the
    // message at the end. On success av_find_best_stream returns the stream's index, which is
    // saved before result is reused.
    int result = avformat_open_input(&input->format, url_.c_str(), format, nullptr);
    if (result >= 0) result = avformat_find_stream_info(input->format, nullptr);
    const AVCodec *codec = nullptr;
    if (result >= 0) result = av_find_best_stream(input->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (result >= 0) {
        input->stream = result;
        input->decoder = avcodec_alloc_context3(codec);
        result = input->decoder ? avcodec_parameters_to_context(input->decoder,
                                                                input->format->streams[input->stream]->codecpar)
                                : AVERROR(ENOMEM);
    }
    if (result >= 0) result = avcodec_open2(input->decoder, codec, nullptr);
    if (result < 0) {
        if (error) *error = description_ + ": " + averror(result);
        return false;
    }
    input_ = std::move(input);
    return true;
}

void ZUVCaptureDevice::close() {
    // Comes before the lock is taken, since stopRunning locks the same non-recursive mutex and the
    // thread needs it to leave its wait.
    stopRunning();
    std::lock_guard guard(lock_);
    input_.reset();
}

bool ZUVCaptureDevice::startRunning(FrameHandler handler, std::string *error) {
    // While running, a second start returns true and the first handler stays in place; the new one
    // is dropped.
    if (running_) return true;
    if (!open(error)) return false;
    // Cleared before the thread exists, as a flag left from an earlier stop would end the loop at
    // once.
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this, handler = std::move(handler)] { run(handler); });
    return true;
}

void ZUVCaptureDevice::stopRunning() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the thread's
        // test of stop_ and its going to sleep. The join comes after the mutex is released. The
        // handler must not call this, since a thread cannot join itself.
        std::lock_guard guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

void ZUVCaptureDevice::run(FrameHandler handler) {
    pthread_setname_np(pthread_self(), "zuv.capture");
    Input &input = *input_; // stays until close, which stops this thread first
    const AVRational timeBase = input.format->streams[input.stream]->time_base;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const auto start = std::chrono::steady_clock::now();
    int64_t firstPts = AV_NOPTS_VALUE;
    while (!stop_ && packet && frame) {
        const int read = av_read_frame(input.format, packet);
        if (read == AVERROR(EAGAIN)) continue;
        if (read < 0) break;
        // Packets of other streams and packets the decoder refuses are dropped and reading goes
        // on. The packet is unreferenced on both paths before it is filled again.
        if (packet->stream_index != input.stream || avcodec_send_packet(input.decoder, packet) < 0) {
            av_packet_unref(packet);
            continue;
        }
        av_packet_unref(packet);
        // One packet may yield no picture or several, so the decoder is emptied before the next
        // read.
        while (!stop_ && avcodec_receive_frame(input.decoder, frame) >= 0) {
            // at the source's pace: a generated pattern comes as fast as it is asked for
            const int64_t pts = frame->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE) {
                if (firstPts == AV_NOPTS_VALUE) firstPts = pts;
                // Times count from the first picture: with a time base of 1/25, a pts 3 past the
                // first is due 120000 microseconds after start. A picture already late passes
                // without waiting, so a live camera is not slowed.
                const auto due = start + std::chrono::microseconds(av_rescale_q(pts - firstPts, timeBase, {1, 1000000}));
                std::unique_lock guard(lock_);
                wake_.wait_until(guard, due, [this] { return stop_.load(); });
            }
            if (stop_) break;
            // Returns the same context while size and format stay the same, else frees it and
            // makes another, so the result must replace the stored pointer. Source and target
            // sizes are equal; just the pixel layout changes.
            input.scaler = sws_getCachedContext(input.scaler, frame->width, frame->height,
                                                AVPixelFormat(frame->format), frame->width, frame->height,
                                                AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            ZUVPixelBufferRef picture = nullptr;
            if (input.scaler &&
                ZUVPixelBufferCreate(frame->width, frame->height, ZUVPixelFormat_BGRA, &picture) == ZUVPixelBufferSuccess) {
                ZUVPixelBufferLockBaseAddress(picture, 0);
                // BGRA is packed into one plane, so the other three entries stay null.
                uint8_t *planes[4] = {static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(picture))};
                int strides[4] = {int(ZUVPixelBufferGetBytesPerRow(picture))};
                sws_scale(input.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                ZUVPixelBufferUnlockBaseAddress(picture, 0);
                // Called without the mutex held. The reference is released right after, so a
                // picture the handler did not retain ends here.
                handler(picture);
                ZUVPixelBufferRelease(picture);
            }
            av_frame_unref(frame);
        }
    }
    // Both calls accept a pointer to null, which covers a failed allocation that kept the loop
    // from starting.
    av_frame_free(&frame);
    av_packet_free(&packet);
}
