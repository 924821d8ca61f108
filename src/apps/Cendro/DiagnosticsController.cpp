/*
 * Builds two floating Qt panels and keeps them current from two threads. onOutputFrame runs on the
 * output thread, where it updates atomic counters, a timecode behind timecodeLock_ and the timing
 * views, and posts label and level changes to the main thread as queued calls. update() then
 * copies the counters and the playlist distance to their labels. The constructor files the labels
 * in fields_ by name, and setText, setEngine and encodeDiagnostics all rely on those same names.
 * setEngine attaches the engine and cleanUp lets go of it; output frames must have stopped before
 * the controller is destroyed, because onOutputFrame uses the views the panels own.
 */
#include "apps/Cendro/DiagnosticsController.h"

#include "core/cs/ZUVCSSystemInfo.h"
#include "engine/ZUVCendroRenderContext.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "preview/ZUVFrame.h"
#include "engine/ZUVFrameCompressorBeam.h"
#include "guikit2/ZUVGK2LevelIndicator.h"
#include "guikit2/ZUVGUIKit2.h"
#include "engine/ZUVVantor.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// Bits of the frame's flags as onOutputFrame tests them: 0x2 keeps the frame out of the timing
// views, 0x8 next to it keeps the frame out of the dropped count, and 0x40 opens the streaming
// part. A frame with flags 0x42 is skipped yet still updates the streaming panel.
constexpr uint32_t kFrameSkipped = 0x2, kFrameDroppedByClock = 0x8, kFrameStreamStatistics = 0x40;

// The clip on track "v0" the frame's events leave: its name while it plays, "?" once it finished.
std::optional<std::string> currentMovieOfFrame(ZUVFrame &frame) {
    // Stays empty when no event concerns "v0", so the caller leaves the label alone. The last
    // matching event wins: a finishedNode followed by a playingNode in one frame gives the new
    // name, the reverse order gives "?".
    std::optional<std::string> movie;
    for (const auto &event : frame.events().items()) {
        if (!event) continue;
        const std::string *track = event->attribute("trackID");
        if (!track || *track != "v0") continue;
        if (event->name() == "playingNode") {
            // A playingNode without a name element yields an empty string, which still replaces
            // the label's text, unlike an empty optional.
            auto name = event->firstElementForName("name");
            movie = name ? name->stringValue() : std::string();
        } else if (event->name() == "finishedNode") {
            movie = "?";
        }
    }
    return movie;
}

// A dark floating panel, in the kit's colours.
QWidget *makePanel(const QString &title) {
    // Created without a parent, so Qt deletes it for nobody: the controller's destructor has to.
    // Widgets added through the panel's layouts become its children and go with it.
    auto *panel = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    panel->setWindowTitle(title);
    ZUVGUIKit2::enterGUIKit2();
    const QColor text = zuvGK2Color_controlText;
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(38, 38, 38));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(64, 64, 64));
    palette.setColor(QPalette::ButtonText, text);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    return panel;
}

// The maximum has to match the unit its writer uses: 100 for bufferLevel_, whose value updateFrame
// multiplies by 100, and 1 for the two streaming levels, which receive the frame's values as they
// are.
ZUVGK2LevelIndicator *makeLevel(double maximum) {
    auto *level = new ZUVGK2LevelIndicator;
    level->setMinValue(0);
    level->setMaxValue(maximum);
    return level;
}

std::string offsetText(int32_t frames) {
    // Widened to 64 bits before the negation, because the lowest int32_t has no positive 32-bit
    // counterpart. -25 becomes 25 with the prefix "-"; 0 takes "+".
    const uint32_t magnitude = uint32_t(frames < 0 ? -int64_t(frames) : int64_t(frames));
    return ZUVProjectTimecode::timecodeWithFrames(magnitude)->descriptionWithPrefix(frames < 0 ? "-" : "+");
}

} // namespace

