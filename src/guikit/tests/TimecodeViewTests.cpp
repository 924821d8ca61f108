// The large timecode view: its archived settings and their older forms, mode
// cycling with the delegate, redisplay only on change, the glyphs it draws
// and the automatic digit size.
#include "guikit/ZUVTimecodeView.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using zuv::gui::TimecodeDigits;

// The mode is read from the view inside the call, so the view must have stored the new mode before
// it tells its delegate.
struct RecordingDelegate : ZUVTimecodeViewDelegate {
    std::vector<uint64_t> modes;
    void timecodeViewModeChanged(ZUVTimecodeView *view) override { modes.push_back(view->mode()); }
};

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not suppress the
    // painting.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

QImage rendered(QWidget &view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without the fill, places the view leaves unpainted
    // could differ between two pictures of the same state.
    image.fill(Qt::transparent);
    view.render(&image);
    return image;
}

// The smallest rectangle around the pixels where two pictures differ.
QRect differingArea(const QImage &a, const QImage &b) {
    // Uniting an empty rectangle with a pixel gives just that pixel, so the area stays empty for
    // equal pictures. Both pictures must have the same size, since only the first one's bounds are
    // used.
    QRect area;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) area |= QRect(x, y, 1, 1);
    return area;
}

std::unique_ptr<ZUVTimecodeView> decoded(const zuv::Value &archive) {
    return std::make_unique<ZUVTimecodeView>(zuv::gui::Coder(archive));
}

} // namespace

TEST(TimecodeView, OlderKeysAndDefaultsAreReadWhenTheNewerOnesAreAbsent) {
    struct Case {
        // Each archive holds a single key, so the other two columns show the defaults 0, 0 and 7.
        // The last row separates a stored 0 from an absent key: activeModes stays 0 and does not
        // become 7.
        const char *key;
        zuv::Value value;
        uint64_t displayColor, modePosition, activeModes;
    } cases[] = {
        {"redDigits", true, 1, 0, 7},
        {"redDigits", false, 0, 0, 7},
        {"showMode", true, 0, 1, 7},
        {"displayColor", 3, 3, 0, 7},
        {"modePosition", 2, 0, 2, 7},
        {"activeModes", 8, 0, 0, 8},
        {"activeModes", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        zuv::Value archive{zuv::Value::Dictionary{}};
        archive[c.key] = c.value;
        auto view = decoded(archive);
        EXPECT_EQ(view->displayColor(), c.displayColor) << c.key;
        EXPECT_EQ(view->modePosition(), c.modePosition) << c.key;
        EXPECT_EQ(view->activeModes(), c.activeModes) << c.key;
    }
    // The newer key wins over the older one.
    zuv::Value both{zuv::Value::Dictionary{}};
    both["redDigits"] = true;
    both["displayColor"] = 2;
    // With redDigits alone the colour would be 1, so 2 can only come from the newer key.
    EXPECT_EQ(decoded(both)->displayColor(), 2u);
}

TEST(TimecodeView, SettingsSurviveEncodingAndDecoding) {
    ZUVTimecodeView view;
    view.setHoursMinutesSecondsFrames(12, 34, 56, 7);
    view.setSize(2);
    view.setDisplayColor(3);
    view.setModePosition(2);
    view.setBackground(4);
    // 0x28 sets bits 3 and 5 and differs from the default of 7, so a key lost on the way would
    // show.
    view.setActiveModes(0x28);
    view.setShowFrames(true);
    view.setAutoSizeDigits(true);
    view.setDropFrameTimecode(true);
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    view.setMode(5);
    zuv::Value archive{zuv::Value::Dictionary{}};
    view.encodeWithCoder(archive);

    RecordingDelegate other;
    auto copy = std::make_unique<ZUVTimecodeView>(zuv::gui::Coder(archive));
    copy->setDelegate(&other);
    EXPECT_EQ((std::vector<uint64_t>{copy->hours(), copy->minutes(), copy->seconds(), copy->frames()}),
              (std::vector<uint64_t>{12, 34, 56, 7}));
    EXPECT_EQ(copy->sizeCode(), 2u);
    // The definitions are compared by address: size 2 has to select the shared large digits
    // themselves, not an equal copy.
    EXPECT_EQ(copy->def(), &TimecodeDigits::largeTimecode());
    EXPECT_EQ(copy->displayColor(), 3u);
    EXPECT_EQ(copy->modePosition(), 2u);
    EXPECT_EQ(copy->background(), 4u);
    EXPECT_EQ(copy->activeModes(), 0x28u);
    EXPECT_EQ(copy->mode(), 5u);
    EXPECT_TRUE(copy->showFrames());
    EXPECT_TRUE(copy->autoSizeDigits());
    EXPECT_TRUE(copy->dropFrameTimecode());
    EXPECT_TRUE(other.modes.empty()); // the decoded mode is not announced
}

TEST(TimecodeView, AClickStepsDownToTheNextActiveModeAndTellsTheDelegate) {
    // An empty archive gives the default active modes, 7, which are the modes 0, 1 and 2 this test
    // steps through.
    auto view = decoded(zuv::Value{zuv::Value::Dictionary{}});
    RecordingDelegate delegate;
    view->setDelegate(&delegate);
    view->resize(300, 80);
    for (int click = 0; click < 3; ++click) QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(20, 20));
    // Stepping down from mode 0 wraps to the highest active mode, 2, and then goes on to 1 and 0.
    EXPECT_EQ(delegate.modes, (std::vector<uint64_t>{2, 1, 0}));
    EXPECT_TRUE(view->isCurrentTimeModeActive());
    EXPECT_FALSE(view->isMasterTimeModeActive());
}

