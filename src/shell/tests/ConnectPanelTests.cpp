// The connect panel's channel list: the add row, the editing rules, the
// delegate's messages, Escape and the close box, and the reachability probes
// over loopback; its keyboard: the Tab stops and their focus rings, Return
// and Escape from the fields.
#include "network/tests/support/NetworkTestSupport.h"
#include "shell/ZUVConnectPanel.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/gui/ZUVKeyboardFocus.h"
#include "guikit/ZUVTableHeaderCell.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>


#include <gtest/gtest.h>

namespace {

// Keeps the delegate's messages as text in the order they arrive, so one comparison checks which
// came, how many and in what order.
struct Recorder : ZUVConnectPanelDelegate {
    std::vector<std::string> messages;
    void quitConnectPanel(ZUVConnectPanel &) override { messages.push_back("quit"); }
    void connectConnectPanel(ZUVConnectPanel &) override { messages.push_back("connect"); }
    void cancelConnectPanel(ZUVConnectPanel &) override { messages.push_back("cancel"); }
    void connectPanelDidAddFixChannel(ZUVConnectPanel &, const ZUVConnectPanelChannel::Ptr &channel) override {
        messages.push_back("add " + channel->name());
    }
    void connectPanelDidRemoveFixChannel(ZUVConnectPanel &, const ZUVConnectPanelChannel::Ptr &channel) override {
        messages.push_back("remove " + channel->name());
    }
    void connectPanelDidChangePropertyOfChannel(ZUVConnectPanel &, int property,
                                                const ZUVConnectPanelChannel::Ptr &channel,
                                                const zuv::Value &) override {
        // The property is recorded as its bare number. In the tests below, 1 comes from an edit of
        // "active", 3 from "hostName" and 4 from "port". The value passed along is not recorded.
        messages.push_back("change " + std::to_string(property) + " " + channel->name());
    }
};

struct PanelFixture {
    // Declared before the panel, which holds a pointer to it, so the recorder is still there while
    // the panel is being destroyed.
    Recorder recorder;
    ZUVConnectPanel panel;
    explicit PanelFixture(ZUVConnectPanel::ChannelList channels = {}) {
        panel.setDelegate(&recorder);
        // The delegate is already set here, yet handing over a list is not announced: the tests
        // expect messages for later edits only.
        panel.setFixChannels(std::move(channels));
        panel.show();
    }
    zuv::gui::TableDataSourceModel &model() { return panel.fixChannelsModel(); }
    void edit(int row, const char *column, const QVariant &value) {
        // A refused value leaves the cell as it was, so tests read the cell again with shown() to
        // learn what became of an edit.
        model().setData(model().index(row, model().columnWithIdentifier(column)), value, Qt::EditRole);
    }
    QString shown(int row, const char *column) {
        return model().index(row, model().columnWithIdentifier(column)).data(Qt::DisplayRole).toString();
    }
};

QString localized(const char *key) { return QString::fromStdString(ZUVGUIResources::localizedString(key)); }

} // namespace

TEST(ConnectPanelListTest, AnEmptyListShowsTheAddRow) {
    PanelFixture f;
    // The add row is a row of the model, so the row count is one more than the number of channels.
    EXPECT_EQ(f.model().rowCount(), 1);
    EXPECT_EQ(f.shown(0, "name"), localized("!DOUBLE_CLICK_ADD_CHANNEL"));
    EXPECT_EQ(f.shown(0, "hostName"), "");
    // Typed names are numbered while taken.
    f.edit(0, "name", "Studio");
    // Each name typed into the add row turns it into a channel's row and puts a new add row below,
    // so the same edit moves down from row 0 to 1 to 2.
    f.edit(1, "name", "Studio");
    f.edit(2, "name", "Studio");
    EXPECT_EQ(f.shown(2, "name"), "Studio 3");
    // Three channels and the add row. The channels have no host or port yet, but they take up rows
    // all the same.
    EXPECT_EQ(f.model().rowCount(), 4);
}

