// The kit's sliders, level and progress indicators and steppers in their
// theme situations, each in a child process of this program.
#include "guikit2/ZUVGK2LevelIndicator.h"
#include "guikit2/ZUVGK2Slider.h"
#include "guikit2/ZUVGK2Stepper.h"
#include "guikit2/ZUVGK2TimecodeField.h"
#include "guikit2/ZUVGK2TimecodeView.h"
#include "guikit2/tests/ZUVGK2TestEvents.h"
#include "guikit2/tests/ZUVThemeChildProcess.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

namespace {

// Counts the actions it is sent.
class ActionCounter : public QObject {
    Q_OBJECT
  public:
    int count = 0;
    Q_INVOKABLE void changed(QObject *) { ++count; }
};

class TrackingRecorder : public ZUVGK2SliderDelegate {
  public:
    std::vector<std::string> told;
    void sliderStarting(ZUVGK2Slider *) override { told.push_back("starting"); }
    void sliderFinished(ZUVGK2Slider *) override { told.push_back("finished"); }
};

using zuv::gk2test::click;
using zuv::gk2test::giveFocus;

void slidersDark() {
    ZUVGK2Slider slider;
    EXPECT_NE(slider.kitCell(), nullptr);
    ActionCounter counter;
    slider.setTargetAction({&counter, "changed"});

    // Without sections: the action on every real change, not on an equal value.
    slider.setMaxValue(10);
    slider.setDoubleValue(3);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(slider.doubleValue(), 3);
    EXPECT_EQ(slider.absoluteValue(), 3);
    slider.setDoubleValue(3);
    EXPECT_EQ(counter.count, 1);
    slider.setDoubleValue(20);
    EXPECT_EQ(slider.doubleValue(), 10);
    EXPECT_EQ(counter.count, 2);
    // Setting the knob position sends nothing; Qt's position follows.
    slider.setAbsoluteValue(5);
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(slider.value(), ZUVGK2Slider::Resolution / 2);
    // A user's step moves the value and sends the action.
    slider.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(counter.count, 3);
    EXPECT_DOUBLE_EQ(slider.absoluteValue(), 5 + 10.0 * slider.pageStep() / ZUVGK2Slider::Resolution);

    // Sections 0, 10, 100: the range becomes 0 to 1 and positions map between the sections.
    slider.setSectionsString("0, 10,100");
    EXPECT_EQ(slider.sectionsString(), "0,10,100");
    EXPECT_EQ(slider.maxValue(), 1);
    slider.setDoubleValue(0.75);
    EXPECT_EQ(slider.absoluteValue(), 0.75);
    EXPECT_EQ(slider.doubleValue(), 55);
    EXPECT_EQ(counter.count, 4);
    slider.setDoubleValue(1.7);
    EXPECT_EQ(slider.absoluteValue(), 1);
    EXPECT_EQ(slider.doubleValue(), 100);
    EXPECT_EQ(counter.count, 5);
    // No text, or an empty one: no sections, the range stays.
    slider.setSectionsString("");
    EXPECT_EQ(slider.sectionsString(), std::nullopt);
    EXPECT_EQ(slider.doubleValue(), 1);
    slider.setSectionsString("4");
    EXPECT_EQ(slider.doubleValue(), 4);
    slider.setSectionsString(std::nullopt);
    EXPECT_EQ(slider.maxValue(), 1);

    // Pressing and releasing the knob tells the delegate; without one nothing is told.
    slider.resize(200, 24);
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = option.sliderValue = slider.value();
    const QRect knob = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
    click(slider, knob.center());
    TrackingRecorder recorder;
    slider.setDelegate(&recorder);
    click(slider, knob.center());
    EXPECT_EQ(recorder.told, (std::vector<std::string>{"starting", "finished"}));

    const zuv::Value keys(zuv::Value::Dictionary{{"sectionsString", "0,10,100"}, {"doubleValue", 0.25}});
    ZUVGK2Slider decoded{zuv::gui::Coder(keys)};
    EXPECT_EQ(decoded.doubleValue(), 5);
}

void slidersNativeDark() {
    ZUVGK2Slider slider;
    EXPECT_EQ(slider.kitCell(), nullptr);
    slider.setSectionsString("0,10,100");
    slider.setDoubleValue(0.75);
    EXPECT_EQ(slider.doubleValue(), 55);
}

// The picture of a drawing into a clear image.
QImage drawn(int width, int height, const std::function<void(QPainter &)> &draw) {
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    draw(painter);
    painter.end();
    return picture;
}

bool isClear(const QImage &picture) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y))) return false;
    return true;
}

