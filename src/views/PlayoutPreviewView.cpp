/*
 * Shows one play node, or a file wrapped in a play node made for it, as a poster, a playing movie
 * or a running graphic with a timeline overlay on top. Choosing a node or path tears down the old
 * content and shows a thumbnail; the file itself is opened later, when a speed or jump first asks
 * for it. From then on a timer at the project's frame rate pulls movie pictures or renders graphic
 * frames, moves the overlay's indicator and fades the overlay out. Work that may block runs on
 * other threads and comes back through the main run loop, carrying a generation number that is
 * compared with the current one, so results for content since replaced are dropped. Content draws
 * through one shared OpenGL surface, which has to outlive it.
 */
#include "views/PlayoutPreviewView.h"

#include "platform/composition/ZUVCompositionRenderer.h"
#include "model/ZUVProjectAttributeInputValue.h"
#include "platform/composition/ZUVQCRendererProvider.h"
#include "platform/base/ZUVStringHelpers.h"

#include "platform/base/RunLoop.h"
#include "platform/media/movie/ZUVAssetReader.h"
#include "views/ProjectTimelineTracks.h"
#include "core/cs/ZUVCSLog.h"
#include "model/ZUVMovieMetadataServer.h"
#include "preview/gui/ZUVPlayoutKeyEvents.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVThumbnailCache.h"
#include "platform/base/ZUVXMLDocument.h"

#include <GL/gl.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Virtual key codes of the preview's keys.
enum : uint32_t { kKeyI = 34, kKeyO = 31, kKeyJ = 38, kKeyK = 40, kKeyL = 37 };

// Decides whether the overlay is drawn and takes the mouse: these four types run in time, while an
// image, or no play at all, gets no timeline.
bool hasTransport(int32_t type) {
    return type == ZUVProjectResourceMovie || type == ZUVProjectResourceComposition ||
           type == ZUVProjectResourceScriptGraphic || type == ZUVProjectResourceAudio;
}

