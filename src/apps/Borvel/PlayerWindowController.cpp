/*
 * Builds Borvel's main window in code and keeps its panes, previews and schedule position in step
 * with the project client. The constructor registers for project events, builds the widgets, then
 * the menus that refer to them, and ends with a first layout, so its order matters.
 * layoutPlayerWindow computes the geometry and resizeComponents applies it, except while a saved
 * state is being restored. Events enter through zuvProjectEventOccured, which updates the project
 * client, picks the view for the playing clip and starts the frame timer once the channel's format
 * arrives.
 */
#include "apps/Borvel/PlayerWindowController.h"

#include "views/InspectorController.h"
#include "views/LibraryController.h"
#include "apps/Borvel/PlayerControlController.h"
#include "apps/Borvel/PlayerTimeline.h"
#include "apps/Borvel/PlayerViews.h"
#include "apps/Borvel/PlayerWorkbenchController.h"
#include "preview/devices/PlayoutKeyboardDevice.h"
#include "preview/devices/PlayoutShuttlePro2Device.h"
#include "apps/Borvel/SchedulingView.h"
#include "shell/SystemChecker.h"
#include "shell/TextSearchField.h"
#include "guikit/ZUVButton.h"
#include "platform/base/ZUVFolders.h"
#include "guikit/ZUVGUIResources.h"
#include "guikit2/ZUVGK2Additions.h"
#include "guikit/ZUVInspectorView.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectMetadata.h"
#include "model/ZUVProjectTrack.h"
#include "guikit/ZUVTitleView.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/gui/ZUVWindowAdditions.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <sys/stat.h>

namespace {

using TC = ZUVProjectTimecode;

// The library's search text reaches its trees; the field's icon chooses the searched column.
std::chrono::year_month_day dateOf(const TC &time) {
    using namespace std::chrono;
    // The date takes a detour through text: the timecode formats itself as year, month and day,
    // and sscanf reads the numbers back. A field that can't be read keeps its default, so an
    // unreadable text yields 1 January 2001 instead of uninitialised values.
    const std::string text = time.descriptionWithCalendarFormat("%Y %m %d");
    int y = 2001;
    unsigned m = 1, d = 1;
    std::sscanf(text.c_str(), "%d %u %u", &y, &m, &d);
    return year_month_day(year(y), month(m), day(d));
}

// Gives a pointer into the state itself, so it is good only as long as the state lives. A missing
// key gives null, which lets restoreWindowState test and use an entry in one condition.
const zuv::Value::Dictionary *dictionaryIn(const zuv::Value::Dictionary &state, const char *key) {
    const auto it = state.find(key);
    return it != state.end() ? it->second.dictionary() : nullptr;
}

} // namespace

// Pure arithmetic on the input, without touching a widget. With a width of 1280 and both docks
// docked, left is 364 and right is 916, so the middle is 552 wide: the calendar takes 169 from x
// 364, and the workbench starts at 542 with 374. A pane that isn't docked keeps its default empty
// rectangle, and the middle grows into its place.
borvel::PlayerLayout borvel::layoutPlayerWindow(const PlayerLayoutInput &input) {
    PlayerLayout layout;
    const int w = input.width, h = input.height;
    const int timeline = int(std::lround(input.timelineHeight));
    layout.top = QRect(0, 0, w, PlayerWindowController::kTopHeight);
    layout.timeline = QRect(0, PlayerWindowController::kTopHeight, w, timeline);
    const int y = PlayerWindowController::kTopHeight + timeline;
    // The height below the timeline, held at 0 when the top strip and the timeline already fill
    // the window, so that no pane gets a negative height.
    const int rest = std::max(0, h - y);
    int left = 0, right = w;
    if (input.libraryDocked) {
        layout.library = QRect(0, y, 355, rest);
        left = 355 + 9;
    }
    if (input.inspectorDocked) {
        layout.inspector = QRect(w - 355, y, 355, rest);
        right = w - 355 - 9;
    }
    const int middle = std::max(0, right - left);
    // The status bar hangs from the bottom edge and spans the middle only; the docked panes beside
    // it run the full remaining height.
    layout.statusBar = QRect(left, h - 34, middle, 34);
    const int above = std::max(0, rest - 34);
    // The calendar has a fixed width and gives way only when the middle itself is narrower than
    // 169. The workbench takes what is left after 178, which is the calendar's 169 plus the same
    // gap of 9 that separates the docks.
    layout.calendarHeader = QRect(left, y, std::min(169, middle), above);
    layout.workbench = QRect(left + 178, y, std::max(0, middle - 178), above);
    return layout;
}

// The library's trees are shared by every window of the program: a window
// taken down after its successor was made (after a lost channel) leaves them.
static int liveWindowControllers = 0;