DiagnosticsController::DiagnosticsController() {
    // the diagnostics panel
    diagnosticsPanel_ = makePanel(QStringLiteral("Diagnostics"));
    auto *layout = new QVBoxLayout(diagnosticsPanel_);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    struct Caption {
        const char *name, *caption;
    };
    // The first string is the key in fields_, the second the text beside the label. Keep the keys
    // in step with their users: setText silently ignores an unknown name, while encodeDiagnostics
    // dereferences the label it looks up.
    const Caption captions[] = {{"channelName", "Channel"},
                                {"mode", "Mode"},
                                {"activatedTracks", "Tracks"},
                                {"frameFormat", "Frame format"},
                                {"vendor", "Vendor"},
                                {"renderer", "Renderer"},
                                {"version", "Version"},
                                {"videoOutput", "Video output"},
                                {"audioOutput", "Audio output"},
                                {"masterTimecodeLabel", "Master timecode"},
                                {"masterTimecodeOffsetLabel", "Master offset"},
                                {"referenceTimecodeTypeLabel", "Reference"},
                                {"referenceTimecodeLabel", "Reference timecode"},
                                {"offsetTimecodeLabel", "Offset"},
                                {"playlistBuffer", "Playlist buffer"},
                                {"currentMovie", "Current movie"},
                                {"droppedFramesField", "Dropped frames"},
                                {"resyncFramesField", "Resync frames"},
                                {"lastReset", "Last reset"}};
    for (const Caption &caption : captions) {
        auto *label = new QLabel;
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        fields_[caption.name] = label;
        form->addRow(QString::fromUtf8(caption.caption), label);
    }
    bufferLevel_ = makeLevel(100);
    // Inserted at row 0 after the loop, so the level stands above the "Channel" row.
    form->insertRow(0, QStringLiteral("Buffer"), bufferLevel_);
    // The index doubles as the view's field number. timers_ has five slots and the streaming panel
    // takes the one at StreamSize, so StreamSize can be 4 at most.
    for (uint32_t i = 0; i < CendroDiagnosticsView::StreamSize; ++i) {
        timers_[i] = new CendroDiagnosticsView;
        timers_[i]->setField(i);
        timers_[i]->setMinimumSize(320, 48);
        layout->addWidget(timers_[i]);
    }
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto *resetButton = new QPushButton(QStringLiteral("Reset"));
    auto *saveButton = new QPushButton(QStringLiteral("Save…"));
    auto *logsButton = new QPushButton(QStringLiteral("Show Logs"));
    buttons->addWidget(resetButton);
    buttons->addWidget(saveButton);
    buttons->addWidget(logsButton);
    connect(resetButton, &QPushButton::clicked, this, [this] { reset(0); });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveDiagnostics(); });
    connect(logsButton, &QPushButton::clicked, this, [] { showLogs(); });

    // the streaming panel
    streamingDiagnosticsPanel_ = makePanel(QStringLiteral("Streaming Diagnostics"));
    auto *streamingLayout = new QVBoxLayout(streamingDiagnosticsPanel_);
    auto *streamingForm = new QFormLayout;
    streamingLayout->addLayout(streamingForm);
    // full at both ends, calm in the middle
    const QGradientStops stops{{0.0, ZUVGUIKit2::levelIndicator4Color()}, {0.1, ZUVGUIKit2::levelIndicator3Color()},
                               {0.2, ZUVGUIKit2::levelIndicator2Color()}, {0.3, ZUVGUIKit2::levelIndicator1Color()},
                               {0.7, ZUVGUIKit2::levelIndicator1Color()}, {0.8, ZUVGUIKit2::levelIndicator2Color()},
                               {0.9, ZUVGUIKit2::levelIndicator3Color()}, {1.0, ZUVGUIKit2::levelIndicator4Color()}};
    // The stops mirror each other around the middle: 0.1 and 0.9 share a colour, and 0.3 to 0.7 is
    // one flat colour. A buffer running empty is thus marked just like one running full.
    streamingInputLevel_ = makeLevel(1);
    streamingMuxerLevel_ = makeLevel(1);
    for (ZUVGK2LevelIndicator *level : {streamingInputLevel_, streamingMuxerLevel_})
        if (auto *cell = level->kitCell()) cell->setGradient(stops);
    auto *encoderHeader = new QLabel(QStringLiteral("Encoder"));
    auto *muxerHeader = new QLabel(QStringLiteral("Muxer"));
    for (QLabel *header : {encoderHeader, muxerHeader}) {
        QFont bold = header->font();
        bold.setBold(true);
        bold.setPointSizeF(ZUVGUIKit2::smallControlFontSize);
        header->setFont(bold);
    }
    // addRow appends, so each header has to be added right before its own rows. That is why the
    // streaming captions are split into two tables.
    streamingForm->addRow(encoderHeader);
    streamingForm->addRow(QStringLiteral("Input buffer"), streamingInputLevel_);
    const Caption streamingCaptions[] = {{"streamingVideo", "Video"},
                                         {"streamingAudio", "Audio"},
                                         {"streamingHardwareEncodingField", "Hardware encoding"},
                                         {"streamingDroppedVideoFramesField", "Dropped video frames"},
                                         {"streamingDroppedAudioSamplesField", "Dropped audio samples"}};
    for (const Caption &caption : streamingCaptions) {
        fields_[caption.name] = new QLabel;
        streamingForm->addRow(QString::fromUtf8(caption.caption), fields_[caption.name]);
    }
    streamingForm->addRow(muxerHeader);
    streamingForm->addRow(QStringLiteral("Muxer buffer"), streamingMuxerLevel_);
    const Caption muxerCaptions[] = {{"streamingOutput", "Output"},
                                     {"streamingDroppedVideoPacketsField", "Dropped video packets"},
                                     {"streamingDroppedAudioPacketsField", "Dropped audio packets"}};
    for (const Caption &caption : muxerCaptions) {
        fields_[caption.name] = new QLabel;
        streamingForm->addRow(QString::fromUtf8(caption.caption), fields_[caption.name]);
    }
    // This view lives on the other panel, so it is fed, refreshed and reset apart from the loops
    // that stop below StreamSize.
    timers_[CendroDiagnosticsView::StreamSize] = new CendroDiagnosticsView;
    timers_[CendroDiagnosticsView::StreamSize]->setField(CendroDiagnosticsView::StreamSize);
    timers_[CendroDiagnosticsView::StreamSize]->setMinimumSize(320, 48);
    streamingLayout->addWidget(timers_[CendroDiagnosticsView::StreamSize]);
    auto *streamingReset = new QPushButton(QStringLiteral("Reset"));
    streamingLayout->addWidget(streamingReset);
    connect(streamingReset, &QPushButton::clicked, this, [this] { reset(1); });
}

