// The document's window ("ZUVDocument", built in code): the graph in its
// scroll view, the tabs with the log list, the text and the call-tree outline,
// the totals table, the controls, the range popover, drawing and exports.
#include "platform/base/ZUVDate.h"
#include "apps/ZUVLogAnalyzer/ZUVDocument.h"
#include "apps/ZUVLogAnalyzer/ZUVDocumentController.h"
#include "apps/ZUVLogAnalyzer/ZUVDocumentSources.h"
#include "platform/base/ZUVFileIO.h"
#include "guikit2/ZUVGK2ScrollView.h"
#include "guikit2/ZUVGK2TableHeaderCell.h"
#include "guikit2/ZUVGK2TableView.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "guikit2/ZUVGUIKit2.h"
#include "loganalyzer/drawing/ZUVLogGraphDrawing.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStringDecoder>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

constexpr int64_t kNotFound = kZUVLogNotFound;

// The timescale pop-up: seconds per slice; a negative tag fits the selected span to the width.
const std::pair<const char *, double> kTimescales[] = {
    {"Fit to Window", -1}, {"1 second", 1},  {"10 seconds", 10}, {"1 minute", 60},
    {"10 minutes", 600},   {"1 hour", 3600}, {"1 day", 86400},
};

zuv::gui::TextAttributes centredSystemFont(double size, QColor color) {
    zuv::gui::TextAttributes attributes;
    attributes.font = QFont();
    attributes.font.setPointSizeF(size);
    attributes.color = color;
    attributes.alignment = Qt::AlignHCenter;
    return attributes;
}

// A file that cannot be read gives a null image, which drawCTIForSlice() leaves out while it still
// draws the line.
QImage resourceImage(const std::string &folder, const char *name) {
    return QImage(QString::fromStdString(folder + "/" + name));
}

std::shared_ptr<ZUVGK2TableColumn> column(const char *identifier, const char *title, double width) {
    auto c = std::make_shared<ZUVGK2TableColumn>(identifier);
    c->setTitle(title);
    c->setWidth(width);
    return c;
}

// Draws an image upright with its lower left corner at the point of the graph (y up).
void drawImageAtPoint(QPainter &painter, const QImage &image, QPointF point) {
    painter.save();
    // The graph's y axis points up but image rows run down, so the origin moves to the image's top
    // edge and the axis is flipped. An image 28 high at y 100 gets its origin at 128, and its row
    // 20 lands at 108.
    painter.translate(point.x(), point.y() + image.height());
    painter.scale(1, -1);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1);
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();
}

