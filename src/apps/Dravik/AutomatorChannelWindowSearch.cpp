// The channel window's settings search: the search field in the toolbar, the
// suggestions panel under it, the overlay that dims the window around the
// controls of the entry under the mouse, and the handbook opened at an entry's
// page by the viewer the settings name (started without a shell). Escape, or a
// click anywhere but the field and the panel, ends a search.
#include "apps/Dravik/AutomatorChannelWindowSearch.h"
#include "apps/Dravik/AutomatorChannelWindowGeneral.h"
#include "apps/Dravik/AutomatorChannelWindowClients.h"
#include "apps/Dravik/AutomatorChannelWindowWorkflows.h"

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include "apps/Dravik/AutomatorSearch.h"
#include "apps/Dravik/AutomatorSearchOverlay.h"
#include "apps/Dravik/AutomatorScreenshots.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <filesystem>

AutomatorChannelWindowSearch::AutomatorChannelWindowSearch(AutomatorChannelWindowController &window)
    : window_(window) {}

// The entries are shared pointers, so the matches, the menu and the overlay work on the same
// objects, and a flag set on one of them is seen everywhere. searchEnd relies on this when it
// clears the selection through the index.
const std::vector<AutomatorChannelWindowSearch::SearchResult> &AutomatorChannelWindowSearch::searchIndex() {
    // The static is filled on the first call. A missing bundle, resource or file gives an empty
    // index, which then stays empty until the program ends, and every search finds nothing.
    static const std::vector<SearchResult> index = [] {
        const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
        const std::string path = bundle ? bundle->pathForResource("DravikHelp", "xml") : std::string();
        const std::optional<std::string> bytes = path.empty() ? std::nullopt : zuv::readFileBytes(path);
        return bytes ? readSearchIndex(*bytes) : std::vector<SearchResult>();
    }();
    return index;
}

// For a bundle at /opt/suite/Dravik the handbook is looked for in /opt/suite; without a bundle, in
// the current directory. The path is only built here; searchPerform checks that the file exists.
QString AutomatorChannelWindowSearch::searchPDF() {
    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    const std::filesystem::path folder =
        bundle ? std::filesystem::path(bundle->path()).parent_path() : std::filesystem::current_path();
    return QString::fromStdString((folder / "Astrel and Borvel Administrator's Handbook.pdf").string());
}

// Must run once the window's tabs and tables exist, since their controls are collected below, and
// before the other search methods, which use the field, panel, menu and overlay without testing
// them for null.
void AutomatorChannelWindowSearch::searchInit() {
    // The field at the toolbar's end.
    auto *toolbar = window_.findChild<QToolBar *>("toolbar");
    if (!toolbar) toolbar = window_.addToolBar("Toolbar");
    // The expanding empty widget takes up the free width and so pushes the field to the toolbar's
    // right end.
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    searchField_ = new QLineEdit;
    searchField_->setObjectName("searchField");
    searchField_->setPlaceholderText("Search Settings");
    searchField_->setClearButtonEnabled(true);
    searchField_->setFocusPolicy(Qt::ClickFocus); // the window opens without a cursor blinking in it
    searchField_->setFixedWidth(220);
    // Typing, the clear button and a clear() from code all arrive here, so searchHelp is the one
    // place that reacts to the text.
    connect(searchField_, &QLineEdit::textChanged, this, [this] { searchHelp(); });
    toolbar->addWidget(searchField_);

    searchPanel_ = new AutomatorSearchPanel(&window_);
    // A click into the field shows the suggestions of its text again.
    searchField_->installEventFilter(this);
    searchMenu_ = &searchPanel_->menu();
    // The menu reports back through these two callbacks: a chosen entry opens the handbook, a
    // highlighted one moves the overlay.
    searchMenu_->action = [this](const SearchResult &result) { searchPerform(result); };
    searchMenu_->highlightedResult = [this](const SearchResult &result) { searchMenuHighlightedResult(result); };

    // The overlay lies over the window's content, which becomes a plain view holding what was there.
    QWidget *previous = window_.takeCentralWidget();
    auto *content = new QWidget;
    content->setObjectName("contentView");
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    if (previous) layout->addWidget(previous);
    window_.setCentralWidget(content);
    // The overlay is a child of the content but not in its layout, so the layout gives it no space
    // of its own. Raising it puts it above the sibling that holds the controls.
    searchOverlay_ = new AutomatorSearchOverlay(content);
    searchOverlay_->raise();

    // The controls the help index may point at, by their outlet keys.
    const AutomatorChannelWindowController &c = window_;
    const AutomatorChannelWindowWorkflows::WorkflowsPanel &w = c.workflowsTab().workflowsPanel();
    const AutomatorChannelWindowGeneral &advanced = c.generalTab();
    const AutomatorChannelWindowGeneral::GeneralSettings &general = advanced.generalSettings();
    QWidget *const outlets[] = {
        &c.settingsTabs(),                             // 1: the settings tabs
        &c.channelTable(),                             // 2
        &c.tracksTable(),                              // 3
        &c.channelRepositoryTable(),                   // 4
        &c.decodingTable(),                            // 5
        &c.channelUsersTable(),                        // 6
        &c.clientsTab().clientRegisteredTable(),       // 7
        &c.clientsTab().clientOnlyRegisteredClients(), // 8
        &c.clientsTab().clientAddRegisteredButton(),   // 9
        general.watchFolder,                           // 10
        general.watchFolderBackup,                     // 11
        general.backup,                                // 12
        general.gapPlaylist,                           // 13
        general.gapMovie,                              // 14
        general.customScript,                          // 15
        general.redundancy,                            // 16
        general.checkDurations,                        // 17
        general.resync,                                // 18
        general.lookAhead,                             // 19
        general.timeModel,                             // 20
        &advanced.restartDriftEnable(),                // 21
        &advanced.restartReconnectEnable(),            // 22
        &advanced.masterTimecodeOffsetEnable(),        // 23
        &c.workflowsOutline(),                         // 24
        w.add,                                         // 25
        w.serverEnabled,                               // 26
        w.serverPort,                                  // 27
        w.verboseLogging,                              // 28
        w.outputPortsTable,                            // 29
    };
    // Keys follow the position in the list: the first widget is highlight1 and the last,
    // outputPortsTable, is highlight29. Inserting or moving an entry shifts the keys after it away
    // from what the help index names, so the order must be kept.
    int key = 1;
    for (QWidget *widget : outlets)
        searchOverlay_->setOutlet(QString("highlight%1").arg(key++), widget);
    // The pages of the tabs without controls of their own yet: the events and the newsroom gateway.
    for (const AutomatorChannelWindowController::TabView &tab : window_.tabViews())
        if (tab.identifier == "events" || tab.identifier == "mos")
            searchOverlay_->setOutlet(QString("highlight%1").arg(key++), tab.page);
    // The field is still empty here, so this goes to searchEnd and puts the overlay and the index
    // into their resting state.
    searchHelp();
}