DiagnosticsController::~DiagnosticsController() {
    // Deleting the panels also deletes the labels, levels and timing views, which leaves the
    // pointers in fields_ and timers_ dangling. Calls still queued for this object are dropped by
    // QObject's own destructor, so none of them reaches a deleted label.
    delete diagnosticsPanel_;
    delete streamingDiagnosticsPanel_;
}

// Returns null for a name the constructor did not register; callers other than setText have to
// check or use a known name.
QLabel *DiagnosticsController::field(const std::string &name) const {
    auto found = fields_.find(name);
    return found == fields_.end() ? nullptr : found->second;
}

void DiagnosticsController::setText(const std::string &name, const std::string &text) {
    if (QLabel *label = field(name)) label->setText(QString::fromStdString(text));
}

void DiagnosticsController::setEngine(ZUVVantor *engine) {
    // Stored before anything else because updateStreamingOutput, called at the end, reads engine_
    // and not the parameter. A null engine stops here and the labels keep their last text. The
    // labels are written directly, so this belongs on the main thread.
    engine_ = engine;
    if (!engine) return;
    if (ZUVCendroRenderContext *context = engine->renderContext()) {
        setText("vendor", context->vendor());
        setText("renderer", context->renderer());
        setText("version", context->version());
    } else {
        // Without a render context the three labels still get a text, so nothing from a previous
        // engine stays on the panel.
        for (const char *name : {"vendor", "renderer", "version"}) setText(name, "None, Video Only");
    }
    const size_t tracks = engine->tracks().size();
    // 3 tracks give "3 tracks", an empty list gives "No".
    setText("activatedTracks", tracks ? std::to_string(tracks) + " tracks" : "No");
    setText("videoOutput", engine->outputComponent() ? engine->outputComponent()->name() : "None");
    setText("audioOutput", engine->audioDevice() ? engine->audioDevice()->name() : "None");
    setText("referenceTimecodeTypeLabel", engine->referenceTimecodeName());
    setText("frameFormat", engine->preferences().videoModeDescription());
    updateStreamingOutput();
}

// The destination as the sink gives it: its password is already masked.
void DiagnosticsController::updateStreamingOutput() {
    ZUVVantor *engine = engine_;
    // A missing engine and a missing sink end in the same placeholders, so details of an earlier
    // stream do not linger.
    auto sink = engine ? engine->streamingOutput() : nullptr;
    setText("streamingVideo", sink ? sink->videoDescription() : "-");
    setText("streamingAudio", sink ? sink->audioDescription() : "-");
    setText("streamingOutput", sink ? sink->outputDescription() : "None");
}