PlayerWindowController::PlayerWindowController() : CommonWindowController(new QMainWindow) {
    ++liveWindowControllers;
    // The bus is given this small forwarder instead of the controller. Its QPointer turns null
    // when the controller is destroyed, so an event that still reaches the forwarder is dropped
    // and doesn't call into a dead window.
    struct Forward : ZUVProjectEventObserver {
        QPointer<PlayerWindowController> owner;
        void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
            if (owner) owner->zuvProjectEventOccured(event);
        }
    };
    auto forward = std::make_shared<Forward>();
    forward->owner = this;
    registration_ = forward;
    ZUVProjectEvent::registerForEvents(registration_, kEventCategories);
    // The metadata sets are optional: without the file, or when it can't be turned into sets, the
    // project client keeps the metadata it has.
    const std::string metadata = zuv::folders::mapLibraryPath(kMetadataPath);
    struct stat info;
    if (::stat(metadata.c_str(), &info) == 0)
        if (auto sets = ZUVProjectMetadata::metdadataFromContentsOfFile(metadata))
            projectClient()->setMetadata(std::move(*sets));
    // The widgets come before the menus because buildMenus hands the finished columns menu to the
    // workbench controller, which buildWindow creates.
    buildWindow();
    buildMenus();
    // 1 the movie view, hidden; 2 the common set-up; 3 the docks' menu items.
    CommonWindowController::awakeFromNib();
    QMenuBar *bar = window()->menuBar();
    // Looks through the top-level menus for the ones that hold a dock's tag and gives those to the
    // dock. This has to follow buildMenus, which sets the tags. Actions without a submenu are
    // skipped.
    for (QAction *menu : bar->actions())
        if (menu->menu()) {
            if (zuv::gk2::itemAtAnyLevelWithTag(*menu->menu(), kInspectorDockTag))
                inspectorDock_->setMenuItemsWithTag(*menu->menu(), kInspectorDockTag);
            if (zuv::gk2::itemAtAnyLevelWithTag(*menu->menu(), kLibraryDockTag))
                libraryDock_->setMenuItemsWithTag(*menu->menu(), kLibraryDockTag);
        }
    // 4 loading until the calendar's days arrive.
    projectClient()->setFlags(projectClient()->flags() | ZUVProjectClientFlagFrozenPlayout);
    // 5 the devices report to the key responder.
    shuttleDevice_ = std::make_unique<PlayoutShuttlePro2Device>();
    // Both devices share one delegate, the key responder, so shuttle and keyboard input end in the
    // same place.
    shuttleDevice_->setDelegate(keysResponder());
    keyboardDevice_ = std::make_unique<PlayoutKeyboardDevice>();
    keyboardDevice_->setDelegate(keysResponder());
    keyboardDevice_->setMapping(PlayoutKeyboardDevice::defaultPlayMapping(), "keyboardMapping");
    // Either device may be absent, hence the null check; the ones present share a single mapping
    // key.
    for (PlayoutGpiInDevice *gpi : {usbGpioDevice(), eBoxDevice()})
        if (gpi) gpi->setMapping(PlayoutGpiInDevice::defaultPlayMapping(), "gpiInKeymap");
    // 6 the thumbnails; 7 the proxy preview hidden, without buffer or timecode.
    playingMovieThumbnailView_->setPlayingNode(true);
    nextMoveThumbnailView_->setPlayingNode(false);
    proxyPreview_->setHidden(true);
    proxyPreview_->setBufferVisible(false);
    proxyPreview_->showTimecode(false);
    // 8 the live preview's setting.
    timelineLivePreview_ = zuv::UserDefaults::standard().boolean("timelineLivePreview");
    // resizeComponents returns early until the content view and both docks exist, so this call,
    // with everything built, is the one that is sure to place the panes.
    resizeComponents();
}

// Deregistering comes first, so that no project event is forwarded into a half-dismantled window,
// and the timer stops before the members it leads to go away. The library is released before the
// shared trees are cleaned up, and that clean-up waits for the last live controller. The timeline
// is a widget of the window, so its pointer back to this controller is cleared last.
PlayerWindowController::~PlayerWindowController() {
    if (registration_) ZUVProjectEvent::deregisterForEvents(registration_.get());
    if (timecodeTimer_) timecodeTimer_->stop();
    library_.reset();
    if (--liveWindowControllers == 0) zuv::FileSystemRootItem::cleanUp();
    if (window() && timelineView_) timelineView_->setWindowController(nullptr);
}

// Gives null when there is no shared controller or when it is of another class, so callers have to
// check the result.
PlayerWindowController *PlayerWindowController::sharedPlayerWindowController() {
    return dynamic_cast<PlayerWindowController *>(sharedWindowController());
}

// ---- building ---------------------------------------------------------------------------------------

void PlayerWindowController::buildWindow() {
    QMainWindow *w = window();
    w->setWindowTitle("Borvel");
    w->resize(1280, 860);
    content_ = new QWidget;
    content_->setObjectName("content");
    // The filter is what turns a resize of the content area into a new layout, in eventFilter.
    content_->installEventFilter(this);
    // The window's background is the skin's.
    content_->setAutoFillBackground(true);
    QPalette palette = content_->palette();
    palette.setColor(QPalette::Window, ZUVGUIResources::sharedResources().colors().background1());
    content_->setPalette(palette);
    w->setCentralWidget(content_);
    // The top strip is built first because it creates the player control controller, which is
    // given the timeline further down.
    top_ = new QWidget(content_);
    top_->setObjectName("top");
    buildTop(top_);

    projectTimelineView_ = new QWidget(content_);
    projectTimelineView_->setObjectName("timeline");
    // The timeline gets its project client and window controller before awakeFromNib, so both are
    // in place when it sets itself up and works out its height.
    auto *timeline = new PlayerTimeline(projectTimelineView_);
    timeline->setObjectName("playerTimeline");
    timeline->setProject(projectClient());
    timeline->setWindowController(this);
    timeline->awakeFromNib();
    timeline->recalculateHeight();
    // An hour and a half across the window at first.
    timeline->setZoom(24);
    // The timeline fills its holder. The layout code moves just the holder, and this callback
    // passes the new size on.
    followResize(projectTimelineView_, [=] { timeline->setGeometry(projectTimelineView_->rect()); });
    timelineView_ = timeline;
    playerControlController_->setTimelineView(timeline);

    // The status bar has to exist before buildWorkbench, which puts its items label into it.
    statusBar_ = new QWidget(content_);
    statusBar_->setObjectName("statusBar");
    workbenchView_ = new QWidget(content_);
    workbenchView_->setObjectName("workbench");
    buildCalendar(content_);
    buildWorkbench(workbenchView_);

    // Makes one dock: a pane in the content area, filled by the given build method, and a tool
    // window for when it floats. The pane is complete before the dockable view takes it over. The
    // delegate is attached after awakeFromNib, so dockableViewStatusChanged answers changes made
    // from then on.
    const auto dock = [&](const char *name, void (PlayerWindowController::*build)(QWidget *)) {
        auto *pane = new QWidget(content_);
        pane->setObjectName(name);
        pane->setAutoFillBackground(true);
        (this->*build)(pane);
        auto *panel = new QWidget(w, Qt::Tool);
        panel->setObjectName(QString(name) + "Panel");
        auto *view = new ZUVGK2DockableView(pane, w, panel, content_);
        view->setParent(this);
        view->awakeFromNib();
        view->setDelegate(this);
        return view;
    };
    libraryDock_ = dock("library", &PlayerWindowController::buildLibrary);
    inspectorDock_ = dock("inspector", &PlayerWindowController::buildInspector);

    // Created idle. The frame rate isn't known yet, so the interval is set and the timer started
    // when the channel's format arrives. The precise type matters because an interval of about 40
    // ms suffers visibly from coarse timer rounding.
    timecodeTimer_ = new QTimer(this);
    timecodeTimer_->setTimerType(Qt::PreciseTimer);
    connect(timecodeTimer_, &QTimer::timeout, this, [this] { timecodeTick(); });
}

