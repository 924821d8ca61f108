// The skinned views, cells, buttons, menus, pop-ups and path controls in the
// three theme situations. The theme is built once per process, so each
// situation runs in a child process of this program (see below).
#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2Appearance.h"
#include "guikit2/ZUVGK2Button.h"
#include "guikit2/ZUVGK2ImageAdditions.h"
#include "guikit2/ZUVGK2Menu.h"
#include "guikit2/ZUVGK2OverrideSets.h"
#include "guikit2/ZUVGK2PathControl.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "guikit2/tests/ZUVThemeChildProcess.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

using zuv::gui::CellState;
using zuv::gui::ControlSize;

namespace {

// The same rectangle serves as the cells' frame and as the size of the test canvas, so drawing
// into it covers the whole picture. The pop-up numbers below depend on it: 96 wide and 26 high.
const QRectF frame(0, 0, 96, 26);

// The fill matters because a QImage built from a size starts with undefined pixels. Without it,
// two pictures of the same drawing could compare unequal.
QImage blank() {
    QImage image(frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Runs the callback on a fresh transparent canvas, so two drawings can be compared pixel by pixel
// with QImage's equality. A callback that paints nothing gives a picture equal to blank(), which
// buttonsNativeDark() relies on.
QImage rendered(const std::function<void(QPainter &)> &draw) {
    QImage image = blank();
    QPainter painter(&image);
    draw(painter);
    return image;
}

// A cell of its own colour keeps the platform's text colour.
struct OwnColourCell : ZUVGK2ButtonCell {
    // Green is a marker that no check expects back. With this override in place, textAttributes()
    // gives the platform's colour in setsLight() and the colour passed to setTextColor() in
    // setsDark().
    std::optional<QColor> zuvTextColor() const override { return QColor(Qt::green); }
};

// Reads the expected colour from the native appearance's palette at the time of the call instead
// of fixing a value, so the checks hold whatever colours the platform uses.
QColor platformControlText(bool enabled = true) {
    return ZUVGUIKit2::nativeAppearance().palette().color(enabled ? QPalette::Active : QPalette::Disabled,
                                                          QPalette::ButtonText);
}

// ---- override sets ----

void setsLight() {
    // In the light situation the view hands back what it was given: the ring type, the full 40 by
    // 30 mask and the red background. setsDark() makes the same calls and expects the opposite.
    ZUVGK2View view;
    view.resize(40, 30);
    view.setFocusRingType(ZUVGK2FocusRingExterior);
    EXPECT_EQ(view.focusRingType(), ZUVGK2FocusRingExterior);
    EXPECT_EQ(view.effectiveFocusRingType(), ZUVGK2FocusRingExterior);
    EXPECT_FALSE(view.automaticFocusRingDisabled());
    EXPECT_EQ(view.focusRingMaskBounds(), QRectF(0, 0, 40, 30));
    view.setBackgroundColor(Qt::red);
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::red));
    EXPECT_TRUE(ZUVGK2View::fontSmoothing());

    // The cell set still forces the dark background style and the kit's colours
    // (the plain cell's family, native dark, is the platform's here).
    EXPECT_TRUE(ZUVGK2Cell().isNative());
    ZUVGK2ButtonCell cell;
    // Light is requested so that reading Dark back shows the setter's value being overridden, not
    // just a default left in place.
    cell.setBackgroundStyle(ZUVGK2BackgroundStyleLight);
    EXPECT_EQ(cell.backgroundStyle(), ZUVGK2BackgroundStyleDark);
    EXPECT_EQ(cell.interiorBackgroundStyle(), ZUVGK2BackgroundStyleDark);
    EXPECT_FALSE(cell.allowsAppearanceTextEffects());
    EXPECT_EQ(cell.textAttributes().color, zuvGK2Color_controlText);
    // The same cell is asked again after the field changes, so textAttributes() has to follow the
    // current value of enabled and not keep an earlier answer.
    cell.enabled = false;
    EXPECT_EQ(cell.textAttributes().color, zuvGK2Color_controlDisabledText);
    EXPECT_EQ(cell.focusRingMaskBoundsForFrame(frame), frame);
    EXPECT_TRUE(cell.drawsFocusRing());
    OwnColourCell own;
    EXPECT_EQ(own.textAttributes().color, platformControlText());
    // Buttons made in code get the platform's cell.
    ZUVGK2Button button;
    // kitCell() is null in this situation and set in both dark ones, so code that uses it has to
    // allow for null.
    EXPECT_EQ(button.kitCell(), nullptr);
}

// Counterpart of setsLight() for the kit's own dark theme: setters may be called with any of these
// values, but the getters answer with what the theme imposes.
void setsDark() {
    ZUVGK2View view;
    view.resize(40, 30);
    view.setFocusRingType(ZUVGK2FocusRingExterior);
    EXPECT_EQ(view.focusRingType(), ZUVGK2FocusRingNone);
    EXPECT_TRUE(view.automaticFocusRingDisabled());
    EXPECT_TRUE(view.focusRingMaskBounds().isEmpty());
    view.setBackgroundColor(Qt::red);
    EXPECT_EQ(view.backgroundColor(), zuvGK2Color_windowBackground);
    EXPECT_EQ(view.palette().color(QPalette::Window), zuvGK2Color_windowBackground);
    // Grabs the view and samples the centre of its 40 by 30 area, because a correct getter and
    // palette do not prove that the colour is painted. One step of difference per channel is
    // tolerated.
    const QColor painted = view.grab().toImage().pixelColor(20, 15);
    EXPECT_NEAR(painted.red(), zuvGK2Color_windowBackground.red(), 1);
    EXPECT_NEAR(painted.blue(), zuvGK2Color_windowBackground.blue(), 1);
    EXPECT_FALSE(ZUVGK2View::fontSmoothing());

    ZUVGK2ButtonCell cell;
    cell.setFocusRingType(ZUVGK2FocusRingExterior);
    EXPECT_EQ(cell.focusRingType(), ZUVGK2FocusRingNone);
    EXPECT_TRUE(cell.focusRingMaskBoundsForFrame(frame).isEmpty());
    // The stored colour and the drawn colour are separate here. textColor() returns the red that
    // was set, while textAttributes() still gives the kit's control text colour. In OwnColourCell
    // below, the colour that was set does reach the attributes.
    cell.setTextColor(Qt::red);
    EXPECT_EQ(cell.textColor(), QColor(Qt::red));
    EXPECT_EQ(cell.textAttributes().color, zuvGK2Color_controlText);
    EXPECT_FALSE(cell.textAttributes().fontSmoothing);
    OwnColourCell own;
    own.setTextColor(Qt::blue);
    EXPECT_EQ(own.textAttributes().color, QColor(Qt::blue));
    QWidget editor;
    // The call changes the widget it is given and returns that same widget. The selection colour
    // comes from the kit's text attributes, and a Base colour of alpha 0 lets whatever lies behind
    // the editor show through.
    EXPECT_EQ(cell.setUpFieldEditorAttributes(&editor), &editor);
    EXPECT_EQ(editor.palette().color(QPalette::Highlight), zuvGK2TextAttributes_selectedText.background);
    EXPECT_EQ(editor.palette().color(QPalette::Base).alpha(), 0);

    // Skinned controls are drawn by Qt in the native appearance under the kit's images.
    ZUVGK2Button button;
    // ASSERT leaves the function on failure, which is needed because kitCell() is dereferenced
    // further down.
    ASSERT_NE(button.kitCell(), nullptr);
    EXPECT_EQ(button.style(), ZUVGUIKit2::nativeAppearance().style());
    EXPECT_EQ(button.palette().color(QPalette::Window), zuvGK2Color_windowBackground);
    button.setBackgroundColor(Qt::red);
    EXPECT_EQ(button.backgroundColor(), zuvGK2Color_windowBackground);
    EXPECT_FALSE(button.kitCell()->wantsEtchingOrEmbossing());
    EXPECT_TRUE(ZUVGK2ButtonTitleSet::focusRingBoundsWithFrame(frame).isEmpty());
    // From an interface file the set-up runs too.
    const zuv::Value archived(zuv::Value::Dictionary{
        {"title", "Loop"}, {"buttonType", 3}, {"state", -1}, {"controlSize", 2}, {"enabled", false}});
    // Decoding maps the archive's plain numbers to the enums: buttonType 3 becomes the switch
    // button, state -1 becomes Mixed and controlSize 2 becomes Mini. Changing the order or values
    // of those enums would change how archived buttons load.
    ZUVGK2Button decoded{zuv::gui::Coder(archived)};
    EXPECT_EQ(decoded.style(), ZUVGUIKit2::nativeAppearance().style());
    EXPECT_EQ(decoded.text(), "Loop");
    EXPECT_EQ(decoded.buttonType(), ZUVGK2SwitchButton);
    EXPECT_EQ(decoded.state(), CellState::Mixed);
    EXPECT_EQ(decoded.cell().controlSize, ControlSize::Mini);
    EXPECT_FALSE(decoded.isEnabled());
}

// The mixed situation: a button made in code has a kit cell, unlike in the light theme, but that
// cell reports itself native and leaves style and text colour to the platform. Ring suppression
// and disabled smoothing still apply.
void setsNativeDark() {
    ZUVGK2Button button;
    EXPECT_NE(button.style(), ZUVGUIKit2::nativeAppearance().style()); // set-up did nothing
    ZUVGK2ButtonCell *cell = button.kitCell();
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->isNative());
    cell->setBackgroundStyle(ZUVGK2BackgroundStyleLight);
    EXPECT_EQ(cell->backgroundStyle(), ZUVGK2BackgroundStyleLight);
    // Setting a colour has no effect on a native cell: the optional reads back empty and the text
    // keeps the platform's control colour.
    cell->setTextColor(Qt::red);
    EXPECT_FALSE(cell->textColor());
    EXPECT_EQ(cell->textAttributes().color, platformControlText());
    EXPECT_TRUE(cell->allowsAppearanceTextEffects());
    // Focus rings stay suppressed and smoothing off.
    cell->setFocusRingType(ZUVGK2FocusRingExterior);
    EXPECT_EQ(cell->focusRingType(), ZUVGK2FocusRingNone);
    EXPECT_FALSE(cell->textAttributes().fontSmoothing);
    // The request goes to the button this time, not to its cell, and must be suppressed there as
    // well.
    button.setFocusRingType(ZUVGK2FocusRingExterior);
    EXPECT_FALSE(button.drawsFocusFrame());
}

