// Path controls: components, clicks on them, and the pop-up style's button.
#include "platform/gui/ZUVPathControl.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace zuv::gui;

TEST(PathControl, ComponentsAreClickedByTheirRects) {
    PathControl control;
    control.resize(400, 24);
    // The detour through ".." is resolved before the path is split, leaving four components with
    // the root as number 0.
    control.setPath(std::filesystem::path("/srv/playout/../playout/news.mov"));
    ASSERT_EQ(control.components(), (std::vector<QString>{"/", "srv", "playout", "news.mov"}));
    EXPECT_EQ(control.pathOfComponent(1), std::filesystem::path("/srv"));
    // Valid indexes run from 0 to 3; anything outside gives no path instead of being clamped.
    EXPECT_EQ(control.pathOfComponent(4), std::nullopt);
    EXPECT_EQ(control.pathOfComponent(-1), std::nullopt);

    std::vector<std::filesystem::path> clicked;
    QObject::connect(&control, &PathControl::componentClicked, [&](const auto &p) { clicked.push_back(p); });
    const auto rects = control.componentRects();
    ASSERT_EQ(rects.size(), 4u);
    // Three presses: the centre of "playout", one point to the right of its rectangle, and the
    // centre of "news.mov". Only the first and the last may report a click.
    for (const QPointF &at : {rects[2].center(), QPointF(rects[2].right() + 1, 12), rects[3].center()}) {
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&control, &press);
    }
    // Between two components (on the separator) nothing is clicked.
    EXPECT_EQ(clicked, (std::vector<std::filesystem::path>{"/srv/playout", "/srv/playout/news.mov"}));
}

TEST(PathControl, PopUpStyleListsTheComponentsFromTheLastUp) {
    PathControl control;
    control.setPath(std::filesystem::path("/srv/clips"));
    // The button exists only in the pop-up style; in the standard style there is none to ask for.
    EXPECT_EQ(control.popUpButton(), nullptr);
    control.setPathStyle(PathControl::Style::PopUp);
    PopUpButton *button = control.popUpButton();
    ASSERT_NE(button, nullptr);
    // The order is the reverse of components(): "clips", "srv", "/", with the last component first
    // and selected.
    ASSERT_EQ(button->numberOfItems(), 3);
    EXPECT_EQ(button->itemAtIndex(0)->text(), "clips");
    EXPECT_EQ(button->itemAtIndex(2)->text(), "/");
    EXPECT_EQ(button->titleOfSelectedItem(), "clips");
    // The platform's cell as prepared.
    EXPECT_EQ(typeid(button->cell()), typeid(PopUpButtonCell));
    EXPECT_EQ(button->cell().arrowPosition, PopUpButtonCell::ArrowAtBottom);
    control.setPath(std::nullopt);
    // Clearing the path empties the list but keeps the button, as the style has not changed.
    EXPECT_EQ(button->numberOfItems(), 0);
    control.setPathStyle(PathControl::Style::Standard);
    EXPECT_EQ(control.popUpButton(), nullptr);
}