// Rebuilds the matches from the whole index at each change of the text, then places and shows the
// panel. Without a match the panel still shows, with an empty result list.
void AutomatorChannelWindowSearch::searchHelp() {
    const QString text = searchField_->text();
    if (text.isEmpty()) return searchEnd();
    searchResults_.clear();
    for (const SearchResult &result : searchIndex())
        if (result->matchesSearch(text)) searchResults_.push_back(result);
    // The menu gets the new results before its natural height is read for the panel's geometry
    // below.
    searchMenu_->setSearchResults(searchResults_);
    // Under the field, 2 points below it, as wide as it.
    const QPoint fieldBottomLeft = searchField_->mapToGlobal(QPoint(0, searchField_->height()));
    searchPanel_->setGeometry(fieldBottomLeft.x(), fieldBottomLeft.y() + 2, searchField_->width(),
                              int(searchMenu_->naturalHeight()));
    // Further typing only refreshes a visible panel; showing it and installing the application
    // filter happen once per opening, and searchHideMenu undoes both.
    if (!searchPanel_->isVisible()) {
        searchPanel_->show();
        searchPanel_->raise();
        // While it shows, Escape and a click anywhere but the field and the panel end the search.
        qApp->installEventFilter(this);
    }
    searchOverlay_->setSearchActive(true);
}

// Leaves searchResults_ and the field's text alone, so a later click into the field can bring the
// suggestions back. It also runs when no search is active, as at the end of searchInit.
void AutomatorChannelWindowSearch::searchEnd() {
    searchHideMenu();
    searchOverlay_->setSearchActive(false);
    searchOverlay_->setCurrentSearchResult(nullptr);
    for (const SearchResult &result : searchIndex())
        result->selected = false;
}

// Used alone by searchPerform, this closes the suggestions but leaves the overlay as it is;
// searchEnd goes on to remove the dimming. Removing a filter that is not installed does nothing,
// so repeated calls are harmless.
void AutomatorChannelWindowSearch::searchHideMenu() {
    qApp->removeEventFilter(this);
    if (searchPanel_->isVisible()) searchPanel_->hide();
}

// Serves two installations: the one on the field stays for good and reopens the suggestions, while
// the one on the application lasts as long as the panel shows and ends the search.
bool AutomatorChannelWindowSearch::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (watched == searchField_ && type == QEvent::MouseButtonPress && !searchPanel_->isVisible() &&
        !searchField_->text().isEmpty())
        searchHelp();
    // The application filter also sees events of objects that are not widgets, such as native
    // window objects, and the cast below is valid only for widgets.
    if (!searchPanel_->isVisible() || !watched->isWidgetType()) return false;
    QWidget *widget = static_cast<QWidget *>(watched);
    // Escape is taken only in this window and the panel, so a dialog open elsewhere keeps its own
    // Escape key.
    if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        (widget->window() == &window_ || widget->window() == searchPanel_)) {
        // Escape empties the field, as it does in a search field; that ends the search.
        searchField_->clear();
        // Clearing the text has already run searchHelp and, through it, searchEnd. The key press
        // is consumed so that it does nothing else in the window.
        return true;
    }
    // The click goes on to what it is on: the search ends with its text kept.
    if (type == QEvent::MouseButtonPress && widget != searchField_ && !searchField_->isAncestorOf(widget) &&
        widget->window() != searchPanel_)
        searchEnd();
    // Returning false lets the event travel on, so a click that ends the search still presses the
    // button or selects the row under it.
    return false;
}

