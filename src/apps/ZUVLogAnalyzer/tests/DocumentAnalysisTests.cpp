// Analyses, statistics and exports of a loaded document.
#include "apps/ZUVLogAnalyzer/tests/ZUVLogAnalyzerTestSupport.h"

#include "platform/base/ZUVFileIO.h"
#include "guikit2/ZUVGK2TableView.h"

using namespace zuv::analyzertest;
using zuv::test::TempFolder;
using zuv::test::writeFile;

namespace {

std::unique_ptr<ZUVDocument> documentWithLines(const TestResources &resources, const TempFolder &logs,
                                               const std::vector<std::string> &lines) {
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "2014-03-01 10:%02zu:%02zu ", i / 60, i % 60);
        bytes += stamp + lines[i] + "\n";
    }
    // EXPECT, because gtest's ASSERT macros return without a value and so don't compile in a
    // function that returns one.
    EXPECT_TRUE(writeFile(logs.file("t-2014-03-01.log"), bytes));
    return loadedDocument(resources, {logs.path()});
}

} // namespace

// A mismatch is a line that repeats the state before it. In the second case ON 2 follows ON 1 and
// OFF 4 follows OFF 3, which gives the lines at seconds 1 and 3. The third case shows that a
// leading OFF is accepted and that "other" does not reset the state. With nothing to list, the
// text still starts with the line break before "Found".
TEST(DocumentAnalysis, OnOffPatternListsEachRepeatedStateInOrder) {
    const struct {
        std::vector<std::string> lines;
        std::string text;
    } cases[] = {
        {{"x ON 1", "x OFF 2", "x ON 3", "x OFF 4"}, "\nFound 0 mismatches"},
        {{"x ON 1", "x ON 2", "x OFF 3", "x OFF 4"},
         "2014-03-01 10:00:01 x ON 2\n2014-03-01 10:00:03 x OFF 4\nFound 2 mismatches"},
        {{"x OFF 1", "x ON 2", "other", "x ON 3"}, "2014-03-01 10:00:03 x ON 3\nFound 1 mismatches"},
    };
    TestResources resources;
    for (const auto &c : cases) {
        // A new folder for each case, since the whole folder is loaded and an earlier case's log
        // would be read along with it.
        TempFolder logs;
        auto document = documentWithLines(resources, logs, c.lines);
        document->analyseSelection(0);
        EXPECT_EQ(document->logSummary()->toPlainText().toStdString(), c.text);
        EXPECT_EQ(document->selectedTabIdentifier(), "2");
    }
}

// Without any OFF line only one side of the pair has events. The marker text tells an analysis
// that left the summary alone from one that wrote "Found 0 mismatches".
TEST(DocumentAnalysis, OnOffPatternNeedsTwoSearchesWithEvents) {
    TestResources resources;
    TempFolder logs;
    auto document = documentWithLines(resources, logs, {"x ON 1", "x ON 2"});
    document->logSummary()->setPlainText("before");
    document->analyseSelection(0);
    EXPECT_EQ(document->logSummary()->toPlainText(), "before");
}

// Only d.mov, the sixth line and thus second 5, is expected. The one finish for a.mov with pid 12
// settles both of its equal starts, the start without a pid is passed over, and a finish that has
// no start adds no row.
TEST(DocumentAnalysis, DecoderTasksWithoutFinishAreListed) {
    TestResources resources;
    TempFolder logs;
    auto document = documentWithLines(resources, logs,
                                      {
                                          "Started decoding task for a.mov with pid 12",
                                          "Started decoding task for a.mov with pid 12",
                                          "Finished decoding task for a.mov with pid 12",
                                          "Started decoding task for b.mov",
                                          "Finished decoding task for c.mov with pid 99",
                                          "Started decoding task for d.mov with pid 13",
                                      });
    document->analyseSelection(1);
    EXPECT_EQ(document->selectedTabIdentifier(), "1");
    auto *model = document->logTableModel();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(),
              "2014-03-01 10:00:05 Started decoding task for d.mov with pid 13");
}

