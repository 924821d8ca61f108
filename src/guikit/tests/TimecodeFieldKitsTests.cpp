// Both kits' timecode fields with a value a program loads: the text the field
// draws and the value Return commits agree, a part below zero loads as 0, and
// a part above its range is shown as it is and never committed.
#include "guikit2/ZUVGK2TimecodeField.h"
#include "guikit/ZUVTimecodeField.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records the value each action commits.
class CommitRecorder : public QObject {
    Q_OBJECT
  public:
    std::function<std::string(QObject *)> valueOf;
    std::vector<std::string> committed;
    Q_INVOKABLE void committedTimecode(QObject *sender) { committed.push_back(valueOf(sender)); }
};

// One kit's field behind the few calls the cases need.
struct KitField {
    std::unique_ptr<QWidget> widget;
    std::function<void(int64_t, int64_t, int64_t, int64_t)> load;
    std::function<std::string()> shown, stringValue;
};

template <class Field>
KitField makeField(CommitRecorder &recorder, int64_t fps) {
    auto field = std::make_unique<Field>();
    Field *f = field.get();
    f->setFps(fps);
    f->setTargetAction({&recorder, "committedTimecode"});
    recorder.valueOf = [](QObject *sender) { return static_cast<Field *>(sender)->stringValue(); };
    return {std::move(field), [f](int64_t h, int64_t m, int64_t s, int64_t fr) { f->setHoursMinutesSecondsFrames(h, m, s, fr); },
            [f] { return f->editing().displayText(); }, [f] { return f->stringValue(); }};
}

void pressReturn(QWidget &field) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&field, &press);
}

struct Case {
    int64_t fps, h, m, s, f;
    const char *shown, *value;
    bool commits;
};

const Case cases[] = {
    {2, -1, 0, 0, 0, "00:00:00:00", "00:00:00:00", true},
    {2, 10, -5, -1, -3, "10:00:00:00", "10:00:00:00", true},
    {3, 0, 1, 0, -1, "00:01:00;02", "00:01:00:02", true}, // raised past the dropped frames
    {2, 25, 0, 0, 0, "25:00:00:00", "25:00:00:00", false},
    {2, 5000000000, 0, 0, 0, "5000000000:00:00:00", "5000000000:00:00:00", false},
    {2, 1, 2, 3, 25, "01:02:03:25", "01:02:03:25", false}, // frames equal to the rate
};

void expectLoadedValues(const std::function<KitField(CommitRecorder &, int64_t)> &make) {
    for (const Case &c : cases) {
        CommitRecorder recorder;
        KitField field = make(recorder, c.fps);
        field.load(c.h, c.m, c.s, c.f);
        const std::string label = std::to_string(c.h) + " " + std::to_string(c.m) + " " + std::to_string(c.s) + " " +
                                  std::to_string(c.f);
        EXPECT_EQ(field.shown(), c.shown) << label;
        EXPECT_EQ(field.stringValue(), c.value) << label;
        pressReturn(*field.widget);
        EXPECT_EQ(recorder.committed, c.commits ? std::vector<std::string>{c.value} : std::vector<std::string>{})
            << label;
    }
}

} // namespace

TEST(TimecodeFieldKits, TheFirstKitsFieldShowsAndCommitsTheSameLoadedValue) {
    expectLoadedValues(makeField<ZUVTimecodeField>);
}

TEST(TimecodeFieldKits, TheSecondKitsFieldShowsAndCommitsTheSameLoadedValue) {
    expectLoadedValues(makeField<ZUVGK2TimecodeField>);
}

#include "TimecodeFieldKitsTests.moc"
