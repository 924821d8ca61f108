// The summary: the selected channel's status, the proxy preview of its
// primary engine and that engine's timing, streaming and system figures,
// read from the records the preview keeps.
#include "apps/Dravik/AutomatorChannelWindowSummary.h"

#include "apps/Dravik/AutomatorEngineDiagnosticsView.h"
#include "server/ZUVAutomatorEngine.h"
#include "guikit2/ZUVGK2LevelIndicator.h"
#include "guikit2/ZUVGUIKit2.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVUserDefaults.h"
#include "engine/ZUVVantorDiagnostics.h"

#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cstddef>
#include <cstring>

// Builds the summary page and fills it from the fixed-size records of the proxy preview. The
// preview calls this object as its delegate when frame, stream or system records arrive; each
// callback copies the record out of the view and turns it into graph samples, texts, meters and
// lights. buildSummary() has to run before the other methods that touch the page, since they use
// the widget pointers in summary_ unchecked. Choosing another engine or pressing Reset goes
// through updateSummaryStatusAfterReset(), which clears the old figures and shows what the preview
// holds then.
AutomatorChannelWindowSummary::AutomatorChannelWindowSummary(AutomatorChannelWindowController &window)
    : window_(window) {}

// The fields this window reads, at the offsets the engine writes them.
static_assert(offsetof(ZUVFrameDiagnostics, frameTimes) == 0 && sizeof(ZUVFrameTimes) == 16);
// One entry of frame times takes 16 bytes, so at most 25 whole entries (400 bytes) fit before
// skippedFrames at byte 404. The frame callback keeps to the same limit.
static_assert(offsetof(ZUVFrameTimes, timeRender) == 4 && offsetof(ZUVFrameTimes, timeOut) == 12);
static_assert(offsetof(ZUVFrameDiagnostics, skippedFrames) == 404 &&
              offsetof(ZUVFrameDiagnostics, resyncFrames) == 408);
// The byte counter and the four drop counters lie eight bytes apart, from 4 to 36. A field added
// or widened in front of them breaks the build here instead of shifting the figures shown.
static_assert(offsetof(ZUVStreamDiagnostics, outputBytes) == 4 &&
              offsetof(ZUVStreamDiagnostics, inputVideoFramesDropped) == 12 &&
              offsetof(ZUVStreamDiagnostics, muxerVideoPacketsDropped) == 20 &&
              offsetof(ZUVStreamDiagnostics, inputAudioSamplesDropped) == 28 &&
              offsetof(ZUVStreamDiagnostics, muxerAudioPacketsDropped) == 36 &&
              offsetof(ZUVStreamDiagnostics, muxerBufferStatus) == 48);
// The memory values start at byte 4, so the one with index 5, which the system pane shows, lies at
// 4 + 5 * 8 = 44.
static_assert(offsetof(SystemDiagnosticsRecord, memory) + 5 * sizeof(uint64_t) == 44 &&
              offsetof(SystemDiagnosticsRecord, fanLoad) == 56 &&
              offsetof(SystemDiagnosticsRecord, cpuTemperature) == 60);
// recordOf() copies a whole buffer into a record, so each record must be exactly as large as the
// array the preview keeps for it.
static_assert(sizeof(ZUVFrameDiagnostics) == ProxyPreviewView::kFrameDiagnosticsSize &&
              sizeof(ZUVStreamDiagnostics) == ProxyPreviewView::kStreamDiagnosticsSize &&
              sizeof(SystemDiagnosticsRecord) == ProxyPreviewView::kSystemDiagnosticsSize);

