/*
 * Fills a page with timecode views, timecode fields, a date picker and level meters, all child
 * widgets created in the constructor. Two private helpers make the views and the fields from plain
 * numbers, and the paint handler adds the background and the captions. Times, levels and dates are
 * constants, the picker's today included, so nothing here reads the clock. One field asks for the
 * focus while the page is still hidden, and showing the page then activates the window so that the
 * focus can take hold.
 */
#include "guikit/ZUVDatePicker.h"
#include "guikit/ZUVGUIResources.h"
#include "guikit/gallery/ZUVGalleryPages.h"
#include "guikit/ZUVLevelIndicator.h"
#include "guikit/ZUVTimecodeField.h"
#include "guikit/ZUVTimecodeView.h"

#include <QPainter>
#include <QWidget>

#include <chrono>

namespace {

using namespace std::chrono;

// The point is the top left corner of the caption's box, not a text baseline.
struct Caption {
    QPointF at;
    const char *text;
};

class TimePage : public QWidget {
  public:
    TimePage() {
        setFixedSize(1240, 720);
        // Large digits: red with the label over them on a sunken ground, and
        // white right-aligned beside the three listed labels.
        timecode(QRect(20, 36, 540, 124), 2, 1, 1, ZUVTimecodeView::Remaining, 1, {1, 23, 45, 12}, true);
        timecode(QRect(600, 36, 620, 124), 2, 0, 2, ZUVTimecodeView::CurrentTime, 2, {14, 5, 59, 24}, false);
        // Small digits in the four colours, labels over them and listed.
        timecode(QRect(20, 200, 300, 96), 0, 0, 1, ZUVTimecodeView::MasterTime, 3, {0, 0, 9, 0}, false);
        // Drop-frame counting at 30 leaves out frames 00 and 01 at the start of each minute not
        // divisible by ten, so 00:12:00:02 is the first number of minute 12.
        timecode(QRect(340, 200, 420, 96), 0, 1, 2, ZUVTimecodeView::Elapsed, 4, {0, 12, 0, 2}, true);
        timecode(QRect(20, 316, 300, 96), 0, 2, 1, ZUVTimecodeView::NextLiveEventIn, 1, {2, 30, 0, 0}, false);
        timecode(QRect(340, 316, 420, 96), 0, 3, 2, ZUVTimecodeView::Remaining, 0, {0, 0, 4, 17}, false);

        // Fields: plain, drop-frame with the dropped frames raised, with a day
        // count that is shown only, and with an editable one (focused).
        field(QRect(800, 220, 150, 24), 2, {1, 2, 3, 4}, 0, false, false);
        // Frame 0 of minute 1 is a number that drop-frame counting leaves out, so this time puts
        // the raising to use.
        field(QRect(800, 256, 150, 24), 3, {0, 1, 0, 0}, 0, false, false);
        field(QRect(800, 292, 150, 24), 4, {10, 0, 0, 0}, 1, true, false);
        // The helper's result is kept here because this field needs an edit position and the focus
        // as well.
        ZUVTimecodeField *focused = field(QRect(800, 328, 150, 24), 5, {23, 59, 59, 49}, 0, true, true);
        focused->editing().setEditPosition(4);
        focused->setFocus();
        auto *disabled = field(QRect(800, 364, 150, 24), 2, {0, 0, 0, 0}, 0, false, false);
        disabled->setEnabled(false);

        // April 2024 with the 17th selected and the 9th as today.
        auto *picker = new ZUVDatePicker(this);
        picker->setGeometry(1000, 200, 169, 200);
        picker->setBaseDate(2024y / April / 15);
        picker->setSelectedDate(2024y / April / 17);
        picker->setTodaysDate(2024y / April / 9);

        // Meters: both styles at several levels; the last of each inverted.
        const double levels[4] = {0.3, 0.65, 0.92, 0.3};
        // The limits are 0.6 and 0.85, so 0.3 lies under both, 0.65 between them and 0.92 over
        // both; the fourth meter repeats 0.3 with the inverted setting.
        for (int style = 0; style < 2; ++style)
            for (int i = 0; i < 4; ++i) {
                auto *meter = ZUVLevelIndicator::levelIndicatorWithStyle(uint64_t(style), 0.6f, 0.85f, i == 3);
                // The factory is given no parent. Setting one makes the page the owner, and the
                // meter is shown along with it.
                meter->setParent(this);
                meter->setPixelSeparator(4);
                meter->setDoubleValue(levels[i]);
                // The styles stand in columns at 20 and 340, under their captions, with rows at
                // 470, 500, 530 and 560.
                meter->setGeometry(20 + style * 320, 470 + i * 30, 280, 14);
            }
        auto *tall = ZUVLevelIndicator::levelIndicatorWithStyle(0, 0.5f, 0.75f, false);
        tall->setParent(this);
        tall->setPixelSeparator(3);
        tall->setDoubleValue(1.0);
        tall->setGeometry(660, 470, 280, 24);
    }