int maxAlpha(const QImage &picture) {
    int alpha = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) alpha = std::max(alpha, qAlpha(picture.pixel(x, y)));
    return alpha;
}

void levelsDark() {
    const QRectF frame(0, 0, 200, 20);
    const ZUVGK2Level level{0, 100, 70, 90, 50};
    EXPECT_EQ(ZUVGK2LevelIndicatorCell::fillWidth(level, frame), 100);
    EXPECT_EQ(ZUVGK2LevelIndicatorCell::defaultGradient(level),
              (QGradientStops{{0, zuvGK2Color_levelIndicator1},
                              {0.7f, zuvGK2Color_levelIndicator2},
                              {0.9f, zuvGK2Color_levelIndicator3},
                              {1, zuvGK2Color_levelIndicator4}}));
    // Lower is worse: the stops run the other way.
    EXPECT_EQ(ZUVGK2LevelIndicatorCell::defaultGradient({0, 100, 30, 10, 50}),
              (QGradientStops{{0, zuvGK2Color_levelIndicator4},
                              {0.1f, zuvGK2Color_levelIndicator3},
                              {0.3f, zuvGK2Color_levelIndicator2},
                              {1, zuvGK2Color_levelIndicator1}}));
    EXPECT_EQ(ZUVGK2LevelIndicatorCell::segmentLines(frame, 100),
              (std::vector<double>{16.5, 32.5, 48.5, 64.5, 80.5, 96.5}));
    EXPECT_TRUE(ZUVGK2LevelIndicatorCell::segmentLines(frame, 16).empty());

    // Drawn: the filled part only, in the gradient of the whole width, with the lines.
    ZUVGK2LevelIndicatorCell cell;
    const QImage half = drawn(200, 20, [&](QPainter &p) { cell.drawDiscreteCapacityWithFrame(p, frame, level); });
    EXPECT_TRUE(cell.gradient());
    EXPECT_TRUE(isClear(half.copy(101, 0, 99, 20)));
    const QColor start = half.pixelColor(10, 10), line = half.pixelColor(16, 10), beside = half.pixelColor(12, 10);
    EXPECT_GT(start.green(), 2 * start.red());
    EXPECT_GT(std::abs(line.green() - beside.green()) + std::abs(line.red() - beside.red()), 20);
    // At the minimum, or with a zero range, nothing is drawn.
    ZUVGK2LevelIndicatorCell empty;
    EXPECT_TRUE(isClear(drawn(200, 20, [&](QPainter &p) { empty.drawDiscreteCapacityWithFrame(p, frame, {0, 100, 70, 90, 0}); })));
    EXPECT_TRUE(isClear(drawn(200, 20, [&](QPainter &p) { empty.drawDiscreteCapacityWithFrame(p, frame, {5, 5, 5, 5, 5}); })));
    EXPECT_FALSE(empty.gradient());
    EXPECT_FALSE(ZUVGK2LevelIndicatorCell::defaultGradient({5, 5, 5, 5, 5}));
    // A caller's gradient is used unchanged.
    const QGradientStops blue{{0, QColor(0, 0, 255)}, {1, QColor(0, 0, 255)}};
    cell.setGradient(blue);
    const QImage own = drawn(200, 20, [&](QPainter &p) { cell.drawDiscreteCapacityWithFrame(p, frame, level); });
    EXPECT_EQ(own.pixelColor(40, 10), QColor(0, 0, 255));
    EXPECT_EQ(cell.gradient(), blue);

    ZUVGK2LevelIndicator indicator;
    EXPECT_NE(indicator.kitCell(), nullptr);

    // A spinning progress indicator made dark gets tint 2 (the control text colour); a bar does not.
    ZUVGK2ProgressIndicator spinning(ZUVGK2ProgressIndicatorSpinningStyle), bar;
    EXPECT_EQ(spinning.spinningTint(), 2);
    EXPECT_EQ(spinning.palette().color(QPalette::Highlight), zuvGK2Color_controlText);
    EXPECT_EQ(spinning.maximum(), 0);
    EXPECT_EQ(bar.spinningTint(), 0);

    // Qt draws the bar in the dark skin's colours: a dark track, a fill that stands out from it.
    ZUVGK2ProgressIndicator progress;
    progress.resize(200, 20);
    progress.setRange(0, 100);
    progress.setValue(40);
    const QImage picture = progress.grab().toImage();
    const QColor track = picture.pixelColor(160, 10), fill = picture.pixelColor(40, 10);
    EXPECT_LT(track.lightness(), 80) << track.name().toStdString();
    EXPECT_GT(std::abs(fill.lightness() - track.lightness()) + std::abs(fill.blue() - track.blue()), 20)
        << fill.name().toStdString() << " " << track.name().toStdString();
}