// Judges by the extension alone, in lower case, so "Clip.PNG" is an image; the file is not opened.
// Anything not listed, including a name without an extension, counts as a movie.
int32_t resourceTypeForPath(const std::string &path) {
    const std::string extension = zuv::lowercased(std::filesystem::path(path).extension().string());
    for (const char *image : {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp", ".psd"})
        if (extension == image) return ZUVProjectResourceImage;
    for (const char *sound : {".wav", ".aif", ".aiff", ".mp3", ".m4a"})
        if (extension == sound) return ZUVProjectResourceAudio;
    if (extension == ".qtz" || extension == ".composition") return ZUVProjectResourceComposition;
    if (extension == ".jscomposition") return ZUVProjectResourceScriptGraphic;
    return ZUVProjectResourceMovie;
}

constexpr const char *kTriggerKey = "trigger";
constexpr const char *kWaitingForTriggerKey = "waitingForTrigger";
// Attributes with this flag are input ports of the node's graphic.
constexpr uint32_t kInputPortFlag = 0x2;

bool contains(const std::vector<std::string> &keys, const char *key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

} // namespace

PlayoutPreviewViewDelegate::~PlayoutPreviewViewDelegate() = default;

// The view's registration on the event bus; the bus holds it, the view detaches it when it goes.
class PlayoutPreviewView::Observer : public ZUVProjectEventObserver {
  public:
    explicit Observer(PlayoutPreviewView *view) : view_(view) {}
    // The bus shares ownership of this object, so it can outlive the view; with the pointer
    // cleared, a later event does nothing.
    void detach() { view_ = nullptr; }
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        if (view_) view_->zuvProjectEventOccured(event);
    }

  private:
    PlayoutPreviewView *view_;
};

// Poster frames of files, answered on the metadata worker: handed to the
// view on the main thread, and taken only while the view still shows that file.
class PlayoutPreviewView::PosterFrameReceiver : public ZUVMovieMetadataReceiver {
  public:
    explicit PosterFrameReceiver(PlayoutPreviewView *view) : view_(view) {}
    // Takes the same mutex as receiveMetadata, so once this returns no worker can still be posting
    // to the view.
    void detach() {
        std::lock_guard lock(mutex_);
        view_ = nullptr;
    }
    std::string fullPathForContext(void *context) override { return *static_cast<std::string *>(context); }
    // The picture is converted before the mutex is taken, so that a closing view does not wait for
    // the conversion. The call is then posted with the mutex held, which keeps the view from going
    // between the null check and the post. Qt drops a queued call whose receiver has been
    // destroyed in the meantime.
    void receiveMetadata(const ZUVMovieAttributes &, const zuv::Image *thumbnail, void *context) override {
        if (!thumbnail) return;
        ZUVThumbnail poster;
        poster.image = *thumbnail;
        QImage picture = thumbnailPicture(poster);
        std::lock_guard lock(mutex_);
        if (!view_) return;
        QMetaObject::invokeMethod(
            view_,
            [view = view_, path = *static_cast<std::string *>(context), picture = std::move(picture)]() mutable {
                // The path is a copy because the context string is freed by releaseContext,
                // perhaps before this runs. Comparing it with the current path drops a poster that
                // arrives after another file was chosen.
                if (!view->displaysNode_ && view->path_ == path) view->setThumbnail(std::move(picture), true);
            },
            Qt::QueuedConnection);
    }
    // Frees the string that updateThumbnails allocated with the request; the server holds it as a
    // plain pointer until then.
    void releaseContext(void *context) override { delete static_cast<std::string *>(context); }

  private:
    std::mutex mutex_;
    PlayoutPreviewView *view_;
};

PlayoutPreviewView::PlayoutPreviewView(QWidget *parent)
    : QWidget(parent), observer_(std::make_shared<Observer>(this)),
      posterFrames_(std::make_shared<PosterFrameReceiver>(this)) {
    ZUVProjectEvent::registerForEvents(observer_, ZUVProjectEventCategoryFocus | ZUVProjectEventCategoryAttributes |
                                                      ZUVProjectEventCategoryThumbnails);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held; mouseMoveEvent therefore
    // checks for the left button itself.
    setMouseTracking(true);
    overlay_.setPreview(this);
    overlay_.centerInBounds(rect());
    // A coarse timer may be off by about five per cent, which would show as uneven motion at frame
    // intervals of a few dozen milliseconds.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PlayoutPreviewView::frameTimer);
}

// The order matters. Outside callers are cut off first, then the reload worker is waited for,
// since its job holds plain pointers to the view and the surface. After that the content goes
// while the surface it was opened with still exists.
PlayoutPreviewView::~PlayoutPreviewView() {
    self_.reset(); // a file opening late finds the view gone
    observer_->detach();
    ZUVProjectEvent::deregisterForEvents(observer_.get());
    posterFrames_->detach();
    timer_.stop();
    if (reloadQueue_) {
        // A reload under way finishes and posts its swap, which goes unrun.
        ZUVDispatchBarrierSync(reloadQueue_, nullptr, [](void *) {});
        zuv::RunLoop::main()->cancelPerforms(this);
        ZUVDispatchQueueRelease(reloadQueue_);
    }
    movie_.reset();
    if (zuvGfx_) zuvGfx_->cleanUp();
    zuvGfx_.reset();
    if (surface_) {
        // The composition was made for this context and is released with it locked, as in
        // removeAnimationLayers.
        zuv::GLContext::Lock lock(surface_->context());
        composition_.reset();
    }
}

// ---- what is shown ---------------------------------------------------------------------------------------

int32_t PlayoutPreviewView::resourceType() const {
    // The cast gives null both for no node and for a node that is not a play, so both end in -1.
    const auto *play = dynamic_cast<const ZUVProjectPlay *>(node_.get());
    return play ? play->resourceType() : -1;
}

bool PlayoutPreviewView::isPlayNode() const { return node_ && node_->type() == ZUVProjectNodeTypePlay; }

// Puts a node, or nothing when null, on show and drops whatever was open. ownsNode marks a node
// that belongs to the view and not to the project: its marks are then changed directly, and an
// inspection without a single play does not clear it.
void PlayoutPreviewView::setNode(const ZUVProjectNode::Ptr &node, bool ownsNode) {
    path_.clear(); // a node of its own: a growing-file reload never makes it from an older path
    node_ = node;
    ownsNode_ = ownsNode && node;
    hasOverlay_ = hasTransport(resourceType());
    updateThumbnails();
    removeAnimationLayers();
    // One tick per frame, in whole milliseconds: 25 frames per second gives 40, 30 gives 33. The
    // minimum of 1 keeps a very high rate from rounding to 0, which would make the timer fire
    // without pause.
    if (node_ && !timer_.isActive())
        timer_.start(std::max(1, int(std::lround(1000.0 / ZUVProjectTimecode::framesPerSecond()))));
    update();
}

// Builds a stand-alone play for a file, with the type taken from the extension and the file name
// as its name. The preview flag is added to the flags a new play already has.
ZUVProjectPlay::Ptr PlayoutPreviewView::nodeForPath(const std::string &path) {
    auto play = ZUVProjectPlay::create();
    play->setStoredResource(path, resourceTypeForPath(path));
    play->setName(std::filesystem::path(path).filename().string());
    play->setFlags(play->flags() | ZUVProjectNodeFlagPreview);
    return play;
}

void PlayoutPreviewView::setPath(const std::string &path) {
    if (path.empty()) return setNode(nullptr, false);
    setNode(nodeForPath(path), true);
    // Set after setNode, which clears the path. That also means the thumbnail update inside
    // setNode saw an empty path, so the poster has to be asked for again here.
    path_ = path;
    if (!displaysNode_) updateThumbnails();
}

void PlayoutPreviewView::updateThumbnails() {
    if (displaysNode_) {
        const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node_);
        const auto &cache = project_ ? project_->thumbnails() : nullptr;
        const ZUVThumbnailPtr thumbnail = play && cache ? cache->thumbnailForNode(play) : nullptr;
        // A missing thumbnail gives an empty image, which clears the background. Scaling is asked
        // for only with a play that is not a resource event track.
        setThumbnail(thumbnail ? thumbnailPicture(*thumbnail) : QImage(), play && !play->isResourceEventTrack());
        return;
    }
    // The old poster is cleared at once because the new one comes later, or not at all; otherwise
    // the previous file's picture would stand in for this one.
    setThumbnail(QImage(), false);
    if (path_.empty()) return;
    if (const ZUVMovieMetadataServer::Ptr server = ZUVMovieMetadataServer::commonClientMetadataServer())
        server->requestThumbnailForReceiver(posterFrames_, new std::string(path_));
}

void PlayoutPreviewView::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    switch (event.type()) {
    case ZUVProjectEventThumbnailLoaded:
        if (displaysNode_ && event.node() && event.node() == node_) updateThumbnails();
        break;
    case ZUVProjectEventAttributeChanged:
        if (event.node() && event.node() == node_ && event.attribute())
            attributeChanged(event.node(), event.node()->keyForAttribute(event.attribute().get()));
        break;
    case ZUVProjectEventInspectedNodesChanged: {
        if (editNodeInPlace_) break;
        // An inspection may name its nodes in the array, as the single node, or both, and all are
        // counted together. Only a total of one that is a play is shown: two inspected plays give
        // null, which clears a project's node but leaves a file the view owns.
        ZUVProjectNode::Ptr single;
        size_t count = 0;
        if (event.array())
            for (const auto &entry : *event.array())
                if (const auto *node = std::any_cast<ZUVProjectNode::Ptr>(&entry)) {
                    single = *node;
                    ++count;
                }
        if (event.node()) single = event.node(), ++count;
        const ZUVProjectNode::Ptr shown = count == 1 && single && single->type() == ZUVProjectNodeTypePlay ? single : nullptr;
        // The play already shown keeps what it shows (a running preview goes on);
        // a file chosen in the library stays until a play is inspected.
        if (shown != node_ && (shown || !ownsNode_)) setNode(shown);
        break;
    }
    default: break;
    }
}

