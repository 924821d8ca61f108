// The kit's window and backgrounds: field editors by kind, the panel's
// version texts, the dark and sunken views' drawing, and Qt's own widgets in
// the skin's colours in both kits' windows.
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVWindow.h"
#include "guikit2/ZUVGK2AboutPanel.h"
#include "guikit2/ZUVGK2Window.h"
#include "platform/base/ZUVBundle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Only a version of exactly five parts is split. "1.2.3.B4.567" gives the first three as the short
// text, B4 and 567 as the build, and the B selects the beta overlay. F1 is split the same way but
// has no overlay, while three or four parts are shown whole.
TEST(PanelView, VersionTextsAndOverlayComeFromTheBundleVersion) {
    struct Case {
        const char *version, *shortVersion, *longVersion, *overlay;
    } cases[] = {
        {"1.2.3.B4.567", "1.2.3", "1.2.3 (Build: B4|567)", "PanelIconOverlayBeta"},
        {"1.2.3.A1.9", "1.2.3", "1.2.3 (Build: A1|9)", "PanelIconOverlayAlpha"},
        {"2.0.0.RC2.10", "2.0.0", "2.0.0 (Build: RC2|10)", "PanelIconOverlayRC"},
        {"2.0.0.F1.10", "2.0.0", "2.0.0 (Build: F1|10)", ""},
        {"1.2.3", "1.2.3", "1.2.3", ""},
        {"1.2.3.4", "1.2.3.4", "1.2.3.4", ""},
    };
    for (const Case &c : cases) {
        const auto texts = ZUVPanelView::versionTextsForVersion(c.version);
        EXPECT_EQ(texts.shortVersion, c.shortVersion) << c.version;
        EXPECT_EQ(texts.longVersion, c.longVersion) << c.version;
        EXPECT_EQ(texts.overlayName, c.overlay) << c.version;
    }
}

// This test program has no Info.plist of its own, as a program run from the
// build folder: both kits' About headers read the suite's version.
TEST(PanelView, AProgramWithoutItsOwnInfoPlistShowsTheSuitesVersion) {
    // A version of the program's own would be read first and make the rest of the test pointless.
    ASSERT_EQ(zuv::Bundle::main()->objectForInfoDictionaryKey("CFBundleVersion"), nullptr);
    const QString version = QString::fromStdString(zuv::mainBundleVersion());
    // Three plain numbers carry no build part, which is why the short and the long text below are
    // the same.
    EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9]+\\.[0-9]+$").match(version).hasMatch()) << version.toStdString();
    const QString expected = QFileInfo(QCoreApplication::applicationFilePath()).fileName() + " | " + version;
    EXPECT_EQ(ZUVPanelView::longVersionText(), expected);
    EXPECT_EQ(ZUVPanelView::shortVersionText(), expected);
    ZUVGK2PanelView header;
    QLabel label;
    header.setLabel(&label);
    // The header fills its label while waking up, so the label has to be connected first.
    header.awakeFromNib();
    EXPECT_EQ(label.text(), expected);
}

TEST(PanelView, TheLayoutFollowsTheWidth) {
    struct Case {
        int width;
        bool wide;
        // The changeover lies somewhere between these two widths. The height is 300 in both cases,
        // so the width alone decides the icon's size and place.
        QRectF icon;
    } cases[] = {{600, true, QRectF(50, 41, 216, 216)}, {400, false, QRectF(54, 136, 128, 128)}};
    for (const Case &c : cases) {
        ZUVPanelView panel;
        panel.resize(c.width, 300);
        panel.awakeFromNib();
        EXPECT_EQ(panel.connectPanel(), c.wide);
        EXPECT_EQ(panel.iconRect(), c.icon);
    }
}

