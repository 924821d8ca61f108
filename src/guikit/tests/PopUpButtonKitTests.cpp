// The kit's self-drawn pop-up button: its item list and selection, the menu a
// click builds, where it opens, and the title settings.
#include "guikit/tests/KitWidgetTesting.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "guikit/ZUVGUIResources.h"

#include <QMenu>

#include <gtest/gtest.h>

using namespace kittest;

namespace {

// Records the menus it would show and chooses an entry of each.
class ScriptedPopUp : public ZUVPopUpButton {
  public:
    int menusShown = 0;
    // An index into the menu's entries, which must be below their number; -1 shows the menu
    // without choosing.
    int choose = -1;
    QString menuTitle;
    std::vector<std::tuple<QString, bool, bool>> entries; // title, enabled, checked
    // Stands in for opening the menu, so a test never waits for a user. The entries are copied as
    // plain values before the choice is triggered, so they show the state the menu was built with,
    // not the one after the choice.
    void showMenu(QMenu *menu) override {
        ++menusShown;
        menuTitle = menu->title();
        entries.clear();
        for (QAction *entry : menu->actions())
            entries.emplace_back(entry->text(), entry->isEnabled(), entry->isChecked());
        // trigger() runs the connected slots before it returns, so the test can check the outcome
        // as soon as the press has been sent.
        if (choose >= 0) menu->actions()[choose]->trigger();
    }
};

struct CountingDelegate : ZUVPopUpButtonDelegate {
    int asked = 0;
    void prepareMenuForPopupButton(ZUVPopUpButton *button) override {
        ++asked;
        // Adds an item at the moment of asking, so a menu that holds "Late" shows that the
        // delegate was asked before the entries were built.
        button->addItemsWithTitles({"Late"});
    }
};

// Counts its paints once shown.
class PaintCountingPopUp : public ZUVPopUpButton {
  public:
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent *event) override {
        ++paints;
        ZUVPopUpButton::paintEvent(event);
    }
};

QStringList abc() { return {"A", "B", "C"}; }

} // namespace

TEST(KitPopUpButton, AddingSkipsTitlesAlreadyThereAndSelectsTheFirst) {
    ZUVPopUpButton button;
    EXPECT_FALSE(button.items());
    EXPECT_EQ(button.indexOfSelectedItem(), -1);
    // The repeated "A" is dropped even within a single call, which leaves two items. Titles are
    // compared with case, so "c" is not found below.
    button.addItemsWithTitles({"A", "B", "A"});
    ASSERT_TRUE(button.items());
    EXPECT_EQ(button.items()->size(), 2u);
    EXPECT_EQ(button.indexOfSelectedItem(), 0);
    EXPECT_EQ(button.titleOfSelectedItem(), QString("A"));
    button.addItemsWithTitles({"B", "C"});
    EXPECT_EQ(button.items()->size(), 3u);
    EXPECT_EQ(button.indexOfItemWithTitle("C"), 2);
    EXPECT_EQ(button.indexOfItemWithTitle("c"), -1);
}

TEST(KitPopUpButton, ASelectionOutsideTheItemsBecomesZeroOrMinusOne) {
    ZUVPopUpButton button;
    // There are no items yet, so 5 fits nothing; once three items arrive the selection settles on
    // the first.
    button.selectItemAtIndex(5);
    button.addItemsWithTitles(abc());
    EXPECT_EQ(button.indexOfSelectedItem(), 0);

    ZUVPopUpButton empty;
    empty.addItemsWithTitles({});
    EXPECT_EQ(empty.indexOfSelectedItem(), -1);
    // A second empty call, because it starts from the state the first one left and must not select
    // anything either.
    empty.addItemsWithTitles({});
    EXPECT_EQ(empty.indexOfSelectedItem(), -1);
    EXPECT_FALSE(empty.titleOfSelectedItem());
}