TEST(DocumentAnalysis, ScriptProfileTimesInTheTotalsAndTheOutline) {
    TestResources resources;
    TempFolder logs;
    ASSERT_TRUE(writeFile(logs.file("a.jsprofile"),
                          scriptProfile({{0, "draw", 2999999}, {1, "fill", 1000000}, {2, "px", 10}, {0, "tick", 30}})));
    auto document = loadedDocument(resources, {logs.path()});
    ASSERT_EQ(document->mode(), 1);
    EXPECT_EQ(document->profileTimePeak(), 2999999u);
    // Depths run from 0 (draw) to 2 (px), which makes three levels.
    EXPECT_EQ(document->profileStackPeak(), 3u);
    EXPECT_EQ(document->logGraph()->width(), 2 * (3 + 6));
    auto *totals = document->totalsTableModel();
    ASSERT_EQ(totals->rowCount(), 4);
    // the largest summed timer first
    EXPECT_EQ(totals->data(totals->index(0, 2), Qt::DisplayRole).toString(), "2");
    // The totals cut 2999999 ns down to 2 whole milliseconds, while the outline below keeps the
    // fraction, 2.999999.
    EXPECT_EQ(totals->data(totals->index(0, 3), Qt::DisplayRole).toString(), "1");
    EXPECT_EQ(totals->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Total time (ms)");
    auto *outline = document->outlineModel();
    const QModelIndex root = outline->index(0, 0);
    EXPECT_EQ(outline->data(root, Qt::DisplayRole).toString(), "draw");
    EXPECT_DOUBLE_EQ(outline->data(outline->index(0, 2), Qt::DisplayRole).toDouble(), 2.999999);
    EXPECT_DOUBLE_EQ(outline->data(outline->index(0, 3), Qt::DisplayRole).toDouble(), 1.0);
    // The share is taken of the parent's time: fill has 1000000 of draw's 2999999 ns, about 0.333.
    // A root has no parent and shows 1.0.
    const QModelIndex child = outline->index(0, 3, root);
    EXPECT_NEAR(outline->data(child, Qt::DisplayRole).toDouble(), 1000000.0 / 2999999.0, 1e-12);
}

TEST(DocumentAnalysis, TheCSVExportWritesTheSelectedNodes) {
    TestResources resources;
    TempFolder logs;
    ASSERT_TRUE(writeFile(logs.file("a.jsprofile"), scriptProfile({{0, "draw", 3500000}, {0, "tick", 20}})));
    auto document = loadedDocument(resources, {logs.path()});
    // Narrows the export to draw; tick, the other root, must not appear in the file. The 3500000
    // ns come out as 3 ms, cut and not rounded.
    document->selectJSProfile(*document->profiles()[0]);
    document->saveSelectionAsCSV(logs.file("out.csv"));
    EXPECT_EQ(zuv::readFileBytes(logs.file("out.csv")),
              "Function,ns,ms,% parent,calls\n\"draw\",3500000,3,100.00,1\n");
    // Only in script-profile mode: the text export does nothing here.
    document->saveSelectionAsText(logs.file("out.txt"));
    EXPECT_FALSE(std::filesystem::exists(logs.file("out.txt")));
}

TEST(DocumentAnalysis, TheTextExportWritesTheSelectedRowsInRowOrder) {
    TestResources resources;
    TempFolder logs;
    auto document = documentWithLines(resources, logs, {"x ON 1", "x ON 2", "x OFF 3", "x ON 4"});
    document->logSearchButtons(0, 1); // the "On" row's events
    auto *table = document->logTable();
    ASSERT_EQ(document->logTableModel()->rowCount(), 3);
    // Selected out of order on purpose: the file must follow the table's rows, not the order of
    // selection.
    for (int row : {2, 0, 1})
        table->selectionModel()->select(document->logTableModel()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    document->saveSelectionAsText(logs.file("out.txt"));
    EXPECT_EQ(zuv::readFileBytes(logs.file("out.txt")),
              "2014-03-01 10:00:00 x ON 1\n2014-03-01 10:00:01 x ON 2\n2014-03-01 10:00:03 x ON 4\n");
}

TEST(DocumentAnalysis, TheTotalsShowTheLanesSummaryRows) {
    TestResources resources;
    TempFolder logs;
    auto document = documentWithLines(resources, logs, {"x ON 1", "x ON 2", "x OFF 3"});
    auto *totals = document->totalsTableModel();
    // the rows of the searches with events
    ASSERT_EQ(totals->rowCount(), 2);
    EXPECT_EQ(totals->data(totals->index(0, 2), Qt::DisplayRole).toString(), "2");
    EXPECT_EQ(totals->data(totals->index(1, 2), Qt::DisplayRole).toString(), "1");
    EXPECT_TRUE(totals->data(totals->index(0, 0), Qt::DisplayRole).toBool());
    // Switching a row off takes its events out of the slices.
    EXPECT_TRUE(totals->setData(totals->index(0, 0), false, Qt::EditRole));
    // The edit made through the table model has to reach the lane itself, which holds the row's
    // switch.
    EXPECT_FALSE(document->activeProfile()->summaryIsSelected(0));
}
