#include "ZUVEngineCompositions.h"

#include "QJInputStream.h"
#include "ZUVCSLog.h"
#include "ZUVCompositionFile.h"
#include "ZUVCompositionSpace.h"
#include "ZUVFormatDescription.h"
#include "ZUVMediaTimeValue.h"
#include "ZUVMovieProbe.h"
#include "ZUVPropertyList.h"
#include "ZUVQCRendererProvider.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace {

using zuv::CompositionSpace;

// A renderer with a fixed set of inputs and no outputs. It keeps its context
// for the GL objects it deletes when it goes.
class PlainRenderer : public zuv::CompositionRenderer {
  public:
    PlainRenderer(zuv::GLContext &context, std::initializer_list<const char *> inputs)
        : context_(context.shared_from_this()) {
        for (const char *key : inputs) inputs_[key] = zuv::Value();
    }
    std::vector<std::string> inputKeys() const override {
        std::vector<std::string> keys;
        for (const auto &entry : inputs_) keys.push_back(entry.first);
        return keys;
    }
    std::vector<std::string> outputKeys() const override { return {}; }
    bool setValue(const zuv::Value &value, const std::string &key) override {
        {
            std::lock_guard<std::mutex> lock(inputsMutex_);
            auto it = inputs_.find(key);
            if (it == inputs_.end()) return false;
            it->second = value;
        }
        inputChanged(key, value);
        return true;
    }
    zuv::Value valueForInputKey(const std::string &key) const override {
        std::lock_guard<std::mutex> lock(inputsMutex_);
        auto it = inputs_.find(key);
        return it == inputs_.end() ? zuv::Value() : it->second;
    }
    zuv::Value valueForOutputKey(const std::string &) const override { return {}; }
    // The engine's pictures are drawn without depth or stencil tests.
    bool usesDepthOrStencil() const override { return false; }

  protected:
    // After an input took a value, on the caller's thread, outside the inputs' lock.
    virtual void inputChanged(const std::string &, const zuv::Value &) {}
    double number(const std::string &key, double fallback) const {
        std::lock_guard<std::mutex> lock(inputsMutex_);
        auto it = inputs_.find(key);
        return it == inputs_.end() || !it->second.isNumber() ? fallback : it->second.toReal();
    }

    std::shared_ptr<zuv::GLContext> context_;

  private:
    mutable std::mutex inputsMutex_;
    std::map<std::string, zuv::Value, std::less<>> inputs_;
};

// The part of a picture that shows: its pixels with alpha above 0, as
// columns left to right and rows top to bottom, end exclusive (empty when
// nothing shows).
struct VisibleBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    static VisibleBox whole(int32_t width, int32_t height) { return {0, 0, width, height}; }
};

// A picture with alpha in a 2D texture, drawn over the whole viewport.
class PictureTexture {
  public:
    void upload(const uint8_t *bgra, int32_t width, int32_t height, size_t bytesPerRow) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        if (!name_) glGenTextures(1, &name_);
        glBindTexture(GL_TEXTURE_2D, name_);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(bytesPerRow / 4));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (width != width_ || height != height_) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
            width_ = width;
            height_ = height;
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        visible_ = VisibleBox::whole(width, height);
    }
    bool ready() const { return name_ != 0; }
    // Picture row 0 at the top; straight alpha, blended over what is drawn.
    // Only the quad over the part that shows is drawn: elsewhere the picture
    // is transparent and leaves the pixels below as they are. Filtered, the
    // quad reaches one texel further, as far as a filtered sample can see.
    void drawFullFrame(const CompositionSpace &space) const {
        if (visible_.empty()) return;
        const double h = space.halfHeight();
        glDisable(GL_TEXTURE_RECTANGLE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, name_);
        // Drawn pixel for pixel, the nearest texel is the filtered one, and cheaper to find.
        const bool oneToOne = width_ == space.viewportWidth() && height_ == space.viewportHeight();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, oneToOne ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, oneToOne ? GL_NEAREST : GL_LINEAR);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glColor4f(1, 1, 1, 1);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const int32_t margin = oneToOne ? 0 : 1;
        const double s0 = double(std::max(visible_.left - margin, 0)) / width_;
        const double s1 = double(std::min(visible_.right + margin, width_)) / width_;
        const double t0 = double(std::max(visible_.top - margin, 0)) / height_;
        const double t1 = double(std::min(visible_.bottom + margin, height_)) / height_;
        const double x0 = 2 * s0 - 1, x1 = 2 * s1 - 1;
        const double y0 = h - 2 * h * t0, y1 = h - 2 * h * t1;
        glBegin(GL_QUADS);
        glTexCoord2d(s0, t1);
        glVertex2d(x0, y1);
        glTexCoord2d(s0, t0);
        glVertex2d(x0, y0);
        glTexCoord2d(s1, t0);
        glVertex2d(x1, y0);
        glTexCoord2d(s1, t1);
        glVertex2d(x1, y1);
        glEnd();
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    void release() {
        if (name_) glDeleteTextures(1, &name_);
        name_ = 0;
        width_ = height_ = 0;
    }

  private:
    GLuint name_ = 0;
    int32_t width_ = 0, height_ = 0;
    VisibleBox visible_;
};