TEST(ConnectPanelListTest, EditsThatBreakARuleAreIgnored) {
    PanelFixture f({ZUVConnectPanelChannel::create("One", "alpha", 5520, true),
                    ZUVConnectPanelChannel::create("Two", "beta", 5520, true)});
    // Both channels use port 5520, so this edit would make two channels with the address
    // alpha:5520. It is refused and the old host stays.
    f.edit(1, "hostName", "alpha");
    EXPECT_EQ(f.shown(1, "hostName"), "beta");
    // On port 5521 the address alpha:5521 is not taken, and the same host name is accepted. The
    // rule is about host and port together, not about the host alone.
    f.edit(1, "port", "5521");
    f.edit(1, "hostName", "alpha");
    EXPECT_EQ(f.shown(1, "hostName"), "alpha");
    // Two values below the range, one that is no number, and one above 65535.
    for (const char *port : {"0", "-3", "abc", "70000"}) {
        f.edit(0, "port", port);
        EXPECT_EQ(f.shown(0, "port"), "5520") << port;
    }
    // Renaming a channel to a name in use is refused, unlike a name typed into the add row, which
    // gets a number. An empty name is refused as well.
    f.edit(0, "name", "Two");
    f.edit(0, "name", "");
    EXPECT_EQ(f.shown(0, "name"), "One");
    // Only the two accepted edits were announced, the port first and then the host. Refused ones
    // leave no trace with the delegate.
    EXPECT_EQ(f.recorder.messages, (std::vector<std::string>{"change 4 Two", "change 3 Two"}));
    f.panel.closeSettings();
}

TEST(ConnectPanelListTest, NewChannelIsAnnouncedWhenCompleteOrDropped) {
    PanelFixture f;
    f.panel.setConnectionCheckTimeout(0.3);
    f.panel.showSettings();
    // A name without a host and port is an incomplete channel. Closing the list drops it, and
    // since it was never announced, its end is not announced either.
    f.edit(0, "name", "Half");
    f.panel.closeSettings();
    EXPECT_TRUE(f.panel.fixChannels().empty());
    EXPECT_TRUE(f.recorder.messages.empty());

    f.panel.showSettings();
    f.edit(0, "name", "Studio");
    f.edit(0, "hostName", "127.0.0.1");
    EXPECT_TRUE(f.recorder.messages.empty());
    // The incomplete channel is already in the panel's list, but the delegate has not heard of it
    // and no probe has been started for it.
    const ZUVConnectPanelChannel::Ptr channel = f.panel.fixChannels()[0];
    EXPECT_EQ(f.panel.connectionCheckerForChannel(channel), nullptr);
    // The last missing value completes the channel, which starts its probe at once. The status is
    // read before any event is handled, so it still shows the connecting text.
    f.edit(0, "port", zuv::test::closedLoopbackPort());
    EXPECT_NE(f.panel.connectionCheckerForChannel(channel), nullptr);
    EXPECT_EQ(f.shown(0, "status"), localized("!CONNECTING"));
    f.edit(0, "active", false);
    // The port edit that completed the channel is reported as "add" and not as a change as well.
    // From then on edits are reported one by one.
    EXPECT_EQ(f.recorder.messages, (std::vector<std::string>{"add Studio", "change 1 Studio"}));
    f.panel.closeSettings();
    EXPECT_EQ(f.panel.fixChannels().size(), 1u);
}

TEST(ConnectPanelListTest, EscapeAndTheCloseBox) {
    PanelFixture f({ZUVConnectPanelChannel::create("One", "127.0.0.1", zuv::test::closedLoopbackPort(), true)});
    f.panel.showSettings();
    EXPECT_TRUE(f.panel.isShowingSettings());
    // On the list page Escape only goes back to the connect page and the delegate hears nothing.
    // On the connect page it does what the other button does at that moment.
    QTest::keyClick(f.panel.window(), Qt::Key_Escape);
    EXPECT_FALSE(f.panel.isShowingSettings());
    EXPECT_EQ(f.panel.window()->windowTitle(), localized("!CONNECT_TO_CHANNEL"));
    EXPECT_TRUE(f.recorder.messages.empty());
    QTest::keyClick(f.panel.window(), Qt::Key_Escape);
    f.panel.setOtherButtonType(ZUVConnectPanel::kCancelButton);
    QTest::keyClick(f.panel.window(), Qt::Key_Escape);
    // The close box also stands for the other button, which is Cancel by now. The window stays
    // open; the panel leaves the decision to its delegate.
    f.panel.window()->close();
    EXPECT_TRUE(f.panel.window()->isVisible());
    // One message from each of the last three actions: Escape with Quit, Escape with Cancel, and
    // the close box with Cancel.
    EXPECT_EQ(f.recorder.messages, (std::vector<std::string>{"quit", "cancel", "cancel"}));
}