// The selection model gives the rows in no fixed order, so they are sorted into the table's order,
// and a row is kept once. Without a selection model the result is empty.
std::vector<int> selectedRowsInOrder(const QAbstractItemView &view) {
    std::vector<int> rows;
    if (!view.selectionModel()) return rows;
    for (const QModelIndex &index : view.selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace

// ---- The window ----

ZUVDocument::~ZUVDocument() {
    // The loading thread uses the members, so it must have ended before anything below is torn
    // down.
    stopLoading();
    // The controller keeps bare pointers. After closeEvent() the document is already gone from its
    // list, and erasing it again does nothing.
    if (controller_) controller_->removeDocument(this);
    // The views go before the sources their models ask.
    delete logTable_;
    // Left to QWidget's destructor, the views would be deleted only after the members, the sources
    // among them, and could still ask a model whose source is gone.
    delete logTotalsTable_;
    delete profileOutline_;
    logTable_ = logTotalsTable_ = nullptr;
    profileOutline_ = nullptr;
    if (concurrentQueue_) ZUVDispatchQueueRelease(concurrentQueue_);
}

// Builds the controls from top to bottom and wires them towards the end. It needs resourceFolder_
// and logProfiles_ filled, and each data source is made before the model that refers to it.
void ZUVDocument::buildWindow() {
    rangeTextAttributes_ = centredSystemFont(8, Qt::white);
    weekdayTextAttributes_ = centredSystemFont(8, Qt::white);
    documentTextAttributes_ = centredSystemFont(10, Qt::black);
    rangeFrom_ = resourceImage(resourceFolder_, "RangeFrom.png");
    rangeTo_ = resourceImage(resourceFolder_, "RangeTo.png");
    ctiIcon_ = resourceImage(resourceFolder_, "CTI.png");
    ctiPath_ = QPen(Qt::black, 1);
    // Dashes are measured in pen widths, here 5 pixels drawn and 2 left out. The cursor and range
    // lines use a copy of this pen coloured with ctiColor_.
    ctiPath_.setDashPattern({5, 2});
    ctiPath_.setDashOffset(0);
    ctiColor_ = QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3);
    overlayColor_ = QColor::fromRgbF(1, 1, 1, 0.5);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    buildMenus(*layout);

    // The controls.
    auto *bar = new QHBoxLayout;
    openButton_ = new QPushButton("Open...", this);
    localLogsButton_ = new QPushButton("Local Logs", this);
    auto *previous = new QPushButton(QString::fromUtf8("\u25C0"), this);
    auto *next = new QPushButton(QString::fromUtf8("\u25B6"), this);
    logModeControl_ = new QComboBox(this);
    logModeControl_->addItems({"Cursor", "Range"});
    selectLogsControl_ = new QComboBox(this);
    selectLogsControl_->addItems({"Select Range", "Check On/Off Pattern", "Unfinished Decoder Tasks"});
    timescaleControl_ = new QComboBox(this);
    // The seconds travel as item data, which timescaleTag() reads back, so the order of the
    // entries is free apart from the first, which is the initial choice.
    for (const auto &[title, seconds] : kTimescales) timescaleControl_->addItem(title, seconds);
    overlayControl_ = new QComboBox(this);
    overlayControl_->addItems({"Weekdays", "Short Weekdays", "Very Short Weekdays", "No Weekdays"});
    overlayControl_->setCurrentIndex(int(overlayMode_));
    logRangeButton_ = new QPushButton("-", this);
    previous->setFixedWidth(32);
    next->setFixedWidth(32);
    selectLogsControl_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    selectLogsControl_->setMinimumContentsLength(12);
    for (QWidget *w : std::initializer_list<QWidget *>{openButton_, localLogsButton_, previous, next, logModeControl_,
                                                      selectLogsControl_, timescaleControl_, overlayControl_})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(logRangeButton_);
    layout->addLayout(bar);

    // The graph.
    graphScrollView_ = new ZUVGK2ScrollView(this);
    logGraph_ = new ZUVLogGraph;
    logGraph_->setDocument(this);
    graphScrollView_->setWidget(logGraph_);
    // The graph keeps the width that updateGraphSize() gives it and may be wider than the view,
    // which then scrolls sideways; its height follows the viewport through eventFilter(), so no
    // vertical bar is needed.
    graphScrollView_->setWidgetResizable(false);
    graphScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    graphScrollView_->setMinimumHeight(160);
    graphScrollView_->viewport()->installEventFilter(this);
    layout->addWidget(graphScrollView_, 2);

    auto *status = new QHBoxLayout;
    mouseOver_ = new QLabel(this);
    loadingProgress_ = new QProgressBar(this);
    loadingProgress_->setRange(0, 1);
    loadingProgress_->setMaximumWidth(120);
    loadingProgress_->setTextVisible(false);
    status->addWidget(mouseOver_, 1);
    status->addWidget(loadingProgress_);
    layout->addLayout(status);

    // The totals table and the tabs.
    auto *split = new QSplitter(this);
    logTotalsTable_ = new ZUVGK2TableView;
    logTotalsTable_->setObjectName("logTotalsTable");
    totalsSource_ = std::make_unique<TotalsTableSource>(*this);
    totalsModel_ = new zuv::gui::TableDataSourceModel(*totalsSource_, this);
    // TotalsTableSource tells the columns apart by these letters: a is the check mark and title, b
    // the colour, c the value, d the search buttons or the calls of a script function.
    totalsModel_->addTableColumn(column("a", "Summary", 180));
    totalsModel_->addTableColumn(column("b", "", 18));
    totalsModel_->addTableColumn(column("c", "Total", 90));
    totalsModel_->addTableColumn(column("d", "", 70));
    logTotalsTable_->setModel(totalsModel_);
    logTotalsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    logTotalsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    logTotalsTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    split->addWidget(logTotalsTable_);

    logTab_ = new QTabWidget;
    logTable_ = new ZUVGK2TableView;
    logTableSource_ = std::make_unique<LogTableSource>(*this);
    logTableModel_ = new zuv::gui::TableDataSourceModel(*logTableSource_, this);
    logTableModel_->addTableColumn(column("log", "Log", 900));
    logTable_->setModel(logTableModel_);
    logTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    logTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    logTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    logTable_->horizontalHeader()->setStretchLastSection(true);
    logSummary_ = new QPlainTextEdit;
    logSummary_->setReadOnly(true);
    QFont menlo("Menlo", 10);
    menlo.setStyleHint(QFont::Monospace);
    logSummary_->setFont(menlo);
    profileOutline_ = new ZUVGK2OutlineView;
    outlineSource_ = std::make_unique<OutlineSource>(*this);
    outlineModel_ = new zuv::gui::OutlineDataSourceModel(*outlineSource_, this);
    outlineModel_->addTableColumn(column("a", "Function", 260));
    outlineModel_->addTableColumn(column("b", "ns", 110));
    outlineModel_->addTableColumn(column("c", "ms", 90));
    outlineModel_->addTableColumn(column("d", "% parent", 80));
    outlineModel_->addTableColumn(column("e", "Calls", 60));
    profileOutline_->setModel(outlineModel_);
    profileOutline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    profileOutline_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The object names are what selectedTabIdentifier() returns. The positions matter too:
    // updateLogs() brings tab 0 to the front and showLogInLogFile() tab 1.
    const std::pair<QWidget *, const char *> tabs[] = {{logTable_, "1"}, {logSummary_, "2"}, {profileOutline_, "3"}};
    const char *titles[] = {"Logs", "Text", "Script Profile"};
    for (size_t i = 0; i < 3; ++i) {
        tabs[i].first->setObjectName(tabs[i].second);
        logTab_->addTab(tabs[i].first, titles[i]);
    }
    split->addWidget(logTab_);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 3);

    // The range popover.
    logRangePopover_ = new QFrame(this, Qt::Popup);
    logRangePopover_->setFrameShape(QFrame::StyledPanel);
    auto *form = new QFormLayout(logRangePopover_);
    logRangePicker_ = new QDateTimeEdit(logRangePopover_);
    logRangePicker_->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
    logRangeInterval_ = new QSpinBox(logRangePopover_);
    logRangeInterval_->setRange(0, INT32_MAX);
    logRangeInterval_->setSuffix(" s");
    auto *reset = new QPushButton("Whole Span", logRangePopover_);
    auto *lastRun = new QPushButton("Last Run", logRangePopover_);
    shortestUptimeField_ = new QLabel(logRangePopover_);
    longestUptimeField_ = new QLabel(logRangePopover_);
    form->addRow("Start:", logRangePicker_);
    form->addRow("Length:", logRangeInterval_);
    form->addRow(reset, lastRun);
    form->addRow("Shortest uptime:", shortestUptimeField_);
    form->addRow("Longest uptime:", longestUptimeField_);
    logRangePopover_->installEventFilter(this);

    // Wiring.
    connect(openButton_, &QPushButton::clicked, this, [this] { openDocument(); });
    connect(localLogsButton_, &QPushButton::clicked, this, [this] { openLocalLogs(); });
    connect(previous, &QPushButton::clicked, this, [this] { previousLog(); });
    connect(next, &QPushButton::clicked, this, [this] { nextLog(); });
    connect(logModeControl_, &QComboBox::activated, this, [this](int index) { selectLogMode(index); });
    // Entry 0 acts on the selected range; the analyses after it are numbered from 0, so entry 2,
    // "Unfinished Decoder Tasks", becomes tag 1.
    connect(selectLogsControl_, &QComboBox::activated, this, [this](int index) {
        if (index == 0) selectLogRangeFromSelected();
        else analyseSelection(index - 1);
    });
    connect(timescaleControl_, &QComboBox::activated, this, [this](int index) { selectTimescale(index); });
    connect(overlayControl_, &QComboBox::activated, this, [this](int index) { changeOverlayMode(index); });
    connect(logRangeButton_, &QPushButton::clicked, this, [this] { selectLogRange(); });
    connect(reset, &QPushButton::clicked, this, [this] { resetLogRange(true); });
    connect(lastRun, &QPushButton::clicked, this, [this] { lastRunLogRange(); });
    connect(logTable_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { showLogInLogFile(index.row()); });
    connect(logTotalsTable_, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        const auto *c = totalsModel_->tableColumn(index.column());
        if (!c) return;
        if (c->identifier() == "a") {
            const bool selectable = mode_ == 1 || (activeProfile() && (activeProfile()->flagsForSummary(size_t(
                                                                           index.row())) & kZUVLogSearchSelectable));
            // Asking the model for the current state and storing its opposite sends the click
            // through setObjectValue(), which also refreshes the graph.
            if (selectable) totalsModel_->setData(index, !totalsModel_->data(index, Qt::EditRole).toBool(), Qt::EditRole);
        } else if (c->identifier() == "d" && mode_ == 0) {
            const QRect cell = logTotalsTable_->visualRect(index);
            // The cell is split into thirds by the mouse position: 30 pixels into a cell 70 wide
            // gives 90 / 70 = 1, the middle sign. The clamp holds a pointer that has since left
            // the cell to 0 or 2, and the lower bound of 1 prevents a division by zero.
            const int segment = std::clamp(3 * (logTotalsTable_->viewport()->mapFromGlobal(QCursor::pos()).x() -
                                                cell.x()) / std::max(1, cell.width()), 0, 2);
            logSearchButtons(index.row(), segment);
        }
    });

    // The open panel's accessory: the profile pop-up.
    logProfilePopup_ = new QComboBox(this);
    logProfilePopup_->hide();
    // The entries are taken once, in the order of logProfiles_, and the chosen index goes to
    // selectLogProfile(), so both must keep the same order.
    for (const auto &profile : logProfiles_) logProfilePopup_->addItem(QString::fromStdString(profile->name()));
    connect(logProfilePopup_, &QComboBox::activated, this, [this](int index) { selectLogProfile(index); });
    chooseLogs = [this]() -> std::vector<std::string> {
        QFileDialog panel(this, "Choose Logs Files or System Profile");
        // The pop-up is put into the panel's grid layout, which a native dialog would not show.
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.setFileMode(QFileDialog::ExistingFiles);
        panel.setLabelText(QFileDialog::Accept, "Anaylze");
        // Folders are chosen as files are.
        connect(&panel, &QFileDialog::currentChanged, &panel, [&panel](const QString &path) {
            if (QFileInfo(path).isDir()) panel.setFileMode(QFileDialog::Directory);
            else panel.setFileMode(QFileDialog::ExistingFiles);
        });
        const QString last = QString::fromStdString(zuv::UserDefaults::standard().string("lastSelectedProfile"));
        // A remembered profile that no longer exists gives -1 and leaves the choice as it is.
        // Setting the index does not emit activated, so selectLogProfile() is not called.
        if (int index = logProfilePopup_->findText(last); index >= 0) logProfilePopup_->setCurrentIndex(index);
        if (auto *grid = qobject_cast<QGridLayout *>(panel.layout())) {
            logProfilePopup_->setParent(&panel);
            logProfilePopup_->show();
            grid->addWidget(logProfilePopup_, grid->rowCount(), 0, 1, -1);
        }
        const bool ok = panel.exec() == QDialog::Accepted;
        logProfilePopup_->hide();
        // The panel is destroyed at the end of this function together with its children, so the
        // pop-up has to return to the document first, or logProfilePopup_ would dangle.
        logProfilePopup_->setParent(this);
        std::vector<std::string> urls;
        if (ok)
            for (const QString &file : panel.selectedFiles()) urls.push_back(file.toStdString());
        return urls;
    };
    chooseSavePath = [this](const QString &title, const QString &type) -> std::optional<std::string> {
        QFileDialog panel(this, title);
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setNameFilters({type + " (*." + type + ")", "All files (*)"});
        panel.setDefaultSuffix(type);
        // The name is proposed without its last extension: "system.log" exported as csv is offered
        // as "system.csv".
        panel.selectFile(QFileInfo(displayName_).completeBaseName() + "." + type);
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
        return panel.selectedFiles().front().toStdString();
    };

    setDisplayName("Untitled");
    resize(1000, 700);
}