// What a new input value became (a decoded picture, an opened movie), handed
// from the thread that set the input to the render thread. What it replaces
// goes outside the lock.
template <typename T> class Handover {
  public:
    void put(T value) {
        T replaced;
        std::lock_guard<std::mutex> lock(mutex_);
        replaced = std::exchange(value_, std::move(value));
        changed_ = true;
    }
    // False while nothing new was put.
    bool take(T &out) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!changed_) return false;
        out = std::exchange(value_, T());
        changed_ = false;
        return true;
    }

  private:
    std::mutex mutex_;
    T value_{};
    bool changed_ = false;
};

// A renderer that draws one picture with alpha over the whole frame.
class PictureRenderer : public PlainRenderer {
  public:
    PictureRenderer(zuv::GLContext &context, const char *input) : PlainRenderer(context, {input}) {}
    ~PictureRenderer() override {
        zuv::GLContext::Lock lock(*context_);
        texture_.release();
    }

  protected:
    bool drawPicture() const {
        if (!texture_.ready()) return false;
        CompositionSpace space;
        texture_.drawFullFrame(space);
        return true;
    }
    PictureTexture texture_;
};

// A movie read with the streaming library's input stream as BGRA pictures:
// the picture shown at a time is the last one that starts at or before it.
class MovieReader {
  public:
    static std::unique_ptr<MovieReader> open(const std::string &path) {
        auto reader = std::unique_ptr<MovieReader>(new MovieReader);
        if (QJInputStreamCreate(path.c_str(), &reader->stream_, nullptr) != kQJResultSuccess) return nullptr;
        ZUVValueRef descriptionRef = nullptr;
        if (QJInputStreamGetDescriptionDictionary(reader->stream_, &descriptionRef) != kQJResultSuccess) return nullptr;
        const zuv::Value *description = zuv::valueOf(descriptionRef);
        if (!description) return nullptr;
        const auto integer = [&](const char *key) {
            const zuv::Value *v = description->find(key);
            return v ? int32_t(v->toInteger()) : 0;
        };
        const auto time = [&](const char *key) {
            ZUVMediaTime out = kZUVMediaTimeInvalid;
            if (const zuv::Value *v = description->find(key)) zuv::media::mediaTimeFromValue(*v, out);
            return out;
        };
        const ZUVMediaTime frameDuration = time(kQJInputStreamDescriptionKey_VideoFrameDuration);
        const ZUVMediaTime first = time(kQJInputStreamDescriptionKey_VideoFirstPresentationTime);
        reader->first_ = first;
        reader->firstSeconds_ = ZUVMediaTimeGetSeconds(first);
        reader->frameSeconds_ = ZUVMediaTimeGetSeconds(frameDuration);
        const int32_t width = integer(kQJInputStreamDescriptionKey_VideoWidth);
        const int32_t height = integer(kQJInputStreamDescriptionKey_VideoHeight);
        ZUVFormatDescriptionRef format = nullptr;
        if (width <= 0 || height <= 0 ||
            ZUVVideoFormatDescriptionCreate(ZUVPixelFormat_BGRA, width, height, nullptr, &format) != 0)
            return nullptr;
        const QJResult prepared =
            QJInputStreamPrepareToRead(reader->stream_, kZUVMediaTimeInvalid, frameDuration, format, nullptr, nullptr);
        ZUVFormatDescriptionRelease(format);
        return prepared == kQJResultSuccess ? std::move(reader) : nullptr;
    }
    ~MovieReader() {
        if (current_) ZUVSampleBufferRelease(current_);
        if (stream_) QJInputStreamDestroy(stream_);
    }
    MovieReader(const MovieReader &) = delete;
    MovieReader &operator=(const MovieReader &) = delete;