void DiagnosticsController::show(bool visible) { diagnosticsPanel_->setVisible(visible); }

void DiagnosticsController::showStreaming(bool visible) {
    // The sink may have changed since setEngine, and no frame refreshes these three labels, so
    // they are read again each time the panel opens.
    if (visible) updateStreamingOutput();
    streamingDiagnosticsPanel_->setVisible(visible);
}

void DiagnosticsController::onOutputFrame(ZUVFrame &frame) {
    const ZUVProjectTimecode::Ptr &timecode = frame.timecode();
    if (timecode) {
        {
            // update() copies lastTimecode_ on the main thread, so the write needs the lock. The
            // scope covers the copy alone, which keeps the output thread from waiting on any text
            // or label work.
            std::lock_guard guard(timecodeLock_);
            lastTimecode_.takeValues(*timecode);
        }
        // One load of the atomic serves both the test and the call. cleanUp can store null in
        // between, and a second load could then return it.
        ZUVVantor *engine = engine_;
        const float buffer = engine ? engine->frameBufferStatus() : 0.0f;
        const ZUVProjectTimecode::Ptr reference = frame.referenceTimecode();
        // The texts are made here and captured by value, so the queued call needs nothing from the
        // frame, which may be gone when the main thread gets to it. Without a reference timecode
        // both strings are empty, which tells updateFrame to leave those labels as they are.
        QMetaObject::invokeMethod(
            this,
            [this, text = timecode->description(), buffer, ref = reference ? reference->description() : std::string(),
             offset = reference ? offsetText(frame.offsetTimecodeFrames()) : std::string()] {
                updateFrame(text, buffer, ref, offset);
            },
            Qt::QueuedConnection);
    }
    // Queued only when the frame has an event for "v0"; in between, the label keeps the last name
    // or "?".
    if (auto movie = currentMovieOfFrame(frame))
        QMetaObject::invokeMethod(this, [this, movie = *movie] { setText("currentMovie", movie); }, Qt::QueuedConnection);
    // exchange lets exactly one frame through, and it stands first so that the first frame uses up
    // the flag even without a timecode. reset() does not set the flag again; it writes the label
    // itself.
    if (firstFrame_.exchange(false) && timecode)
        QMetaObject::invokeMethod(this, [this, text = timecode->debugDescription()] { setText("lastReset", text); },
                                  Qt::QueuedConnection);

    // Counts from 1 and includes skipped frames, so frames 1 to 49 are exempt from the dropped
    // count and frame 50 is the first that can add to it. reset() leaves this counter alone, so
    // the exemption is not repeated after a reset.
    const uint32_t count = ++outputFrames_;
    const uint32_t flags = frame.flags();
    // A skipped frame has no place in the timing views. It counts as dropped only if the clock bit
    // is clear, so flags 0x2 count and 0xA do not.
    if (flags & kFrameSkipped) {
        if (!(flags & kFrameDroppedByClock) && count >= kFirstCountedFrame) ++droppedFrames_;
    } else {
        for (uint32_t i = 0; i < CendroDiagnosticsView::StreamSize; ++i) timers_[i]->onOutputFrame(frame);
    }
    const int32_t resync = frame.resyncFrames();
    // Sums magnitudes, so corrections in opposite directions do not cancel: -3 followed by 2 adds
    // 5. Skipped frames contribute as well.
    resyncFrames_ += uint32_t(resync < 0 ? -resync : resync);

    // Independent of the skipped bit above: a frame can be left out of the other views and still
    // bring streaming statistics.
    if (flags & kFrameStreamStatistics) {
        timers_[CendroDiagnosticsView::StreamSize]->onOutputFrame(frame);
        // The order is fixed by names[] in updateStreamingFrame: video frames, audio samples,
        // video packets, audio packets. Swapping two entries here would show them under each
        // other's caption.
        const std::array<uint64_t, 4> drops{frame.streamInputVideoFramesDropped(), frame.streamInputAudioSamplesDropped(),
                                            frame.streamMuxerVideoPacketsDropped(), frame.streamMuxerAudioPacketsDropped()};
        QMetaObject::invokeMethod(
            this,
            [this, input = frame.streamInputBufferStatus(), muxer = frame.streamMuxerBufferStatus(), drops] {
                updateStreamingFrame(input, muxer, drops);
            },
            Qt::QueuedConnection);
        // Written from the first statistics frame alone, which spares a queued label change on
        // each later one.
        if (firstStreamingDiagnostics_.exchange(false))
            QMetaObject::invokeMethod(
                this,
                [this, hardware = frame.streamUsesHardwareEncoder()] {
                    setText("streamingHardwareEncodingField", hardware ? "Yes" : "No");
                },
                Qt::QueuedConnection);
    }
}