TEST(KitPopUpButton, RemovingKeepsTheSelectedItemOrSelectsTheOneBefore) {
    ZUVPopUpButton button;
    button.addItemsWithTitles(abc());
    button.selectItemWithTitle("C");
    // Removing "B" shifts "C" from index 2 to 1, and the selection moves along with it. Removing
    // "C" itself then falls back to "A" at 0, and removing the last item leaves -1.
    button.removeItemAtIndex(1);
    EXPECT_EQ(button.titleOfSelectedItem(), QString("C"));
    EXPECT_EQ(button.indexOfSelectedItem(), 1);
    button.removeItemAtIndex(1);
    EXPECT_EQ(button.titleOfSelectedItem(), QString("A"));
    button.removeItemAtIndex(0);
    EXPECT_EQ(button.indexOfSelectedItem(), -1);

    ZUVPopUpButton other;
    other.addItemsWithTitles(abc());
    other.selectItemAtIndex(1);
    // Just below the range, just past the last index 2, and far beyond: each must leave the three
    // items alone.
    for (const long long index : {-1LL, 3LL, 100LL}) other.removeItemAtIndex(index);
    EXPECT_EQ(other.items()->size(), 3u);
    // An unknown title keeps the current selection instead of clearing it.
    other.selectItemWithTitle("nothing");
    EXPECT_EQ(other.indexOfSelectedItem(), 1);
    other.removeAllItems();
    EXPECT_FALSE(other.items());
    EXPECT_EQ(other.indexOfSelectedItem(), -1);
}

TEST(KitPopUpButton, ASelectionBeyondTheItemsIsNoneAndDrawsNoTitle) {
    ZUVPopUpButton button, none;
    for (ZUVPopUpButton *b : {&button, &none}) {
        b->resize(120, 22);
        b->addItemsWithTitles(abc());
    }
    // With items present an index past the end means no selection, the same as -1, and does not
    // fall back to the first item.
    button.selectItemAtIndex(7);
    none.selectItemAtIndex(-1);
    EXPECT_EQ(button.indexOfSelectedItem(), -1);
    EXPECT_FALSE(button.titleOfSelectedItem());
    EXPECT_EQ(picture(button), picture(none));
    button.selectItemAtIndex(0);
    // Shows that a title does change the picture, so the equality above is not just two buttons
    // that draw nothing.
    EXPECT_NE(picture(button), picture(none));
}

TEST(KitPopUpButton, TheMenuHasTheSelectedEntryOnDisabledItemsDisabledAndAChoiceActsOnce) {
    ScriptedPopUp button;
    ActionTarget target;
    CountingDelegate delegate;
    button.resize(120, 22);
    button.setTarget(&target);
    button.setAction("didAct");
    button.setDelegate(&delegate);
    button.addItemsWithTitles(abc());
    button.selectItemAtIndex(1);
    // The flag comes first, then the index. Index 9 on the next line matches no item and must be
    // ignored.
    button.setEnabledForItemAtIndex(false, 2);
    button.setEnabledForItemAtIndex(false, 9);
    // Taken while "B" is selected, so the final comparison shows that choosing "A" redraws the
    // title.
    const QImage before = picture(button);
    button.choose = 0;
    // The press alone opens the menu; no release is sent. Delegate, menu, choice and action all
    // run inside this call.
    press(button, QPointF(10, 10));
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_EQ(button.menuTitle, "Contextual Menu");
    using E = std::tuple<QString, bool, bool>;
    EXPECT_EQ(button.entries, (std::vector<E>{{"A", true, false}, {"B", true, true}, {"C", false, false},
                                              {"Late", true, false}}));
    EXPECT_EQ(button.indexOfSelectedItem(), 0);
    // Exactly one action for one choice, with the button itself as the sender.
    ASSERT_EQ(target.senders.size(), 1u);
    EXPECT_EQ(target.senders[0], &button);
    EXPECT_NE(picture(button), before);
}