void ZUVDocument::buildMenus(QVBoxLayout &layout) {
    // The window's own bar, above its contents (a bar of no window is shown nowhere).
    auto *bar = new QMenuBar(this);
    layout.setMenuBar(bar);
    // An item runs its action; when is says whether the action can run now (none: always).
    const auto item = [this](QMenu *menu, const QString &title, std::function<void()> action,
                             std::function<bool()> when = {}, const QKeySequence &shortcut = {}) {
        QAction *added = menu->addAction(title);
        added->setShortcut(shortcut);
        connect(added, &QAction::triggered, this, std::move(action));
        // Items without a rule are never touched by validateMenuItems() and stay enabled.
        if (when) menuItemRules_.emplace_back(added, std::move(when));
    };
    const auto idle = [this] { return !isLoading(); };
    QMenu *file = bar->addMenu("&File");
    item(file, "Open...", [this] { openDocument(); }, idle, QKeySequence::Open);
    item(file, "Local Logs", [this] { openLocalLogs(); }, idle);
    file->addSeparator();
    // Each export belongs to one mode: the call trees' as CSV, the log list's as text.
    item(file, "Save Selection As CSV...", [this] { saveSelectionAsCSV(); },
         [this] { return !isLoading() && mode_ == 1; });
    item(file, "Save Selection As Text...", [this] { saveSelectionAsText(); },
         [this] { return !isLoading() && mode_ == 0; });
    file->addSeparator();
    item(file, "Close", [this] { close(); }, {}, QKeySequence::Close);
    item(file, "Quit ZUV Log Analyzer", [] {
        if (zuv::gui::Application *application = zuv::gui::Application::shared()) application->terminate();
    }, {},
         QKeySequence::Quit);
    QMenu *document = bar->addMenu("&Document");
    item(document, "Merge Documents", [this] { mergeDocuments(); },
         [this] { return !isLoading() && controller_ && controller_->documents().size() >= 2; });
    item(document, "Show System Logs", [this] { showSystemLogs(); },
         [this] { return !isLoading() && !systemLogs_.empty(); });
    item(document, "Show System Profile", [this] { showSystemProfile(); },
         [this] { return !isLoading() && !systemProfiles_.empty(); });
    document->addSeparator();
    item(document, "Squash Script Profile", [this] { squashProfile(); },
         [this] { return !isLoading() && !profiles_.empty(); });
    QMenu *help = bar->addMenu("&Help");
    item(help, "About ZUV Log Analyzer", [this] { ZUVGUIKit2::showAboutPanelForWindow(this); });
    // Mode, lists and documents change without notice to the menus, so the rules are asked again
    // each time a menu opens. A shortcut works from the last answer; the exports therefore test
    // mode and loading themselves as well.
    for (QMenu *menu : {file, document, help})
        connect(menu, &QMenu::aboutToShow, this, [this] { validateMenuItems(); });
}