// ---- buttons ----

void buttonsDark() {
    // One row of the bezel table: a pressed state and a tint, with the image they must select.
    // Tint 1 selects the blue pair, while 0 and 2 fall to the gray one.
    struct Bezel {
        bool pressed;
        int tint;
        // Compared by address, so bezelImage() has to return the shared image object itself; an
        // equal copy would fail.
        const ZUVGK2NinePartImage *image;
    };
    const Bezel bezels[] = {{false, 1, &zuvGK2Image_roundedBlueButton},
                            {true, 1, &zuvGK2Image_roundedBlueButtonPressed},
                            {false, 0, &zuvGK2Image_roundedGrayButton},
                            {true, 0, &zuvGK2Image_roundedGrayButtonPressed},
                            {true, 2, &zuvGK2Image_roundedGrayButtonPressed}};
    for (const Bezel &b : bezels) {
        ZUVGK2ButtonCell cell;
        cell.highlighted = b.pressed;
        cell.controlTint = b.tint;
        EXPECT_EQ(cell.bezelImage(), b.image) << b.pressed << " " << b.tint;
    }

    // One row per size and state, holding the enabled image and its disabled partner. The nine
    // rows run for two button types and both enabled values, which makes 36 combinations.
    struct Box {
        ControlSize size;
        CellState state;
        const QImage *normal, *disabled;
    };
    const Box boxes[] = {
        {ControlSize::Regular, CellState::Mixed, &zuvGK2Image_checkboxMixedRegularIcon,
         &zuvGK2Image_checkboxMixedRegularDisabledIcon},
        {ControlSize::Regular, CellState::Off, &zuvGK2Image_checkboxUncheckedRegularIcon,
         &zuvGK2Image_checkboxUncheckedRegularDisabledIcon},
        {ControlSize::Regular, CellState::On, &zuvGK2Image_checkboxCheckedRegularIcon,
         &zuvGK2Image_checkboxCheckedRegularDisabledIcon},
        {ControlSize::Small, CellState::Mixed, &zuvGK2Image_checkboxMixedSmallIcon,
         &zuvGK2Image_checkboxMixedSmallDisabledIcon},
        {ControlSize::Small, CellState::Off, &zuvGK2Image_checkboxUncheckedSmallIcon,
         &zuvGK2Image_checkboxUncheckedSmallDisabledIcon},
        {ControlSize::Small, CellState::On, &zuvGK2Image_checkboxCheckedSmallIcon,
         &zuvGK2Image_checkboxCheckedSmallDisabledIcon},
        {ControlSize::Mini, CellState::Mixed, &zuvGK2Image_checkboxMixedMiniIcon,
         &zuvGK2Image_checkboxMixedMiniDisabledIcon},
        {ControlSize::Mini, CellState::Off, &zuvGK2Image_checkboxUncheckedMiniIcon,
         &zuvGK2Image_checkboxUncheckedMiniDisabledIcon},
        {ControlSize::Mini, CellState::On, &zuvGK2Image_checkboxCheckedMiniIcon,
         &zuvGK2Image_checkboxCheckedMiniDisabledIcon},
    };
    // Its pixels are left unset because the checks only compare its address: imageToDraw() returns
    // a reference, either to a shared kit image or to this very object.
    const QImage given(4, 4, QImage::Format_ARGB32);
    // Radio buttons go through the same table as switch buttons, so both types are expected to use
    // the check box images.
    for (int type : {int(ZUVGK2SwitchButton), int(ZUVGK2RadioButton)})
        for (const Box &b : boxes)
            for (bool enabled : {true, false}) {
                ZUVGK2ButtonCell cell;
                cell.buttonType = type;
                cell.controlSize = b.size;
                cell.state = b.state;
                cell.enabled = enabled;
                EXPECT_EQ(&cell.imageToDraw(given), enabled ? b.normal : b.disabled)
                    << type << " " << int(b.size) << " " << int(b.state) << " " << enabled;
            }
    // Another button type keeps its own image.
    ZUVGK2ButtonCell push;
    push.state = CellState::On;
    EXPECT_EQ(&push.imageToDraw(given), &given);

    // A disabled blue button draws at alpha 0.6.
    ZUVGK2ButtonCell blue;
    blue.controlTint = 1;
    blue.enabled = false;
    // The expected picture is made by calling the image's own draw() with the same frame and
    // opacity, so no reference picture has to be stored.
    const QImage drawn = rendered([&](QPainter &p) { blue.drawBezelWithFrame(p, frame); });
    EXPECT_EQ(drawn, rendered([](QPainter &p) {
                  zuvGK2Image_roundedBlueButton.draw(p, frame, QPainter::CompositionMode_SourceOver, 0.6, false);
              }));
    // Backs up the comparison above: if opacity 0.6 and 1 gave the same picture, the first check
    // would pass without proving that the cell dims the button.
    EXPECT_NE(drawn, rendered([](QPainter &p) {
                  zuvGK2Image_roundedBlueButton.draw(p, frame, QPainter::CompositionMode_SourceOver, 1, false);
              }));

    // A default blue button pressed uses the blue pressed image; the tint lives in the cell.
    ZUVGK2Button button;
    button.setText("OK");
    button.resize(96, 26);
    button.setZuvBlueControl(true);
    EXPECT_TRUE(button.zuvBlueControl());
    // Writing tint 2 straight into the cell must switch zuvBlueControl() off, which shows that the
    // button keeps no flag of its own. The blue setting then has to be made again before the
    // pressed check.
    button.cell().controlTint = 2;
    EXPECT_FALSE(button.zuvBlueControl());
    button.setZuvBlueControl(true);
    button.setDown(true);
    // setDown() acts on the button but the bezel is read from the cell, so the button is painted
    // once in between. The picture itself is not used.
    button.grab();
    EXPECT_EQ(button.kitCell()->bezelImage(), &zuvGK2Image_roundedBlueButtonPressed);

    // A check box turns on and off when clicked.
    ZUVGK2Button box;
    box.setButtonType(ZUVGK2SwitchButton);
    QObject target;
    int sent = 0;
    QObject::connect(&box, &QPushButton::clicked, &target, [&] { ++sent; });
    // click() emits its signal before returning, so the counter can be checked without running an
    // event loop. Two clicks go from Off to On and back to Off, without passing through Mixed.
    box.click();
    EXPECT_EQ(box.state(), CellState::On);
    box.click();
    EXPECT_EQ(box.state(), CellState::Off);
    EXPECT_EQ(sent, 2);
}

