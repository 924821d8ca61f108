// The segmented control: push and radio segments with their reports, drags,
// disabled segments, archiving, and what each style draws.
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVSegmentedControl.h"
#include "platform/base/ZUVValue.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include <vector>

namespace {

// One delegate call together with the pressed bits as they were during it, which shows whether a
// bit changes before or after the report.
struct Report {
    uint64_t index;
    bool down;
    std::vector<bool> pressedAtReport;
    // Lets whole vectors of reports be compared with EXPECT_EQ.
    bool operator==(const Report &) const = default;
};

struct RecordingDelegate : ZUVSegmentedControlDelegate {
    std::vector<Report> reports;
    void zuvSegmentedControl(ZUVSegmentedControl *control, ZUVSegmentedCell *, uint64_t index, bool down) override {
        std::vector<bool> pressed;
        // Read inside the callback on purpose: after the event has returned, a push button's bit
        // may already be cleared.
        for (const auto &s : control->segments()) pressed.push_back(s->isPressed());
        reports.push_back({index, down, pressed});
    }
};

// Reports without a delegate reach the control itself.
class ReportingControl : public ZUVSegmentedControl {
  public:
    std::vector<std::pair<uint64_t, bool>> received;
    int paints = 0;
    void clickedSegment(ZUVSegmentedCell *, uint64_t index, bool down) override { received.emplace_back(index, down); }