    // The picture at seconds from the movie's start (null while none is
    // ready); answers through changed whether it is another than last time.
    ZUVPixelBufferRef pictureAt(double seconds, bool *changed) {
        *changed = false;
        bool ready = false;
        if (QJInputStreamIsReadyToRead(stream_, &ready) != kQJResultSuccess || !ready) return picture();
        const double slack = frameSeconds_ > 0 ? frameSeconds_ / 2 : 0.001;
        // Backwards, or further ahead than reading on would be worth: seek.
        // A time past the end keeps the picture shown.
        if (current_ && (seconds < currentSeconds_ - slack || seconds > currentSeconds_ + 1.0)) {
            const ZUVMediaTime target = ZUVMediaTimeAdd(first_, ZUVMediaTimeMakeWithSeconds(seconds, 90000));
            if (QJInputStreamSeekToTime(stream_, target, nullptr) != kQJResultSuccess) return picture();
            ZUVSampleBufferRelease(current_);
            current_ = nullptr;
            ended_ = false;
            *changed = true;
            if (QJInputStreamIsReadyToRead(stream_, &ready) != kQJResultSuccess || !ready) return nullptr;
        }
        while (!ended_ && (!current_ || currentSeconds_ + frameSeconds_ <= seconds + slack)) {
            ZUVSampleBufferRef next = nullptr;
            const QJResult result = QJInputStreamCopyNextVideoBuffer(stream_, &next);
            if (result != kQJResultSuccess || !next) {
                ended_ = true; // the last picture stays
                break;
            }
            if (current_) ZUVSampleBufferRelease(current_);
            current_ = next;
            currentSeconds_ = ZUVMediaTimeGetSeconds(ZUVSampleBufferGetPresentationTimeStamp(next)) - firstSeconds_;
            *changed = true;
        }
        return picture();
    }

  private:
    MovieReader() = default;
    ZUVPixelBufferRef picture() const { return current_ ? ZUVSampleBufferGetImageBuffer(current_) : nullptr; }

    QJInputStreamRef stream_ = nullptr;
    ZUVMediaTime first_ = kZUVMediaTimeInvalid;
    double firstSeconds_ = 0, frameSeconds_ = 0;
    ZUVSampleBufferRef current_ = nullptr;
    double currentSeconds_ = 0;
    bool ended_ = false;
};

// The movie of "Movie_Path" at the composition's time.
class MovieRenderer final : public PictureRenderer {
  public:
    explicit MovieRenderer(zuv::GLContext &context) : PictureRenderer(context, "Movie_Path") {}
    bool renderAtTime(double time, const zuv::Value &) override {
        if (pending_.take(reader_)) texture_.release();
        if (!reader_) return false;
        bool changed = false;
        ZUVPixelBufferRef picture = reader_->pictureAt(time, &changed);
        if (!picture) return false;
        if (changed || !texture_.ready()) {
            zuv::media::PixelBufferLock lock(picture, ZUVPixelBufferLock_ReadOnly);
            if (!lock.bytes()) return false;
            texture_.upload(lock.bytes(), ZUVPixelBufferGetWidth(picture), ZUVPixelBufferGetHeight(picture),
                            ZUVPixelBufferGetBytesPerRow(picture));
        }
        return drawPicture();
    }

  protected:
    void inputChanged(const std::string &, const zuv::Value &value) override {
        const std::string &path = value.toString();
        std::unique_ptr<MovieReader> reader = path.empty() ? nullptr : MovieReader::open(path);
        if (!path.empty() && !reader) ZUVCSLog("Could not read the movie %s", path.c_str());
        pending_.put(std::move(reader));
    }

  private:
    std::unique_ptr<MovieReader> reader_; // render thread
    Handover<std::unique_ptr<MovieReader>> pending_;
};

class EngineCompositionProvider final : public zuv::CompositionRendererProvider {
  public:
    std::shared_ptr<zuv::CompositionRenderer> rendererForFile(const std::string &path, zuv::GLContext &context) override {
        auto composition = zuv::CompositionFile::compositionWithFile(path);
        return composition ? ZUVEngineCompositions::rendererForDictionary(composition->dictionary(), context) : nullptr;
    }
    std::shared_ptr<zuv::CompositionRenderer> rendererForData(const zuv::Value::Data &data,
                                                              zuv::GLContext &context) override {
        auto composition =
            zuv::parsePropertyList(std::string_view(reinterpret_cast<const char *>(data.data()), data.size()));
        return composition ? ZUVEngineCompositions::rendererForDictionary(*composition, context) : nullptr;
    }
};

} // namespace

namespace ZUVEngineCompositions {

void registerRenderers() {
    static const bool registered = [] {
        zuv::CompositionRendererRegistry::registerProvider(std::make_shared<EngineCompositionProvider>());
        // Every other composition file runs in the composition runtime.
        zuv::QCRendererProvider::registerOnce();
        return true;
    }();
    (void)registered;
}

std::shared_ptr<zuv::CompositionRenderer> rendererForDictionary(const zuv::Value &composition,
                                                               zuv::GLContext &context) {
    const zuv::Value *name = composition.find(kRendererKey);
    if (!name || !name->isString()) return nullptr;
    const std::string &renderer = name->toString();
    if (renderer == "GraphicMovie") return std::make_shared<MovieRenderer>(context);
    return nullptr;
}

} // namespace ZUVEngineCompositions