TEST(TimecodeView, AClickWithNoOtherActiveModeChangesNothing) {
    ZUVTimecodeView view;
    view.setIsMasterTimeModeActive(true);
    view.setTimecodeWithoutRedraw(1, 2, 3, 4);
    view.setMode(3);
    RecordingDelegate delegate;
    // The delegate is attached after setMode, so its list can hold only what the click causes.
    view.setDelegate(&delegate);
    view.resize(300, 80);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20));
    // Mode 3 is the only active one, so the search comes back to where it began, and that counts
    // as no change.
    EXPECT_EQ(view.mode(), 3u);
    EXPECT_TRUE(delegate.modes.empty());
}

TEST(TimecodeView, CyclingFromAModeBeyondTheTableStartsAtTheLast) {
    ZUVTimecodeView view;
    view.setIsEditPastModeActive(true);
    view.setMode(9);
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    view.cycleMode();
    // Mode 9 has no place in the table, so the search does not count down from it but begins at
    // the last entry, 7, which is active here.
    EXPECT_EQ(delegate.modes, std::vector<uint64_t>{7});
}

TEST(TimecodeView, SettingAPartToTheNumberShownDoesNotRedisplay) {
    ZUVTimecodeView view;
    view.resize(300, 80);
    view.setHoursMinutesSecondsFrames(10, 20, 30, 0);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The paints caused by showing the window have to be over before the counter is installed, or
    // they would be counted as well.
    QApplication::processEvents();
    PaintCounter counter;
    view.installEventFilter(&counter);
    view.setHours(10);
    view.setMinutes(20);
    // Repaints are posted and arrive only when events are processed, so the count means nothing
    // before this call.
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    view.setHours(11);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(view.hours(), 11u);
}

TEST(TimecodeView, AChangedDigitRedrawsOnlyItsOwnSlot) {
    ZUVTimecodeView view;
    view.setSize(2);
    view.setShowFrames(true);
    view.resize(520, 120);
    view.setHoursMinutesSecondsFrames(12, 0, 0, 0);
    const QImage before = rendered(view);
    // Going from 12 to 13 changes the units of the hours and nothing else, so any difference
    // outside that slot is a needless redraw or a shifted digit.
    view.setHoursMinutesSecondsFrames(13, 0, 0, 0);
    const QRect changed = differingArea(before, rendered(view));
    ASSERT_FALSE(changed.isEmpty());
    // Slot 1 (hours units) of the large digits, centred in the view.
    const zuv::gui::TimecodeDef &def = TimecodeDigits::largeTimecode();
    const QPointF origin = TimecodeDigits::origin(def, true, 0, QSizeF(520, 120));
    // The origin counts from the bottom and the picture from the top, so y is the height of 120
    // less the origin and the digit height. The glyph cell begins digitBearing to the left of the
    // digit's display position.
    const QRectF slot(origin.x() + def.displayX[1] - def.digitBearing, 120 - origin.y() - def.digitHeight,
                      def.digitWidth, def.digitHeight);
    // toAlignedRect rounds outwards, so pixels the slot covers only in part still belong to it.
    EXPECT_TRUE(slot.toAlignedRect().contains(changed)) << changed.x() << "," << changed.y() << " " << changed.width()
                                                        << "x" << changed.height();
}