TEST(ConnectPanelListTest, ProbesShowWhetherChannelsCanBeReached) {
    zuv::test::Listener listening;
    // Its queue has no room left, so a connection to it is neither accepted nor refused and the
    // probe runs into its timeout.
    zuv::test::FullListener full;
    PanelFixture f({ZUVConnectPanelChannel::create("Up", "127.0.0.1", listening.port(), true),
                    ZUVConnectPanelChannel::create("Closed", "127.0.0.1", zuv::test::closedLoopbackPort(), true),
                    ZUVConnectPanelChannel::create("Full", "127.0.0.1", full.port(), true)});
    // Long enough for the listening channel's answer on a loaded machine (a
    // sanitizer build among other tests); the full queue still times out.
    f.panel.setConnectionCheckTimeout(3.0);
    f.panel.showSettings();
    // The wait does not ask about row 0. Row 2 changes only when its 3 seconds are up, which gives
    // the listening channel the same time to answer.
    ASSERT_TRUE(zuv::test::runMainUntil([&] {
        return f.shown(2, "status") != localized("!CONNECTING") && f.shown(1, "status") != localized("!CONNECTING");
    }));
    EXPECT_EQ(f.shown(0, "status"), localized("!CONNECTED"));
    EXPECT_EQ(f.shown(1, "status"), localized("!NOT_CONNECTED"));
    EXPECT_EQ(f.shown(2, "status"), localized("!TIMEOUT"));

    // Closed while probes run: the statuses stay and nothing more arrives. The
    // page turn takes 0.75 s; the queue-full probe would time out well after.
    f.panel.setConnectionCheckTimeout(2.0);
    // Showing the list again starts new probes, and the statuses go back to the connecting text.
    // Closing it right away catches them before they have answered.
    f.panel.showSettings();
    f.panel.closeSettings();
    EXPECT_EQ(f.shown(2, "status"), localized("!CONNECTING"));
    std::vector<QString> shown;
    for (int row = 0; row < 3; ++row) shown.push_back(f.shown(row, "status"));
    // Longer than the 2 seconds of the probes' timeout. A probe that had gone on after the closing
    // would have changed the third row to the timeout text by now.
    zuv::test::runMainFor(2.5);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(f.shown(row, "status"), shown[size_t(row)]) << row;
}