void ZUVDocument::validateMenuItems() {
    for (const auto &[action, when] : menuItemRules_) action->setEnabled(when());
}

void ZUVDocument::setDisplayName(const QString &name) {
    displayName_ = name;
    setWindowTitle(name);
}

QString ZUVDocument::selectedTabIdentifier() const {
    return logTab_->currentWidget() ? logTab_->currentWidget()->objectName() : QString();
}

// isLoading_ must already have its new value: the rules and the data sources called from here read
// that flag and not the argument. Reloading at the start empties the views, as the sources then
// answer no rows; reloading at the end fills them.
void ZUVDocument::setLoadingState(bool loading) {
    // What reads the lanes waits for the load, as the menus' items do.
    for (QPushButton *button : {openButton_, localLogsButton_, logRangeButton_})
        button->setEnabled(!loading);
    // A range of 0 to 0 makes QProgressBar show that it is busy; 0 to 1 shows it at rest.
    loadingProgress_->setRange(0, loading ? 0 : 1);
    validateMenuItems();
    reloadAll();
}

void ZUVDocument::reloadAll() {
    logTableModel_->reloadData();
    totalsModel_->reloadData();
    outlineModel_->reloadData();
    logGraph_->update();
}

void ZUVDocument::reloadTotals() {
    totalsModel_->reloadData();
    logGraph_->update();
}

// Waits for the loading thread, then leaves the controller's list so that other documents no
// longer find this one to merge. The event is accepted in any case, with no question about saving.
void ZUVDocument::closeEvent(QCloseEvent *event) {
    stopLoading();
    if (controller_) controller_->removeDocument(this);
    event->accept();
}

