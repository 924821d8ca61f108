// The shared preview panel offscreen: a small controller view hands it
// generated pictures; the panel shows them, steps through them with the
// arrow keys and ends the controller's control when it closes.
#include "views/ZUVPreviewPanel.h"

#include "platform/testsupport/ZUVTestSupport.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One object takes all the roles the panel talks to. It is a widget because the panel looks for
// its controller among widgets, from the given one up through its parents.
class PictureList : public QWidget,
                    public ZUVPreviewPanelController,
                    public ZUVPreviewPanelDataSource,
                    public ZUVPreviewPanelDelegate {
  public:
    std::vector<QUrl> items;
    std::vector<std::string> calls;
    // Set to false, this makes the view refuse control the next time the panel asks.
    bool accepts = true;
    bool acceptsPreviewPanelControl(ZUVPreviewPanel &) override { return accepts; }
    // The panel does not take the controller as its source by itself; the view has to enter itself
    // here, or there would be no items to show.
    void beginPreviewPanelControl(ZUVPreviewPanel &panel) override {
        calls.push_back("begin");
        panel.setDelegate(this);
        panel.setDataSource(this);
    }
    // Takes back what the begin call set, so the panel keeps no pointer to a view that has lost
    // control. The null data source seen after closing comes from here.
    void endPreviewPanelControl(ZUVPreviewPanel &panel) override {
        calls.push_back("end");
        panel.setDataSource(nullptr);
        panel.setDelegate(nullptr);
    }
    int numberOfPreviewItemsInPreviewPanel(ZUVPreviewPanel &) override { return int(items.size()); }
    // at() throws on an index outside the list, so a panel that steps past either end would fail
    // the test loudly.
    QUrl previewItemAtIndex(ZUVPreviewPanel &, int index) override { return items.at(size_t(index)); }
    QRect sourceFrameOnScreenForPreviewItem(ZUVPreviewPanel &, const QUrl &) override { return {10, 20, 30, 40}; }
};

class PreviewPanel : public ::testing::Test {
  protected:
    PreviewPanel() {
        // One plain colour for each file makes the shown item recognisable from a single pixel,
        // and PNG keeps the colour exactly. The order gives red index 0, green 1 and blue 2.
        for (const auto &[name, colour] : std::vector<std::pair<std::string, QColor>>{
                 {"red.png", Qt::red}, {"green.png", Qt::green}, {"blue.png", Qt::blue}}) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(colour);
            picture.save(QString::fromStdString(folder.file(name)));
            list.items.push_back(QUrl::fromLocalFile(QString::fromStdString(folder.file(name))));
        }
    }
    ~PreviewPanel() override {
        // The panel is shared by all tests and outlives them. It is closed here, while the list it
        // may be using still exists; asking first avoids creating a panel just to close it.
        if (ZUVPreviewPanel::sharedPreviewPanelExists()) ZUVPreviewPanel::sharedPreviewPanel()->performClose();
    }
    // The colour in the middle of the panel as it draws itself.
    static QRgb shownColour(ZUVPreviewPanel &panel) {
        const QImage shot = panel.grab().toImage();
        // The mask drops the alpha byte, so the result can be compared with plain values such as
        // 0xff0000.
        return shot.pixel(shot.width() / 2, shot.height() / 2) & 0xffffff;
    }
    zuv::test::TempFolder folder;
    PictureList list;
};