namespace {

// A record as the preview keeps it; all zero without a preview.
template <class Record, size_t N> Record recordOf(const std::array<uint8_t, N> &bytes) {
    // N is taken from the array passed in, so a record paired with the wrong buffer fails to
    // compile if their sizes differ. Copying the bytes, rather than casting the pointer, avoids
    // any demand on the alignment of the array.
    static_assert(sizeof(Record) == N);
    Record record;
    std::memcpy(&record, bytes.data(), N);
    return record;
}

// The result is a copy, so the caller works on one consistent record whatever the view receives
// later.
ZUVFrameDiagnostics frameRecord(const ProxyPreviewView *view) {
    return view ? recordOf<ZUVFrameDiagnostics>(view->frameDiagnostics()) : ZUVFrameDiagnostics{};
}
ZUVStreamDiagnostics streamRecord(const ProxyPreviewView *view) {
    return view ? recordOf<ZUVStreamDiagnostics>(view->streamDiagnostics()) : ZUVStreamDiagnostics{};
}
SystemDiagnosticsRecord systemRecord(const ProxyPreviewView *view) {
    return view ? recordOf<SystemDiagnosticsRecord>(view->systemDiagnostics()) : SystemDiagnosticsRecord{};
}

// The label has no parent yet; it gets one, and with it an owner, through the layout the caller
// puts it in.
QLabel *valueLabel(const char *name) {
    auto *label = new QLabel;
    label->setObjectName(name);
    return label;
}

// A row of the grid: the title and the value's label.
QLabel *addRow(QGridLayout &grid, const QString &title, const char *name) {
    // The row is read once, before anything is added: the title already makes the grid grow, and a
    // second rowCount() would put the value one row lower.
    const int row = grid.rowCount();
    grid.addWidget(new QLabel(title), row, 0);
    QLabel *label = valueLabel(name);
    grid.addWidget(label, row, 1);
    return label;
}

} // namespace

// The light of a figure: green below the yellow limit, yellow below the red one, red from there on.
AutomatorChannelWindowSummary::Light AutomatorChannelWindowSummary::summaryLight(double value, double yellow,
                                                                                 double red) {
    // Red is tested first because a value over the red limit is over the yellow one too. With
    // limits 2 and 3, 1.9 is green, 2.0 yellow and 3.0 red.
    return value >= red ? LightError : value >= yellow ? LightPending : LightOK;
}

void AutomatorChannelWindowSummary::setSummaryLight(QLabel &icon, Light light) {
    icon.setPixmap(QPixmap::fromImage(AutomatorChannelWindowImages::statusLight(light)));
    // The light is also kept as a property, so it can be read back without comparing pictures.
    icon.setProperty("light", int(light));
}