bool ZUVDocument::eventFilter(QObject *object, QEvent *event) {
    if (object == logRangePopover_ && event->type() == QEvent::Hide) popoverDidClose();
    if (graphScrollView_ && object == graphScrollView_->viewport() && event->type() == QEvent::Resize) {
        // The width stays as it is and only the height follows the view. Slices are made again
        // only if they are fitted to the window and the width differs from slicedWidth_, so a
        // change of height alone costs no new statistics.
        logGraph_->resize(logGraph_->width(), graphScrollView_->viewport()->height());
        // Slices fitted to the width follow it.
        if (mode_ == 0 && timescaleTag() < 0 && graphScrollView_->viewport()->width() != slicedWidth_)
            updateLogStatistics();
    }
    return QWidget::eventFilter(object, event);
}

double ZUVDocument::graphHeight() const { return logGraph_->height(); }

double ZUVDocument::timescaleTag() const {
    // A negative answer means fitting to the width, which also holds before the control exists.
    return timescaleControl_ ? timescaleControl_->currentData().toDouble() : -1;
}

void ZUVDocument::updateGraphSize(double width) {
    const int height = graphScrollView_->viewport()->height();
    // The width is limited while still a double, because converting one too large for an int is
    // undefined; a viewport of height 0 gives a height of 1.
    logGraph_->resize(int(std::min(width, double(INT32_MAX / 2))), std::max(height, 1));
    logGraph_->update();
}

QString ZUVDocument::formatDate(double time) const {
    // Times count seconds from the platform's absolute reference date; the constant moves them to
    // 1970. They are rounded to milliseconds and not cut, so 1.9996 seconds becomes 2000 and not
    // 1999.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((time + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970) * 1000)))
        .toString("yyyy-MM-dd HH:mm:ss");
}

// ---- Lanes and drawing ----

std::vector<ZUVDocument::LaneFrame> ZUVDocument::laneLayout(double height, size_t count) {
    // Lanes are whole pixels high with one free pixel between them, and lane 0 takes what rounding
    // leaves over. For height 100 and 3 lanes, (100 - 2) / 3 is cut to 32 and lane 0 gets 100 - 2
    // - 64 = 34, so the lanes start at 0, 35 and 68 and end exactly at 100.
    std::vector<LaneFrame> lanes;
    if (count == 0) return lanes;
    const double n = double(count);
    const double laneHeight = std::floor(float((height - (n - 1)) / n));
    const double firstHeight = height - (n - 1) - (n - 1) * laneHeight;
    double y = 0;
    for (size_t i = 0; i < count; ++i) {
        const double h = i == 0 ? firstHeight : laneHeight;
        lanes.push_back({y, h});
        y += h + 1;
    }
    return lanes;
}

ZUVLogProfile *ZUVDocument::logProfileAtPoint(QPointF point) const {
    if (isLoading()) return nullptr;
    // The layout is computed as in drawGraph(), so a hit matches what is drawn. A point on the
    // free pixel between two lanes belongs to neither and gives null.
    const auto lanes = laneLayout(graphHeight(), activeProfiles_.size());
    for (size_t i = 0; i < lanes.size(); ++i)
        if (point.y() >= lanes[i].y && point.y() < lanes[i].y + lanes[i].height) return activeProfiles_[i].get();
    return nullptr;
}

void ZUVDocument::graphViewDrawRect(ZUVLogGraph &graph, QPainter &painter, const QRectF &) {
    // The dirty rectangle is ignored: the whole graph is painted at each call.
    drawGraph(painter, graph.size());
}