void levelsNativeDark() {
    ZUVGK2LevelIndicator indicator;
    EXPECT_EQ(indicator.kitCell(), nullptr);
    ZUVGK2ProgressIndicator spinning(ZUVGK2ProgressIndicatorSpinningStyle);
    EXPECT_EQ(spinning.spinningTint(), 0);
}

void steppersDark() {
    ZUVGK2Stepper stepper;
    ASSERT_NE(stepper.kitCell(), nullptr);
    // Button and arrow at the disabled alpha when disabled.
    ZUVGK2StepperCell cell;
    const QRectF frame(0, 0, 15, 22);
    // (Beside the arrow, where the button alone is drawn.)
    const auto buttonAlpha = [&] {
        return maxAlpha(drawn(15, 22, [&](QPainter &p) { cell.drawInteriorWithFrame(p, frame); }).copy(0, 0, 3, 22));
    };
    const int enabled = buttonAlpha();
    cell.enabled = false;
    const int disabled = buttonAlpha();
    EXPECT_GT(enabled, 200);
    EXPECT_NEAR(disabled, enabled * 0.6, 3);
    // The arrow fades too: over the button it no longer reaches full alpha.
    EXPECT_LT(maxAlpha(drawn(15, 22, [&](QPainter &p) { cell.drawInteriorWithFrame(p, frame); })), 250);
    // Pressed, the button shows the pressed image.
    cell.enabled = true;
    const QImage up = drawn(15, 22, [&](QPainter &p) { cell.drawInteriorWithFrame(p, frame); });
    cell.highlighted = true;
    EXPECT_NE(drawn(15, 22, [&](QPainter &p) { cell.drawInteriorWithFrame(p, frame); }), up);
    // The stepping stays the stepper's.
    stepper.resize(15, 22);
    stepper.setDoubleValue(3);
    stepper.setAutorepeat(false);
    click(stepper, QPointF(7, 4));
    EXPECT_EQ(stepper.doubleValue(), 4);
}

void steppersNativeDark() {
    // Qt's look: the same picture as the plain stepper.
    ZUVGK2Stepper stepper;
    EXPECT_EQ(stepper.kitCell(), nullptr);
    zuv::gui::Stepper plain;
    stepper.resize(15, 22);
    plain.resize(15, 22);
    EXPECT_EQ(stepper.grab().toImage(), plain.grab().toImage());
}

void press(QWidget &widget, Qt::Key key, const QString &text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &event);
}