namespace {

// Takes out every "attribute" element under the node whose key is the one given.
void removeAttributeElements(zuv::XMLNode &node, const std::string &key) {
    const std::vector<zuv::XMLNodePtr> &children = node.children();
    for (size_t i = children.size(); i-- > 0;) {
        zuv::XMLNode &child = *children[i];
        const std::string *childKey = child.isElement() && child.name() == "attribute" ? child.attribute("key") : nullptr;
        if (childKey && *childKey == key) node.removeChildAt(i);
        else removeAttributeElements(child, key);
    }
}

} // namespace

// Stores the node's current value of one attribute in the metadata of its file, taking the play's
// resource first and the view's path if that is empty. Old entries for the key are removed at
// every depth and at most one new one is added at the top, so repeated writes do not pile up. If
// the node lacks the attribute, the key simply disappears. False means there was no node, no file
// or no readable metadata, or that the write failed.
bool PlayoutPreviewView::writeAttributeToMetadata(const std::string &key) const {
    if (!node_) return false;
    const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node_);
    const std::optional<std::string> resource = play ? play->resourceFile() : std::nullopt;
    const std::string file = resource && !resource->empty() ? *resource : path_;
    if (file.empty()) return false;
    const zuv::XMLNodePtr metadata = ZUVProject::readMetadataForFile(file, true);
    if (!metadata) return false;
    removeAttributeElements(*metadata, key);
    if (const ZUVProjectAttribute::Ptr attribute = node_->attributeForKey(key))
        if (zuv::XMLNodePtr element = attribute->encodeToXMLWithKey(key, 0)) metadata->addChild(std::move(element));
    return ZUVProject::writeMetadata(*metadata, file);
}

// Takes up a node or file that changed while on show, such as a growing movie, without
// interrupting it: the movie is opened again on the worker while the old one keeps playing, and
// swapReloadedMovie exchanges them. Marks and overlay are refreshed at once, without waiting for
// the reload.
void PlayoutPreviewView::updateNode() {
    if (!canUpdate() || !node_) return;
    if (ownsNode_ && !path_.empty()) node_ = nodeForPath(path_); // replaced without events
    const auto in = node_->timecodeForKey(zuvNodeInPointKey), out = node_->timecodeForKey(zuvNodeOutPointKey);
    inPoint_ = in ? in->copy() : ZUVProjectTimecode::timecodeWithFrames(0);
    outPoint_ = out ? out->copy() : ZUVProjectTimecode::timecodeWithFrames(0);
    if (movie_) {
        // One reload at a time: a request during a running one is dropped, not queued. The flag is
        // cleared in swapReloadedMovie, also when the open failed, so a bad file does not block
        // later updates.
        if (isInUpdate_) {
            ZUVCSLog("Skipping update on preview as previous update still ongoing");
        } else if (!reloadQueue_ && !(reloadQueue_ = ZUVDispatchQueueCreate("Playout preview reload"))) {
            // No worker: the movie stays as it is.
        } else {
            isInUpdate_ = true;
            struct Job {
                PlayoutPreviewView *view;
                std::string path;
                double framesPerSecond;
                std::optional<uint32_t> codec;
                PlayoutPreviewSurface *surface;
                uint64_t generation;
            };
            // Everything the worker needs is copied or fetched here on the main thread, so it
            // never reads the view's fields. The surface stays a plain pointer, valid because the
            // destructor waits for this queue first.
            auto *job = new Job{this,           movie_->path(), ZUVProjectTimecode::realFramesPerSecond(),
                                codecOfNode(),  surface_.get(), contentGeneration_};
            ZUVDispatchAsync(reloadQueue_, job, [](void *context) {
                std::unique_ptr<Job> job(static_cast<Job *>(context));
                // The player is held by unique_ptr inside a shared_ptr so that the lambda posted
                // below stays copyable; the swap moves it out.
                auto opened = std::make_shared<std::unique_ptr<PlayoutPreviewPlayer>>(
                    PlayoutPreviewPlayer::open(job->path, job->framesPerSecond, *job->surface, job->codec));
                PlayoutPreviewView *view = job->view;
                const uint64_t generation = job->generation;
                // Only through the main run loop: the view is the main thread's.
                zuv::RunLoop::main()->performAsync(
                    [view, opened, generation] { view->swapReloadedMovie(std::move(*opened), generation); },
                    zuv::RunLoop::CommonModes, view);
            });
        }
    }
    overlay_.setNode(node_, true);
    updateOverlay();
    update();
}

// On the main thread: the reloaded movie takes the old one's place, time and rate.
void PlayoutPreviewView::swapReloadedMovie(std::unique_ptr<PlayoutPreviewPlayer> movie, uint64_t generation) {
    isInUpdate_ = false;
    // A failed open keeps the old movie. A changed generation means the content was torn down
    // while the worker was opening, even if the same file is on show again.
    if (!movie || !movie_ || generation != contentGeneration_) return;
    const double rate = movie_->rate();
    // Time and rate go over before the exchange, while the old movie can still be asked for them.
    movie->setCurrentTime(movie_->currentTime());
    movie->setRate(rate);
    movie_ = std::move(movie);
    // The timer repaints only for a running movie, so a stopped one fetches its picture here, in
    // time for the update below.
    if (rate == 0) tickMovie();
    overlay_.setNode(node_, true);
    updateOverlay();
    update();
}

void PlayoutPreviewView::setTense(int tense) {
    overlay_.updateInOutPointForNode(node_, tense);
    updateOverlay();
}

void PlayoutPreviewView::setThumbnail(QImage thumbnail, bool scale) {
    background_.setThumbnail(std::move(thumbnail), scale);
    update();
}