// The page is returned without a parent, so the caller has to place it. Its layouts take over the
// widgets added to them; the pop-up is the exception and belongs to the window.
QWidget *AutomatorChannelWindowSummary::buildSummary() {
    SummaryViews &s = summary_;
    auto *page = new QWidget;
    page->setObjectName("summary");
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    auto *left = new QVBoxLayout;
    // The channel server's preview shows the engine's proxy pictures.
    zuv::UserDefaults::standard().registerDefaults(
        {{"livePreviewDevice", zuv::Value(std::string(ProxyPreviewView::kProxyPreview))}});
    s.preview = new ProxyPreviewView;
    s.preview->setObjectName("summaryPreview");
    s.preview->setFixedSize(256, 144);
    // From here on the view reports its records and bandwidth to the proxyPreviewView methods at
    // the end of this class.
    s.preview->setDelegate(this);
    left->addWidget(s.preview);
    auto *status = new QHBoxLayout;
    s.statusIcon = valueLabel("summaryStatusIcon");
    s.status = valueLabel("summaryStatus");
    status->addWidget(s.statusIcon);
    status->addWidget(s.status, 1);
    left->addLayout(status);
    s.currentClip = valueLabel("summaryCurrentClip");
    left->addWidget(s.currentClip);
    auto *bandwidth = new QHBoxLayout;
    s.bandwidth = valueLabel("summaryPreviewBandwidth");
    s.configureButton = new QPushButton("Preview...");
    s.configureButton->setObjectName("summaryPreivewConfigureButton");
    connect(s.configureButton, &QPushButton::clicked, this, [this] { summaryConfigure(summary_.configureButton); });
    bandwidth->addWidget(s.bandwidth, 1);
    bandwidth->addWidget(s.configureButton);
    left->addLayout(bandwidth);
    left->addStretch();
    layout->addLayout(left);

    // The preview's quality and speed, in a pop-up below the configure button.
    s.popover = new QFrame(&window_, Qt::Popup);
    s.popover->setObjectName("summaryPreviewPopover");
    auto *popoverLayout = new QGridLayout(s.popover);
    s.quality = new QSlider(Qt::Horizontal);
    s.quality->setObjectName("summaryPreviewQuality");
    s.quality->setRange(0, 100);
    s.speed = new QSlider(Qt::Horizontal);
    s.speed->setObjectName("summaryPreviewSpeed");
    // The speed starts at 1, so the slider can't send 0 to the engine.
    s.speed->setRange(1, 25);
    popoverLayout->addWidget(new QLabel("Quality"), 0, 0);
    popoverLayout->addWidget(s.quality, 0, 1);
    popoverLayout->addWidget(new QLabel("Speed"), 1, 0);
    popoverLayout->addWidget(s.speed, 1, 1);
    // A release is reported once, at the end of a drag, so the engine isn't set up anew for every
    // step. Setting the sliders from code doesn't trigger it either.
    for (QSlider *slider : {s.quality, s.speed})
        connect(slider, &QSlider::sliderReleased, this, [this] { summarySetQuality(); });

    auto *right = new QVBoxLayout;
    s.diagnosticsType = new ZUVGK2SegmentedControl;
    s.diagnosticsType->setObjectName("summaryDiagnosticsType");
    s.diagnosticsType->setSegmentCount(3);
    // The order is fixed: summarySelectDiagnostics() uses the segment number as the index into its
    // list of panes.
    const char *const segments[] = {"Video", "Stream", "System"};
    for (int i = 0; i < 3; ++i) {
        s.diagnosticsType->setLabel(segments[i], i);
        s.diagnosticsType->setWidth(64, i);
    }
    s.diagnosticsType->setSelected(true, 0);
    s.diagnosticsType->setTargetAction({this, "summarySelectDiagnostics"});
    right->addWidget(s.diagnosticsType, 0, Qt::AlignLeft);
    s.diagnosticsParent = new QWidget;
    s.diagnosticsParent->setObjectName("summaryDiagnosticsParent");
    // The layout installs itself on its parent and is fetched from there later. It holds at most
    // one item, the pane on show.
    new QVBoxLayout(s.diagnosticsParent);
    s.diagnosticsParent->layout()->setContentsMargins(0, 0, 0, 0);
    right->addWidget(s.diagnosticsParent, 1);
    layout->addLayout(right, 1);

    // The video pane: three timing graphs and the frame figures.
    s.videoPane = new QWidget;
    auto *video = new QVBoxLayout(s.videoPane);
    video->setContentsMargins(0, 0, 0, 0);
    // The loop goes over the addresses of the members, so that each new graph is stored in
    // summary_ as well as added to the pane.
    for (AutomatorEngineDiagnosticsView **graph : {&s.quicktime, &s.render, &s.frameOutput}) {
        *graph = new AutomatorEngineDiagnosticsView;
        video->addWidget(*graph);
    }
    s.quicktime->setObjectName("summaryEngineQuicktime");
    s.render->setObjectName("summaryEngineRender");
    s.frameOutput->setObjectName("summaryEngineFrameOutput");
    auto *frameGrid = new QGridLayout;
    s.droppedFrames = addRow(*frameGrid, "Dropped frames", "summaryDroppedFrames");
    s.resyncFrames = addRow(*frameGrid, "Resync frames", "summaryResyncFrames");
    s.referenceTimecode = addRow(*frameGrid, "Reference timecode", "summaryReferenceTimecode");
    s.timecodeDifference = addRow(*frameGrid, "Difference", "summaryTimecodeDifference");
    s.playlistBuffer = addRow(*frameGrid, "Playlist buffer", "summaryPlaylistBuffer");
    s.lastResetDate = addRow(*frameGrid, "Last reset", "summaryLastResetDate");
    video->addLayout(frameGrid);
    s.resetVideo = new QPushButton("Reset");
    s.resetVideo->setObjectName("summaryResetVideoButton");
    connect(s.resetVideo, &QPushButton::clicked, this, [this] { summaryReset(); });
    video->addWidget(s.resetVideo, 0, Qt::AlignRight);

    // The streaming pane.
    s.streamPane = new QWidget;
    auto *stream = new QVBoxLayout(s.streamPane);
    stream->setContentsMargins(0, 0, 0, 0);
    s.streamOutputBytes = new AutomatorEngineStreamDiagnosticsView;
    s.streamOutputBytes->setObjectName("summaryStreamOutputBytes");
    stream->addWidget(s.streamOutputBytes);
    auto *streamGrid = new QGridLayout;
    for (auto [indicator, title, name] :
         {std::tuple{&s.encoderPipeline, "Encoder pipeline", "summaryStreamEncoderPipelineStatus"},
          std::tuple{&s.muxerPipeline, "Muxer pipeline", "summaryStreamMuxerPipelineStatus"}}) {
        *indicator = new ZUVGK2LevelIndicator;
        (*indicator)->setObjectName(name);
        // Read before the title is added, for the same reason as in addRow().
        const int row = streamGrid->rowCount();
        streamGrid->addWidget(new QLabel(title), row, 0);
        streamGrid->addWidget(*indicator, row, 1);
    }
    s.encoderDroppedVideo = addRow(*streamGrid, "Encoder dropped video", "summaryStreamEncoderDroppedVideo");
    s.encoderDroppedAudio = addRow(*streamGrid, "Encoder dropped audio", "summaryStreamEncoderDroppedAudio");
    s.muxerDroppedVideo = addRow(*streamGrid, "Muxer dropped video", "summaryStreamMuxerDroppedVideo");
    s.muxerDroppedAudio = addRow(*streamGrid, "Muxer dropped audio", "summaryStreamMuxerDroppedAudio");
    s.hardwareEncoder = addRow(*streamGrid, "Hardware encoder", "summaryStreamHardwareEncoder");
    stream->addLayout(streamGrid);
    s.resetStream = new QPushButton("Reset");
    s.resetStream->setObjectName("summaryResetStreamButton");
    connect(s.resetStream, &QPushButton::clicked, this, [this] { summaryReset(); });
    stream->addWidget(s.resetStream, 0, Qt::AlignRight);
    stream->addStretch();

    // The system pane: a light and a text per figure.
    s.systemPane = new QWidget;
    auto *system = new QGridLayout(s.systemPane);
    for (auto [icon, label, title, iconName, labelName] :
         {std::tuple{&s.memoryIcon, &s.memoryLabel, "Memory", "summarySystemMemoryIcon", "summarySystemMemoryLabel"},
          std::tuple{&s.cpuTempIcon, &s.cpuTempLabel, "CPU temperature", "summarySystemCPUTempIcon",
                     "summarySystemCPUTempLabel"},
          std::tuple{&s.fanIcon, &s.fanLabel, "Fan", "summarySystemFanSpeedIcon", "summarySystemFanSpeedLabel"}}) {
        const int row = system->rowCount();
        *icon = valueLabel(iconName);
        *label = valueLabel(labelName);
        system->addWidget(*icon, row, 0);
        system->addWidget(new QLabel(title), row, 1);
        system->addWidget(*label, row, 2);
    }
    // rowCount() is the index just past the last figure; the stretch on that empty row takes the
    // spare height and keeps the figures at the top.
    system->setRowStretch(system->rowCount(), 1);
    // All three panes get the parent now, so those not in its layout are still destroyed with it.
    // They are hidden explicitly, otherwise they would appear together with the parent.
    for (QWidget *pane : {s.videoPane, s.streamPane, s.systemPane})
        pane->setParent(s.diagnosticsParent), pane->hide();

    // Comes last because it uses the graphs, meters, sliders and panes made above.
    summaryInit();
    return page;
}