// The cell is set up with a blue tint, switch type and On state, each of which selects a kit image
// in buttonsDark(). Here none may be used: the bezel is null, the given image comes back unchanged
// and drawing the bezel leaves the canvas blank.
void buttonsNativeDark() {
    ZUVGK2ButtonCell cell;
    cell.controlTint = 1;
    cell.buttonType = ZUVGK2SwitchButton;
    cell.state = CellState::On;
    EXPECT_EQ(cell.bezelImage(), nullptr);
    const QImage given(4, 4, QImage::Format_ARGB32);
    EXPECT_EQ(&cell.imageToDraw(given), &given);
    EXPECT_EQ(rendered([&](QPainter &p) { cell.drawBezelWithFrame(p, frame); }), blank());
    // The title still draws without etching.
    EXPECT_FALSE(cell.wantsEtchingOrEmbossing());
    EXPECT_FALSE(cell.shouldDrawTextWithDisabledAppearance());
}

// ---- menus ----

void expectSameMenu(const QMenu &copy, const QMenu &source, int depth) {
    EXPECT_NE(qobject_cast<const ZUVGK2Menu *>(&copy), nullptr) << depth;
    EXPECT_EQ(copy.title(), source.title());
    const auto items = copy.actions(), sources = source.actions();
    // Has to stop on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(items.size(), sources.size()) << depth;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Every copied entry must be a kit item, including the one that holds a custom view, which
        // menusDark() also casts to QWidgetAction. One object therefore has to answer to both
        // types.
        EXPECT_NE(qobject_cast<ZUVGK2MenuItem *>(items[i]), nullptr) << depth << " " << i;
        // The entries must be new objects, yet the target compared below must be the same pointer:
        // copying a menu duplicates its items but not the objects they act on.
        EXPECT_NE(items[i], sources[i]);
        EXPECT_EQ(items[i]->text(), sources[i]->text());
        EXPECT_EQ(zuv::gk2::tag(*items[i]), zuv::gk2::tag(*sources[i]));
        EXPECT_EQ(items[i]->isChecked(), sources[i]->isChecked());
        EXPECT_EQ(items[i]->shortcut(), sources[i]->shortcut());
        EXPECT_EQ(items[i]->property("target").value<QObject *>(), sources[i]->property("target").value<QObject *>());
        EXPECT_EQ(items[i]->property("action"), sources[i]->property("action"));
        // Once both sides are known to agree, testing the source alone is enough to dereference
        // both submenus on the next line.
        ASSERT_EQ(bool(items[i]->menu()), bool(sources[i]->menu()));
        if (sources[i]->menu()) expectSameMenu(*items[i]->menu(), *sources[i]->menu(), depth + 1);
    }
}