void PlayerWindowController::buildTop(QWidget *top) {
    playerControlController_ = new PlayerControlController(top, zuv::UserDefaults::standard());
    playerControlController_->setParent(this);
    playerControlController_->setProject(projectClient());
    // The receiver holds a guarded pointer, since a connection may complete after the window has
    // been closed; the client is then not passed on. Project and receiver are both set before
    // awakeFromNib.
    QPointer<PlayerWindowController> self(this);
    playerControlController_->setNetClientReceiver([self](const ZUVNetworkClient::Ptr &client) {
        if (self) self->setNetClient(client);
    });
    playerControlController_->awakeFromNib();

    playingMovieTitle_ = new ZUVTitleView(top);
    playingMovieTitle_->setObjectName("playingMovieTitle");
    playingMovieTitle_->setLabel(tr("On Air"));
    // The movie, the thumbnail and the proxy preview lie on top of each other in this same
    // rectangle, and setPreviewVideo decides which one shows. It leaves 1 pixel at either side of
    // the 356 wide title view and 20 above for the label.
    const QRect picture(1, 20, 354, 198);
    playingMovieView_ = new PlayerMovieView(playingMovieTitle_);
    playingMovieView_->setObjectName("playingMovieView");
    playingMovieView_->setGeometry(picture);
    // hide() runs through the view's own setVisible, the one that loads and unloads movies, so the
    // view starts without a movie. It stays hidden until setPreviewVideo shows it.
    playingMovieView_->hide();
    playingMovieView_->awakeFromNib(projectClient());
    playingMovieThumbnailView_ = new PlayerThumbnailView(playingMovieTitle_);
    playingMovieThumbnailView_->setObjectName("playingMovieThumbnailView");
    playingMovieThumbnailView_->setGeometry(picture);
    proxyPreview_ = new ProxyPreviewView(playingMovieTitle_);
    proxyPreview_->setObjectName("proxyPreview");
    proxyPreview_->setGeometry(picture);
    proxyPreview_->setDelegate(this);
    auto *nextTitle = new ZUVTitleView(top);
    nextTitle->setObjectName("nextMovieTitle");
    nextTitle->setLabel(tr("Next"));
    nextMoveThumbnailView_ = new PlayerThumbnailView(nextTitle);
    nextMoveThumbnailView_->setObjectName("nextMoveThumbnailView");
    nextMoveThumbnailView_->setGeometry(picture);
    // The project client is set first because awakeFromNib registers the thumbnail with the event
    // bus, and an event that follows must find a project.
    for (PlayerThumbnailView *thumbnail : {playingMovieThumbnailView_, nextMoveThumbnailView_}) {
        thumbnail->setProject(projectClient());
        thumbnail->awakeFromNib();
    }
    // The two titles keep 356 pixels each and the controls get the space between. At a width of
    // 1280 the next title starts at 924 and the controls are 568 wide. Below 712 the next title
    // stays at 356 and the controls shrink to zero width, so the strip is cut off at the right
    // instead of overlapping. sizeControls comes last because it works within the new content
    // size.
    followResize(top, [=] {
        const int w = top->width();
        playingMovieTitle_->setGeometry(0, 0, 356, kTopHeight);
        nextTitle->setGeometry(std::max(356, w - 356), 0, 356, kTopHeight);
        playerControlController_->contentView()->setGeometry(356, 0, std::max(0, w - 2 * 356), kTopHeight);
        playerControlController_->sizeControls();
    });
}

void PlayerWindowController::buildCalendar(QWidget *content) {
    calendarHeader_ = new ZUVTitleView(content);
    calendarHeader_->setObjectName("calendarHeader");
    calendarSegmentedControl_ = new ZUVSegmentedControl(calendarHeader_);
    calendarSegmentedControl_->setObjectName("calendarSegmentedControl");
    ZUVSegmentedControl::Segments segments;
    const char *titles[] = {"<", "\u25be", ">"};
    const uint64_t flags[] = {ZUVSegmentLeftEnd, ZUVSegmentSeparator, ZUVSegmentSeparator | ZUVSegmentRightEnd};
    // The order of the segments is what zuvSegmentedControl relies on: 0 is the previous day, 1
    // opens or closes the date picker, 2 is the next day. The widths 30, 40 and 30 add up to the
    // 100 pixels the control gets when it is laid out, so a change to one needs a change to the
    // other.
    for (int i = 0; i < 3; ++i) {
        auto segment = ZUVSegmentedCell::create();
        segment->setWidth(i == 1 ? 40 : 30);
        segment->setFlags(flags[i]);
        segment->setEnabled(true);
        segment->setTitle(QString::fromUtf8(titles[i]));
        segments.push_back(segment);
    }
    calendarSegmentedControl_->setSegments(segments);
    calendarSegmentedControl_->setEnabled(true);
    calendarSegmentedControl_->setDelegate(this);
    datePickerView_ = new ZUVDatePicker(calendarHeader_);
    datePickerView_->setObjectName("datePickerView");
    datePickerView_->setDelegate(this);
    // The picker becomes the header's scrolled subview, which the middle segment toggles, so it
    // takes no place in the layout below.
    calendarHeader_->setScrolledSubView(datePickerView_);
    auto *calendar = new SchedulingView(calendarHeader_);
    calendar->setObjectName("schedulingView");
    calendar->setProject(projectClient());
    calendar->setCommonWindowController(this);
    calendar->awakeFromNib();
    schedulingView_ = calendar;
    // The control sits in the header's top row, 2 pixels from the right edge, and the calendar
    // takes everything from row 22 down. The clamps keep sizes at zero or more while the window is
    // very small.
    followResize(calendarHeader_, [=] {
        const int w = calendarHeader_->width(), h = calendarHeader_->height();
        calendarSegmentedControl_->setGeometry(std::max(0, w - 102), 0, 100, 20);
        calendar->setGeometry(0, 22, w, std::max(0, h - 22));
    });
}