// Paints from back to front: background, each lane with its label and weekdays, the call trees in
// mode 1, and last the cursor or range of the active lane. One pixel across is one slice, so slice
// numbers serve directly as x.
void ZUVDocument::drawGraph(QPainter &painter, QSizeF bounds) {
    if (isLoading()) return;
    const double H = bounds.height(), W = bounds.width();
    painter.fillRect(QRectF(0, 0, W, H), graphScrollView_->palette().color(QPalette::Window));
    QPen path(Qt::black, 1);
    const auto lanes = laneLayout(H, activeProfiles_.size());
    const QColor grid = logTable_->gridColor().isValid() ? logTable_->gridColor() : QColor(Qt::gray);
    for (size_t i = 0; i < lanes.size(); ++i) {
        const ZUVLogProfile &lane = *activeProfiles_[i];
        const double y = lanes[i].y, h = lanes[i].height;
        zuv::loggraph::drawWeekdaysUnderlayFrom(lane, painter, 0.5, y, h, ZUVGUIKit2::chessboardBackground2Color());
        zuv::loggraph::drawSlicesWithPath(lane, painter, path, 0.5, y, h);
        if (lanes.size() >= 2) {
            const QString name = QString::fromStdString(lane.documentName());
            const QFontMetricsF metrics(documentTextAttributes_.font);
            const double w = std::round(float(metrics.horizontalAdvance(name)));
            const double t = std::round(float(metrics.height()));
            // The label moves up by 15 in every overlay mode but 3, "No Weekdays".
            const QRectF label(4, y + 4 + (overlayMode_ == 3 ? 0 : 15), w + 2, t);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(overlayColor_);
            painter.drawRoundedRect(label.adjusted(-2, -2, 2, 2), 4, 4);
            painter.restore();
            zuv::loggraph::drawTextAtPoint(painter, name, QPointF(label.x() + 1, label.y()), documentTextAttributes_);
        }
        zuv::loggraph::drawWeekdaysOverlayFrom(lane, painter, 0.5, y, h, QColor::fromRgbF(0, 0, 0, 0.3),
                                               weekdayTextAttributes_, int(overlayMode_));
        painter.setPen(QPen(grid, 1));
        // Half a pixel above the lane is the middle of the free row that laneLayout() left, so the
        // line covers neither lane: a lane from 0 to 34 gets it at 34.5.
        painter.drawLine(QPointF(0, y + h + 0.5), QPointF(W, y + h + 0.5));
    }
    if (mode_ == 1) {
        // Each root in a column of its own, over the graph's height.
        const double columnWidth = double(profileStackPeak_) + 6;
        // drawJSProfile() moves one pixel to the right per level, so a column is the stack peak
        // plus a gap of 6 wide: with a peak of 20 the roots start at 0, 26 and 52.
        for (size_t i = 0; i < profiles_.size(); ++i) drawJSProfile(painter, *profiles_[i], double(i) * columnWidth, 0, H);
    }
    ZUVLogProfile *lane = activeProfile();
    if (!lane) return;
    if (logMode_ == 0) {
        drawCTIForSlice(painter, lane->selectedSlice(), H, &ctiIcon_, QPointF(-7.5, -28));
        return;
    }
    const int64_t a = lane->selectedSlice(), b = lane->selectedSliceTo();
    // The second end may have been clicked left of the first, so the ends are put in order for
    // drawing only; the lane keeps them as set.
    const int64_t from = std::min(a, b), to = std::max(a, b);
    drawCTIForSlice(painter, from, H, &rangeFrom_, QPointF(-7.5, -28));
    drawCTIForSlice(painter, to, H, &rangeTo_, QPointF(-7.5, -28));
    if (from == kNotFound || to == kNotFound) return;
    const QRectF before(0, 0, double(from), H), middle(double(from), 0, double(to - from), H);
    // If the range ends beyond the painted width, nothing is left to cover and the width must not
    // become negative.
    const QRectF after(double(to), 0, std::max(0.0, W - double(to)), H);
    QPen dashed = ctiPath_;
    dashed.setColor(ctiColor_);
    painter.setPen(dashed);
    painter.drawLine(QPointF(middle.left(), H - 23.5), QPointF(middle.right(), H - 23.5));
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(before, overlayColor_);
    painter.fillRect(after, overlayColor_);
    painter.restore();
    const QString text = QString::fromStdString(lane->sliceRangeFrom(from, to));
    const double textWidth = QFontMetricsF(rangeTextAttributes_.font).horizontalAdvance(text);
    zuv::loggraph::drawTextAtPoint(painter, text, QPointF(middle.center().x() - textWidth / 2, H - 21),
                                   rangeTextAttributes_);
    for (size_t i = 0; i < lanes.size(); ++i)
        zuv::loggraph::drawRangesFromSlice(*activeProfiles_[i], painter, from, to, ctiPath_, 0.5, lanes[i].y,
                                           lanes[i].height, ctiColor_, rangeTextAttributes_);
}

void ZUVDocument::drawCTIForSlice(QPainter &painter, int64_t slice, double h, const QImage *icon, QPointF iconOffset) {
    if (slice == kNotFound) return;
    QPen pen = ctiPath_;
    pen.setColor(ctiColor_);
    painter.setPen(pen);
    // The middle of the pixel column, so that a line one pixel wide does not smear over two.
    const double x = double(slice) + 0.5;
    painter.drawLine(QPointF(x, 0), QPointF(x, h));
    if (icon && !icon->isNull()) drawImageAtPoint(painter, *icon, QPointF(x + iconOffset.x(), h + iconOffset.y()));
}

// Draws a node as a vertical line whose length is its share of the peak time, with its children
// one pixel to the right, stacked from the same y, and returns the length so that the caller can
// place the next sibling. With a peak of 1000 and a height of 200, a timer of 250 gives 50.
double ZUVDocument::drawJSProfile(QPainter &painter, const ZUVJSProfile &node, double x, double y, double height) {
    const double length = profileTimePeak_ ? double(node.timer()) / double(profileTimePeak_) * height : 0;
    // Less than a pixel: the node and its whole subtree are left out, but the length still counts,
    // so the siblings keep their places.
    if (length < 1) return length;
    // A function switched off in the totals table loses its line only; its children are still
    // visited below.
    if (const ZUVJSProfile *summary = node.drawing.summary; summary && summary->show()) {
        // Rounding is for the line alone. The positions are passed on exact, so errors do not add
        // up along the siblings.
        const double top = std::round(y), span = std::round(length);
        painter.setPen(QPen(QColor::fromRgba(summary->drawing.color), 1));
        painter.drawLine(QPointF(x + 0.5, top), QPointF(x + 0.5, top + span));
    }
    double childY = y;
    for (const ZUVJSProfile *child = node.firstChild(); child; child = child->next())
        childY += drawJSProfile(painter, *child, x + 1, childY, height);
    return length;
}

void ZUVDocument::graphViewMovedMouseToPoint(ZUVLogGraph &, QPointF point) {
    ZUVLogProfile *lane = logProfileAtPoint(point);
    mouseOver_->setText(lane ? QString::fromStdString(lane->summaryForSliceWithIndex(uint64_t(std::max(0.0, point.x()))))
                             : QString());
}