// The largest centred area with the preview's aspect ratio. A 400 by 300 view showing 16:9 needs a
// height of 225, so the inset is 37.5, floored to 37, at top and bottom. A difference in ratio
// under 0.1 fills the whole view instead of leaving thin bars, and an empty view returns before
// the division by its height.
QRect PlayoutPreviewView::previewFrame() const {
    QRect frame = rect();
    const double w = frame.width(), h = frame.height();
    if (h <= 0 || std::fabs(w / h - previewAspect_) < 0.1) return frame;
    if (previewAspect_ > w / h) {
        const int inset = int(std::floor((h - w / previewAspect_) * 0.5));
        return frame.adjusted(0, inset, 0, -inset);
    }
    const int inset = int(std::floor((w - h * previewAspect_) * 0.5));
    return frame.adjusted(inset, 0, -inset, 0);
}

// Returns the view to its state before any content was opened, keeping the node. Setting the speed
// to 0 matters: the next request for speed 1 then counts as a change and opens the file again.
void PlayoutPreviewView::removeAnimationLayers() {
    movie_.reset();
    // Makes reloads and late opens that are still under way stale; they compare the number they
    // started with before touching the view.
    ++contentGeneration_;
    if (composition_) {
        // A composition is only made once there is a surface, so surface_ needs no check here.
        zuv::GLContext::Lock lock(surface_->context());
        composition_.reset();
    }
    compositionPicture_ = QImage();
    if (zuvGfx_) zuvGfx_->cleanUp();
    zuvGfx_.reset();
    stopframeIndex_ = 0;
    elapsed_ = duration_ = nullptr;
    overlay_.setOnStopframe(false);
    previewing_ = false;
    previewSpeed_ = 0;
    previewSelected_ = false;
    overlay_.setNode(isPlayNode() ? node_ : nullptr, displaysNode_);
    overlayOpacity_ = 0;
    updateOverlay();
    update();
}

// ---- opening content ------------------------------------------------------------------------------------------

void PlayoutPreviewView::previewMovie() {
    const auto *play = dynamic_cast<const ZUVProjectPlay *>(node_.get());
    const auto file = play ? play->resourceFile() : std::nullopt;
    if (!file) return;
    PlayoutPreviewSurface *drawing = surface();
    if (!drawing || !fileOpensNow(*file)) return;
    movie_ = PlayoutPreviewPlayer::open(*file, ZUVProjectTimecode::realFramesPerSecond(), *drawing, codecOfNode());
    if (!movie_) return;
    // Has to come before tickMovie, which sizes the picture by previewFrame and so by the aspect
    // ratio chosen here.
    setupContent();
    // A missing mark counts as frame 0. Playback then starts at the beginning, and with an out
    // point of 0 canSplit stays false.
    const auto in = node_->timecodeForKey(zuvNodeInPointKey), out = node_->timecodeForKey(zuvNodeOutPointKey);
    inPoint_ = in ? in->copy() : ZUVProjectTimecode::timecodeWithFrames(0);
    outPoint_ = out ? out->copy() : ZUVProjectTimecode::timecodeWithFrames(0);
    movie_->setCurrentTime(inPoint_->framesSinceMidnight());
    tickMovie();
}

// A file whose open hangs (one on a stalled network mount) must not hold the
// window: it is first opened on a thread of its own and waited for a moment.
// One that opens later is previewed then, at the speed asked for meanwhile, if
// the view still shows it; one that never opens holds only that thread.
bool PlayoutPreviewView::fileOpensNow(const std::string &path) {
    struct Probe {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false, opened = false, late = false;
    };
    // Shared by both sides, because either may finish first: the caller can give up and return
    // while the thread is still opening.
    auto probe = std::make_shared<Probe>();
    // Weak, so the thread neither keeps the view alive nor touches one that has gone. The
    // destructor and the posted check both run on the main thread, so the view cannot vanish
    // between the check and the call.
    const std::weak_ptr<PlayoutPreviewView *> view = self_;
    const uint64_t generation = contentGeneration_;
    std::thread([probe, path, view, generation] {
        const bool opened = ZUVAsset::assetWithPath(path) != nullptr;
        {
            std::lock_guard<std::mutex> lock(probe->mutex);
            probe->finished = true;
            probe->opened = opened;
            probe->done.notify_all();
            // finished and late are set under the same mutex, so exactly one side carries on. If
            // the thread finishes first, the waiting caller takes the result and nothing is
            // posted; if the caller gives up first, the thread sees late and reports back itself.
            if (!probe->late) return;
        }
        ZUVCSLog("Preview of %s: the file %s", path.c_str(), opened ? "opened late" : "did not open");
        if (!opened) return;
        zuv::RunLoop::main()->performAsync(
            [view, generation] {
                const std::shared_ptr<PlayoutPreviewView *> alive = view.lock();
                if (alive) (*alive)->previewLateMovie(generation);
            },
            zuv::RunLoop::CommonModes);
    }).detach();
    std::unique_lock<std::mutex> lock(probe->mutex);
    if (probe->done.wait_for(lock, kOpenWait, [&] { return probe->finished; })) return probe->opened;
    probe->late = true;
    return false;
}

// On the main thread: a file that opened late shows, if its content is still the one shown.
void PlayoutPreviewView::previewLateMovie(uint64_t generation) {
    // Besides the generation, the movie must not have been opened by another request, and a speed
    // must still be wanted: a user who pressed stop while waiting gets no sudden playback.
    if (generation != contentGeneration_ || movie_ || previewSpeed_ == 0 || !isPlayNode()) return;
    previewMovie();
    if (!movie_) return;
    movie_->stop();
    movie_->setRate(previewSpeed_);
}

std::optional<uint32_t> PlayoutPreviewView::codecOfNode() const {
    return PlayoutPreviewPlayer::codecOfNode(node_.get());
}

// The movie's pictures are drawn at the size they are shown.
bool PlayoutPreviewView::tickMovie() {
    movie_->setPictureSize(previewFrame().size());
    return movie_->tick();
}