void PlayerWindowController::buildWorkbench(QWidget *pane) {
    // The mode switch above the outline: the focused playlist's items, or today's playlists.
    workbenchSegmentedControl_ = new ZUVSegmentedControl(pane);
    workbenchSegmentedControl_->setObjectName("workbenchSegmentedControl");
    ZUVSegmentedControl::Segments segments;
    const char *titles[] = {"Playlist", "Today"};
    const uint64_t flags[] = {ZUVSegmentLeftEnd, ZUVSegmentSeparator | ZUVSegmentRightEnd};
    // Two segments of 70 fill the 140 pixels given to the control in the resize callback. Their
    // order must match the workbench controller's modes, since TodaysPlaylists serves as the
    // segment index below.
    for (int i = 0; i < 2; ++i) {
        auto segment = ZUVSegmentedCell::create();
        segment->setWidth(70);
        segment->setFlags(flags[i]);
        segment->setEnabled(true);
        segment->setTitle(tr(titles[i]));
        segments.push_back(segment);
    }
    workbenchSegmentedControl_->setSegments(segments);
    workbenchSegmentedControl_->setEnabled(true);
    workbenchSegmentedControl_->setRadioButtons(true);
    // The initial choice is made before the controller is attached as the delegate, so it can't
    // call into a controller that doesn't exist yet.
    workbenchSegmentedControl_->selectRadioButtonWithIndex(PlayerWorkbenchController::TodaysPlaylists);
    workbenchController_ = new PlayerWorkbenchController(projectClient(), this, this);
    workbenchSegmentedControl_->setDelegate(workbenchController_);
    workbenchOutline_ = new PlayerWorkbenchOutlineView(workbenchController_, pane);
    workbenchOutline_->setObjectName("workbenchOutlineView");
    workbenchOutline_->setFrameShape(QFrame::NoFrame);
    // The label belongs to the status bar, not to this pane, which is why it gets a resize
    // callback of its own; the controller receives it to write the text.
    auto *items = new QLabel(statusBar_);
    items->setObjectName("workbenchItemsLabel");
    workbenchController_->setItemsLabel(items);
    followResize(pane, [=] {
        const int w = pane->width(), h = pane->height();
        workbenchSegmentedControl_->setGeometry(std::max(0, w - 142), 0, 140, 20);
        workbenchOutline_->setGeometry(0, 22, w, std::max(0, h - 22));
    });
    followResize(statusBar_, [=] { items->setGeometry(8, 0, std::max(0, statusBar_->width() - 16), statusBar_->height()); });
}

void PlayerWindowController::buildLibrary(QWidget *pane) {
    // The control path and the project are set before the panes are made and the trees first
    // updated. The library receives a plain pointer to the project client, and the destructor
    // releases the library in its own body, before the base class is taken down.
    library_ = std::make_unique<LibraryController>();
    library_->setControlPath(SystemChecker::eventFolder());
    library_->setProject(projectClient().get());
    // The callback reads the selection at the moment of the double click, so it works on whatever
    // is selected then.
    LibraryOutlineView *outline = makeLibraryPane(pane, *library_).outline;
    // 9 the library's double click adds its files to the selected playlist.
    library_->setDoubleAction([this, outline] { doubleClickedLibraryItem(outline->selectedPaths()); });
    library_->updateAllWithReload(false, false);
}

void PlayerWindowController::buildInspector(QWidget *pane) { inspector_ = makeInspectorPane(pane); }

