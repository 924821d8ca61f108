// The template chooser on a virtual display: a generated package whose
// templates have red, green and blue posters; the table shows each poster in
// its row, and the window matches its reference picture. "Next" shows the
// settings page of the red template: its ports in the inspector, the poster
// in the picture box of its image port.
#include "apps/Astrel/TemplateChooserController.h"

#include "apps/Astrel/InspectorItemVisibleFlag.h"

#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/web/testsupport/ZUVWebTestSupport.h"

#include <QScreen>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>

TEST(TemplateChooserScreen, TheTableShowsTheTemplatesPosters) {
    using zuv::webtest::waitFor;
    zuv::test::TempFolder folder;
    const std::string package = folder.file("Template Package");
    const std::vector<std::pair<std::string, QColor>> posters{
        {"A Red", QColor(220, 20, 30)}, {"B Green", QColor(20, 200, 40)}, {"C Blue", QColor(30, 40, 230)}};
    // Each pass builds one template folder by hand, with a poster, a text, a script and a
    // configuration, so what the chooser should show is known to the pixel.
    for (const auto &[name, colour] : posters) {
        const std::string composition = package + "/Lower Thirds/" + name + ".jscomposition";
        // create_directories also makes the missing parents, the package and "Lower Thirds" among
        // them. It has to run first because QImage::save does not create folders.
        std::filesystem::create_directories(composition + "/QuickLook");
        QImage poster(80, 80, QImage::Format_RGB32);
        poster.fill(colour);
        ASSERT_TRUE(poster.save(QString::fromStdString(composition + "/QuickLook/Thumbnail.png")));
        ASSERT_TRUE(zuv::test::writeFile(composition + "/info.txt", "The " + name + " strap"));
        ASSERT_TRUE(zuv::test::writeFile(composition + "/composition.js", "function render() {}\n"));
        // Two inputs are declared, which is what the count of 2 on the settings page rests on. The
        // value of "poster" is the path, relative to the template folder, of the picture saved
        // above.
        ASSERT_TRUE(zuv::test::writeFile(
            composition + "/config.xml",
            "<config><inputs><input key=\"title\" name=\"Title\" type=\"string\">" + name +
                "</input><input key=\"poster\" name=\"Poster\" type=\"string\" category=\"Pictures\">"
                "QuickLook/Thumbnail.png</input></inputs></config>"));
    }
    // A second folder without templates: the three rows expected below must come from "Lower
    // Thirds" alone.
    std::filesystem::create_directories(package + "/Tickers");

    TemplateChooserController chooser(package);
    chooser.move(0, 0);
    chooser.show();
    // A widget has no window handle until its native window exists, and a grab taken before the
    // window is exposed may not show its contents.
    ASSERT_TRUE(waitFor([&] { return chooser.windowHandle() && chooser.windowHandle()->isExposed(); }));
    // Called directly, so the test does not hang on the display giving the window the focus.
    chooser.windowDidBecomeKey();
    QTreeWidget *outline = chooser.folderOutline();
    // The search goes through all depths of the outline. The assertion below keeps front() off an
    // empty list.
    const QList<QTreeWidgetItem *> thirds = outline->findItems("Lower Thirds", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(thirds.size(), 1);
    outline->setCurrentItem(thirds.front());
    ASSERT_EQ(chooser.templateTable()->rowCount(), 3);

    // The templates are listed by name.
    QTableWidget *table = chooser.templateTable();
    // Matches by the start of the text in column 1, so a cell may carry more than the name. Gives
    // -1 when no row fits.
    auto rowOf = [&](const std::string &name) {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 1)->text().startsWith(QString::fromStdString(name))) return row;
        return -1;
    };
    // Allows 6 steps per channel for small shifts in drawing. The posters lie far apart, red and
    // green by 200 in the red channel alone, so one cannot pass for another.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
               std::abs(a.blue() - b.blue()) <= 6;
    };
    // How many pixels of the poster's colour the row's picture cell shows.
    QImage picture;
    // Counts in the last grab held by "picture", so a grab must come first. The cell's rectangle
    // is relative to the viewport and is mapped to the whole window, which is what the grab shows;
    // points outside the picture are skipped.
    auto posterPixels = [&](int row, QColor colour) {
        const QRect cell = table->visualItemRect(table->item(row, 0));
        const QRect frame(table->viewport()->mapTo(&chooser, cell.topLeft()), cell.size());
        int count = 0;
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x)
                if (picture.valid(x, y) && near(picture.pixelColor(x, y), colour)) ++count;
        return count;
    };
    // Grabs anew on each try until every row shows at least 6400 pixels of its colour, a full 80 x
    // 80 poster. The last grab stays in "picture" for the checks and the comparison below.
    const bool shown = waitFor([&] {
        picture = chooser.screen()->grabWindow(chooser.winId()).toImage();
        for (const auto &[name, colour] : posters)
            if (posterPixels(rowOf(name), colour) < 80 * 80) return false;
        return true;
    });
    // Only an expectation: after a timeout the loop below still runs on the last grab and names
    // the row that failed.
    EXPECT_TRUE(shown);
    for (const auto &[name, colour] : posters) {
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name;
        EXPECT_GE(posterPixels(row, colour), 80 * 80) << name;
        // A row must also be free of the other two colours, which catches posters that are swapped
        // or drawn over a neighbour.
        for (const auto &[other, otherColour] : posters)
            if (other != name) EXPECT_EQ(posterPixels(row, otherColour), 0) << name << " shows " << other;
    }

    EXPECT_EQ(rowOf("A Red"), 0);
    EXPECT_EQ(rowOf("C Blue"), 2);
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(
        picture, std::string(ZUV_TEST_SOURCE_DIR) + "/webtests/reference/templatechooser.png", &message))
        << message;

    // The settings page of the red template.
    table->selectRow(rowOf("A Red"));
    // The selection made just before decides which template's settings are opened.
    chooser.doNextPage();
    ASSERT_TRUE(chooser.isSettingsPageShown());
    ASSERT_EQ(chooser.items().size(), 2u);
    const QColor red = posters.front().second;
    // Counts over the whole window, so the check does not depend on where the picture box lies.
    auto redPixels = [&] {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (near(picture.pixelColor(x, y), red)) ++count;
        return count;
    };
    // The 80 x 80 poster shown in a box of the control's width.
    EXPECT_TRUE(waitFor([&] {
        picture = chooser.screen()->grabWindow(chooser.winId()).toImage();
        // At its own size the poster has only 6400 pixels; 150 x 150 asks for 22500, so the check
        // passes only when the poster is enlarged.
        return redPixels() >= 150 * 150;
    })) << redPixels();
    EXPECT_TRUE(zuv::guitest::comparePixels(
        picture, std::string(ZUV_TEST_SOURCE_DIR) + "/webtests/reference/templatechooser-settings.png", &message))
        << message;
    chooser.close();
}