TEST(ConnectPanelListTest, ThePanelIsTheKitsWindowWithTwoPages) {
    PanelFixture f({ZUVConnectPanelChannel::create("One", "alpha", 5520, false)});
    auto *window = qobject_cast<ZUVConnectPanelWindow *>(f.panel.window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), localized("!CONNECT_TO_CHANNEL"));
    for (QWidget *control : std::initializer_list<QWidget *>{f.panel.connectPopup(), f.panel.connectButton(),
                                                             f.panel.otherButton(), f.panel.statusText(),
                                                             f.panel.userField(), f.panel.passwordField()}) {
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible());
    }
    EXPECT_EQ(f.panel.otherButton()->label(), localized("!QUIT"));
    f.panel.setOtherButtonType(ZUVConnectPanel::kCancelButton);
    EXPECT_EQ(f.panel.otherButton()->label(), localized("!CANCEL"));
    f.panel.setStatus("Refused", 4);
    EXPECT_EQ(f.panel.statusText()->textColor(), 4u);
    EXPECT_EQ(f.panel.status(), "Refused");

    // The list: a kit table in a kit scroll view, five columns, the last "status".
    ZUVTableView *table = f.panel.fixChannelsTable();
    ASSERT_NE(table, nullptr);
    // One widget stands between the two: the table's parent is the part of the scroll view that
    // shows its content, and the scroll view is the parent of that.
    EXPECT_EQ(table->parentWidget()->parentWidget(), f.panel.fixChannelsScrollView());
    EXPECT_EQ(f.model().columnCount(), 5);
    EXPECT_EQ(f.model().columnWithIdentifier("status"), 4);
    // The table exists from the start but stays hidden until its page is shown. The two pages take
    // turns, so the user field is hidden while the table is visible.
    EXPECT_FALSE(table->isVisible());
    f.panel.showSettings();
    EXPECT_TRUE(table->isVisible());
    EXPECT_FALSE(f.panel.userField()->isVisible());
    EXPECT_EQ(window->windowTitle(), localized("!MANAGE_CHANNEL_CONNECTIONS"));

    // The active column is a check box; the add row's is transparent and only its name takes input.
    const int active = f.model().columnWithIdentifier("active");
    EXPECT_EQ(f.model().index(0, active).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(f.model().flags(f.model().index(0, active)) & Qt::ItemIsUserCheckable);
    // A check box is set through its own role and not through the edit role. It follows the same
    // path to the channel and is announced as property 1.
    f.model().setData(f.model().index(0, active), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(f.panel.fixChannels()[0]->isActive());
    EXPECT_EQ(f.recorder.messages, std::vector<std::string>{"change 1 One"});
    // Row 0 is the one channel and row 1 the add row below it, where only the name cell stays
    // enabled.
    struct Cell {
        int row;
        const char *column;
        bool enabled, checkBox;
    } cells[] = {{0, "active", true, true}, {0, "status", true, false}, {1, "active", false, false},
                 {1, "name", true, false},  {1, "port", false, false}};
    for (const Cell &c : cells) {
        QStyleOptionViewItem cell;
        // The option starts out enabled and with a check box, so the cells that should have
        // neither pass only if willDisplayCell takes them away.
        cell.state = QStyle::State_Enabled;
        cell.features = QStyleOptionViewItem::HasCheckIndicator;
        f.panel.willDisplayCell(cell, *f.model().tableColumn(f.model().columnWithIdentifier(c.column)), c.row);
        EXPECT_EQ(bool(cell.state & QStyle::State_Enabled), c.enabled) << c.row << c.column;
        // The check box flag is compared for the "active" column alone; the value given for the
        // other columns is not looked at.
        if (std::string(c.column) == "active")
            EXPECT_EQ(bool(cell.features & QStyleOptionViewItem::HasCheckIndicator), c.checkBox) << c.row;
    }
    f.panel.closeSettings();
    EXPECT_TRUE(f.panel.userField()->isVisible());
}

TEST(ConnectPanelListTest, EveryColumnAndTextShowsOrIsReachedByScrolling) {
    struct Case {
        const char *what;
        ZUVConnectPanel::ChannelList channels;
        bool scrolls;
    } cases[] = {
        {"empty list", {}, false},
        {"three channels",
         {ZUVConnectPanelChannel::create("Studio", "127.0.0.1", 5519, true),
          ZUVConnectPanelChannel::create("Backup", "10.20.30.40", 65535, false),
          ZUVConnectPanelChannel::create("Remote", "", 0, true)},
         false},
        {"a long host name",
         {ZUVConnectPanelChannel::create("Main studio playout", "playout-backup.studio-two.example.org", 5519, true)},
         true},
    };
    // Not const, because the channels are moved out of the case into the panel.
    for (Case &c : cases) {
        PanelFixture f(std::move(c.channels));
        f.panel.setConnectionCheckTimeout(0.3);
        f.panel.showSettings();
        ZUVTableView *table = f.panel.fixChannelsTable();
        // The column widths and the scroll bar are read below, so pending layout work has to be
        // done first.
        QApplication::processEvents();
        QHeaderView *header = table->horizontalHeader();
        const int visible = table->viewport()->width();
        const QScrollBar *sideways = table->horizontalScrollBar();
        int end = 0;
        for (int column = 0; column < f.model().columnCount(); ++column) {
            ASSERT_FALSE(header->isSectionHidden(column)) << c.what << " " << column;
            // Each cell's text (the add row's hint among them) and the title fit the column.
            EXPECT_LE(static_cast<const QAbstractItemView *>(table)->sizeHintForColumn(column), header->sectionSize(column))
                << c.what << " " << column;
            const auto *title = dynamic_cast<const ZUVTableHeaderCell *>(
                f.model().tableColumns()[size_t(column)]->headerCell().get());
            ASSERT_NE(title, nullptr);
            // The title needs its own check, since the size hint of a column covers its cells and
            // not its header. The offset in front of the text counts towards the width.
            EXPECT_LE(title->textOffset() + QFontMetricsF(title->font).horizontalAdvance(title->title),
                      header->sectionSize(column))
                << c.what << " " << column;
            // Section positions count from the start of the content and not of the viewport, so
            // end is the full width of the columns wherever the table is scrolled to.
            end = std::max(end, header->sectionPosition(column) + header->sectionSize(column));
        }
        // The add row's hint shows whole, over the row's empty cells after the name.
        const QModelIndex hint = f.model().index(f.model().rowCount() - 1, f.model().columnWithIdentifier("name"));
        // The hint is longer than the name column needs to be. Its visual rectangle covers the
        // empty cells beside it as well, and that is the width the delegate's text must fit.
        EXPECT_LE(table->itemDelegateForIndex(hint)->sizeHint(QStyleOptionViewItem(), hint).width(),
                  table->visualRect(hint).width())
            << c.what;
        // The columns end inside the table, or the table scrolls sideways to their end.
        EXPECT_EQ(end > visible, c.scrolls) << c.what << " " << end << " " << visible;
        if (end > visible) {
            EXPECT_TRUE(sideways->isVisible()) << c.what;
            // The scroll bar has to reach the last pixel and no further. With columns ending at
            // 900 in a viewport of 700, its maximum would be 200.
            EXPECT_EQ(sideways->maximum(), end - visible) << c.what;
        }
        f.panel.closeSettings();
    }
}

namespace {

// The panel shown, its window active and the user field focused, as the
// panel opens.
struct ActivePanel : PanelFixture {
    ActivePanel() {
        // QApplication::focusWidget() answers only for the active window, so the keyboard tests
        // need the window active before they send a key.
        QApplication::setActiveWindow(panel.window());
        // A constructor cannot use ASSERT, which returns from the function, so a window that fails
        // to become active is reported here and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.window()));
    }
};

// The ring's colour at the middle of the widget's top and left edges, in its picture.
bool ringShowsIn(QWidget &widget) {
    const QRgb ring = ZUVGUIResources::keyboardFocusColor().rgba();
    // The widget is drawn into a picture of its own, so other windows do not matter. Both points
    // lie on the outermost row or column of pixels and must have exactly the ring's colour.
    const QImage picture = widget.grab().toImage();
    return picture.pixel(picture.width() / 2, 0) == ring && picture.pixel(0, picture.height() / 2) == ring;
}

} // namespace

TEST(ConnectPanelKeyboardTest, TabGoesUserPasswordChannelConnectAndEveryStopShowsItsRing) {
    ActivePanel f;
    ZUVConnectPanel &p = f.panel;
    // Every Tab below goes to the widget that has the focus, so a wrong start would shift all the
    // stops that follow.
    ASSERT_EQ(QApplication::focusWidget(), p.userField());
    EXPECT_TRUE(ringShowsIn(*p.userField())) << "the user field shows the focus the panel opens with";
    struct Stop {
        QWidget *widget;
        const char *name;
    } const stops[] = {{p.passwordField(), "password"}, {p.connectPopup(), "channel"}, {p.connectButton(), "Connect"},
                       {p.otherButton(), "Quit"},       {p.settingsButton(), "Channels"}, {p.userField(), "user"}};
    // Remembers the stop just left, so that each step also shows that the ring has moved on and
    // was not merely added.
    QWidget *previous = p.userField();
    for (const Stop &stop : stops) {
        // Six presses go through the other five stops and end at the user field again, which shows
        // that the order is a closed circle.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), stop.widget) << stop.name;
        EXPECT_TRUE(zuv::gui::showsFocusRing(*stop.widget)) << stop.name;
        EXPECT_TRUE(ringShowsIn(*stop.widget)) << stop.name;
        EXPECT_FALSE(ringShowsIn(*previous)) << "left behind by " << stop.name;
        previous = stop.widget;
    }
    // Back from the user field, the first stop, leads to the Channels button, which is the last
    // one before the circle closes.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), p.settingsButton());
    EXPECT_TRUE(ringShowsIn(*p.settingsButton()));
    // Moving the focus over the buttons must not press them.
    EXPECT_TRUE(f.recorder.messages.empty());
}

TEST(ConnectPanelKeyboardTest, AClickedButtonTakesTheFocusWithoutTheRing) {
    ActivePanel f;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // the window shows focus cues now
    QTest::mouseClick(f.panel.otherButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), f.panel.otherButton());
    // The button has the focus but no ring, although the window shows focus cues since the Tab.
    // The ring depends on how the focus was gained, not only on having it.
    EXPECT_FALSE(zuv::gui::showsFocusRing(*f.panel.otherButton()));
    EXPECT_FALSE(ringShowsIn(*f.panel.otherButton()));
    EXPECT_EQ(f.recorder.messages, std::vector<std::string>{"quit"});
}