TEST(KitPopUpButton, AClickOnADisabledButtonAsksNoDelegateAndBuildsNoMenu) {
    ScriptedPopUp button;
    CountingDelegate delegate;
    button.setDelegate(&delegate);
    // The button has items, so the absence of a menu is due to its being disabled and not to an
    // empty list.
    button.addItemsWithTitles(abc());
    button.setEnabled(false);
    press(button, QPointF(10, 10));
    EXPECT_EQ(delegate.asked, 0);
    EXPECT_EQ(button.menusShown, 0);
}

TEST(KitPopUpButton, TheMenuOpensSoThatTheSelectedEntryComesOverTheButton) {
    QWidget parent;
    ZUVPopUpButton button(&parent);
    button.setGeometry(100, 200, 120, 22);
    button.addItemsWithTitles(abc());
    QMenu menu;
    QFont font = menu.font();
    // Fixes the font size so that the expected row height does not depend on the platform's
    // default menu font.
    font.setPixelSize(12);
    menu.setFont(font);
    // Row height 17: the bottom edge (222) less one, less one row per entry up to the selected one.
    EXPECT_EQ(button.menuLocation(menu), QPoint(85, 222 - 1 - 17));
    button.selectItemAtIndex(2);
    // Two rows further down the list puts the menu 34 pixels higher, at 170 instead of 204. The
    // left edge stays 15 pixels left of the button's 100.
    EXPECT_EQ(button.menuLocation(menu), QPoint(85, 222 - 1 - 3 * 17));
}

TEST(KitPopUpButton, AnUnknownColourChangesNothingAndDoesNotRedisplay) {
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    ActiveWindow w;
    // Declared after the window so that it is destroyed first and leaves its parent; otherwise the
    // window would delete a child that lives on the stack. It is also parented before the window
    // is shown, since a child added later would stay hidden and receive no paints.
    PaintCountingPopUp button;
    button.setParent(&w.window);
    button.resize(120, 22);
    button.setTextColor(2);
    ASSERT_TRUE(w.activate());
    QApplication::processEvents();
    // Reset only after the paints caused by showing the window have been handled, so that just the
    // colour changes are counted.
    button.paints = 0;
    button.setTextColor(9);
    QApplication::processEvents();
    // The refused 9 leaves colour 2 in force, whose text is drawn in "Text3".
    EXPECT_EQ(button.paints, 0);
    EXPECT_EQ(*button.textAttributes().foregroundColor(), skin.colorWithName("Text3"));
    button.setTextColor(4);
    QApplication::processEvents();
    // The control for the zero above: a known colour does cause a repaint, and exactly one.
    EXPECT_EQ(button.paints, 1);
    EXPECT_EQ(*button.textAttributes().foregroundColor(), skin.colorWithName("OnAirText"));
}

TEST(KitPopUpButton, ArchivesItsTitleSettingsButNoItems) {
    ZUVPopUpButton button;
    button.addItemsWithTitles(abc());
    button.setAlignment(2);
    button.setLineBreak(5);
    button.setTextColor(3);
    zuv::Value written{zuv::Value::Dictionary{}};
    button.encodeWithCoder(written);
    ZUVPopUpButton again{zuv::gui::Coder(written)};
    EXPECT_EQ(again.alignment(), 2u);
    EXPECT_EQ(again.lineBreak(), 5u);
    EXPECT_EQ(again.textColor(), 3u);
    // The three items were present when the archive was written, yet the decoded button has no
    // list at all; whoever decodes it has to add the items again.
    EXPECT_FALSE(again.items());
    // The stored numbers must also reach the text attributes: alignment 2 becomes right-aligned
    // and line break 5 truncates in the middle.
    EXPECT_EQ(again.textAttributes().paragraphStyle()->alignment, Qt::AlignRight);
    EXPECT_EQ(again.textAttributes().paragraphStyle()->lineBreak, zuv::gui::LineBreak::TruncatingMiddle);
}