void ZUVDocument::graphViewMouseClickedAtPoint(ZUVLogGraph &, QPointF point, uint32_t modifierFlags) {
    if (isLoading()) return;
    if (mode_ == 1) {
        // Undoes the column layout of drawGraph(): with a peak of 20, x = 60 gives 60 / 26, column
        // 2. A click to the right of the last column is ignored by the check below.
        const uint64_t index = uint64_t(std::max(0.0, point.x()) / (double(profileStackPeak_) + 6));
        if (index < profiles_.size()) selectJSProfile(*profiles_[index]);
        return;
    }
    const auto lanes = laneLayout(graphHeight(), activeProfiles_.size());
    for (size_t i = 0; i < lanes.size(); ++i) {
        // Only a lane that is hit and not yet active passes. A click between two lanes leaves the
        // active lane alone but still moves the cursor.
        if (point.y() < lanes[i].y || point.y() >= lanes[i].y + lanes[i].height || i == activeProfileIndex_) continue;
        activeProfileIndex_ = i;
        logTableModel_->reloadData();
        totalsModel_->reloadData();
    }
    const int64_t slice = int64_t(std::max(0.0, point.x()));
    // The slice is set in all active lanes, so that the cursor stays put when another lane becomes
    // the current one.
    for (const auto &lane : activeProfiles_) {
        // In range mode a click with the Alternate key sets the far end of the range, any other
        // click its first end.
        if (logMode_ == 1 && (modifierFlags & ZUVLogGraph::kAlternateKeyMask))
            lane->setSelectedSliceTo(slice);
        else
            lane->setSelectedSlice(slice);
    }
    updateSliceWithScroll(false);
}

// ---- Actions ----

void ZUVDocument::updateSliceWithScroll(bool scroll) {
    ZUVLogProfile *lane = isLoading() ? nullptr : activeProfile();
    if (!lane) return;
    mouseOver_->setText(QString::fromStdString(lane->summaryForSlice()));
    updateLogs();
    // A slice is one pixel wide, so its number is also the scroll position. The bar stops at its
    // maximum: in a graph 5000 wide seen through 1000, slice 4500 scrolls to 4000 and appears at
    // 500.
    if (scroll && lane->selectedSlice() != kNotFound)
        graphScrollView_->horizontalScrollBar()->setValue(int(std::min<int64_t>(lane->selectedSlice(), INT32_MAX)));
}

void ZUVDocument::updateLogs() {
    logTab_->setCurrentIndex(0);
    logTableModel_->reloadData();
    logGraph_->update();
}

void ZUVDocument::previousLog() {
    if (isLoading() || !activeProfile()) return;
    activeProfile()->previousActiveSlice();
    updateSliceWithScroll(true);
}

void ZUVDocument::nextLog() {
    if (isLoading() || !activeProfile()) return;
    activeProfile()->nextActiveSlice();
    updateSliceWithScroll(true);
}

void ZUVDocument::logSearchButtons(int row, int segment) {
    ZUVLogProfile *lane = isLoading() ? nullptr : activeProfile();
    if (!lane || row < 0) return;
    if (segment == 0) lane->previousLogForSummary(size_t(row));
    // Selects the summary as a whole, so the single log and slice are cleared after it, and no
    // cursor is drawn at a slice.
    if (segment == 1) {
        lane->setSelectedSummary(row);
        lane->setSelectedLog(kNotFound);
        lane->setSelectedSlice(kNotFound);
    }
    if (segment == 2) lane->nextLogForSummary(size_t(row));
    updateLogs();
}

void ZUVDocument::selectLogMode(int mode) {
    logMode_ = mode;
    // Keeps the control in step when the mode is set by code; this emits no activated signal, so
    // the method is not entered again.
    if (logModeControl_) logModeControl_->setCurrentIndex(mode);
    if (!isLoading())
        for (const auto &lane : activeProfiles_) {
            // Both ends are cleared, or a cursor left from one mode would show up as one end of a
            // range in the other.
            lane->setSelectedSlice(kNotFound);
            lane->setSelectedSliceTo(kNotFound);
        }
    logGraph_->update();
}

void ZUVDocument::changeOverlayMode(int64_t mode) {
    overlayMode_ = mode;
    logGraph_->update();
}

void ZUVDocument::selectTimescale(int index) {
    // timescaleTag() reads the control, so it is set before the slices are made again.
    timescaleControl_->setCurrentIndex(index);
    updateLogStatistics();
}

void ZUVDocument::selectLogRange() {
    if (isLoading() || !activeProfile()) return;
    // The fields are loaded with the present selection each time, because hiding the popover
    // applies whatever they hold, even if nothing was touched.
    resetLogRange(false);
    logRangePopover_->adjustSize();
    logRangePopover_->move(logRangeButton_->mapToGlobal(QPoint(0, logRangeButton_->height())));
    logRangePopover_->show();
}

void ZUVDocument::resetLogRange(bool toWholeSpan) {
    ZUVLogProfile *lane = isLoading() ? nullptr : activeProfile();
    if (!lane) return;
    const double start = toWholeSpan ? lane->firstLogTime() : lane->firstSelectedLogTime();
    const double end = toWholeSpan ? lane->lastLogTime() : lane->lastSelectedLogTime();
    auto toDate = [](double t) {
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((t + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970) * 1000)));
    };
    // The limits go first: the picker forces its value into them, so the limits of an earlier lane
    // could otherwise cut the new start.
    logRangePicker_->setDateTimeRange(toDate(lane->firstLogTime()), toDate(lane->lastLogTime()));
    logRangePicker_->setDateTime(toDate(start));
    logRangeInterval_->setValue(int(std::clamp(end - start, 0.0, double(INT32_MAX))));
    fillUptime();
}