void DiagnosticsController::updateFrame(const std::string &timecode, float bufferStatus, const std::string &reference,
                                        const std::string &offset) {
    setText("masterTimecodeLabel", timecode);
    // The status is a fraction while the level runs to 100, so 0.5 is shown as 50.
    bufferLevel_->setDoubleValue(double(bufferStatus) * 100.0);
    // An empty reference means the frame had none; the last known reference and its offset then
    // stay visible.
    if (!reference.empty()) {
        setText("referenceTimecodeLabel", reference);
        setText("offsetTimecodeLabel", offset);
    }
}

void DiagnosticsController::updateStreamingFrame(float input, float muxer, const std::array<uint64_t, 4> &drops) {
    streamingInputLevel_->setDoubleValue(input);
    streamingMuxerLevel_->setDoubleValue(muxer);
    const char *names[] = {"streamingDroppedVideoFramesField", "streamingDroppedAudioSamplesField",
                           "streamingDroppedVideoPacketsField", "streamingDroppedAudioPacketsField"};
    // The numbers replace the text as they come from the frame; nothing is added up here. names
    // needs one entry for each element of drops.
    for (size_t i = 0; i < drops.size(); ++i) setText(names[i], std::to_string(static_cast<unsigned long long>(drops[i])));
}

void DiagnosticsController::update() {
    ZUVVantor *engine = engine_;
    // Hidden panels cost nothing, but their labels also stop moving, so playlistBuffer holds the
    // text of the last update made while the panel was visible.
    if (diagnosticsPanel_->isVisible() && engine) {
        for (uint32_t i = 0; i < CendroDiagnosticsView::StreamSize; ++i) timers_[i]->update();
        setText("droppedFramesField", std::to_string(droppedFrames_.load()));
        setText("resyncFramesField", std::to_string(resyncFrames_.load()));
        // Copied under the lock and used after it, so the output thread never waits for the
        // subtraction or the label.
        ZUVProjectTimecode last;
        {
            std::lock_guard guard(timecodeLock_);
            last.takeValues(lastTimecode_);
        }
        ZUVProjectTimecode::Ptr latest = engine->latestScheduledItem();
        // Compares the last timecode sent out with the latest item the engine has scheduled. With
        // nothing scheduled, the label shows a newly created timecode instead of a difference.
        setText("playlistBuffer", latest ? ZUVProjectTimecode::timecodeSubtracting(last, *latest, true)->description()
                                         : ZUVProjectTimecode::create()->description());
    }
    if (streamingDiagnosticsPanel_->isVisible()) timers_[CendroDiagnosticsView::StreamSize]->update();
}

void DiagnosticsController::reset(int tag) {
    // The streaming part has just its one view to clear. Its drop numbers come from the frames, so
    // the next statistics frame writes them again.
    if (tag == 1) {
        timers_[CendroDiagnosticsView::StreamSize]->reset();
        return;
    }
    for (uint32_t i = 0; i < CendroDiagnosticsView::StreamSize; ++i) timers_[i]->reset();
    // The labels of both counters follow at the next update() that finds the panel visible. The
    // output thread may add to the atomics right after this, and such a frame belongs to the new
    // count.
    droppedFrames_ = 0;
    resyncFrames_ = 0;
    setText("lastReset", ZUVProjectTimecode::now()->debugDescription());
}