// A two-level menu with tags, states, key equivalents and targets at every level.
struct SourceMenu {
    QObject target;
    QMenu root{"Playout"};
    // Each initialiser uses the member before it, so the declaration order must stay. These run
    // before the constructor body, which puts the Recent submenu at index 0 of root, ahead of
    // Open. The menu tests look it up there.
    QMenu *recent = root.addMenu("Recent");
    QMenu *older = recent->addMenu("Older");
    QPointer<QWidget> view = new QWidget; // the custom view's item owns it
    SourceMenu() {
        auto item = [&](QMenu *menu, const char *title, int tag, const char *key, bool on) {
            QAction *a = menu->addAction(title);
            zuv::gk2::setTag(*a, tag);
            a->setShortcut(QKeySequence(key));
            a->setCheckable(true);
            a->setChecked(on);
            a->setProperty("target", QVariant::fromValue<QObject *>(&target));
            a->setProperty("action", QByteArray("open:"));
        };
        // Open and sport.xml are checked and news.xml is not, so the copy is tested with both
        // states and with a different tag and key at each level.
        item(&root, "Open", 1, "Ctrl+O", true);
        item(recent, "news.xml", 2, "Ctrl+1", false);
        item(older, "sport.xml", 3, "Ctrl+2", true);
        auto *custom = new QWidgetAction(&root);
        custom->setDefaultWidget(view);
        // Added last so that menusDark() can find it with actions().last().
        root.addAction(custom);
    }
};