void PlayoutPreviewView::setupContent() {
    previewing_ = true;
    // Without a ratio from the node, the view's own shape is used and the picture fills it. It is
    // taken once, when the content opens, so a later resize adds bars and does not stretch the
    // picture.
    previewAspect_ = height() > 0 ? float(width()) / float(height()) : 4.0f / 3.0f;
    if (const auto aspect = node_->attributeForKey(zuvNodeAspectRatioKey)) {
        if (aspect->indexValue() == 1) previewAspect_ = 1.3333334f;
        if (aspect->indexValue() == 2) previewAspect_ = 1.7777778f;
    }
    // Graphics are painted over the background with their transparency, so a poster left there
    // would show through them.
    background_.setThumbnail(QImage(), false);
}

PlayoutPreviewSurface *PlayoutPreviewView::surface() {
    // A failed attempt is remembered, so that requests on a machine without a usable OpenGL
    // context do not each try again.
    if (!surface_ && !surfaceFailed_) {
        surface_ = PlayoutPreviewSurface::create();
        surfaceFailed_ = !surface_;
    }
    return surface_.get();
}

// Starts the graphic's clock at 0 and fixes its length: the natural duration if it is above 0,
// otherwise the node's duration. With neither, the length is 0, the clock does not advance and
// playStop starts the graphic afresh.
void PlayoutPreviewView::startGraphicTime() {
    elapsed_ = ZUVProjectTimecode::timecodeWithFrames(0);
    const auto natural = node_->timecodeForKey(zuvNodeNaturalDurationKey);
    const auto duration = natural && natural->framesSinceMidnight() > 0 ? natural
                                                                        : node_->timecodeForKey(zuvNodeDurationKey);
    duration_ = duration ? duration->copy() : ZUVProjectTimecode::timecodeWithFrames(0);
}

// A composition package (extension "composition") holds its file "Composition.qtz".
void PlayoutPreviewView::previewComposition(const std::string &path) {
    const std::string extension = zuv::lowercased(std::filesystem::path(path).extension().string());
    const std::string file = extension == ".composition" ? path + "/Composition.qtz" : path;
    PlayoutPreviewSurface *drawing = surface();
    if (!drawing) return;
    // The engine's own renderers, beside whatever the program registered.
    zuv::QCRendererProvider::registerOnce();
    composition_ = zuv::CompositionRendererRegistry::rendererForFile(file, drawing->context());
    if (!composition_) return;
    {
        // The inputs are set before the first frame, so that it already shows the node's values
        // and not the composition's defaults. The lock's block ends before renderContent takes its
        // own.
        zuv::GLContext::Lock lock(drawing->context());
        for (const auto &[key, attribute] : node_->attributes())
            if (attribute && (attribute->flags() & kInputPortFlag))
                composition_->setValue(ZUVInputValueForAttribute(*attribute), key);
    }
    setupContent();
    compositionTime_ = 0;
    startGraphicTime();
    renderContent();
}

void PlayoutPreviewView::previewZUVGFX(const std::string &path) {
    PlayoutPreviewSurface *drawing = surface();
    if (!drawing) return;
    // Comes before the graphic is made, because previewFrame depends on the aspect ratio set here
    // and gives the graphic its size.
    setupContent();
    zuvGfx_ = std::make_unique<PlayoutPreviewZUVGFX>(node_, path, *drawing, previewFrame().size(), scriptEngine_);
    startGraphicTime();
    renderContent();
}

// One frame of the composition or script graphic into the content picture.
void PlayoutPreviewView::renderContent() {
    if (zuvGfx_) {
        // A hidden view hears of its new size only when shown: the layer follows the bounds at every frame.
        if (zuvGfx_->size() != previewFrame().size()) zuvGfx_->resizeFrame(previewFrame().size());
        zuvGfx_->draw();
    } else if (composition_) {
        zuv::GLContext::Lock lock(surface_->context());
        if (!surface_->bind(previewFrame().size())) return;
        // Zero alpha leaves the parts the composition does not cover transparent, so the
        // background shows through when painted.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // The context is kept between frames along with its matrices, so both are reset to
        // identity for each one.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const bool drawn = composition_->renderAtTime(compositionTime_, zuv::Value(zuv::Value::Dictionary{}));
        // Read back even if the drawing failed, since this also unbinds the framebuffer. A failed
        // frame is not taken, and the last good picture stays up.
        QImage picture = surface_->readBack();
        if (drawn) compositionPicture_ = std::move(picture);
        // Time advances by one frame per render and not by the clock: 0.04 s at 25 frames per
        // second. The lower bound of 1 keeps a rate of 0 from dividing by zero.
        compositionTime_ += 1.0 / std::max(1.0, ZUVProjectTimecode::realFramesPerSecond());
    }
    update();
}

const QImage &PlayoutPreviewView::contentPicture() const {
    return zuvGfx_ ? zuvGfx_->picture() : compositionPicture_;
}

bool PlayoutPreviewView::waitingForTrigger() const {
    if (zuvGfx_) return zuvGfx_->waitingForTrigger();
    // The output is optional for a composition; one without it never waits, and the value is asked
    // for only where the key exists.
    if (!composition_ || !contains(composition_->outputKeys(), kWaitingForTriggerKey)) return false;
    const zuv::Value waiting = composition_->valueForOutputKey(kWaitingForTriggerKey);
    return waiting.toBool();
}

// Lets a waiting graphic go on, and does nothing otherwise. A composition gets its trigger input
// held true for 100 ms and then released, so that the next trigger is again a change from false to
// true.
void PlayoutPreviewView::sendTrigger() {
    if (!waitingForTrigger()) return;
    if (composition_) {
        composition_->setValue(zuv::Value(true), kTriggerKey);
        // Guards against a new composition being opened within the 100 ms, whose trigger is not
        // this timer's to release. If none is left, both sides are null and releaseTrigger returns
        // by its own check.
        std::weak_ptr<zuv::CompositionRenderer> triggered = composition_;
        QTimer::singleShot(100, this, [this, triggered] {
            if (triggered.lock() == composition_) releaseTrigger();
        });
    } else if (zuvGfx_) {
        zuvGfx_->sendTrigger();
    }
}