void PlayerWindowController::buildMenus() {
    QMenuBar *bar = window()->menuBar();
    QMenu *file = bar->addMenu(tr("File"));
    QAction *saveAs = file->addAction(tr("Save Playlist As…"));
    connect(saveAs, &QAction::triggered, this, [this] { savePlaylistAs(); });
    QAction *preferences = file->addAction(tr("Preferences…"));
    preferences->setShortcut(QKeySequence::Preferences);
    connect(preferences, &QAction::triggered, this, [this] { showPreferences(); });
    QMenu *view = bar->addMenu(tr("Window"));
    // Adds a pair of items for one dock. The second takes the tag after the first, so the tag
    // constants of two docks must be at least 2 apart. The dock is passed as a pointer to the
    // member and looked up when the item is chosen, not when the menu is built.
    const auto dockItems = [&](const QString &title, int64_t tag, ZUVGK2DockableView *PlayerWindowController::*dock) {
        QAction *shown = view->addAction(tr("Show %1").arg(title));
        QAction *docked = view->addAction(tr("Dock %1").arg(title));
        for (QAction *item : {shown, docked}) item->setCheckable(true);
        zuv::gk2::setTag(*shown, tag);
        zuv::gk2::setTag(*docked, tag + 1);
        connect(shown, &QAction::triggered, this, [this, dock] { (this->*dock)->toggleVisible(nullptr); });
        connect(docked, &QAction::triggered, this, [this, dock] { (this->*dock)->toggleDocked(nullptr); });
    };
    dockItems(tr("Inspector"), kInspectorDockTag, &PlayerWindowController::inspectorDock_);
    dockItems(tr("Library"), kLibraryDockTag, &PlayerWindowController::libraryDock_);
    view->addSeparator();
    QMenu *layers = view->addMenu(tr("Hidden Layers"));
    zuv::gk2::setTag(*layers->menuAction(), kHiddenLayersTag);
    // The submenu is filled anew each time it opens, so it shows the tracks and their hidden state
    // as they are at that moment.
    connect(layers, &QMenu::aboutToShow, this,
            [this] { updateHiddenLayersMenuWithTag(kHiddenLayersTag, kHiddenLayerBaseTag); });

    // The workbench's columns: all, none, the metadata, then one item per column.
    workbenchColumnsMenu_ = bar->addMenu(tr("Workbench"));
    // Makes one item for the workbench menu. Column items are checkable and start checked, while
    // the two commands for all columns are neither, so one argument serves for both. They share
    // one handler, which gets the item itself and can tell them apart by tag.
    const auto columnItem = [this](const QString &title, int64_t tag, bool checkable) {
        QAction *item = workbenchColumnsMenu_->addAction(title);
        zuv::gk2::setTag(*item, tag);
        item->setCheckable(checkable);
        item->setChecked(checkable);
        connect(item, &QAction::triggered, this, [this, item] { toggleWorkbenchColumn(*item); });
    };
    columnItem(tr("Show All Columns"), PlayerWorkbenchController::kShowAllColumnsTag, false);
    columnItem(tr("Hide All Columns"), PlayerWorkbenchController::kHideAllColumnsTag, false);
    workbenchColumnsMenu_->addSeparator();
    columnItem(tr("Metadata"), PlayerWorkbenchController::kMetadataTag, true);
    workbenchColumnsMenu_->addSeparator();
    // The first string is the column's identifier, the second its menu title. The tag is the base
    // plus the number columnNumber gives for the identifier, so a new column needs an identifier
    // that columnNumber knows and that no other entry uses.
    static const std::pair<const char *, const char *> kColumns[] = {
        {"6", "Status"}, {"B", "Colour Label"}, {"0", "Thumbnail"}, {"1", "Name"},     {"2", "Start"},
        {"3", "End"},    {"4", "Duration"},     {"5", "Icon"},      {"7", "Kind"},     {"8", "Next"},
        {"9", "Track"},  {"A", "Warnings"},     {"G", "Codec"},     {"H", "Aspect"},   {"I", "Rate"},
        {"J", "Size"},   {"K", "Audio"}};
    for (const auto &[identifier, title] : kColumns)
        columnItem(tr(title), PlayerWorkbenchController::kColumnTagBase + PlayerWorkbenchController::columnNumber(identifier),
                   true);
    // The controller gets the menu when its items are complete, and before awakeFromNib, so that
    // its set-up can already rely on them.
    workbenchController_->setColumnsMenu(workbenchColumnsMenu_);
    workbenchController_->awakeFromNib();
}

void PlayerWindowController::toggleWorkbenchColumn(QAction &item) {
    if (workbenchController_) workbenchController_->toggleWorkbenchColumn(item);
}

// ---- layout -----------------------------------------------------------------------------------------

bool PlayerWindowController::eventFilter(QObject *watched, QEvent *event) {
    // The panes are moved first and the event is sent afterwards, so observers find the new
    // geometry. The resize event itself still goes on to the base class.
    if (watched == content_ && event->type() == QEvent::Resize) {
        resizeComponents();
        ZUVProjectEvent::sendMainWindowResizedEvent();
    }
    return CommonWindowController::eventFilter(watched, event);
}

void PlayerWindowController::resizeComponents() {
    // While a state is being restored, docks and window change one after the other; laying out in
    // between would work with half-restored values. restoreWindowState does the layout once at its
    // end. The null checks cover resizes during construction.
    if (restoringState_ || !content_ || !libraryDock_ || !inspectorDock_) return;
    borvel::PlayerLayoutInput input;
    input.width = content_->width();
    input.height = content_->height();
    input.timelineHeight = timelineHeight_;
    // A dock counts as docked at status 0. In other states its rectangle is empty and its view is
    // left alone below, since it isn't part of the content area then.
    input.libraryDocked = libraryDock_->status() == 0;
    input.inspectorDocked = inspectorDock_->status() == 0;
    lastLayout_ = borvel::layoutPlayerWindow(input);
    top_->setGeometry(lastLayout_.top);
    projectTimelineView_->setGeometry(lastLayout_.timeline);
    if (input.libraryDocked) libraryDock_->view()->setGeometry(lastLayout_.library);
    if (input.inspectorDocked) inspectorDock_->view()->setGeometry(lastLayout_.inspector);
    statusBar_->setGeometry(lastLayout_.statusBar);
    calendarHeader_->setGeometry(lastLayout_.calendarHeader);
    workbenchView_->setGeometry(lastLayout_.workbench);
}

void PlayerWindowController::setTimelineHeight(double height) {
    // A height that arrives during a restore is dropped, not stored. That loses nothing, because
    // restoreWindowState has the timeline work out its height again when it is done.
    if (restoringState_) return;
    timelineHeight_ = height;
    resizeComponents();
}

void PlayerWindowController::dockableViewStatusChanged(ZUVGK2DockableView &) {
    // Goes through setTimelineHeight with the height unchanged, simply to get a new layout under
    // the same restore check.
    setTimelineHeight(timelineHeight_);
}

void PlayerWindowController::layerHiddenStatusChanged(const ZUVProjectNodePlayingContext::Ptr &) {
    if (timelineView_) timelineView_->recalculateHeight();
}

// ---- previews ---------------------------------------------------------------------------------------

void PlayerWindowController::setPreviewVideo(bool video) {
    // Exactly one of the three stacked views is left visible. Hiding the movie view also unloads
    // its movie, so this call does more than change what is seen.
    playingMovieView_->setVisible(video);
    if (video) {
        playingMovieThumbnailView_->hide();
        proxyPreview_->hide();
        return;
    }
    // Without the movie, the proxy shows only if the client follows the playout and a frame has
    // already arrived; otherwise the thumbnail fills the place. The check for a frame avoids an
    // empty picture right after connecting.
    const ZUVProjectClient::Ptr &project = projectClient();
    const bool following = project && (project->flags() & ZUVProjectClientFlagFollowPlayout);
    const bool proxy = following && proxyPreview_->hasFrame();
    proxyPreview_->setVisible(proxy);
    playingMovieThumbnailView_->setVisible(!proxy);
}

