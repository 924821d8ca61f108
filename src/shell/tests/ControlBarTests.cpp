// The control bar's status area and the skinned search field, offscreen.
#include "shell/CommonControlController.h"
#include "shell/TextSearchField.h"
#include "guikit/ZUVStretchedBitmap.h"
#include "guikit/ZUVTextField.h"
#include "guikit/ZUVTextLabel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// QImage's equality also compares pixel formats, so this helper and the next bring pictures to
// ARGB32 first; otherwise equal pixels stored in two formats could count as different.
QImage iconOf(const QLabel &view) {
    return view.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage same(const QImage &image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

QString textOf(const ZUVTextLabel &label) {
    return label.label().value_or("<none>");
}

// Sends one reading as a name followed by its value. The bar gets no direct call and has to pick
// the reading up from the project event, so it must exist before this runs.
void diagnostics(const std::string &name, double value) {
    ZUVProjectEvent::sendChannelDiagnosticsEvent(ZUVProjectEventArray{name, value});
}

} // namespace

TEST(ControlBar, BufferAndTemperatureLevels) {
    CommonControlController bar;
    // The level checks below compare pictures, so they would prove little if the OK icon looked
    // like another level's.
    ASSERT_NE(same(bar.iconOK()), same(bar.iconAlert()));
    ASSERT_NE(same(bar.iconOK()), same(bar.iconWarning()));
    ASSERT_NE(same(bar.iconOff()), same(bar.iconWarning()));
    struct Case {
        const char *name;
        double value;
        QString text;
        int icon; // 1 OK, 2 warning, 3 alert
    };
    // Each limit is tried at the value itself and just below it: for the buffer 0.5 ends the alert
    // and 0.9 reaches OK, for the temperature 85 begins the warning and 95 the alert. Numbers are
    // cut, not rounded: 0.495 is 49.5 percent and shows "49%", 94.9 shows "94°C".
    const Case cases[] = {{"buffer", 0.495, "49%", 3}, {"buffer", 0.5, "50%", 2}, {"buffer", 0.89, "89%", 2},
                          {"buffer", 0.9, "90%", 1},   {"temp", 84, "84°C", 1},   {"temp", 85, "85°C", 2},
                          {"temp", 94.9, "94°C", 2},   {"temp", 95, "95°C", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        diagnostics(c.name, c.value);
        const bool buffer = std::string(c.name) == "buffer";
        EXPECT_EQ(textOf(buffer ? *bar.bufferLabel() : *bar.temperatureLabel()), c.text);
        const QImage &expected = c.icon == 1 ? bar.iconOK() : c.icon == 2 ? bar.iconWarning() : bar.iconAlert();
        EXPECT_EQ(iconOf(buffer ? *bar.bufferIcon() : *bar.temperatureIcon()), same(expected));
    }
    // An integer value reads as well; another name changes nothing.
    ZUVProjectEvent::sendChannelDiagnosticsEvent(ZUVProjectEventArray{std::string("temp"), 61});
    EXPECT_EQ(textOf(*bar.temperatureLabel()), "61°C");
    diagnostics("fan", 0.1);
    EXPECT_EQ(textOf(*bar.bufferLabel()), "90%");
    EXPECT_EQ(textOf(*bar.temperatureLabel()), "61°C");

    // Diagnostics without an array, and a disconnection, reset both groups.
    ZUVProjectEvent::sendChannelDiagnosticsEvent(nullptr);
    EXPECT_EQ(textOf(*bar.bufferLabel()), "-");
    EXPECT_EQ(textOf(*bar.temperatureLabel()), "-");
    EXPECT_EQ(iconOf(*bar.bufferIcon()), same(bar.iconOff()));
    EXPECT_EQ(iconOf(*bar.temperatureIcon()), same(bar.iconOff()));
    // Puts a reading back first, so that the "-" after the disconnection can't be left over from
    // the reset above.
    diagnostics("buffer", 0.9);
    ZUVProjectEvent::sendChannelDisconnectedEvent();
    EXPECT_EQ(textOf(*bar.bufferLabel()), "-");
}

TEST(ControlBar, ConnectedLabelAndFailover) {
    CommonControlController bar;
    ZUVProjectEvent::sendChannelConnectedEvent("channel");
    // No window controller, so no live client: offline in the warning colour.
    EXPECT_EQ(textOf(*bar.connectedLabel()), "OFFLINE");
    EXPECT_EQ(bar.connectedLabel()->textColor(), 6u);
    EXPECT_EQ(bar.connectedLabel()->width(), 64);

    ZUVProjectEvent::sendChannelFailoverStatusEvent("master");
    // The role arrives in lower case and is shown in capitals. It also picks the colour number: 0
    // for master, 5 for backup, and for slave the same 6 as for OFFLINE.
    EXPECT_EQ(textOf(*bar.connectedLabel()), "MASTER");
    EXPECT_EQ(bar.connectedLabel()->textColor(), 0u);
    ZUVProjectEvent::sendChannelFailoverStatusEvent("slave");
    EXPECT_EQ(bar.connectedLabel()->textColor(), 6u);
    ZUVProjectEvent::sendChannelFailoverStatusEvent("backup");
    EXPECT_EQ(textOf(*bar.connectedLabel()), "BACKUP");
    EXPECT_EQ(bar.connectedLabel()->textColor(), 5u);
    // Once a role has come, the connection events keep showing it.
    ZUVProjectEvent::sendChannelConnectedEvent("channel");
    ZUVProjectEvent::sendScheduleTimeIsSyncedEvent(true);
    // The connected event alone gave OFFLINE at the start of the test, so BACKUP here shows that
    // the role outlasts both events.
    EXPECT_EQ(textOf(*bar.connectedLabel()), "BACKUP");
}

TEST(ControlBar, SlackSplitBetweenTheGroups) {
    CommonControlController bar;
    EXPECT_EQ(bar.naturalSize(), QSize(381, 22));
    struct Case {
        int width, buffer, temperature;
    };
    // The temperature group moves with the full change in width, its title at width - 158. The
    // buffer group moves with half of it, a half pixel rounded up: from 357 to 358 its title goes
    // from 92 to 93, at 359 it stays at 93, and at 381 it has gained 24 / 2 = 12 and stands at
    // 104.
    for (const Case c : {Case{357, 92, 199}, Case{358, 93, 200}, Case{359, 93, 201}, Case{381, 104, 223}}) {
        SCOPED_TRACE(c.width);
        bar.setFrame(QRect(5, 2, c.width, 22));
        EXPECT_EQ(bar.bufferTitle()->x(), c.buffer);
        EXPECT_EQ(bar.bufferIcon()->x(), c.buffer + 45);
        EXPECT_EQ(bar.bufferLabel()->x(), c.buffer + 73);
        EXPECT_EQ(bar.temperatureTitle()->x(), c.temperature);
        EXPECT_EQ(bar.temperatureIcon()->x(), c.temperature + 88);
        EXPECT_EQ(bar.temperatureLabel()->x(), c.temperature + 116);
        EXPECT_EQ(bar.engineStatus()->geometry(), QRect(5, 2, c.width, 22));
    }
    QWidget view;
    view.setGeometry(0, 7, 30, 10);
    // The free width is halved, then the rectangle's left edge and the shift are added: 10 + (100
    // - 30) / 2 + 3 = 48. The rectangle's y is ignored, so the view keeps its own 7.
    CommonControlController::centerControl(view, QRect(10, 0, 100, 20), 3);
    EXPECT_EQ(view.geometry(), QRect(48, 7, 30, 10));
    CommonControlController::sizeControl(view, QRect(10, 0, 100, 20), 50, false);
    EXPECT_EQ(view.geometry(), QRect(60, 7, 30, 10));
    CommonControlController::sizeControl(view, QRect(10, 0, 100, 20), 50, true);
    EXPECT_EQ(view.geometry(), QRect(20, 7, 30, 10));
}

namespace {

struct SearchRecorder : TextSearchFieldDelegate {
    std::vector<std::optional<QString>> searches;
    std::vector<QPointF> iconClicks;
    int entered = 0;
    void searchFieldSetSearch(TextSearchField &, const std::optional<QString> &search) override {
        searches.push_back(search);
    }
    void searchFieldSelectSearchFieldAtPoint(TextSearchField &, const QPointF &point) override {
        iconClicks.push_back(point);
    }
    void searchFieldDidEnter(TextSearchField &) override { ++entered; }
};

} // namespace

TEST(TextSearchField, TypingCancellingAndWaiting) {
    QWidget window;
    TextSearchField field(&window);
    field.resize(200, 23);
    window.show();
    SearchRecorder recorder;
    field.setDelegate(&recorder);
    ASSERT_TRUE(field.backgroundImage());
    ASSERT_TRUE(field.backgroundActiveImage());
    ASSERT_NE(field.backgroundImage(), field.backgroundActiveImage());
    EXPECT_EQ(field.currentBackground(), field.backgroundImage());
    // This leaves 25 pixels free on each side. The clicks at x = 10 and x = 195 further down land
    // in these strips, on the field itself and not on the inner text field.
    EXPECT_EQ(field.textField()->geometry(), QRect(25, 3, 150, 17));

    // The first character turns the background blue and shows the cancel icon.
    QTest::keyClicks(field.textField(), "ne");
    // keyClicks sends one character after the other and each edit is reported, so "ne" gives two
    // searches.
    ASSERT_EQ(recorder.searches.size(), 2u);
    EXPECT_EQ(recorder.searches.back(), QString("ne"));
    EXPECT_TRUE(field.hasCancel());
    EXPECT_EQ(field.currentBackground(), field.backgroundActiveImage());
    EXPECT_TRUE(field.drawsCancelIcon());

    // While waiting the indicator takes the icon's place, but the area still clears.
    field.setIsWaiting(true);
    EXPECT_FALSE(field.progressIndicator()->isHidden());
    EXPECT_FALSE(field.drawsCancelIcon());
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(195, 11));
    EXPECT_EQ(field.stringValue(), "");
    // Clearing reports once, and as nullopt rather than as an empty text, though the field itself
    // then reads as empty.
    ASSERT_EQ(recorder.searches.size(), 3u);
    EXPECT_EQ(recorder.searches.back(), std::nullopt);
    EXPECT_FALSE(field.hasCancel());
    EXPECT_EQ(field.currentBackground(), field.backgroundImage());

    // Without text the cancel area does nothing; the search icon reports its click.
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(195, 11));
    EXPECT_EQ(recorder.searches.size(), 3u);
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(10, 11));
    ASSERT_EQ(recorder.iconClicks.size(), 1u);
    EXPECT_EQ(recorder.iconClicks[0], QPointF(10, 11));

    // A text set by the program tells nobody.
    field.setStringValue("quiet");
    EXPECT_TRUE(field.hasCancel());
    EXPECT_EQ(recorder.searches.size(), 3u);
    field.setIsWaiting(false);
    EXPECT_TRUE(field.progressIndicator()->isHidden());
}