  protected:
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        activateWindow(); // the focused field shows its edited pair
    }

    void paintEvent(QPaintEvent *) override {
        ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
        QPainter p(this);
        p.fillRect(rect(), skin.colors().background2());
        const zuv::gui::TextAttributes text = ZUVGUIResources::stringAttributesWithFont(
            skin.fontOfSize("standardtext"), skin.colors().text3(), skin.textAlignLeft());
        // Each point lies 24 above the widgets it names, as 446 for the meters at 470. These are
        // tied to the constructor's numbers by hand, so a moved block needs its caption moved too.
        const Caption captions[] = {{{20, 12}, "Large digits: label over them, labels listed"},
                                    {{20, 176}, "Small digits in the four colours"},
                                    {{800, 196}, "Timecode fields"},
                                    {{1000, 176}, "Date picker"},
                                    {{20, 446}, "Gradient meters"},
                                    {{340, 446}, "Bitmap meters"},
                                    {{660, 446}, "Separators every 3 points"}};
        // The box is 400 wide, more than the 320 between the meter columns, so the captions there
        // have to stay short to keep clear of each other.
        for (const Caption &c : captions)
            zuv::gui::drawVerticallyCenteredInRect(p, c.text, QRectF(c.at, QSizeF(400, 18)), text);
    }

  private:
    struct Time {
        uint64_t h, m, s, f;
    };

    // The numbers after the frame are size, colour and label position; the one after the mode is
    // the background. The page owns the view as its parent, so no pointer is returned.
    void timecode(QRect frame, uint64_t size, uint64_t color, uint64_t position, uint64_t mode, uint64_t background,
                  Time t, bool dropFrame) {
        auto *view = new ZUVTimecodeView(this);
        view->setSize(size);
        view->setShowFrames(true);
        view->setDisplayColor(color);
        view->setModePosition(position);
        view->setActiveModes(0xff);
        view->setMode(mode);
        view->setBackground(background);
        view->setDropFrameTimecode(dropFrame);
        view->setHoursMinutesSecondsFrames(t.h, t.m, t.s, t.f);
        view->setGeometry(frame);
    }

    // Returns the field for further setting only, since the page owns it. The rate is set before
    // the time, as a frame number has meaning only against a rate.
    ZUVTimecodeField *field(QRect frame, int64_t fps, Time t, int64_t days, bool showDays, bool editDays) {
        auto *f = new ZUVTimecodeField(this);
        f->setFps(fps);
        f->setShowDays(showDays);
        f->setEditDays(editDays);
        f->setDays(days);
        f->setHoursMinutesSecondsFrames(int64_t(t.h), int64_t(t.m), int64_t(t.s), int64_t(t.f));
        f->setGeometry(frame);
        return f;
    }
};

} // namespace

// The caller owns the page; the widgets on it are its children and are deleted with it.
QWidget *makeTimePage() { return new TimePage; }