  protected:
    // Counts the paint events and then draws as usual, so a test can see that a redraw really
    // happened.
    void paintEvent(QPaintEvent *e) override {
        ++paints;
        ZUVSegmentedControl::paintEvent(e);
    }
};

// The default y of 12 is the middle of the 24 high control. A release carries no held button, the
// other events carry the left one.
void send(QWidget &w, QEvent::Type type, double x, double y = 12) {
    const QPointF p(x, y);
    QMouseEvent event(type, p, p, p, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
}

QImage solid(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

// Three enabled segments 40 wide in a control 120 × 24.
struct Segments : ::testing::Test {
    ReportingControl control;
    RecordingDelegate delegate;
    void SetUp() override {
        ZUVSegmentedControl::Segments segments;
        // The list needs one element type, hence the casts on the single flags. The segments cover
        // x 0 to 39, 40 to 79 and 80 to 119, so clicks at 20, 60 and 100 hit their middles.
        for (uint64_t flags : {uint64_t(ZUVSegmentLeftEnd), uint64_t(ZUVSegmentSeparator), ZUVSegmentSeparator | ZUVSegmentRightEnd}) {
            auto s = ZUVSegmentedCell::create();
            s->setWidth(40);
            s->setFlags(flags); // enabled as made
            segments.push_back(s);
        }
        control.setSegments(segments);
        control.resize(120, 24);
        control.setDelegate(&delegate);
    }
    // The bits as they are now, to set against those kept in a report.
    std::vector<bool> pressed() const {
        std::vector<bool> result;
        for (const auto &s : control.segments()) result.push_back(s->isPressed());
        return result;
    }
    // The empty flags leave out Qt's window background, so the given colour stays wherever the
    // control paints nothing. The tests tell drawn from undrawn pixels by this.
    QImage render(QColor background = Qt::black) {
        QImage image = solid(control.width(), control.height(), background);
        control.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
};

TEST_F(Segments, APushButtonReportsItsPressAndItsRelease) {
    send(control, QEvent::MouseButtonPress, 60);
    send(control, QEvent::MouseButtonRelease, 60);
    // The middle bit is still set in the release report: it is cleared after the delegate has been
    // told, not before.
    EXPECT_EQ(delegate.reports,
              (std::vector<Report>{{1, true, {false, true, false}}, {1, false, {false, true, false}}}));
    EXPECT_EQ(pressed(), (std::vector<bool>{false, false, false})) << "the release clears every pressed bit";
    EXPECT_EQ(control.clickedCell(), nullptr);
}

TEST_F(Segments, DraggingOffAPushButtonUnpressesItAndItsReleaseReportsNothing) {
    send(control, QEvent::MouseButtonPress, 60);
    // x 100 lies in the last segment. The pressed one loses its bit, but the one under the mouse
    // does not gain it: a drag stays with the segment it began on.
    send(control, QEvent::MouseMove, 100);
    EXPECT_EQ(pressed(), (std::vector<bool>{false, false, false}));
    send(control, QEvent::MouseMove, 70);
    EXPECT_EQ(pressed(), (std::vector<bool>{false, true, false})) << "pressed again when the mouse comes back";
    send(control, QEvent::MouseMove, 10);
    send(control, QEvent::MouseButtonRelease, 10);
    // Just the press was reported. A delegate therefore can't count on a release for every press.
    ASSERT_EQ(delegate.reports.size(), 1u);
    EXPECT_TRUE(delegate.reports[0].down);
    EXPECT_EQ(control.clickedCell(), control.segments()[1].get()) << "kept until the next accepted press";
}

TEST_F(Segments, ARadioButtonClearsTheSelectionBeforeItsPressAndStaysSelected) {
    control.setRadioButtons(true);
    // Gives the press a selection to clear. The first report below shows bit 0 already gone and
    // bit 2 set when the delegate is called.
    control.selectRadioButtonWithIndex(0);
    EXPECT_TRUE(delegate.reports.empty()) << "selecting by index reports nothing";
    send(control, QEvent::MouseButtonPress, 100);
    send(control, QEvent::MouseMove, 20);
    EXPECT_EQ(pressed(), (std::vector<bool>{false, false, true})) << "drags change nothing";
    send(control, QEvent::MouseButtonRelease, 100);
    // Unlike a push button, the segment keeps its bit after the release report.
    EXPECT_EQ(delegate.reports,
              (std::vector<Report>{{2, true, {false, false, true}}, {2, false, {false, false, true}}}));
    EXPECT_EQ(pressed(), (std::vector<bool>{false, false, true}));
    // The valid indexes are 0 to 2, so 3 is the first one beyond.
    control.selectRadioButtonWithIndex(3);
    EXPECT_EQ(pressed(), (std::vector<bool>{false, false, true})) << "an index beyond the segments changes nothing";
}

TEST_F(Segments, APressOnADisabledSegmentSendsAndChangesNothingButRedraws) {
    control.segments()[1]->setEnabled(false);
    control.show();
    // Paint events come to an exposed window, so the redraw can't be seen before this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    QTRY_VERIFY(control.paints > 0);
    // Forget the paints from showing the window, so that the next one must come from the press. It
    // arrives through the event loop, hence the waiting check below.
    control.paints = 0;
    send(control, QEvent::MouseButtonPress, 60);
    send(control, QEvent::MouseButtonRelease, 60);
    EXPECT_TRUE(delegate.reports.empty());
    EXPECT_EQ(pressed(), (std::vector<bool>{false, false, false}));
    QTRY_VERIFY(control.paints > 0);
    control.setEnabled(false);
    // x 20 lies in the first segment, which is itself enabled, so it is the control's own state
    // that stops this press.
    send(control, QEvent::MouseButtonPress, 20);
    EXPECT_TRUE(delegate.reports.empty()) << "a disabled control ignores the mouse";
}

TEST_F(Segments, WithoutADelegateTheReportsReachTheControl) {
    // The same two events, press then release, now arrive at the control's own clickedSegment.
    control.setDelegate(nullptr);
    send(control, QEvent::MouseButtonPress, 20);
    send(control, QEvent::MouseButtonRelease, 20);
    EXPECT_EQ(control.received, (std::vector<std::pair<uint64_t, bool>>{{0, true}, {0, false}}));
}

TEST_F(Segments, ArchivedSegmentsComeBackEnabledWithTheirKeys) {
    control.segments()[1]->setTitle("Cue");
    // A name without an image: the name has to survive the archive although the decoded icon is
    // null.
    control.segments()[2]->setIconName("NoSuchIcon");
    control.setStyle(2);
    control.setRadioButtons(true);
    zuv::Value archive{zuv::Value::Dictionary{}};
    control.encodeWithCoder(archive);
    // Points into the archive, so it holds as long as the archive is left alone.
    const zuv::Value *first = &(*archive.find("segments")->array())[0];
    EXPECT_EQ(first->find("flags")->toInteger(), int64_t(ZUVSegmentLeftEnd));
    // Braces again, as parentheses would declare a function here.
    ZUVSegmentedControl decoded{zuv::gui::Coder(archive)};
    EXPECT_TRUE(decoded.isEnabled());
    EXPECT_EQ(decoded.style(), 2);
    EXPECT_TRUE(decoded.radioButtons());
    ASSERT_EQ(decoded.segments().size(), 3u);
    EXPECT_EQ(decoded.segments()[1]->title(), "Cue");
    EXPECT_EQ(decoded.segments()[1]->width(), 40);
    EXPECT_TRUE(decoded.segments()[1]->enabled());
    EXPECT_EQ(decoded.segments()[2]->iconName(), "NoSuchIcon");
    EXPECT_TRUE(decoded.segments()[2]->iconImage().isNull());
}

// Nothing starts disabled by being made: a control and a segment made in code
// are enabled; an archived segment is disabled only by its "enabled" key.
TEST(SegmentedControl, MadeInCodeEnabledAndAnArchivedSegmentOnlyByItsKey) {
    EXPECT_TRUE(ZUVSegmentedControl().isEnabled());
    EXPECT_TRUE(ZUVSegmentedCell::create()->enabled());
    struct Case {
        std::optional<bool> archived;
        bool enabled;
    };
    // No key and true both give an enabled segment; false alone disables it.
    for (const Case &c : {Case{std::nullopt, true}, Case{true, true}, Case{false, false}}) {
        zuv::Value archive{zuv::Value::Dictionary{}};
        archive["width"] = 40.0;
        // Tests whether there is a value, not what it is: a false is still written, and nullopt
        // leaves the key out.
        if (c.archived) archive["enabled"] = *c.archived;
        EXPECT_EQ(ZUVSegmentedCell::initWithCoder(zuv::gui::Coder(archive))->enabled(), c.enabled)
            << (c.archived ? (*c.archived ? "true" : "false") : "no key");
    }
}

TEST_F(Segments, StyleFiveDrawsOnlyIconsAndTitles) {
    // The only thing to draw, as no segment has a title. Any background or separator would show up
    // as a pixel neither red nor black.
    control.segments()[0]->setIconImage(solid(8, 8, Qt::red));
    control.setStyle(5);
    const QImage picture = render();
    int red = 0, other = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (p == qRgb(255, 0, 0)) ++red;
            else if (p != qRgb(0, 0, 0)) ++other;
        }
    // The whole 8 × 8 icon, unscaled and without blended edges.
    EXPECT_EQ(red, 64);
    EXPECT_EQ(other, 0);
    // The icon is centred and one point up from the middle: rows 7 to 14 of 24, columns 16 to 23.
    EXPECT_EQ(picture.pixel(16, 7), qRgb(255, 0, 0));
    // The far corner. Across, (40 - 8) / 2 = 16 and 16 + 7 = 23; down, (24 - 8) / 2 = 8, one up is
    // 7, and 7 + 7 = 14.
    EXPECT_EQ(picture.pixel(23, 14), qRgb(255, 0, 0));
    control.setStyle(0);
    // The same render on black, at a point in the middle segment away from its edges, so a colour
    // other than black must be the background.
    EXPECT_NE(render().pixel(60, 3), qRgb(0, 0, 0)) << "style 0 draws backgrounds";
}

TEST_F(Segments, APressedSegmentShowsItsPressedIconWhenItHasOne) {
    for (const auto &s : control.segments()) s->setIconImage(solid(8, 8, Qt::red));
    // The first segment alone gets a pressed icon; the second is pressed as well and has to fall
    // back to its red one.
    control.segments()[0]->setAltIconImage(solid(8, 8, Qt::green));
    control.setStyle(5);
    control.segments()[0]->setFlags(ZUVSegmentPressed);
    control.segments()[1]->setFlags(ZUVSegmentPressed);
    const QImage picture = render();
    // Both points lie inside an icon: 18 is in columns 16 to 23, 58 = 40 + 18 in the next
    // segment's 56 to 63, and row 10 is in 7 to 14.
    EXPECT_EQ(picture.pixel(18, 10), qRgb(0, 255, 0));
    EXPECT_EQ(picture.pixel(58, 10), qRgb(255, 0, 0)) << "without a pressed icon the icon shows";
}

TEST_F(Segments, ADisabledControlFadesBackgroundsIconsAndTitlesButNotSeparators) {
    control.setStyle(1);
    control.segments()[0]->setIconImage(solid(8, 8, Qt::red));
    control.segments()[2]->setTitle("Stop");
    // On white, what the control adds can be measured as the distance from 255.
    const QImage on = render(Qt::white);
    control.setEnabled(false);
    const QImage off = render(Qt::white);
    // The large background in the middle of segment 1, over white: 0.6 of its darkening.
    const int shownOn = 255 - qRed(on.pixel(60, 12)), shownOff = 255 - qRed(off.pixel(60, 12));
    // For instance, a pixel of 155 when enabled is darkened by 100; disabled it is darkened by 60
    // and reads 195. The tolerance takes up rounding.
    EXPECT_NEAR(shownOff, 0.6 * shownOn, 3);
    // The icon at 0.3 over its faded background.
    const QRgb backgroundOff = off.pixel(5, 12), iconOff = off.pixel(20, 10);
    // Red is 255 in the icon, so 0.3 of it is 76.5; over a background of 200 that gives 76.5 + 140
    // = 216.5. The icon has no green, so green is 0.7 of the background alone, 140.
    EXPECT_NEAR(qRed(iconOff), 0.3 * 255 + 0.7 * qRed(backgroundOff), 3);
    EXPECT_NEAR(qGreen(iconOff), 0.7 * qGreen(backgroundOff), 3);
    // The separator line of segment 1 at x 40 stays.
    EXPECT_EQ(on.pixel(40, 12), off.pixel(40, 12));
    // The exact skin colour also shows that the line is drawn opaque, with nothing of the white or
    // the background mixed in.
    EXPECT_EQ(QColor(off.pixel(40, 12)), ZUVGUIResources::sharedResources().colorWithName("LargeSegmentedButtonSeparator"));
    // The title: no pixel as bright as the enabled text colour is left.
    auto brightest = [](const QImage &picture) {
        int best = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 84; x < 116; ++x) best = std::max(best, qGreen(picture.pixel(x, y)));
        return best;
    };
    control.setStyle(5);
    // Style 5 on black leaves the title as the only bright thing there. The control is still
    // disabled from above, so this picture has to be taken before it is enabled again.
    const QImage titleOff = render();
    control.setEnabled(true);
    const QImage titleOn = render();
    const ZUVGUIColors &colors = ZUVGUIResources::sharedResources().colors();
    // Smoothed strokes need not reach the full text colour, hence the wide tolerance.
    EXPECT_NEAR(brightest(titleOn), colors.text1().green(), 12);
    EXPECT_NEAR(brightest(titleOff), colors.text1Disabled().green(), 12);
}

} // namespace