void AutomatorChannelWindowSearch::searchMenuHighlightedResult(const SearchResult &result) {
    searchOverlay_->setCurrentSearchResult(result);
}

// Builds an argument vector rather than a command line, so no quoting is needed for the file name.
QStringList AutomatorChannelWindowSearch::handbookViewerCommand(const QString &setting, const QString &file,
                                                                int page) {
    // A setting that is empty or holds only spaces counts as not set.
    if (setting.trimmed().isEmpty()) {
        // The desktop's opener with the file's URL at the page.
        QUrl url = QUrl::fromLocalFile(file);
        url.setFragment(QString("page=%1").arg(page));
        // Full encoding turns the spaces of the handbook's name into %20, and page 12 ends the URL
        // with #page=12.
        return {"xdg-open", url.toString(QUrl::FullyEncoded)};
    }
    // The setting is split before the placeholders are filled in, so a path with spaces stays one
    // argument. "viewer -p %p %f" at page 12 gives viewer, -p, 12 and the whole path.
    QStringList command = QProcess::splitCommand(setting);
    for (QString &argument : command)
        argument.replace("%f", file).replace("%p", QString::number(page));
    return command;
}

// A null result opens nothing and just closes the suggestions. Failures are logged without a
// message to the user, and the suggestions close in that case too.
void AutomatorChannelWindowSearch::searchPerform(const SearchResult &result) {
    if (result) {
        // The index gives printed page numbers; the file has six leading pages.
        const int page = int(result->helpPage) - 6;
        const QStringList command = handbookViewerCommand(
            QString::fromStdString(zuv::UserDefaults::standard().string(HandbookViewerKey)), searchPDF(), page);
        QString error;
        // The first failing check gives the message. The empty command has to be ruled out before
        // first() is called on it, and the file is checked before a viewer is started that could
        // not show it.
        if (command.isEmpty())
            error = "no viewer";
        else if (!std::filesystem::exists(searchPDF().toStdString()))
            error = "no handbook at " + searchPDF();
        else if (!QProcess::startDetached(command.first(), command.mid(1)))
            error = "cannot start " + command.first();
        if (!error.isEmpty()) ZUVCSLogLevel(kZUVLogError, "Help script error: %s", error.toUtf8().constData());
    }
    searchHideMenu();
}

// ---- screenshots of the search ----

void AutomatorChannelWindowSearch::takeSearchScreenshots(const QString &word, const std::string &file,
                                                         const std::string &clearedFile) {
    using dravik::screenshots::grabScreenUnder;
    using dravik::screenshots::whenReady;
    // The window handle is null until the native window has been created, so it is tested before
    // asking whether the window is exposed.
    auto exposed = [this] { return window_.windowHandle() && window_.windowHandle()->isExposed(); };
    // Each step waits for a condition before the next begins, since showing, painting and dimming
    // need the event loop to run in between. The nested callbacks therefore copy the word and file
    // names they need later.
    whenReady(this, exposed, [this, word, file, clearedFile] {
        for (const QChar c : word) {
            // The key code is 0 because the field inserts the event's text. Each character changes
            // the text and so runs searchHelp, as real typing does.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(searchField_, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(searchField_, &release);
        }
        // Needs at least one match, because the next step takes the front result; a word that
        // matches nothing never meets this condition.
        auto shown = [this] {
            return searchPanel_->windowHandle() && searchPanel_->windowHandle()->isExposed() && !searchResults_.empty();
        };
        whenReady(this, shown, [this, file, clearedFile] {
            // The entry's rectangle is in the menu's coordinates, so the same point serves as the
            // local position and is mapped through the menu for the global one.
            const QPoint at = searchResults_.front()->rect.center().toPoint();
            QMouseEvent move(QEvent::MouseMove, at, searchMenu_->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(searchMenu_, &move);
            // A current result shows that the mouse move reached the overlay; equal dimming values
            // show that the fade has finished.
            auto dimmed = [this] {
                return searchOverlay_->currentSearchResult() &&
                       searchOverlay_->dimming() == searchOverlay_->targetDimming();
            };
            whenReady(this, dimmed, [this, file, clearedFile] {
                const bool first = grabScreenUnder(window_, file);
                // Dismissed as the user does, by Escape.
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // The event passes through the application's filter, so eventFilter clears the
                // field and ends the search before this call returns; only the fading out is left
                // to wait for.
                QCoreApplication::sendEvent(searchField_, &escape);
                whenReady(
                    this, [this] { return searchOverlay_->dimming() == 0 && !searchPanel_->isVisible(); },
                    [this, first, clearedFile] {
                        // An empty second file name means that no second picture is wanted, and
                        // counts as success.
                        const bool second = clearedFile.empty() || grabScreenUnder(window_, clearedFile);
                        QCoreApplication::exit(first && second ? 0 : 1);
                    });
            });
        });
    });
}