// Builds a root with three children: system, diagnostics and engine. It reads label texts, so call
// it on the main thread. The labels of the streaming panel are not part of the document.
zuv::XMLNodePtr DiagnosticsController::encodeDiagnostics() const {
    auto root = zuv::XMLNode::element("cendro");
    auto system = zuv::XMLNode::element("system");
    uint32_t major = 0, minor = 0, bugFix = 0;
    zuvCSSystemInfo_getSystemVersion(&major, &minor, &bugFix);
    char version[64];
    // The longest text, "Version " with three ten-digit numbers and two dots, needs 41 bytes with
    // its terminator, so 64 never cuts it off.
    std::snprintf(version, sizeof version, "Version %u.%u.%u", major, minor, bugFix);
    system->addChild(zuv::XMLNode::element("operatingSystemVersionString", version));
    // This one gives the processors configured, the next the ones online; the two differ when some
    // are switched off.
    system->addChild(zuv::XMLNode::element("processorCount", std::to_string(long(sysconf(_SC_NPROCESSORS_CONF)))));
    system->addChild(zuv::XMLNode::element("activeProcessorCount", std::to_string(long(sysconf(_SC_NPROCESSORS_ONLN)))));
    // Pages times page size in bytes, multiplied as unsigned long long: 4194304 pages of 4096
    // bytes make 17179869184, more than 32 bits can hold.
    system->addChild(zuv::XMLNode::element(
        "physicalMemory", std::to_string(static_cast<unsigned long long>(sysconf(_SC_PHYS_PAGES)) *
                                         static_cast<unsigned long long>(sysconf(_SC_PAGE_SIZE)))));
    root->addChild(system);

    auto diagnostics = zuv::XMLNode::element("diagnostics");
    // For these the element has the same name as the label's key; the table below covers those
    // whose key ends in "Label".
    for (const char *name : {"mode", "activatedTracks", "frameFormat", "vendor", "renderer", "version", "videoOutput",
                             "audioOutput", "channelName", "playlistBuffer"})
        diagnostics->addChild(zuv::XMLNode::element(name, field(name)->text().toStdString()));
    const std::pair<const char *, const char *> labels[] = {{"masterTimecode", "masterTimecodeLabel"},
                                                            {"referenceTimecodeType", "referenceTimecodeTypeLabel"},
                                                            {"referenceTimecode", "referenceTimecodeLabel"},
                                                            {"offsetTimecode", "offsetTimecodeLabel"}};
    for (const auto &[element, label] : labels)
        diagnostics->addChild(zuv::XMLNode::element(element, field(label)->text().toStdString()));
    // Taken from the counters and not from the labels, which lag behind until the next update()
    // and stand still while the panel is hidden.
    diagnostics->addChild(zuv::XMLNode::element("droppedFrames", std::to_string(long(droppedFrames_.load()))));
    diagnostics->addChild(zuv::XMLNode::element("resyncFrames", std::to_string(long(resyncFrames_.load()))));
    for (uint32_t i = 0; i < CendroDiagnosticsView::StreamSize; ++i) diagnostics->addChild(timers_[i]->encodeToXML());
    root->addChild(diagnostics);

    // The element is added even without an engine or a snapshot, so readers find it empty and not
    // absent.
    auto engineElement = zuv::XMLNode::element("engine");
    if (ZUVVantor *engine = engine_)
        if (auto snapshot = engine->encodeToXML()) engineElement->addChild(snapshot);
    root->addChild(engineElement);
    return root;
}

bool DiagnosticsController::writeDiagnostics(const std::string &path, std::string *error) const {
    // XMLString() supplies the tree; the declaration and the final newline are added around it.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + encodeDiagnostics()->XMLString() + "\n";
    return zuv::replaceFileContents(path, text, error);
}

void DiagnosticsController::saveDiagnostics() {
    const QString path = QFileDialog::getSaveFileName(diagnosticsPanel_, QString(), QStringLiteral("cendro.xml"),
                                                      QStringLiteral("XML (*.xml)"));
    // Cancelling the dialog returns an empty path, and nothing is written.
    if (path.isEmpty()) return;
    std::string error;
    // A failure is reported on stderr alone; the user sees no message.
    if (!writeDiagnostics(path.toStdString(), &error))
        std::fprintf(stderr, "Could not save the diagnostics: %s\n", error.c_str());
}

std::string DiagnosticsController::currentLogPath() {
    // Only puts the path together; whether the log exists is not checked.
    return zuv::folders::mapLibraryPath("~/Library/Logs") + "/Quorvane/cendro/cendro - latest.log";
}

void DiagnosticsController::showLogs() {
    // fromLocalFile makes a proper file URL from a plain path, which matters because the log's
    // name contains spaces.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(currentLogPath())));
}

void DiagnosticsController::cleanUp() {
    // Hides the panels but keeps them until the destructor, so a late output frame still finds its
    // views. With engine_ null such a frame reports a buffer of 0, and update() leaves the
    // diagnostics panel alone.
    diagnosticsPanel_->hide();
    streamingDiagnosticsPanel_->hide();
    engine_ = nullptr;
}