TEST_F(PreviewPanel, ShowsThePicturesAndStepsThroughThemWithTheArrowKeys) {
    ZUVPreviewPanel *panel = ZUVPreviewPanel::sharedPreviewPanel();
    EXPECT_EQ(panel, ZUVPreviewPanel::sharedPreviewPanel());
    // The controller is set before the panel is shown, and a single "begin" is expected for the
    // two steps together.
    panel->updateController(&list);
    panel->makeKeyAndOrderFront();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(list.calls, std::vector<std::string>{"begin"});
    EXPECT_EQ(panel->numberOfItems(), 3);
    EXPECT_EQ(panel->currentSourceFrame(), QRect(10, 20, 30, 40));
    struct Step {
        Qt::Key key;
        int index;
        QRgb colour;
    };
    EXPECT_EQ(shownColour(*panel), QColor(Qt::red).rgb() & 0xffffff);
    // right and down step on, left and up back; neither end is passed
    for (const Step &step : std::vector<Step>{{Qt::Key_Left, 0, 0xff0000},
                                              {Qt::Key_Right, 1, 0x00ff00},
                                              {Qt::Key_Down, 2, 0x0000ff},
                                              {Qt::Key_Right, 2, 0x0000ff},
                                              {Qt::Key_Up, 1, 0x00ff00}}) {
        // The index goes 0, 1, 2, 2, 1: the first Left and the second Right meet an end of the
        // list and must leave both item and picture as they are.
        QTest::keyClick(panel, step.key);
        EXPECT_EQ(panel->currentPreviewItemIndex(), step.index) << step.key;
        EXPECT_EQ(panel->currentPreviewItem(), list.items[size_t(step.index)]);
        EXPECT_EQ(shownColour(*panel), step.colour) << step.key;
    }
    // space closes the panel, which ends the control
    QTest::keyClick(panel, Qt::Key_Space);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(list.calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(panel->dataSource(), nullptr);
    EXPECT_EQ(panel->currentController(), nullptr);
}

TEST_F(PreviewPanel, ControlMovesToTheNearestAcceptingViewAndEndsForTheOldOne) {
    ZUVPreviewPanel *panel = ZUVPreviewPanel::sharedPreviewPanel();
    PictureList other;
    other.items = {list.items[2]};
    // The child belongs to its parent, which deletes it at the end of the test.
    QWidget *inner = new QWidget(&other); // a child that is no controller: its parent takes control
    panel->updateController(&list);
    // The old controller gets its "end" when the new one takes over, so no two views have control
    // at once.
    panel->updateController(inner);
    EXPECT_EQ(list.calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(other.calls, std::vector<std::string>{"begin"});
    EXPECT_EQ(panel->currentController(), &other);
    EXPECT_EQ(panel->numberOfItems(), 1);
    // the same controller again takes its items afresh, and their pictures as the files now hold them
    EXPECT_EQ(panel->currentPicture().pixel(0, 0), QColor(Qt::blue).rgb());
    QImage changed(8, 8, QImage::Format_RGB32);
    changed.fill(Qt::yellow);
    // Blue is overwritten with yellow under the same path, so a picture kept from the earlier load
    // would give itself away by its colour.
    ASSERT_TRUE(changed.save(list.items[2].toLocalFile()));
    other.items = {list.items[2], list.items[1]};
    // Even for the same view the control is ended and begun again, which is what makes the panel
    // ask for the items anew.
    panel->updateController(&other);
    EXPECT_EQ(other.calls, (std::vector<std::string>{"begin", "end", "begin"}));
    EXPECT_EQ(panel->numberOfItems(), 2);
    EXPECT_EQ(panel->currentPicture().pixel(0, 0), QColor(Qt::yellow).rgb());
    // a view that refuses control leaves the panel without a controller
    other.accepts = false;
    // The only candidate above the child now refuses. The panel must end up empty rather than keep
    // the items and the picture it had.
    panel->updateController(inner);
    EXPECT_EQ(panel->currentController(), nullptr);
    EXPECT_EQ(panel->numberOfItems(), 0);
    EXPECT_TRUE(panel->currentPicture().isNull());
}

TEST_F(PreviewPanel, AControllerThatGoesAwayClosesThePanel) {
    ZUVPreviewPanel *panel = ZUVPreviewPanel::sharedPreviewPanel();
    {
        // The inner block destroys the view while the panel is showing its items. Its call log
        // goes with it, so the checks afterwards look at the panel alone.
        PictureList gone;
        gone.items = list.items;
        panel->updateController(&gone);
        panel->makeKeyAndOrderFront();
        EXPECT_EQ(panel->numberOfItems(), 3);
    }
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->currentController(), nullptr);
    // The view served as data source too, so a pointer left here would refer to a destroyed
    // object.
    EXPECT_EQ(panel->dataSource(), nullptr);
    EXPECT_EQ(panel->numberOfItems(), 0);
    // With no items the index must stay at 0 instead of moving to 1.
    QTest::keyClick(panel, Qt::Key_Right); // nothing to step through
    EXPECT_EQ(panel->currentPreviewItemIndex(), 0);
}

} // namespace