namespace {
// What a view paints over a red ground.
QImage paintedOverRed(QWidget &view) {
    QWidget ground;
    ground.resize(40, 40);
    // Without this the ground would not paint its palette colour, and red could not stand for
    // "nothing drawn".
    ground.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::red);
    ground.setPalette(palette);
    view.setParent(&ground);
    view.setGeometry(0, 0, 40, 40);
    // Grabbing the parent draws the ground first and the view on top of it, so red stays wherever
    // the view paints nothing.
    QImage image = ground.grab().toImage();
    // A widget deletes its children when it goes. The view belongs to the caller, so it must be
    // detached before the ground is destroyed.
    view.setParent(nullptr);
    return image;
}
} // namespace

TEST(DarkView, TheIndexChoosesTheColourAndAnUnknownOneFillsNothing) {
    const ZUVGUIColors &colors = ZUVGUIResources::sharedResources().colors();
    struct Case {
        uint64_t index;
        QColor expected;
    } cases[] = {{0, colors.background1()}, {1, colors.background2()}, {2, colors.background3()},
                 {3, colors.background5()}, {4, colors.background6()}, {5, Qt::red}, {9, Qt::red}};
    for (const Case &c : cases) {
        ZUVDarkView view;
        view.setBackgroundIndex(c.index);
        EXPECT_EQ(paintedOverRed(view).pixelColor(20, 20).rgb(), c.expected.rgb()) << c.index;
    }
}

TEST(SunkenView, EachBackgroundDrawsItsBitmapAndOthersNothing) {
    for (int64_t background : {0, 1, 2, 3, 4, -1}) {
        ZUVSunkenView view;
        view.setBackground(background);
        const QImage painted = paintedOverRed(view);
        // Two points have to be red, the middle and one near the corner, because a bitmap may be
        // clear at either of them.
        const bool untouched = painted.pixelColor(20, 20) == QColor(Qt::red) && painted.pixelColor(1, 1) == QColor(Qt::red);
        EXPECT_EQ(untouched, background < 0 || background > 3) << background;
        // The drawing and the lookup must agree on the valid range, 0 to 3; outside it the lookup
        // answers null.
        EXPECT_EQ(ZUVSunkenView::bitmapForBackground(background) != nullptr, background >= 0 && background <= 3);
    }
}

TEST(Window, FieldsGetTheEditorsOfTheirKind) {
    // Declared before the fields, which are its children. They are then destroyed first and leave
    // the window by themselves, so it does not try to delete objects on the stack.
    ZUVWindow window;
    ZUVTextField plain(&window);
    ZUVSecureTextField secure(&window);
    ZUVTokenField token(&window);
    QLineEdit qtPassword(&window);
    qtPassword.setEchoMode(QLineEdit::Password);

    QWidget *secureEditor = window.fieldEditor(false, &secure); // made even without create
    ASSERT_TRUE(qobject_cast<ZUVSecureTextView *>(secureEditor));
    EXPECT_EQ(window.fieldEditor(true, &secure), secureEditor);
    // One secure editor serves the whole window. A plain Qt line edit gets it as well when it
    // hides its text, so the choice goes by echo mode and not just by class.
    EXPECT_EQ(window.fieldEditor(true, &qtPassword), secureEditor);
    EXPECT_TRUE(static_cast<ZUVTextView *>(secureEditor)->isFieldEditor());

    QWidget *plainEditor = window.fieldEditor(true, &plain);
    ASSERT_TRUE(qobject_cast<ZUVTextView *>(plainEditor));
    // The secure editor also passes as a ZUVTextView, so the check above alone would not tell the
    // two apart.
    EXPECT_FALSE(qobject_cast<ZUVSecureTextView *>(plainEditor));
    // A client that is no text field gets the ordinary shared editor.
    EXPECT_EQ(window.fieldEditor(true, &window), plainEditor);

    // A token field edits in place and is its own editor; asking for it also gives it the skin's
    // text colour.
    EXPECT_EQ(window.fieldEditor(true, &token), &token);
    EXPECT_EQ(token.palette().color(QPalette::Text), ZUVGUIResources::sharedResources().colors().text2());
}