void AutomatorChannelWindowSummary::summaryInit() {
    SummaryViews &s = summary_;
    s.quicktime->setTitle("Transfer frame");
    s.render->setTitle("Render frame");
    s.frameOutput->setTitle("Output frame");
    s.streamOutputBytes->setTitle("Size (KiB)");
    // The colours run the same way from both ends: colour 4 at 0 and 1, colour 1 from 0.3 to 0.7.
    // A pipeline that is nearly empty is thus marked like one that is nearly full.
    const QGradientStops stops = {{0.0, ZUVGUIKit2::levelIndicator4Color()}, {0.1, ZUVGUIKit2::levelIndicator3Color()},
                                  {0.2, ZUVGUIKit2::levelIndicator2Color()}, {0.3, ZUVGUIKit2::levelIndicator1Color()},
                                  {0.7, ZUVGUIKit2::levelIndicator1Color()}, {0.8, ZUVGUIKit2::levelIndicator2Color()},
                                  {0.9, ZUVGUIKit2::levelIndicator3Color()}, {1.0, ZUVGUIKit2::levelIndicator4Color()}};
    for (ZUVGK2LevelIndicator *indicator : {s.encoderPipeline, s.muxerPipeline})
        if (ZUVGK2LevelIndicatorCell *cell = indicator->kitCell()) cell->setGradient(stops);
    // Puts the pane of the segment selected in buildSummary() on show, through the same path as a
    // click.
    summarySelectDiagnostics(s.diagnosticsType);
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    // The slider runs opposite to the stored number: the default 75 puts it at 25.
    // summarySetQuality() applies the same subtraction on the way back, so both have to change
    // together.
    s.quality->setValue(100 - int(defaults.integer("previewJPEGQuality", 75)));
    s.speed->setValue(int(defaults.integer("previewSpeed", 1)));
    s.preview->setTimecodeMode(2);
    s.preview->setTimecode("--:--:--");
}