void menusDark() {
    auto source = std::make_unique<SourceMenu>();
    // Declared after the source, so the copy is destroyed first, while the source menu still
    // exists.
    ZUVGK2Menu copy(source->root);
    expectSameMenu(copy, source->root, 0);
    auto *customCopy = qobject_cast<QWidgetAction *>(copy.actions().last());
    ASSERT_NE(customCopy, nullptr);
    EXPECT_EQ(customCopy->defaultWidget(), source->view.data());

    // No native window yet: passed through, not dark; made dark when shown.
    EXPECT_EQ(copy.menuImplIfExists(), nullptr);
    EXPECT_FALSE(ZUVGK2Menu::isDarkMenu(copy));
    EXPECT_EQ(ZUVGK2Menu::zuvgk2ConfigureMenuImpl(nullptr), nullptr);
    // exec() blocks in its own event loop. The zero timer is queued beforehand and fires inside
    // that loop to close the menu; without it the test would wait for a user.
    QTimer::singleShot(0, &copy, [&] { copy.close(); });
    copy.exec(QPoint(10, 10));
    QMenu *recent = copy.actions()[0]->menu();
    ASSERT_NE(recent, nullptr);
    QMenu *older = recent->actions()[0]->menu();
    ASSERT_NE(older, nullptr);
    // Only the top menu was opened, yet both nested submenus must be dark too. The casts give the
    // braced list a single element type, since copy is a ZUVGK2Menu and the others are QMenu
    // pointers.
    for (const QMenu *menu : {static_cast<const QMenu *>(&copy), static_cast<const QMenu *>(recent),
                              static_cast<const QMenu *>(older)}) {
        EXPECT_TRUE(ZUVGK2Menu::isDarkMenu(*menu)) << menu->title().toStdString();
        EXPECT_EQ(menu->palette().color(QPalette::Window),
                  ZUVGK2Appearance::vibrantDark().palette().color(QPalette::Window));
    }
    // The native window was absent before exec() and exists now, even though the menu has been
    // closed again.
    EXPECT_NE(copy.menuImplIfExists(), nullptr);

    // A plain submenu of a kit menu is darkened too.
    ZUVGK2Menu kit("Kit");
    QMenu *plain = kit.addMenu("Plain");
    plain->addAction("item");
    // Called directly, without showing the menu, so darkening must reach the submenu without
    // exec().
    kit.zuvgk2MakeDark();
    EXPECT_TRUE(ZUVGK2Menu::isDarkMenu(kit));
    EXPECT_TRUE(ZUVGK2Menu::isDarkMenu(*plain));
}