void PlayerWindowController::choosePreviewForEvent(int type) {
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!project) return;
    const uint32_t flags = project->flags();
    const bool online = flags & ZUVProjectClientFlagLive;
    const bool following = flags & ZUVProjectClientFlagFollowPlayout;
    // The movie needs the live preview setting and a playing item that is a movie. A synced
    // schedule time further requires being offline, and a newly playing node rules the movie out
    // only when online and following. So online but not following, a playing node may show the
    // movie while a synced time may not. An unsynced time adds no condition.
    bool video = timelineLivePreview_ && playingMovieView_->isMovie();
    if (type == ZUVProjectEventScheduleTimeSynced) video = video && !online;
    else if (type == ZUVProjectEventNodePlaying) video = video && !(online && following);
    setPreviewVideo(video);
}

void PlayerWindowController::proxyPreviewViewReceivedFrame(ProxyPreviewView &) {
    // Swaps the thumbnail for the proxy once a frame is there. While the movie plays the thumbnail
    // is hidden, so frames don't push the movie aside, and once the proxy shows, later frames cost
    // no further switching.
    if (!playingMovieThumbnailView_->isHidden()) setPreviewVideo(false);
}

void PlayerWindowController::proxyPreviewViewReceivedSystemDiagnostics(ProxyPreviewView &view) {
    proxyPreviewReceivedSystemDiagnostics(view.systemDiagnostics().data(), view.systemDiagnostics().size());
}

void PlayerWindowController::receivedProxyBinaryData(const std::vector<uint8_t> &data, const std::string &contentType) {
    if (proxyPreview_) proxyPreview_->receivedBinaryData(data, contentType);
}

PlayerPreferencesController *PlayerWindowController::showPreferences() {
    auto *preferences = new PlayerPreferencesController(window());
    preferences->beginSheet();
    return preferences;
}

void PlayerWindowController::updatedPreferencesDidShowPreview(bool showPreview) {
    CommonWindowController::updatedPreferencesDidShowPreview(showPreview);
    if (proxyPreview_) proxyPreview_->updatedPreferencesDidShowPreview(showPreview);
    choosePreviewForEvent(ZUVProjectEventScheduleTimeSynced);
    timelineLivePreview_ = zuv::UserDefaults::standard().boolean("timelineLivePreview");
}

// ---- calendar ---------------------------------------------------------------------------------------

void PlayerWindowController::moveScheduleDays(int days) {
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!project || !project->scheduleTime()) return;
    // Works on a copy, so the project's own time changes only through setScheduleTime. Whole days
    // are added or taken away, which keeps the time of day.
    TC time = *project->scheduleTime();
    // The timecode has separate calls for the two directions with unsigned counts, so -1 becomes a
    // subtraction of 1. A count of 0 takes the second branch and sets the unchanged time again.
    if (days < 0) time.subtractDays(uint32_t(-days));
    else time.addDays(uint32_t(days));
    project->setScheduleTime(time, true);
}

void PlayerWindowController::zuvDatePicker(ZUVDatePicker *, const zuv::gui::MonthGrid::Date &selectedDate) {
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!project || !project->scheduleTime()) return;
    using namespace std::chrono;
    // Both dates are turned into day numbers, so the difference is right across month and year
    // ends: from 28 February 2024 to 2 March 2024 it is 3, because of the leap day. Moving by that
    // difference keeps the time of day, which setting the picked date directly would lose.
    const int days = int((sys_days(selectedDate) - sys_days(dateOf(*project->scheduleTime()))).count());
    moveScheduleDays(days);
}

void PlayerWindowController::zuvSegmentedControl(ZUVSegmentedControl *control, ZUVSegmentedCell *, uint64_t index,
                                                 bool buttonDown) {
    // Reacts to the press and ignores the release, so one click moves one day. The workbench's
    // control has its own delegate and is excluded here.
    if (control != calendarSegmentedControl_ || !buttonDown) return;
    if (index == 0) moveScheduleDays(-1);
    else if (index == 2) moveScheduleDays(1);
    else if (index == 1) calendarHeader_->toggleScrolledSubView();
}

void PlayerWindowController::showScheduleDate(const ZUVProjectTimecode &date) {
    calendarHeader_->setLabel(QString::fromStdString(date.descriptionWithCalendarFormat("%a %e %B %Y")));
    // The picker's selected day and its today mark both follow the schedule date, not the
    // computer's clock.
    datePickerView_->setSelectedDate(dateOf(date));
    datePickerView_->setTodaysDate(dateOf(date));
    datePickerView_->update();
}

// ---- window state -----------------------------------------------------------------------------------

zuv::Value::Dictionary PlayerWindowController::saveWindowState() const {
    // The keys written here are the ones restoreWindowState looks up, so the two have to change
    // together. Docks and workbench are used unchecked, which means the window must be fully
    // built.
    zuv::Value::Dictionary state;
    if (QMainWindow *w = window()) state["windowRect"] = zuv::gui::stringFromRect(QRectF(w->geometry()));
    state["inspectorDock"] = inspectorDock_->saveState();
    state["libraryDock"] = libraryDock_->saveState();
    state["workbench"] = workbenchController_->saveState();
    zuv::Value::Dictionary tracks;
    // Stores the hidden flag of each track under the track's identifier. Without a project client
    // an empty dictionary is stored.
    if (const ZUVProjectClient::Ptr &project = projectClient())
        for (const ZUVProjectNodePlayingContext::Ptr &context : project->playingContext())
            tracks[context->trackIdentifier()] = context->hidden();
    state["tracks"] = std::move(tracks);
    return state;
}