TEST(ConnectPanelKeyboardTest, ReturnInAFieldConnectsAndEscapeQuitsOrCancels) {
    struct Case {
        const char *what;
        bool inPassword;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int otherButtonType;
        std::vector<std::string> messages;
    } const cases[] = {
        {"Return in the user field", false, Qt::Key_Return, Qt::NoModifier, ZUVConnectPanel::kQuitButton, {"connect"}},
        {"Enter in the user field", false, Qt::Key_Enter, Qt::KeypadModifier, ZUVConnectPanel::kQuitButton, {"connect"}},
        {"Return in the password field", true, Qt::Key_Return, Qt::NoModifier, ZUVConnectPanel::kQuitButton, {"connect"}},
        {"Shift+Return", false, Qt::Key_Return, Qt::ShiftModifier, ZUVConnectPanel::kQuitButton, {}},
        {"Escape in the user field", false, Qt::Key_Escape, Qt::NoModifier, ZUVConnectPanel::kQuitButton, {"quit"}},
        {"Escape while connecting", true, Qt::Key_Escape, Qt::NoModifier, ZUVConnectPanel::kCancelButton, {"cancel"}},
    };
    for (const Case &c : cases) {
        ActivePanel f;
        // The two fields need not have the same type, so one side is cast to give the conditional
        // expression a common one.
        QWidget *field = c.inPassword ? static_cast<QWidget *>(f.panel.passwordField()) : f.panel.userField();
        field->setFocus(Qt::MouseFocusReason);
        f.panel.setOtherButtonType(c.otherButtonType);
        // Text is typed first, so the key under test arrives at a field in the middle of being
        // edited.
        QTest::keyClicks(field, "operator");
        QTest::keyClick(field, c.key, c.modifiers);
        EXPECT_EQ(f.recorder.messages, c.messages) << c.what;
        // Connecting turns the Connect button off: Return presses nothing more.
        const bool connecting = c.messages == std::vector<std::string>{"connect"};
        EXPECT_EQ(f.panel.connectButton()->enabled(), !connecting) << c.what;
        if (!connecting) continue;
        // Sent to the window and not to the field, this would press the Connect button if it were
        // still on and add a second "connect".
        QTest::keyClick(f.panel.window(), Qt::Key_Return);
        EXPECT_EQ(f.recorder.messages, c.messages) << c.what;
    }
}