void AutomatorChannelWindowSummary::summarySelectEngine(const Engine &engine) {
    // Selecting the same engine again must not wipe its graphs and figures. A null engine is a
    // valid choice and leaves the page without engine figures.
    if (engine == selectedEngine_) return;
    selectedEngine_ = engine;
    updateSummaryStatusAfterReset(false);
}

void AutomatorChannelWindowSummary::summaryReset() {
    // The engine and the preview are reset before the update, which reads the drop counts back
    // from the preview's records. Without an engine only the preview and the page are reset.
    if (selectedEngine_) selectedEngine_->resetDiagnostics();
    summary_.preview->resetDiagnostics();
    updateSummaryStatusAfterReset(true);
}

void AutomatorChannelWindowSummary::summarySetQuality() {
    // A slider at 80 gives quality 20. Both numbers are stored even when no engine is selected, so
    // summaryInit() finds them the next time the page is built.
    const int quality = 100 - summary_.quality->value(), speed = summary_.speed->value();
    if (selectedEngine_) selectedEngine_->enableDiagnosticsWithQuality(uint32_t(quality), uint32_t(speed));
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    defaults.set("previewJPEGQuality", zuv::Value(int64_t(quality)));
    defaults.set("previewSpeed", zuv::Value(int64_t(speed)));
}

void AutomatorChannelWindowSummary::summarySelectDiagnostics(QObject *sender) {
    auto *control = qobject_cast<ZUVGK2SegmentedControl *>(sender);
    QLayout *parent = summary_.diagnosticsParent->layout();
    // takeAt() hands over the layout item, which has to be deleted here. The pane itself isn't
    // deleted with it: it stays a child of the parent widget and can be shown again.
    if (QLayoutItem *first = parent->takeAt(0)) {
        if (first->widget()) first->widget()->hide();
        delete first;
    }
    QWidget *const panes[] = {summary_.videoPane, summary_.streamPane, summary_.systemPane};
    // A sender of another type gives -1, like any number outside 0 to 2: the old pane is gone by
    // then and the area stays empty.
    const int segment = control ? control->selectedSegment() : -1;
    if (segment < 0 || segment > 2) return;
    parent->addWidget(panes[segment]);
    // Needed because the panes were hidden explicitly, and adding one to a layout doesn't undo
    // that.
    panes[segment]->show();
}

QWidget *AutomatorChannelWindowSummary::summaryDiagnosticsPane() const {
    // Null when no pane is on show.
    QLayoutItem *first = summary_.diagnosticsParent->layout()->itemAt(0);
    return first ? first->widget() : nullptr;
}

void AutomatorChannelWindowSummary::summaryConfigure(QWidget *sender) {
    // Below the sender, at its left edge.
    summary_.popover->adjustSize();
    // The pop-up is a window of its own, so its place is given in screen coordinates. For a button
    // 24 pixels high, the point (0, 24) lies just below its left edge.
    summary_.popover->move(sender->mapToGlobal(QPoint(0, sender->height())));
    summary_.popover->show();
}

void AutomatorChannelWindowSummary::updateSummaryChannelStatus() {
    QImage icon;
    // The call returns the text and fills the icon through the pointer. The selected channel may
    // be null and is passed on as such.
    summaryChannelStatus_ = window_.statusForChannel(window_.selectedChannel().get(), &icon, nullptr, false);
    summary_.status->setText(summaryChannelStatus_);
    summary_.statusIcon->setPixmap(QPixmap::fromImage(icon));
}

void AutomatorChannelWindowSummary::setSummaryCurrentClip(const QString &clip) {
    summaryCurrentClip_ = clip;
    summary_.currentClip->setText(clip);
}

