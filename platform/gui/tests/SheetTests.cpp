// Sheets: window-modal over their window, and a sheet over a window that shows
// one goes on the innermost open sheet.
#include "platform/gui/ZUVSheet.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using zuv::gui::Sheet;

TEST(Sheet, OpensWindowModalOnItsWindowAndStacksOnTheInnermostSheet) {
    QWidget window;
    window.resize(300, 200);
    window.show();
    EXPECT_EQ(Sheet::windowForModalSheet(&window), &window);

    QDialog first(&window), second(&window), unrelated;
    first.setResult(5);
    Sheet::openOnInnermost(first, &window);
    EXPECT_TRUE(first.isVisible());
    EXPECT_EQ(first.windowModality(), Qt::WindowModal);
    EXPECT_EQ(first.result(), 0);
    EXPECT_EQ(first.windowHandle()->transientParent(), window.windowHandle());
    EXPECT_EQ(Sheet::windowForModalSheet(&window), &first);

    // An application-modal dialog over nothing is no sheet of the window.
    unrelated.setWindowModality(Qt::ApplicationModal);
    unrelated.show();
    Sheet::openOnInnermost(second, &window);
    EXPECT_EQ(second.windowHandle()->transientParent(), first.windowHandle());
    EXPECT_EQ(Sheet::windowForModalSheet(&window), &second);

    // As the inner sheet ends, new sheets go on the outer one again.
    second.reject();
    EXPECT_EQ(Sheet::windowForModalSheet(&window), &first);
    first.reject();
    EXPECT_EQ(Sheet::windowForModalSheet(&window), &window);
}

TEST(Sheet, RunWaitsForTheSheetToEndAndAnswersItsResult) {
    QWidget window;
    window.resize(300, 200);
    window.show();

    QDialog sheet(&window);
    bool sawItOpen = false;
    QTimer::singleShot(0, &sheet, [&] {
        sawItOpen = sheet.isVisible() && sheet.windowModality() == Qt::WindowModal &&
                    Sheet::windowForModalSheet(&window) == &sheet;
        sheet.done(7);
    });
    EXPECT_EQ(Sheet::run(sheet, &window), 7);
    EXPECT_TRUE(sawItOpen);
    EXPECT_FALSE(sheet.isVisible());

    // A sheet deleted while it runs ends the wait as a cancel.
    auto *doomed = new QDialog(&window);
    QTimer::singleShot(0, doomed, [doomed] { delete doomed; });
    EXPECT_EQ(Sheet::run(*doomed, &window), int(QDialog::Rejected));
}

// A dialog without a parent widget (an alert) opens centred over its window, as one with a parent does.
TEST(Sheet, ADialogOpensOverItsWindowWithOrWithoutAParentWidget) {
    QWidget window;
    window.setGeometry(300, 200, 600, 400);
    window.show();
    QDialog child(&window), alert;
    for (QDialog *dialog : {&child, &alert}) {
        dialog->resize(200, 100);
        Sheet::open(*dialog, &window);
        ASSERT_TRUE(dialog->isVisible());
        const QRect placed = dialog->frameGeometry();
        EXPECT_TRUE(window.frameGeometry().contains(placed)) << placed.x() << "," << placed.y();
        EXPECT_LE((placed.center() - window.frameGeometry().center()).manhattanLength(), 2);
        dialog->reject();
    }
}