void PlayerWindowController::restoreWindowState(const zuv::Value::Dictionary &state) {
    // From here on layouts and timeline heights are ignored until the flag is cleared. An entry
    // that is missing leaves the matching part of the window as it is.
    restoringState_ = true;
    if (const auto *dock = dictionaryIn(state, "inspectorDock")) inspectorDock_->restoreState(*dock);
    if (const auto *dock = dictionaryIn(state, "libraryDock")) libraryDock_->restoreState(*dock);
    if (const auto *workbench = dictionaryIn(state, "workbench")) workbenchController_->restoreState(*workbench);
    // Tracks are matched by identifier, so a saved track that the current project doesn't have is
    // skipped.
    if (const auto *tracks = dictionaryIn(state, "tracks"); tracks && projectClient())
        for (const auto &[track, hidden] : *tracks)
            if (const auto context = projectClient()->playingContextForTrack(track)) context->setHidden(hidden.toBool());
    // The frame is applied only if it is a string that parses to a non-empty rectangle; otherwise
    // the window keeps its present size and place.
    if (const auto it = state.find("windowRect"); it != state.end() && it->second.isString() && window())
        if (const std::optional<QRectF> frame = zuv::gui::rectFromString(it->second.toString()); frame && !frame->isEmpty()) {
            window()->setGeometry(frame->toRect());
            window()->repaint();
        }
    // The flag must be cleared before the two calls below: with it still set, setTimelineHeight
    // would discard the new height and resizeComponents would return without placing anything.
    restoringState_ = false;
    if (timelineView_) timelineView_->recalculateHeight();
    resizeComponents();
}

void PlayerWindowController::applicationWillTerminate() {
    // The inspector and library panes save their own state here; saveWindowState covers their
    // docks but not their contents.
    if (inspector_) inspector_->saveState();
    if (library_) library_->saveState();
    CommonWindowController::applicationWillTerminate();
}

// ---- context menu and library -----------------------------------------------------------------------

QMenu *PlayerWindowController::contextMenuForPath(const std::string &path, const ZUVProjectNode::Ptr &node) {
    QMenu *menu = CommonWindowController::contextMenuForPath(path, node);
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!node || !project || !menu) return menu;
    // The split item is offered for a node that sits directly in a track whose identifier starts
    // with "v". The test for an empty identifier comes before its first character is read.
    const ZUVProjectNode *track = node->parent();
    const auto *trackNode = dynamic_cast<const ZUVProjectTrack *>(track);
    if (!trackNode || trackNode->identifier().empty() || trackNode->identifier()[0] != 'v') return menu;
    // The node must have started by the playout time. With the playout at 10:05, a node that
    // starts at 10:00 or exactly 10:05 passes, while one at 10:10 gets the menu without the item.
    // A missing start or playout time also leaves the item out.
    if (!node->startTime() || !project->playoutTime() || node->startTime()->compareToTimecode(*project->playoutTime()) > 0)
        return menu;
    // The enclosing container must also agree that it can be divided at this node.
    const auto playlist = std::dynamic_pointer_cast<ZUVProjectContainer>(node->enclosingNodeOfType(ZUVProjectNodeTypeContainer));
    if (!playlist || !playlist->canSplitAtNode(node, nullptr, nullptr)) return menu;
    // The action belongs to the menu and is deleted with it. It goes in front of the first item;
    // with an empty menu the null position makes Qt append it.
    auto *split = new QAction(tr(kSplitPlaylistTitle), menu);
    connect(split, &QAction::triggered, this, [this] { splitPlaylist(); });
    menu->insertAction(menu->actions().isEmpty() ? nullptr : menu->actions().front(), split);
    return menu;
}

void PlayerWindowController::splitPlaylist() {
    // Reads the context menu's node when the item is chosen, so node and project are checked again
    // here and do not rely on the checks made when the menu was built.
    const ZUVProjectNode::Ptr node = contextMenuNode();
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!node || !project) return;
    if (const ZUVProjectNode::Ptr playlist = node->enclosingNodeOfType(ZUVProjectNodeTypeContainer))
        project->requestSplitPlaylist(playlist, node);
}

void PlayerWindowController::doubleClickedLibraryItem(const std::vector<std::string> &selectedPaths) {
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!project) return;
    // Needs one clear target: a playlist in focus and exactly one inspected node. Otherwise the
    // double click does nothing.
    const auto playlist = std::dynamic_pointer_cast<ZUVProjectContainer>(project->focusNode());
    if (!playlist || project->inspectedNodes().size() != 1) return;
    std::vector<std::string> files;
    // Folders in the selection are left out, so a double click on a folder alone ends at the check
    // for empty nodes below.
    for (const std::string &path : selectedPaths)
        if (!QFileInfo(QString::fromStdString(path)).isDir()) files.push_back(path);
    ZUVProjectClient::NodeList nodes;
    addNodesFromArray(files, nodes);
    const ZUVProjectNode::Ptr track = playlist->trackWithIdentifier(playingTrack_);
    if (nodes.empty() || !track) return;
    const ZUVProjectNode::Ptr inspected = project->inspectedNodes().front();
    ZUVProjectNode::Ptr before;
    TC::Ptr at;
    // If the inspected node is in the playing track and has a successor with a start time, the
    // files go between the two, at the successor's start. The time is copied because it is
    // advanced further down, which would otherwise shift the successor itself.
    if (inspected && inspected->parent() == track.get())
        if (const ZUVProjectNode::Ptr next = inspected->nextNode(); next && next->startTime()) {
            before = next;
            at = next->startTime()->copy();
        }
    // No place between two nodes was found, so the files go to the end, with no following node: at
    // the end of the track's last node, or, if there is none with an end time, at the end of the
    // track's parent.
    if (!at) {
        const std::vector<ZUVProjectNode::Ptr> children = track->childNodes();
        if (!children.empty() && children.back()->endTime()) at = children.back()->endTime()->copy();
        else if (track->parent() && track->parent()->endTime()) at = track->parent()->endTime()->copy();
    }
    if (!at) return;
    // Lays the new nodes end to end. With a start of 10:00:00 and durations of 30 and 20 seconds,
    // they start at 10:00:00 and 10:00:30, and the running time ends at 10:00:50. A node without a
    // duration doesn't advance the time, so the next one gets the same start.
    for (const ZUVProjectNode::Ptr &node : nodes) {
        if (node->startTime()) node->startTime()->takeValues(*at);
        if (node->duration()) at->addTimecode(*node->duration());
    }
    // The project client decides whether the insertion may happen; a refusal is reported to the
    // user with the alert.
    if (!project->requestInsertNodes(nodes, track, before, true, true)) showInsertPastAlert();
}