// Serves two cases. After the user's reset the same engine goes on, so its timecodes, bandwidth,
// meters, clip and picture stay; after a change of engine these are cleared too.
void AutomatorChannelWindowSummary::updateSummaryStatusAfterReset(bool userReset) {
    SummaryViews &s = summary_;
    for (AutomatorEngineDiagnosticsView *graph :
         std::initializer_list<AutomatorEngineDiagnosticsView *>{s.quicktime, s.render, s.frameOutput, s.streamOutputBytes})
        graph->reset();
    // Another engine (or none): the figures of the one shown before go with it.
    if (!userReset) {
        // Has to come before the counts are read below, which would otherwise still be those of
        // the engine shown before. For the user's reset, summaryReset() has already done this.
        s.preview->resetDiagnostics();
        for (QLabel *field : {s.referenceTimecode, s.timecodeDifference, s.playlistBuffer, s.bandwidth})
            field->clear();
    }
    if (selectedEngine_) {
        // The counts are taken from the preview's record as it stands now, without waiting for the
        // next one to arrive.
        const ZUVFrameDiagnostics frame = frameRecord(s.preview);
        s.droppedFrames->setText(QString::number(frame.skippedFrames));
        s.resyncFrames->setText(QString::number(frame.resyncFrames));
        showStreamCounters(streamRecord(s.preview));
    } else {
        // A channel without engines has no figures.
        for (QLabel *field : {s.droppedFrames, s.resyncFrames, s.encoderDroppedVideo, s.encoderDroppedAudio,
                              s.muxerDroppedVideo, s.muxerDroppedAudio, s.hardwareEncoder})
            field->clear();
    }
    // In both cases the system figures show a dash and no light until the next system record
    // arrives.
    for (auto [icon, label] : {std::pair{s.memoryIcon, s.memoryLabel}, std::pair{s.cpuTempIcon, s.cpuTempLabel},
                               std::pair{s.fanIcon, s.fanLabel}}) {
        label->setText("-");
        setSummaryLight(*icon, LightNone);
    }
    s.preview->setTimecode(window_.timecodeForChannel(window_.selectedChannel().get()));
    updateSummaryChannelStatus();
    // The date is optional, and without one the label is empty. The constant moves the seconds to
    // the 1970 epoch that Qt counts from, and the factor turns them into milliseconds, so half a
    // second becomes 500.
    const std::optional<double> reset = selectedEngine_ ? selectedEngine_->lastResetDate() : std::nullopt;
    s.lastResetDate->setText(
        reset ? QLocale().toString(QDateTime::fromMSecsSinceEpoch(
                                       qint64((*reset + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970) * 1000.0)),
                                   QLocale::ShortFormat)
              : QString());
    if (userReset) return;
    s.encoderPipeline->setDoubleValue(0);
    s.muxerPipeline->setDoubleValue(0);
    setSummaryCurrentClip(QString());
    s.preview->resetViews();
}

// Used by the reset and by the stream callback, so that both show the counters in the same form.
void AutomatorChannelWindowSummary::showStreamCounters(const ZUVStreamDiagnostics &record) {
    SummaryViews &s = summary_;
    s.encoderDroppedVideo->setText(QString::number(uint32_t(record.inputVideoFramesDropped)));
    s.encoderDroppedAudio->setText(QString::number(uint32_t(record.inputAudioSamplesDropped)));
    s.muxerDroppedVideo->setText(QString::number(uint32_t(record.muxerVideoPacketsDropped)));
    s.muxerDroppedAudio->setText(QString::number(uint32_t(record.muxerAudioPacketsDropped)));
    s.hardwareEncoder->setText(record.hardwareEncoding ? "Yes" : "No");
}

// ---- the preview's records ----