void timecodeDark() {
    QWidget window;
    auto *field = new ZUVGK2TimecodeField(&window);
    auto *other = new ZUVGK2TimecodeField(&window);
    field->setGeometry(0, 0, 120, 22);
    other->setGeometry(0, 30, 120, 22);
    ActionCounter counter;
    field->setTargetAction({&counter, "changed"});
    field->setFps(3);
    field->setHoursMinutesSecondsFrames(0, 0, 59, 10);
    giveFocus(*field);

    // Digits overwrite from the edit position; arrows move and step.
    for (const char *digit : {"0", "1"}) press(*field, Qt::Key_0, digit);
    EXPECT_EQ(field->stringValue(), "01:00:59:10");
    press(*field, Qt::Key_Right);
    press(*field, Qt::Key_Up);
    EXPECT_EQ(field->stringValue(), "01:00:00:10");
    EXPECT_EQ(field->editing().editPosition(), 4u);
    press(*field, Qt::Key_Left);
    press(*field, Qt::Key_Up); // minute 1 of a drop-frame rate: frame 10 stays
    EXPECT_EQ(field->stringValue(), "01:01:00:10");
    // The part being edited is marked while the field has the focus.
    const auto marked = [&] {
        const QImage picture = field->grab().toImage();
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, 11) == zuvGK2TextAttributes_selectedText.background.rgba()) return true;
        return false;
    };
    EXPECT_TRUE(marked());

    // Return sends the action once; leaving afterwards sends nothing.
    press(*field, Qt::Key_Return, "\r");
    EXPECT_EQ(counter.count, 1);
    giveFocus(*other);
    EXPECT_EQ(counter.count, 1);
    EXPECT_FALSE(marked());
    // A loaded value is no change; a step is, and leaving sends it.
    field->setHoursMinutesSecondsFrames(2, 0, 0, 0);
    giveFocus(*field);
    giveFocus(*other);
    EXPECT_EQ(counter.count, 1);
    giveFocus(*field);
    press(*field, Qt::Key_Down);
    giveFocus(*other);
    EXPECT_EQ(counter.count, 2);
    // A disabled field takes no focus and draws no background.
    field->setEnabled(false);
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
}

class ModeRecorder : public ZUVGK2TimecodeViewDelegate {
  public:
    std::vector<uint64_t> modes;
    void timecodeViewModeChanged(ZUVGK2TimecodeView *view) override { modes.push_back(view->mode()); }
};

// The glyphs drawn (bottom-up in a display of that height) come from the
// strip: wherever a glyph has full ink the picture has it (glyph cells
// overlap, so only the ink is compared), and nothing is drawn outside the cells.
void expectGlyphsFromTheStrip(const QImage &picture, const std::vector<zuv::gui::TimecodeDigits::Glyph> &glyphs,
                              const QImage &strip, double height) {
    ASSERT_FALSE(glyphs.empty());
    const QImage source = strip.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QRegion cells;
    for (const auto &glyph : glyphs) {
        const QRect from = zuv::gui::flipped(glyph.source, source.height()).toRect();
        const QRect to = zuv::gui::flipped(glyph.destination, height).toRect();
        cells += to;
        int inked = 0, missing = 0;
        for (int y = 0; y < to.height(); ++y)
            for (int x = 0; x < to.width(); ++x) {
                const QRgb ink = source.pixel(from.x() + x, from.y() + y);
                if (qAlpha(ink) != 255) continue;
                ++inked;
                if (picture.pixel(to.x() + x, to.y() + y) != ink) ++missing;
            }
        EXPECT_GT(inked, 50) << "glyph " << glyph.glyph;
        EXPECT_EQ(missing, 0) << "glyph " << glyph.glyph << " at " << to.x();
    }
    int outside = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) && !cells.contains(QPoint(x, y))) ++outside;
    EXPECT_EQ(outside, 0);
}