// Both routes that darken a menu in menusDark(), the direct call and showing it, are taken here
// and must leave the menu and its first submenu as the platform has them.
void menusNativeDark() {
    SourceMenu source;
    ZUVGK2Menu copy(source.root);
    copy.zuvgk2MakeDark();
    // menuImpl() returns a window before any exec(), where menuImplIfExists() gave null in
    // menusDark(). Configuring that window must hand back the same pointer.
    QWindow *window = copy.menuImpl();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ZUVGK2Menu::zuvgk2ConfigureMenuImpl(window), window);
    QTimer::singleShot(0, &copy, [&] { copy.close(); });
    copy.exec(QPoint(10, 10));
    EXPECT_FALSE(ZUVGK2Menu::isDarkMenu(copy));
    ASSERT_NE(copy.actions()[0]->menu(), nullptr);
    EXPECT_FALSE(ZUVGK2Menu::isDarkMenu(*copy.actions()[0]->menu()));
}

// ---- pop-ups ----

void popUpsDark() {
    for (bool pullsDown : {false, true})
        for (bool enabled : {true, false}) {
            ZUVGK2PopUpButtonCell cell(QString(), pullsDown);
            cell.bordered = true;
            cell.enabled = enabled;
            // The pull-down flag alone selects the arrow; the enabled flag changes only the
            // opacity used below.
            const QImage &arrow = pullsDown ? zuvGK2Image_comboIcon : zuvGK2Image_dropDownIcon;
            EXPECT_EQ(&cell.arrowImage(), &arrow);
            const double alpha = enabled ? 1.0 : 0.6;
            const QRectF square = zuv::gui::PopUpButtonCell::indicatorFrameForCellFrame(frame);
            // The arrow's square takes the frame's height as its side and sits at the right edge:
            // 96 - 26 = 70 for the left edge, 26 for width and height.
            EXPECT_EQ(square, QRectF(70, 0, 26, 26));
            // Shared by both expectations: drawn over the button image for a plain view, and alone
            // for a table view.
            auto arrowOnly = [&](QPainter &p) {
                zuv::gk2::drawCenteredInRect(p, arrow, square, QPainter::CompositionMode_SourceOver, alpha);
            };
            QWidget plainView;
            EXPECT_EQ(rendered([&](QPainter &p) {
                          EXPECT_TRUE(cell.drawBorderAndBackgroundWithFrame(p, frame, &plainView));
                      }),
                      rendered([&](QPainter &p) {
                          // The button image goes down first and the arrow is composited over it,
                          // both at the same opacity. The order affects the resulting pixels.
                          zuvGK2Image_popUpButton.draw(p, frame, QPainter::CompositionMode_SourceOver, alpha, false);
                          arrowOnly(p);
                      }))
                << pullsDown << enabled;
            // Inside a table view only the arrow is drawn.
            QTableView table;
            EXPECT_EQ(rendered([&](QPainter &p) { cell.drawBorderAndBackgroundWithFrame(p, frame, &table); }),
                      rendered(arrowOnly))
                << pullsDown << enabled;
        }

    // A plain menu reads back as a kit copy; a kit menu stays the very object.
    QMenu plain;
    plain.addAction("Main");
    plain.addAction("Preview");
    ZUVGK2PopUpButtonCell cell;
    cell.setMenu(&plain);
    auto *kitCopy = qobject_cast<ZUVGK2Menu *>(cell.menu.data());
    ASSERT_NE(kitCopy, nullptr);
    // The size is asserted before the second action is read by index.
    ASSERT_EQ(kitCopy->actions().size(), 2);
    EXPECT_EQ(kitCopy->actions()[1]->text(), "Preview");
    ZUVGK2Menu kit;
    cell.setMenu(&kit);
    EXPECT_EQ(cell.menu.data(), &kit);

    // Through the button: it offers the kit copy and shows its selection.
    ZUVGK2PopUpButton button;
    button.setItemMenu(&plain);
    // The button must hand out the copy and not the menu it was given, so items added through the
    // button do not go through plain. The first item is selected without being asked for.
    EXPECT_NE(qobject_cast<ZUVGK2Menu *>(button.itemMenu()), nullptr);
    EXPECT_NE(button.itemMenu(), &plain);
    EXPECT_EQ(button.numberOfItems(), 2);
    EXPECT_EQ(button.titleOfSelectedItem(), "Main");

    // The delegate is asked at every press, before the menu shows.
    struct Delegate : ZUVGK2PopUpButtonDelegate {
        std::vector<std::string> log;
        void prepareMenuForPopupButton(ZUVGK2PopUpButton &b) override {
            log.push_back(b.itemMenu()->isVisible() ? "asked while shown" : "asked");
            b.addItemWithTitle(QString("item %1").arg(b.numberOfItems()));
        }
    } delegate;
    button.setDelegate(&delegate);
    button.resize(120, 24);
    button.show();
    // Connected to the menu object the button holds now, so the second press is logged only if the
    // button keeps that menu. The zero timer closes the menu again so that the next press starts
    // with it hidden.
    QObject::connect(button.itemMenu(), &QMenu::aboutToShow, &button, [&] {
        delegate.log.push_back("shown with " + std::to_string(button.numberOfItems()));
        QTimer::singleShot(0, button.itemMenu(), &QMenu::close);
    });
    for (int press = 0; press < 2; ++press) {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        // sendEvent() delivers directly, without the event queue. The release names the left
        // button as the one that changed but lists no button as still held.
        QApplication::sendEvent(&button, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(&button, &up);
    }
    // The menu starts with two items. The first press adds one before showing, giving 3, and the
    // second adds another, giving 4. A count of 2 would mean the menu was shown before the
    // delegate was asked.
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"asked", "shown with 3", "asked", "shown with 4"}));
}