TEST(TimecodeView, HoursOfThreeDigitsLoseTheirTensDigit) {
    ZUVTimecodeView view;
    view.resize(300, 80);
    // 3 and 123 share their units digit, which leaves the tens slot as the only place where the
    // pictures may differ.
    view.setHoursMinutesSecondsFrames(3, 0, 0, 0);
    view.setDisplayColor(1);
    const QImage three = rendered(view);
    view.setHoursMinutesSecondsFrames(123, 0, 0, 0);
    const QImage image = rendered(view);
    const QRect changed = differingArea(three, image);
    // 03 shows a 0 in the tens slot; 123 leaves it empty and the units stay.
    const zuv::gui::TimecodeDef &def = TimecodeDigits::smallTimecode();
    const QPointF origin = TimecodeDigits::origin(def, false, 0, QSizeF(300, 80));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_LT(changed.right(), origin.x() + def.displayX[1]);
}

TEST(TimecodeView, DropFrameWithoutFramesDrawsNoSeparator) {
    ZUVTimecodeView view;
    view.resize(300, 80);
    view.setHoursMinutesSecondsFrames(1, 2, 3, 4);
    view.setShowFrames(false);
    view.setDropFrameTimecode(false);
    const QImage plain = rendered(view);
    view.setDropFrameTimecode(true);
    // The drop-frame flag affects only the separator before the frames, so with the frames hidden
    // both settings must give the same picture.
    EXPECT_EQ(rendered(view), plain);
    // With frames the semicolon shows.
    view.setShowFrames(true);
    const QImage semicolon = rendered(view);
    view.setDropFrameTimecode(false);
    EXPECT_NE(rendered(view), semicolon);
}

TEST(TimecodeView, ADisplayColourBeyondTheSpriteRowsDrawsNoDigitsOrLabel) {
    ZUVTimecodeView view;
    view.resize(300, 80);
    // An empty widget of the same size serves as the reference, so whatever any widget paints as
    // its background does not count as a digit.
    QWidget plain;
    plain.resize(view.size());
    const QImage empty = rendered(plain);
    view.setHoursMinutesSecondsFrames(8, 8, 8, 8);
    view.setModePosition(1);
    view.setDisplayColor(3);
    // Colour 3 still has to draw something; otherwise the empty picture for 4 would say nothing
    // about the limit.
    EXPECT_NE(rendered(view), empty);
    view.setDisplayColor(4);
    EXPECT_EQ(rendered(view), empty);
    // A mode label beyond the table draws no label either.
    view.setDisplayColor(0);
    const QImage withLabel = rendered(view);
    view.setModePosition(0);
    const QImage withoutLabel = rendered(view);
    EXPECT_NE(withLabel, withoutLabel);
    view.setModePosition(1);
    // Mode 8 is the first beyond the table. The label's position is still set to 1, so only the
    // missing label can make this picture equal the one drawn with position 0.
    view.setMode(8);
    EXPECT_EQ(rendered(view), withoutLabel);
}

TEST(TimecodeView, AutomaticSizingSwitchesDigitsWhenTheFrameCrossesTheLargeSize) {
    ZUVTimecodeView view;
    view.setSize(1);
    view.setShowFrames(true);
    view.setAutoSizeDigits(true);
    view.resize(300, 80);
    view.show(); // a hidden widget hears of its new size only when shown
    // The natural size of the small digits, 286 by 64, fits into 300 by 80, while the large ones
    // do not.
    EXPECT_EQ(view.def(), &TimecodeDigits::smallTimecode());
    view.resize(500, 100);
    EXPECT_EQ(view.def(), &TimecodeDigits::largeTimecode());
    EXPECT_EQ(view.sizeCode(), 2u);
    // Only the width changes between the last two sizes, so the large digits with frames need more
    // than 480 and at most 500.
    view.resize(480, 100);
    EXPECT_EQ(view.def(), &TimecodeDigits::smallTimecode());
    // Automatic sizing also rewrites the size code, so an archive written afterwards would not
    // necessarily hold the size first set.
    EXPECT_EQ(view.sizeCode(), 1u);
    EXPECT_EQ(view.naturalSize(), QSizeF(286, 64));
}