void PlayoutPreviewView::releaseTrigger() {
    if (composition_ && contains(composition_->inputKeys(), kTriggerKey))
        composition_->setValue(zuv::Value(false), kTriggerKey);
}

// Starts the content over. setNode closes it and sets the speed to 0, so the speed of 1 opens the
// file anew from time 0. The local copy is needed because the first call clears node_.
void PlayoutPreviewView::resetComposition() {
    const auto node = node_;
    setNode(nullptr, false);
    setNode(node, false);
    sendShuttleSpeed(1);
}

// Opens content on demand as well as setting its speed. A movie or sound reacts only to a changed
// speed. A graphic opens at any speed but 0, and a further 1 while it is shown acts as a trigger,
// so a repeated speed must not be filtered out for it.
void PlayoutPreviewView::setPreviewSpeed(double speed) {
    const bool changed = speed != previewSpeed_;
    if (isPlayNode()) {
        const int32_t type = resourceType();
        if ((type == ZUVProjectResourceMovie || type == ZUVProjectResourceAudio) && changed) {
            if (!movie_) previewMovie();
            if (movie_) {
                movie_->stop();
                movie_->setRate(speed);
            }
        }
        if (type == ZUVProjectResourceComposition || type == ZUVProjectResourceScriptGraphic) {
            // Content that cannot be opened (no renderer, no drawing context)
            // leaves the background alone. Speed 0 leaves a running graphic alone.
            const bool shown = composition_ || zuvGfx_;
            const auto *play = dynamic_cast<const ZUVProjectPlay *>(node_.get());
            const auto file = play ? play->resourceFile() : std::nullopt;
            if (speed != 0 && !shown && file) {
                if (type == ZUVProjectResourceComposition) previewComposition(*file);
                else previewZUVGFX(*file);
            } else if (speed == 1 && shown) {
                sendTrigger();
            }
        }
        showOverlay(false);
    }
    // Stored even when nothing could be opened, since previewLateMovie takes the speed from here
    // once a slow file is ready.
    previewSpeed_ = speed;
    if (changed) update();
}

// Opens content that is still waiting, without starting it. setPreviewSpeed opens a movie only
// when the speed changes, and the view usually stands at 0 already, so a special previous speed
// makes the 0 count as a change. True means that this happened here.
bool PlayoutPreviewView::ensurePreviewing() {
    if (!waitingForPreview()) return false;
    previewSpeed_ = kForcedSpeedChange;
    setPreviewSpeed(0);
    return true;
}

// ---- transport --------------------------------------------------------------------------------------------------

ZUVProjectTimecode::Ptr PlayoutPreviewView::movieTime() const {
    return movie_ ? ZUVProjectTimecode::timecodeWithFrames(uint32_t(movie_->currentTime())) : nullptr;
}

ZUVProjectTimecode::Ptr PlayoutPreviewView::elapsedTime() const { return movieTime(); }

// Both bounds are exclusive: with marks at 100 and 200 a split is possible from 101 to 199, so
// neither part is empty.
bool PlayoutPreviewView::canSplit() const {
    if (!movie_ || !inPoint_ || !outPoint_) return false;
    const auto t = uint32_t(movie_->currentTime());
    return t > inPoint_->framesSinceMidnight() && t < outPoint_->framesSinceMidnight();
}

void PlayoutPreviewView::jogFrames(int32_t frames) {
    if (!ensurePreviewing() && previewSpeed_ != 0) setPreviewSpeed(0);
    if (!movie_) return;
    const int64_t now = movie_->currentTime();
    // Stops at frame 0 when going back: from frame 3, a step of -5 gives 0. The widening to 64
    // bits comes before the sign change, because the lowest 32-bit value has no positive
    // counterpart.
    const int64_t target = frames >= 0 ? now + frames : (-int64_t(frames) >= now ? 0 : now + frames);
    movie_->setCurrentTime(target);
    tickMovie();
    showOverlay(true);
    updateOverlay();
}

// Stops at the given time. The content is opened before the time is checked, so a jump to a mark
// the node lacks still brings up the movie's picture.
void PlayoutPreviewView::jumpToTimecode(const ZUVProjectTimecode::Ptr &time) {
    ensurePreviewing();
    if (!time || !movie_) return;
    setPreviewSpeed(0);
    movie_->setCurrentTime(time->framesSinceMidnight());
    tickMovie();
    showOverlay(true);
    // A jump ends the playing of the selection. That is why playSelected sets the flag after its
    // jump, and why the jump to the out point in frameTimer happens once.
    previewSelected_ = false;
    updateOverlay();
}

void PlayoutPreviewView::jumpToInPoint() { jumpToTimecode(node_ ? node_->timecodeForKey(zuvNodeInPointKey) : nullptr); }

void PlayoutPreviewView::jumpToOutPoint() {
    jumpToTimecode(node_ ? node_->timecodeForKey(zuvNodeOutPointKey) : nullptr);
}

// A responder, where there is one, gets the request in place of the view, which then leaves its
// own speed alone here. sendKey and the frame steps work the same way.
void PlayoutPreviewView::sendShuttleSpeed(int32_t speed) {
    if (auto *responder = keysResponder()) responder->shuttleSpeed(this, speed);
    else setPreviewSpeed(speed);
}

void PlayoutPreviewView::sendKey(uint32_t managerKey) {
    if (auto *responder = keysResponder()) return responder->keyDown(this, managerKey);
    switch (managerKey) {
    case kManagerKeySetIn: return markInPoint();
    case kManagerKeySetOut: return markOutPoint();
    case kManagerKeyGotoIn: return jumpToInPoint();
    case kManagerKeyGotoOut: return jumpToOutPoint();
    default: return;
    }
}