// ---- path control ----

void pathDark() {
    ZUVGK2PathControl control;
    control.setPath(std::filesystem::path("/srv/playout/clips"));
    // The root counts as a component: "/", "srv", "playout" and "clips" make four.
    EXPECT_EQ(control.components().size(), 4u);
    control.setPathStyle(zuv::gui::PathControl::Style::PopUp);
    ASSERT_NE(control.popUpButton(), nullptr);
    auto *cell = dynamic_cast<ZUVGK2PopUpButtonCell *>(&control.popUpButton()->cell());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->arrowPosition, zuv::gui::PopUpButtonCell::ArrowAtBottom);
    EXPECT_EQ(cell->bezelStyle, 1);
    EXPECT_FALSE(cell->pullsDown);
    EXPECT_NE(qobject_cast<ZUVGK2Menu *>(control.popUpButton()->itemMenu()), nullptr);
    EXPECT_EQ(control.popUpButton()->titleOfSelectedItem(), "clips");
    EXPECT_NE(dynamic_cast<const ZUVGK2PathCell *>(&control.cell()), nullptr);

    // Choosing an item goes up the path.
    std::filesystem::path clicked;
    QObject::connect(&control, &zuv::gui::PathControl::componentClicked, &control,
                     [&](const std::filesystem::path &p) { clicked = p; });
    // The menu lists the path from its end upwards: "clips" is the selected item and index 1 is
    // its parent. Triggering that item must both emit the signal and shorten the control's own
    // path.
    control.popUpButton()->itemMenu()->actions()[1]->trigger();
    EXPECT_EQ(clicked, std::filesystem::path("/srv/playout"));
    EXPECT_EQ(control.path(), std::filesystem::path("/srv/playout"));

    // A prepared cell with no selected item gives an empty title.
    ZUVGK2PathControl empty;
    empty.setPathStyle(zuv::gui::PathControl::Style::PopUp);
    EXPECT_EQ(empty.popUpButton()->cell().title, "");
}