void timecodeViewDark() {
    ZUVGK2TimecodeView view;
    EXPECT_EQ(view.def(), nullptr);
    view.setSize(2);
    view.setShowFrames(true);
    view.setDisplayColor(1);
    view.setHoursMinutesSecondsFrames(12, 34, 56, 7);
    view.resize(500, 100);
    EXPECT_EQ(view.naturalSize(), QSizeF(489, 94));
    QImage picture(500, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    view.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    const auto origin = zuv::gui::TimecodeDigits::origin(*view.def(), true, 0, QSizeF(500, 100));
    expectGlyphsFromTheStrip(picture,
                             zuv::gui::TimecodeDigits::glyphs(*view.def(), 12, 34, 56, 7, 1, true, false, origin),
                             zuvGK2Image_timecodeLarge, 100);

    // The same hours ask for no redisplay.
    EXPECT_FALSE(view.needsDisplay());
    view.setHours(12);
    EXPECT_FALSE(view.needsDisplay());
    view.setHours(13);
    EXPECT_TRUE(view.needsDisplay());

    // Clicks cycle through the active modes, each told; a sole active mode changes nothing.
    ModeRecorder recorder;
    view.setDelegate(&recorder);
    for (const uint64_t mode : {0, 2, 5}) view.setModeActive(mode, true);
    view.setMode(2);
    for (int i = 0; i < 3; ++i) click(view, QPointF(10, 10));
    EXPECT_EQ(recorder.modes, (std::vector<uint64_t>{2, 0, 5, 2}));
    view.setModeActive(0, false);
    view.setModeActive(5, false);
    click(view, QPointF(10, 10));
    EXPECT_EQ(recorder.modes.size(), 4u);

    // Automatic size: the large digits need a frame wider and higher than theirs.
    view.setAutoSizeDigits(true);
    view.show();
    view.resize(400, 100);
    EXPECT_EQ(view.sizeCode(), 1u);
    view.resize(500, 100);
    EXPECT_EQ(view.sizeCode(), 2u);

    // The layer: small digits from (0, 6), frames shown; bump counts at 25 a second.
    auto layer = ZUVGK2TimecodeLayer::create();
    layer->setBounds(QRectF(0, 0, 300, 80));
    layer->setHoursMinutesSecondsFrames(23, 59, 59, 24);
    layer->bump();
    EXPECT_EQ((std::vector<uint64_t>{layer->hours, layer->minutes, layer->seconds, layer->frames}),
              (std::vector<uint64_t>{0, 0, 0, 0}));
    layer->setHoursMinutesSecondsFrames(1, 2, 3, 4);
    QImage layerPicture(300, 80, QImage::Format_ARGB32_Premultiplied);
    layerPicture.fill(Qt::transparent);
    QPainter painter(&layerPicture);
    layer->drawInContext(painter);
    painter.end();
    expectGlyphsFromTheStrip(
        layerPicture,
        zuv::gui::TimecodeDigits::glyphs(zuv::gui::TimecodeDigits::smallTimecode(), 1, 2, 3, 4, 0, true, false, {0, 6}),
        zuvGK2Image_timecodeSmall, 80);
    EXPECT_EQ(ZUVGK2TimecodeLayer::naturalSizeForDigitSize(0, false), QSizeF(216, 64));
}

const std::map<std::string, std::function<void()>> &childCases() {
    static const std::map<std::string, std::function<void()>> cases{
        {"slidersDark", slidersDark},   {"slidersNativeDark", slidersNativeDark}, {"levelsDark", levelsDark},
        {"levelsNativeDark", levelsNativeDark}, {"steppersDark", steppersDark}, {"steppersNativeDark", steppersNativeDark},
        {"timecodeDark", timecodeDark}, {"timecodeViewDark", timecodeViewDark}};
    return cases;
}

} // namespace

TEST(ValuesChild, DISABLED_Case) {
    const char *name = std::getenv("ZUV_GK2_VALUES_CASE");
    ASSERT_TRUE(name);
    const auto found = childCases().find(name);
    ASSERT_NE(found, childCases().end()) << name;
    ZUVGUIKit2::enterGUIKit2();
    found->second();
}

class Values : public ::testing::TestWithParam<std::string> {};

TEST_P(Values, InTheirThemeSituation) {
    const std::string &name = GetParam();
    zuv::Value::Dictionary stored;
    if (name.ends_with("NativeDark")) stored = {{"zuvgk2NativeDark", true}, {"zuvgk2NativeDerid", false}};
    zuv::gk2test::expectChildPasses("ValuesChild.DISABLED_Case", "ZUV_GK2_VALUES_CASE", name, stored);
}

INSTANTIATE_TEST_SUITE_P(Situations, Values,
                         ::testing::Values("slidersDark", "slidersNativeDark", "levelsDark", "levelsNativeDark",
                                           "steppersDark", "steppersNativeDark", "timecodeDark", "timecodeViewDark"),
                         [](const auto &info) { return info.param; });

#include "ValuesTests.moc"
