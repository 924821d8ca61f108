// The kit's window and backgrounds: field editors by kind, the panel's
// version texts, the dark and sunken views' drawing.
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVWindow.h"

#include <gtest/gtest.h>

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

TEST(PanelView, TheLayoutFollowsTheWidth) {
    struct Case {
        int width;
        bool wide;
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
    ground.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::red);
    ground.setPalette(palette);
    view.setParent(&ground);
    view.setGeometry(0, 0, 40, 40);
    QImage image = ground.grab().toImage();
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
        const bool untouched = painted.pixelColor(20, 20) == QColor(Qt::red) && painted.pixelColor(1, 1) == QColor(Qt::red);
        EXPECT_EQ(untouched, background < 0 || background > 3) << background;
        EXPECT_EQ(ZUVSunkenView::bitmapForBackground(background) != nullptr, background >= 0 && background <= 3);
    }
}

TEST(Window, FieldsGetTheEditorsOfTheirKind) {
    ZUVWindow window;
    ZUVTextField plain(&window);
    ZUVSecureTextField secure(&window);
    ZUVTokenField token(&window);
    QLineEdit qtPassword(&window);
    qtPassword.setEchoMode(QLineEdit::Password);

    QWidget *secureEditor = window.fieldEditor(false, &secure); // made even without create
    ASSERT_TRUE(qobject_cast<ZUVSecureTextView *>(secureEditor));
    EXPECT_EQ(window.fieldEditor(true, &secure), secureEditor);
    EXPECT_EQ(window.fieldEditor(true, &qtPassword), secureEditor);
    EXPECT_TRUE(static_cast<ZUVTextView *>(secureEditor)->isFieldEditor());

    QWidget *plainEditor = window.fieldEditor(true, &plain);
    ASSERT_TRUE(qobject_cast<ZUVTextView *>(plainEditor));
    EXPECT_FALSE(qobject_cast<ZUVSecureTextView *>(plainEditor));
    EXPECT_EQ(window.fieldEditor(true, &window), plainEditor);

    EXPECT_EQ(window.fieldEditor(true, &token), &token);
    EXPECT_EQ(token.palette().color(QPalette::Text), ZUVGUIResources::sharedResources().colors().text2());
}

TEST(Window, LoadingPaintsTheFirstBackground) {
    ZUVWindow window;
    window.awakeFromNib();
    EXPECT_EQ(window.palette().color(QPalette::Window), ZUVGUIResources::sharedResources().colors().background1());
}