TEST(Window, LoadingPaintsTheFirstBackground) {
    ZUVWindow window;
    window.awakeFromNib();
    EXPECT_EQ(window.palette().color(QPalette::Window), ZUVGUIResources::sharedResources().colors().background1());
}

namespace {
// The mean lightness (0 to 255) of what the widget draws.
int meanLightness(QWidget &widget) {
    const QImage picture = widget.grab().toImage();
    // An empty picture would otherwise lead to a division by zero pixels below.
    if (picture.isNull()) return -1;
    // The sum needs 64 bits: 4000 by 3000 white pixels add up to 3,060,000,000, more than a 32-bit
    // int holds.
    int64_t sum = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) sum += QColor(picture.pixel(x, y)).lightness();
    return int(sum / (int64_t(picture.width()) * picture.height()));
}
} // namespace

// The widgets Qt draws itself (the menu bar and its menus, a scroll bar, the
// file panel and the tool tip) draw dark grounds and light texts in the dark
// skin, in the first kit's window, in the second's, and in a plain main window
// as the operator programs' main windows are.
TEST(Window, QtsOwnWidgetsDrawInTheDarkSkinInEveryWindow) {
    // The dark skin has to be in force before any window is made, as the plain main window does
    // nothing itself to get its colours.
    ZUVGUIKit2::enterGUIKit2();
    ASSERT_TRUE(ZUVGUIKit2::isDark());
    // Functions and not finished windows, so that each round builds its own window and destroys it
    // before the next one starts.
    const std::pair<const char *, std::function<std::unique_ptr<QMainWindow>()>> windows[] = {
        {"first kit", [] {
             auto window = std::make_unique<ZUVWindow>();
             window->awakeFromNib();
             return std::unique_ptr<QMainWindow>(std::move(window));
         }},
        {"second kit", [] { return std::unique_ptr<QMainWindow>(std::make_unique<ZUVGK2Window>()); }},
        {"plain main window", [] { return std::make_unique<QMainWindow>(); }},
    };
    for (const auto &[kind, make] : windows) {
        const std::unique_ptr<QMainWindow> window = make();
        window->resize(400, 300);
        QMenu *menu = window->menuBar()->addMenu("File");
        menu->addAction("Open…");
        auto *area = new QScrollArea;
        auto *content = new QWidget;
        // Larger than the 400 by 300 window, so the area really has something to scroll and its
        // vertical bar is in use.
        content->setMinimumSize(1000, 1000);
        area->setWidget(content);
        window->setCentralWidget(area);
        window->show();
        QFileDialog panel(window.get(), "Open");
        // The system's own file panel is not drawn by Qt and would not show the skin's colours.
        panel.setOption(QFileDialog::DontUseNativeDialog);
        QToolTip::showText(area->mapToGlobal(QPoint(20, 20)), "A tip", area);
        QWidget *tip = nullptr;
        // Qt offers no access to its tip widget, so it is looked up among the top-level widgets by
        // its class name.
        for (QWidget *shown : QApplication::topLevelWidgets())
            if (shown->inherits("QTipLabel") && shown->isVisible()) tip = shown;
        ASSERT_NE(tip, nullptr) << kind;
        const std::pair<const char *, QWidget *> widgets[] = {{"menu bar", window->menuBar()},
                                                              {"menu", menu},
                                                              {"scroll bar", area->verticalScrollBar()},
                                                              {"file panel", &panel},
                                                              {"tool tip", tip}};
        for (const auto &[name, widget] : widgets) {
            const QPalette &palette = widget->palette();
            for (QPalette::ColorRole ground : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::ToolTipBase})
                EXPECT_LT(palette.color(ground).lightness(), 80) << kind << ", " << name << ": ground " << ground;
            for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                             QPalette::ToolTipText})
                EXPECT_GT(palette.color(text).lightness(), 170) << kind << ", " << name << ": text " << text;
            // The palette only says which colours are meant. This looks at the pixels, where a
            // style could still paint something light.
            EXPECT_LT(meanLightness(*widget), 80) << kind << ", " << name;
        }
        QToolTip::hideText();
    }
}