void PlayoutPreviewView::playStop() {
    previewSelected_ = false;
    // The order of the checks matters: a graphic waiting on a stop frame at or past its duration
    // is triggered here, where the next check would start it over.
    if (waitingForTrigger()) return sendShuttleSpeed(1);
    if ((composition_ || zuvGfx_) && elapsed_ && duration_ &&
        elapsed_->framesSinceMidnight() >= duration_->framesSinceMidnight())
        return resetComposition();
    // Any speed other than 0, backwards or fast included, turns into a stop.
    sendShuttleSpeed(previewSpeed_ == 0 ? 1 : 0);
}

void PlayoutPreviewView::playSelected() {
    jumpToInPoint();
    previewSelected_ = true;
    sendShuttleSpeed(1);
}

void PlayoutPreviewView::frameBack() {
    if (resourceType() == ZUVProjectResourceComposition) return;
    if (auto *responder = keysResponder()) responder->jogFrames(this, -1);
    else jogFrames(-1);
}

void PlayoutPreviewView::frameForwards() {
    if (resourceType() == ZUVProjectResourceComposition) return;
    if (auto *responder = keysResponder()) responder->jogFrames(this, 1);
    else jogFrames(1);
}

// ---- marking ----------------------------------------------------------------------------------------------------

void PlayoutPreviewView::markInPoint() {
    if (!overlay_.inPointReadOnly()) requestMarkPointForKey(zuvNodeInPointKey);
}

void PlayoutPreviewView::markOutPoint() {
    if (!overlay_.outPointReadOnly()) requestMarkPointForKey(zuvNodeOutPointKey);
}

// Marks the movie's current frame. The change is made on a copy, so the node's own attribute stays
// as it was until the request is granted.
void PlayoutPreviewView::requestMarkPointForKey(const std::string &key) {
    if (!node_ || !movie_) return;
    const auto existing = node_->attributeForKey(key);
    ZUVProjectAttribute::Ptr attribute = existing ? existing->copy() : ZUVProjectAttribute::timecodeAttribute(nullptr, 0);
    attribute->setTimecodeValue(movieTime());
    // A node of the view's own is changed directly, so the view must update itself and tell its
    // delegate. A project's node is only requested to change; the view follows when the attribute
    // event for it arrives.
    if (ownsNode_) {
        bool changed = true;
        if (!existing) node_->setAttribute(attribute, key);
        else changed = node_->requestSetAttributeWithAttribute(existing, *attribute);
        if (changed) {
            attributeChanged(node_, key);
            if (delegate_) delegate_->previewChangedAttributeWithKey(*this, key);
        }
    } else if (project_) {
        project_->requestChangedAttribute(*attribute, key, {node_}, false);
    }
    showOverlay(true);
}

void PlayoutPreviewView::attributeChanged(const ZUVProjectNode::Ptr &node, const std::string &key) {
    if (!node || node != node_) return;
    const auto attribute = node->attributeForKey(key);
    // An input port goes straight to the running graphic and returns, so the marks below are not
    // looked at. With no graphic open nothing is lost, since previewComposition reads all inputs
    // when it opens.
    if (attribute && (attribute->flags() & kInputPortFlag)) {
        if (composition_) {
            zuv::GLContext::Lock lock(surface_->context());
            composition_->setValue(ZUVInputValueForAttribute(*attribute), key);
        } else if (zuvGfx_) {
            zuvGfx_->setInput(attribute, key);
        }
        return;
    }
    if (key == zuvNodeInPointKey || key == zuvNodeOutPointKey) {
        if (!canUpdate()) return;
        const auto value = node->timecodeForKey(key);
        (key == zuvNodeInPointKey ? inPoint_ : outPoint_) = value ? value->copy() : nullptr;
        overlay_.updateAttribute(key, node);
        updateOverlay();
        if (movie_) showOverlay(true);
    } else if (key == zuvNodeNaturalDurationKey) {
        if (!canUpdate()) return;
        overlay_.setNode(node_, displaysNode_);
        updateOverlay();
    }
    update();
}

// ---- frame timer and overlay ------------------------------------------------------------------------------------

void PlayoutPreviewView::showOverlay(bool showContext) {
    if (showContext) overlay_.showContext(true);
    overlayOpacity_ = 1;
    // Counted in timer ticks: at 25 frames per second, 100 ticks or about four seconds. Each call
    // starts the count again.
    fadeOutTime_ = 4 * int(ZUVProjectTimecode::framesPerSecond());
    update();
}

void PlayoutPreviewView::frameTimer() {
    // Ends the playing of the selection. The current frame may already have passed the out point
    // between two ticks, so it is compared with >= and the jump then sets the movie exactly on the
    // mark.
    if (previewSelected_ && movie_ && node_) {
        const auto out = node_->timecodeForKey(zuvNodeOutPointKey);
        if (out && movie_->currentTime() >= int64_t(out->framesSinceMidnight())) jumpToOutPoint();
    }
    if (movie_) {
        // Read before the tick, which may bring the movie to its end; the last picture still has
        // to be painted.
        const bool running = movie_->rate() != 0;
        // With the speed back at 0, the next playStop starts playback and does not stop it again.
        if (tickMovie()) previewSpeed_ = 0;
        if (running) update();
    }
    if (zuvGfx_ || composition_) renderContent();
    updateOverlay();
    // While the pointer is over the view the lock keeps the count from running, because the
    // decrement comes last in the condition. Reaching 0 happens once per showing, so the overlay
    // is hidden once.
    if (!lockOverlay_ && fadeOutTime_ > 0 && --fadeOutTime_ == 0) {
        overlayOpacity_ = 0;
        overlay_.showContext(false);
        update();
    }
}