void AutomatorChannelWindowSummary::proxyPreviewViewReceivedFrameDiagnostics(ProxyPreviewView &view) {
    SummaryViews &s = summary_;
    const ZUVFrameDiagnostics record = frameRecord(&view);
    // The count comes with the record and is capped before it is used as an index: 30 would be
    // read as 25.
    const uint32_t samples = std::min<uint32_t>(record.frameSamples, 25);
    // Each round adds one sample to all three graphs, so the same position in each belongs to the
    // same frame.
    for (uint32_t i = 0; i < samples; ++i) {
        s.quicktime->addSample(record.frameTimes[i].timeQuicktime);
        s.render->addSample(record.frameTimes[i].timeRender);
        s.frameOutput->addSample(record.frameTimes[i].timeOut);
    }
    for (AutomatorEngineDiagnosticsView *graph : {s.quicktime, s.render, s.frameOutput})
        graph->update();
    s.droppedFrames->setText(QString::number(record.skippedFrames));
    s.resyncFrames->setText(QString::number(record.resyncFrames));
    s.preview->setBufferStatus(record.pipelineStatus);
    const int32_t difference = record.referenceTimecodeDifference;
    // Negated in 64 bits because the lowest int32_t, -2147483648, has no positive counterpart in
    // 32 signed bits; as uint32_t its amount, 2147483648, fits.
    const uint32_t frames = difference < 0 ? uint32_t(-int64_t(difference)) : uint32_t(difference);
    // The amount and the sign are formatted apart: -3 becomes three frames with a minus in front,
    // and 0 gets a plus.
    s.timecodeDifference->setText(
        QString::fromStdString(ZUVProjectTimecode::withFrames(frames).descriptionWithPrefix(difference < 0 ? "-" : "+")));
    s.referenceTimecode->setText(QString::fromStdString(ZUVProjectTimecode(record.referenceTimecode).description()));
    s.playlistBuffer->setText(QString::fromStdString(ZUVProjectTimecode(record.playlistBuffer).description()));
}

void AutomatorChannelWindowSummary::proxyPreviewViewReceivedStreamDiagnostics(ProxyPreviewView &view) {
    SummaryViews &s = summary_;
    const ZUVStreamDiagnostics record = streamRecord(&view);
    // The count is 0 or 1: the one byte counter of the record.
    if (record.frameSamples > 0) s.streamOutputBytes->addSample(uint32_t(record.outputBytes));
    // Redrawn and followed by the meters and counters even when the record brought no byte sample.
    s.streamOutputBytes->update();
    s.encoderPipeline->setDoubleValue(record.inputBufferStatus);
    s.muxerPipeline->setDoubleValue(record.muxerBufferStatus);
    showStreamCounters(record);
}

void AutomatorChannelWindowSummary::proxyPreviewViewReceivedSystemDiagnostics(ProxyPreviewView &view) {
    SummaryViews &s = summary_;
    const SystemDiagnosticsRecord record = systemRecord(&view);
    // Text and light are worked out by the caller in any case, but appear only if the record marks
    // the figure as valid.
    const auto show = [this](QLabel *icon, QLabel *label, bool valid, const QString &text, Light light) {
        label->setText(valid ? text : QString("-"));
        setSummaryLight(*icon, valid ? light : LightNone);
    };
    const uint64_t memory = record.memory[5];
    // Counted in units of 2^30 bytes: 2684354560 bytes show as 2.50GB, which lies between the
    // limits 2 and 3 and gives yellow.
    const double gigabytes = double(memory) / double(1ull << 30);
    // Each figure has its own bit in the flags: 1 for memory, 2 for the fan, 4 for the
    // temperature. Flags of 5 show memory and temperature and leave a dash for the fan.
    show(s.memoryIcon, s.memoryLabel, record.flags & 1, QString::asprintf("%0.2fGB", gigabytes),
         summaryLight(gigabytes, 2, 3));
    // Yellow starts at 85 degrees and red at 95.
    show(s.cpuTempIcon, s.cpuTempLabel, record.flags & 4, QString::asprintf("%i°C", int(record.cpuTemperature)),
         summaryLight(record.cpuTemperature, 85, 95));
    // The light follows the load in percent, not the speed: a load of 70 is yellow and 90 red at
    // whatever RPM.
    show(s.fanIcon, s.fanLabel, record.flags & 2,
         QString::asprintf("%iRPM (%i%%)", int(record.fanSpeed), int(record.fanLoad)),
         summaryLight(record.fanLoad, 70, 90));
}

void AutomatorChannelWindowSummary::proxyPreviewViewBandwidth(ProxyPreviewView &, uint32_t bytesPerSecond) {
    // The shift divides by 1024 and drops the rest, so 1536 bytes per second show as 1 KB/s and
    // anything below 1024 as 0.
    summary_.bandwidth->setText(QString::asprintf("%i KB/s", int(bytesPerSecond >> 10)));
}