namespace {

// Qt's warnings while it lives; the messages of other kinds pass on as before.
class QtWarnings {
  public:
    QtWarnings() {
        // The list is static and keeps the messages of an earlier object, so it is emptied first.
        // The saved handler is shared too, so only one object may live at a time: a second one
        // would save handle() itself as the handler to pass messages on to.
        seen().clear();
        previous() = qInstallMessageHandler(&QtWarnings::handle);
    }
    ~QtWarnings() { qInstallMessageHandler(previous()); }
    // Static, because Qt takes a plain function as its message handler and such a function has no
    // object to store into.
    static std::vector<std::string> &seen() {
        static std::vector<std::string> messages;
        return messages;
    }

  private:
    static QtMessageHandler &previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        // Warnings and critical messages are kept here and not printed. The others go on to the
        // handler that was there before, if there was one.
        if (type == QtWarningMsg || type == QtCriticalMsg) seen().push_back(message.toStdString());
        else if (previous()) previous()(type, context, message);
    }
};

} // namespace

// The list's cells edited as the user edits them: a double click opens the
// cell's editor, the text is typed over the old one and Return ends the edit.
// A channel typed into the add row gets its host and port so; every cell then
// shows its text whole, and no editor has Qt warn on the way.
TEST(ConnectPanelKeyboardTest, CellsEditedInTheirEditorsShowTheirTextsWholeWithoutAQtWarning) {
    ActivePanel f;
    f.panel.setConnectionCheckTimeout(0.3);
    f.panel.showSettings();
    ZUVTableView *table = f.panel.fixChannelsTable();
    // Starts after the list page is open, so only warnings from the editing count.
    QtWarnings warnings;
    // A failed ASSERT leaves only this lambda. The calls are therefore wrapped in
    // ASSERT_NO_FATAL_FAILURE, which ends the test as well.
    const auto type = [&](int row, const char *column, const QString &text) {
        const QModelIndex cell = f.model().index(row, f.model().columnWithIdentifier(column));
        // The clicks go to the viewport at the cell's centre, so the cell must have been scrolled
        // into view first.
        table->scrollTo(cell);
        QApplication::processEvents();
        // A double click as the window system sends it: a click, then a press that is the double click.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        // The editor is found by the focus it takes on opening. It has to be a widget inside the
        // table; if the table itself still has the focus, no editor opened.
        QWidget *editor = QApplication::focusWidget();
        ASSERT_TRUE(editor && editor != table && table->isAncestorOf(editor)) << column << ": no editor opened";
        // Selects the old text, so that the typed text replaces it. Without this "52101" could be
        // added to "52100" in the last edit.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        // Once the editor is closed the focus may be on the table or outside it. Only some other
        // widget inside the table means that an editor is still open.
        EXPECT_FALSE(table->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != table)
            << column << ": the editor stayed open";
    };
    ASSERT_NO_FATAL_FAILURE(type(0, "name", "Studio"));
    ASSERT_NO_FATAL_FAILURE(type(0, "hostName", "127.0.0.1"));
    ASSERT_NO_FATAL_FAILURE(type(0, "port", "52100"));
    EXPECT_EQ(f.recorder.messages, std::vector<std::string>{"add Studio"});
    // The channel is complete by now, so this second edit of the port is an ordinary change and
    // adds "change 4 Studio" to the messages.
    ASSERT_NO_FATAL_FAILURE(type(0, "port", "52101"));
    EXPECT_EQ(f.shown(0, "port"), "52101");
    for (const char *column : {"name", "hostName", "port"}) {
        const int index = f.model().columnWithIdentifier(column);
        EXPECT_LE(static_cast<const QAbstractItemView *>(table)->sizeHintForColumn(index),
                  table->horizontalHeader()->sectionSize(index))
            << column;
    }
    EXPECT_EQ(f.recorder.messages, (std::vector<std::string>{"add Studio", "change 4 Studio"}));
    // The warnings are joined into one text, so that a failure shows what Qt said and not just
    // that the list was not empty.
    std::string all;
    for (const std::string &warning : QtWarnings::seen()) all += warning + "\n";
    EXPECT_TRUE(QtWarnings::seen().empty()) << all;
}