void pathNativeDark() {
    ZUVGK2PathControl control;
    control.setPath(std::filesystem::path("/srv/playout"));
    control.setPathStyle(zuv::gui::PathControl::Style::PopUp);
    ASSERT_NE(control.popUpButton(), nullptr);
    // typeid compares the exact dynamic type. A dynamic_cast would also accept a kit cell derived
    // from the platform's class, which is what must not appear here.
    EXPECT_EQ(typeid(control.popUpButton()->cell()), typeid(zuv::gui::PopUpButtonCell));
    EXPECT_EQ(typeid(control.cell()), typeid(zuv::gui::Cell));
}

// Returns a reference to one map built on first use. The caller compares an iterator from one call
// with end() from another, which is valid only while both calls give the same map.
const std::map<std::string, std::function<void()>> &childCases() {
    static const std::map<std::string, std::function<void()>> cases{
        {"setsLight", setsLight},     {"setsDark", setsDark},       {"setsNativeDark", setsNativeDark},
        {"buttonsDark", buttonsDark}, {"buttonsNativeDark", buttonsNativeDark},
        {"menusDark", menusDark},     {"menusNativeDark", menusNativeDark},
        {"popUpsDark", popUpsDark},   {"pathDark", pathDark},       {"pathNativeDark", pathNativeDark}};
    return cases;
}

} // namespace

// Runs in a child process only: the case comes from the environment.
TEST(ControlsChild, DISABLED_Case) {
    const char *name = std::getenv("ZUV_GK2_CONTROLS_CASE");
    // getenv() returns null when the variable is unset, and the lookup below would then build a
    // std::string from a null pointer.
    ASSERT_TRUE(name);
    const auto found = childCases().find(name);
    ASSERT_NE(found, childCases().end()) << name;
    // Entered before the case runs, so the theme is in place when the case creates its first
    // control.
    ZUVGUIKit2::enterGUIKit2();
    found->second();
}

// The parameter is a key of childCases(), and its ending also selects the theme settings.
class Controls : public ::testing::TestWithParam<std::string> {};

TEST_P(Controls, InTheirThemeSituation) {
    const std::string &name = GetParam();
    // Stays empty for names such as "menusDark", so those cases run with no stored settings. The
    // suffix of a new case name therefore decides its theme.
    zuv::Value::Dictionary stored;
    if (name.ends_with("Light")) stored = {{"zuvgk2IsDark", false}};
    else if (name.ends_with("NativeDark")) stored = {{"zuvgk2NativeDark", true}, {"zuvgk2NativeDerid", false}};
    // The test name and the environment variable must match the ones used by the disabled test
    // above, since nothing but these strings links the two.
    zuv::gk2test::expectChildPasses("ControlsChild.DISABLED_Case", "ZUV_GK2_CONTROLS_CASE", name, stored);
}

// A case has to be listed here as well as in childCases(): missing here it is not run, missing
// there its child fails. The last argument uses the case name as the test's name, so names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Situations, Controls,
                         ::testing::Values("setsLight", "setsDark", "setsNativeDark", "buttonsDark",
                                           "buttonsNativeDark", "menusDark", "menusNativeDark", "popUpsDark",
                                           "pathDark", "pathNativeDark"),
                         [](const auto &info) { return info.param; });