void ZUVDocument::fillUptime() {
    ZUVLogProfile *lane = activeProfile();
    double start = 0, end = 0;
    // Holds start and end by reference, so each call formats what the getter in front of it has
    // just written.
    auto text = [&] {
        return QString("%1 between %2 and %3")
            .arg(QString::fromStdString(ZUVLogProfile::elapsedTime(end - start)), formatDate(start), formatDate(end));
    };
    if (lane->getLongestUptimeStart(&start, &end)) longestUptimeField_->setText(text());
    if (lane->getShortestUptimeStart(&start, &end)) shortestUptimeField_->setText(text());
}

void ZUVDocument::lastRunLogRange() {
    ZUVLogProfile *lane = isLoading() ? nullptr : activeProfile();
    const ZUVLogEntry *start = lane ? lane->lastStart() : nullptr;
    if (!start) return;
    logRangePicker_->setDateTime(QDateTime::fromMSecsSinceEpoch(
        qint64(std::llround((start->time + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970) * 1000))));
    // The length runs from the last start to the last log. Nothing is selected yet; that happens
    // when the popover hides.
    logRangeInterval_->setValue(int(std::clamp(lane->lastLogTime() - start->time, 0.0, double(INT32_MAX))));
}

void ZUVDocument::popoverDidClose() {
    if (isLoading()) return;
    // The reverse of toDate in resetLogRange(): milliseconds since 1970 become seconds from the
    // absolute reference date. The end is the start plus the length, so a length of 3600 selects
    // one hour.
    const double start =
        double(logRangePicker_->dateTime().toMSecsSinceEpoch()) / 1000.0 - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970;
    const double end = start + logRangeInterval_->value();
    for (const auto &lane : activeProfiles_) lane->selectLogsFrom(start, end);
    updateLogStatistics();
}

void ZUVDocument::selectLogRangeFromSelected() {
    if (isLoading()) return;
    for (const auto &lane : activeProfiles_) lane->selectSelectedRange();
    updateLogStatistics();
}

void ZUVDocument::selectJSProfile(const ZUVJSProfile &root) {
    // Only the roots are searched, as rows without a parent index are the top level. Nodes are
    // compared by address, and a root that is not listed leaves the selection alone.
    for (int row = 0; row < outlineModel_->rowCount(); ++row) {
        const QModelIndex index = outlineModel_->index(row, 0);
        if (zuv::gui::OutlineDataSourceModel::itemForIndex(index) != &root) continue;
        profileOutline_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        profileOutline_->scrollTo(index);
        return;
    }
}

void ZUVDocument::showLogInLogFile(int row) {
    ZUVLogProfile *lane = isLoading() ? nullptr : activeProfile();
    const ZUVLogEntry *entry = lane && row >= 0 ? lane->logAtIndex(size_t(row)) : nullptr;
    if (!entry || !entry->container || !entry->path) return;
    const auto data = entry->container->dataForPath(*entry->path);
    if (!data) return;
    // Only valid UTF-8 is shown.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(data->data(), qsizetype(data->size())));
    // A file with invalid bytes is passed over, and the tab and its contents stay as they were.
    if (decoder.hasError()) return;
    logSummary_->setPlainText(text);
    logTab_->setCurrentIndex(1);
    const QString log = entry->log ? QString::fromStdString(*entry->log) : QString();
    // The search waits half a second after the text is set. The log is copied, so the entry may be
    // gone by then, and logSummary_ as context cancels the timer if the view is deleted.
    QTimer::singleShot(500, logSummary_, [this, log] {
        QTextCursor found = logSummary_->document()->find(log);
        if (found.isNull()) return;
        logSummary_->setTextCursor(found);
        logSummary_->ensureCursorVisible();
    });
}

void ZUVDocument::saveSelectionAsCSV(std::optional<std::string> path) {
    if (mode_ != 1 || isLoading()) return;
    // A given path skips the panel; a cancelled panel leaves the path empty and ends the export.
    if (!path && chooseSavePath) path = chooseSavePath("Save As CSV...", "csv");
    if (!path) return;
    std::ostringstream out;
    ZUVJSProfile::writeCSVHeadersToStream(out);
    // With nothing selected the file holds the header alone.
    for (const QModelIndex &index : zuv::gui::selectedItems(*profileOutline_))
        if (const auto *node = static_cast<const ZUVJSProfile *>(zuv::gui::OutlineDataSourceModel::itemForIndex(index)))
            node->writeCSVToStream(out);
    zuv::replaceFileContents(*path, out.str());
}

void ZUVDocument::saveSelectionAsText(std::optional<std::string> path) {
    ZUVLogProfile *lane = isLoading() ? nullptr : activeProfile();
    if (mode_ != 0 || !lane) return;
    if (!path && chooseSavePath) path = chooseSavePath("Save As text...", "txt");
    if (!path) return;
    std::string text;
    // The rows come sorted, so the text follows the list and not the order of clicking. Entries
    // without text are left out, and no selection gives an empty file.
    for (int row : selectedRowsInOrder(*logTable_))
        if (const ZUVLogEntry *entry = lane->logAtIndex(size_t(row)); entry && entry->log) text += *entry->log + "\n";
    zuv::replaceFileContents(*path, text);
}