// ---- events -----------------------------------------------------------------------------------------

void PlayerWindowController::timecodeTick() {
    // Called once per timer interval, which is about one frame of the channel's format.
    if (const ZUVProjectClient::Ptr &project = projectClient()) project->tick();
}

void PlayerWindowController::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!project) return;
    // Sets the schedule time to its current value, so that setScheduleTime runs again after the
    // nodes or the focus have changed, without moving the position. The value is copied first, so
    // the argument doesn't refer to the object being set.
    const auto sameTime = [&] {
        if (const TC::Ptr now = project->scheduleTime()) {
            const TC same = *now;
            project->setScheduleTime(same, false);
        }
    };
    switch (event.type()) {
    case ZUVProjectEventInspectNodes: {
        // The array holds untyped items: those that aren't nodes, and null nodes, are skipped. An
        // empty array is valid and clears the inspection, whereas an event without an array
        // changes nothing.
        if (!event.array()) return;
        ZUVProjectClient::NodeList nodes;
        for (const std::any &item : *event.array())
            if (const auto *node = std::any_cast<ZUVProjectNode::Ptr>(&item); node && *node) nodes.push_back(*node);
        project->setInspectedNodes(nodes);
        return;
    }
    case ZUVProjectEventScheduleDayChanged:
        if (event.timecode()) showScheduleDate(*event.timecode());
        return;
    case ZUVProjectEventScheduleTimeSynced:
    case ZUVProjectEventScheduleTimeNotSynced:
    case ZUVProjectEventNodePlaying: choosePreviewForEvent(event.type()); return;
    case ZUVProjectEventTrackSelectedEnds:
        if (!event.string()) return;
        // The track is also the one that library double clicks insert into. It is passed to the
        // movie view before the preview is chosen, because that choice asks the movie view whether
        // a movie is playing.
        playingTrack_ = *event.string();
        project->setInspectedTrack(playingTrack_);
        playingMovieThumbnailView_->setTrackIdentifier(playingTrack_);
        nextMoveThumbnailView_->setTrackIdentifier(playingTrack_);
        playingMovieView_->setTrackIdentifier(playingTrack_);
        choosePreviewForEvent(ZUVProjectEventNodePlaying);
        return;
    case ZUVProjectEventNodeDeleted:
        // The node's custom interface is removed before the schedule time is set again, so that
        // update no longer meets an interface for a deleted node.
        removeCustomInterfaceForNode(event.node());
        sameTime();
        return;
    case ZUVProjectEventFocusNodeChanged:
    case ZUVProjectEventNodeInserted:
    case ZUVProjectEventMultiNodeInsertingEnds:
    case ZUVProjectEventMultiNodeDeletingEnds: sameTime(); return;
    case ZUVProjectEventChannelConnected: {
        project->setFlags(project->flags() | ZUVProjectClientFlagPastEditing);
        proxyPreview_->connectedToChannel(event.string().value_or(""));
        // The menu is updated after the window state, since a restored state can change which
        // tracks are hidden.
        restoreDefaultWindowState();
        updateHiddenLayersMenuWithTag(kHiddenLayersTag, kHiddenLayerBaseTag);
        if (wantsProxyPreview()) {
            // The request for diagnostics is sent after a delay, given in seconds and turned into
            // milliseconds. By then the window may be closed or the connection lost, so both are
            // checked when the timer fires.
            QPointer<PlayerWindowController> self(this);
            QTimer::singleShot(int(kEnableDiagnosticsDelay * 1000), this, [self] {
                if (self && self->networkClient()) self->networkClient()->writeString("enableDiagnostics");
            });
        }
        return;
    }
    case ZUVProjectEventChannelDisconnected:
        // The mask is cleared before the follow flag is added, so that flag ends up set whatever
        // the mask covers. Flags outside the mask are kept.
        project->setFlags((project->flags() & ~uint32_t(0x7000)) | ZUVProjectClientFlagFollowPlayout);
        proxyPreview_->connectedToChannel(std::string());
        return;
    case ZUVProjectEventChannelFormat: {
        sameTime();
        if (project->scheduleTime()) showScheduleDate(*project->scheduleTime());
        // At least 1, so that an unset rate can't cause a division by zero. The interval is
        // rounded to whole milliseconds: 25 frames give 40 ms, 30 give 33 ms. Starting a running
        // timer restarts it, so a later format simply replaces the rate.
        const uint32_t fps = std::max<uint32_t>(1, TC::framesPerSecond());
        timecodeTimer_->setInterval(int(std::lround(1000.0 / fps)));
        timecodeTimer_->start();
        checkUnreachableRepositories();
        return;
    }
    case ZUVProjectEventChannelDiagnostics: {
        // The engine's buffer level feeds the strip's bar.
        const auto &array = event.array();
        // Expects a label followed by a value and ignores other messages. The pointer form of
        // any_cast gives null for a wrong type instead of throwing, so a malformed entry ends in a
        // quiet return.
        if (!array || array->size() < 2) return;
        const std::string *label = std::any_cast<std::string>(&(*array)[0]);
        if (!label || *label != "buffer") return;
        double level = 0;
        // The level may come as a double or a float; any_cast doesn't convert between the two, so
        // each is tried by itself. A value of another type leaves the bar unchanged.
        if (const auto *value = std::any_cast<double>(&(*array)[1])) level = *value;
        else if (const auto *real = std::any_cast<float>(&(*array)[1])) level = *real;
        else return;
        playerControlController_->bufferView->setBufferStatus(level);
        return;
    }
    default: return;
    }
}