void PlayoutPreviewView::updateOverlay() {
    if (movie_) {
        const auto shown = overlay_.updateCTIPositionFromElapsed(movieTime());
        const auto in = node_ ? node_->timecodeForKey(zuvNodeInPointKey) : nullptr;
        const auto out = node_ ? node_->timecodeForKey(zuvNodeOutPointKey) : nullptr;
        const auto at = [&](const ZUVProjectTimecode::Ptr &t) {
            return t && shown && t->framesSinceMidnight() == shown->framesSinceMidnight();
        };
        // A mark cannot be set where it already stands: with the in point at frame 50 and the
        // indicator there, marking in is off and marking out remains possible. A read-only mark is
        // off everywhere.
        markInEnabled_ = !at(in) && !overlay_.inPointReadOnly();
        markOutEnabled_ = !at(out) && !overlay_.outPointReadOnly();
        posterEnabled_ = true;
    } else {
        markInEnabled_ = markOutEnabled_ = posterEnabled_ = false;
        if (composition_ || zuvGfx_) updateGraphicOverlay();
    }
}

// A graphic runs frame by frame to its duration; on a stop frame the
// indicator stands at the node's next stop frame until a trigger.
void PlayoutPreviewView::updateGraphicOverlay() {
    if (!elapsed_ || !duration_) return;
    if (!waitingForTrigger()) {
        if (elapsed_->framesSinceMidnight() >= duration_->framesSinceMidnight()) return;
        elapsed_ = ZUVProjectTimecode::timecodeWithFrames(elapsed_->framesSinceMidnight() + 1);
        overlay_.updateCTIPositionFromElapsed(elapsed_);
        overlay_.setOnStopframe(false);
        // At the end the speed falls to 0 but the graphic stays open and goes on being rendered;
        // the next playStop finds the duration reached and starts it over.
        if (elapsed_->framesSinceMidnight() >= duration_->framesSinceMidnight()) previewSpeed_ = 0;
    } else if (!overlay_.onStopframe()) {
        const auto stops = node_->attributeForKey(zuvNodeStopFramesKey);
        const auto entries = stops ? stops->arrayValue() : std::nullopt;
        if (entries && size_t(stopframeIndex_) < entries->size()) {
            const auto &item = (*entries)[size_t(stopframeIndex_)];
            double at = 0;
            // An entry is either a number of seconds or a timecode; a null timecode counts as 0.
            if (const auto *number = std::get_if<double>(&item)) at = *number;
            else if (const auto &time = std::get<ZUVProjectTimecode::Ptr>(item)) at = time->totalSeconds();
            elapsed_ = ZUVProjectTimecode::timecodeWithSeconds(at);
        }
        ++stopframeIndex_;
        overlay_.updateCTIPositionFromElapsed(elapsed_);
        overlay_.setOnStopframe(true);
    }
}

// ---- painting and events ------------------------------------------------------------------------------------------

void PlayoutPreviewView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // A movie that has not delivered a picture yet counts as none, so the background is shown
    // until the first one arrives.
    const bool picture = movie_ && !movie_->picture().isNull();
    if (!picture) background_.draw(painter, rect());
    else {
        painter.fillRect(rect(), Qt::black);
        // A moving picture is scaled fast; a still one (stopped, jogged, marked) smoothly.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, movie_->rate() == 0);
        painter.drawImage(previewFrame(), movie_->picture());
    }
    // Graphics are drawn over the background.
    if (!contentPicture().isNull()) painter.drawImage(previewFrame(), contentPicture());
    if (hasOverlay_ && overlayOpacity_ > 0) {
        // Set last, because the painter keeps the opacity for everything drawn after it.
        painter.setOpacity(overlayOpacity_);
        overlay_.draw(painter);
    }
}

void PlayoutPreviewView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    overlay_.centerInBounds(rect());
    if (movie_) overlay_.updateCTIPositionFromElapsed(movieTime());
    if (zuvGfx_) zuvGfx_->resizeFrame(previewFrame().size());
    if (elapsed_) overlay_.updateCTIPositionFromElapsed(elapsed_);
}

void PlayoutPreviewView::keyPressEvent(QKeyEvent *event) {
    const PlayoutKeyEventCode code = playoutKeyEventCode(*event);
    const bool shift = code.modifierFlags & kPlayoutModifierShift;
    switch (code.keyCode) {
    case kKeyI: return sendKey(shift ? kManagerKeyGotoIn : kManagerKeySetIn);
    case kKeyO: return sendKey(shift ? kManagerKeyGotoOut : kManagerKeySetOut);
    case kKeyJ: return frameBack();
    case kKeyK: return playStop();
    case kKeyL: return frameForwards();
    default: return QWidget::keyPressEvent(event);
    }
}

void PlayoutPreviewView::mousePressEvent(QMouseEvent *event) {
    if (!hasOverlay_) return;
    // The overlay returns a time only if the press asks for one; the jump then also stops
    // playback. Dragging repeats this for every move, so the movie follows the pointer.
    if (const auto time = overlay_.mouseDown(event->position())) jumpToTimecode(time);
    update();
}

void PlayoutPreviewView::mouseMoveEvent(QMouseEvent *event) {
    if (!hasOverlay_ || !(event->buttons() & Qt::LeftButton)) return;
    if (const auto time = overlay_.mouseDragged(event->position())) jumpToTimecode(time);
    update();
}

void PlayoutPreviewView::mouseReleaseEvent(QMouseEvent *) {
    if (!hasOverlay_) return;
    overlay_.mouseUp();
    update();
}

void PlayoutPreviewView::enterEvent(QEnterEvent *) {
    if (!hasOverlay_) return;
    // Sets the full fade count before locking it, so the overlay stays for about four seconds
    // after the pointer leaves, unless something restarts the count.
    showOverlay(false);
    lockOverlay_ = true;
}

void PlayoutPreviewView::leaveEvent(QEvent *) {
    if (!hasOverlay_) return;
    lockOverlay_ = false;
    overlay_.mouseExitedContainingView();
    update();
}
