// The log analyzer's document: one window with a set of lanes (log profiles
// and the events parsed from their files), the script-graphics profiles
// found with them, and the system logs and system profiles listed on the way.
//
// Loading runs on a thread the document owns; the records of a log file are
// parsed on the document's concurrent queue. While a load runs, the loading
// thread alone touches the lanes, profiles and lists: the graph draws
// nothing, the tables and the outline answer no rows, the open actions are
// off and merging passes the document over. Closing the document stops the
// load after the current file and waits for it.
//
// Saving is refused: the document is never written.
#pragma once

#include "loganalyzer/ZUVJSProfile.h"
#include "loganalyzer/ZUVLogContainer.h"
#include "apps/ZUVLogAnalyzer/ZUVLogGraph.h"
#include "loganalyzer/ZUVLogProfile.h"
#include "platform/base/ZUVDispatchQueue.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVTableDataSource.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ZUVDocumentController;
class ZUVGK2OutlineView;
class ZUVGK2ScrollView;
class ZUVGK2TableView;
class QAction;
class QFrame;
class QVBoxLayout;

// A file listed while loading: its path as its container lists it, and the container.
struct ZUVSystemEntry {
    std::string path;
    std::shared_ptr<ZUVLogContainer> container;
};

// What a document refuses (saving): the name of the error and its reason.
struct ZUVDocumentError {
    std::string name, reason;
};

class ZUVDocument : public QWidget, public ZUVLogGraphDelegate {
  public:
    static constexpr size_t kReadBlockSize = 0x10000;
    // A record is kept up to this size; the rest of it is skipped.
    static constexpr size_t kMaxRecordBytes = 16u << 20;

    // Registers the defaults "zuvgk2NativeDerid" and "lastSelectedProfile" (once per process).
    static void initialize();

    // resourceFolder holds "ZUVLogProfiles.plist", "Palette.act" and the images.
    // fileURL: a folder or file loaded once the window is built; empty for an untitled document.
    ZUVDocument(ZUVDocumentController *controller, std::string resourceFolder, std::string fileURL = {},
                const std::vector<std::string> &arguments = {});
    ~ZUVDocument() override;

    // Saving and reading data are refused with "UnimplementedMethod".
    std::optional<std::string> dataOfType(const std::string &type, ZUVDocumentError *error) const;
    bool readFromData(const std::string &data, const std::string &type, ZUVDocumentError *error);

    const QString &displayName() const { return displayName_; }
    void setDisplayName(const QString &name);

    // Loading.
    void openDocument();
    void openLocalLogs();
    // Starts a load of the paths on the document's thread (nothing while one runs).
    bool loadLogs(std::vector<std::string> urls);
    bool isLoading() const { return isLoading_.load(std::memory_order_acquire); }
    // Waits for the running load and hands its end over (for callers that need the result now).
    void waitUntilLoaded();
    void selectLogProfile(int index);
    void mergeDocuments();
    void mergeDocument(ZUVDocument &other);
    void showSystemLogs();
    void showSystemProfile();
    // The copy of an entry in "~/Downloads" when its container holds it elsewhere; else its path.
    static std::string extractedPath(const ZUVSystemEntry &entry);

    // What the document holds (main thread, not while loading).
    ZUVLogProfile *activeProfile() const;
    const std::vector<std::shared_ptr<ZUVLogProfile>> &activeProfiles() const { return activeProfiles_; }
    const std::vector<std::shared_ptr<ZUVLogProfile>> &logProfiles() const { return logProfiles_; }
    const ZUVJSProfile::Roots &profiles() const { return profiles_; }
    const std::vector<std::unique_ptr<ZUVJSProfile>> &profileSummary() const { return profileSummary_; }
    const std::vector<ZUVSystemEntry> &systemLogs() const { return systemLogs_; }
    const std::vector<ZUVSystemEntry> &systemProfiles() const { return systemProfiles_; }
    int mode() const { return mode_; }
    int logMode() const { return logMode_; }
    uint64_t profileTimePeak() const { return profileTimePeak_; }
    uint32_t profileStackPeak() const { return profileStackPeak_; }

    // Statistics and analyses.
    void updateLogStatistics();
    void analyseSelection(int tag);
    void analyseOnOffPattern();
    void analyseDecoderProcesses();
    void switchToJavaScriptProfile();
    void updateJSProfileStatistics();
    void squashProfile();

    // The lanes of a graph of height H: each lane's y and height, lane 0 at the bottom.
    struct LaneFrame {
        double y, height;
    };
    static std::vector<LaneFrame> laneLayout(double height, size_t count);
    ZUVLogProfile *logProfileAtPoint(QPointF point) const;

    // Drawing the graph of the given size (also what the graph view asks for).
    void drawGraph(QPainter &painter, QSizeF bounds);
    void drawCTIForSlice(QPainter &painter, int64_t slice, double h, const QImage *icon, QPointF iconOffset);
    double drawJSProfile(QPainter &painter, const ZUVJSProfile &node, double x, double y, double height);
    void graphViewDrawRect(ZUVLogGraph &graph, QPainter &painter, const QRectF &rect) override;
    void graphViewMovedMouseToPoint(ZUVLogGraph &graph, QPointF point) override;
    void graphViewMouseClickedAtPoint(ZUVLogGraph &graph, QPointF point, uint32_t modifierFlags) override;

    // Window actions.
    void updateSliceWithScroll(bool scroll);
    void updateLogs();
    void previousLog();
    void nextLog();
    void logSearchButtons(int row, int segment);
    void selectLogMode(int mode);
    void changeOverlayMode(int64_t mode);
    void selectTimescale(int index);
    void selectLogRange();
    void resetLogRange(bool toWholeSpan);
    void lastRunLogRange();
    void popoverDidClose();
    void selectLogRangeFromSelected();
    void selectJSProfile(const ZUVJSProfile &root);
    void showLogInLogFile(int row);
    // Exports: with a path the file is written there; without one the save panel asks.
    void saveSelectionAsCSV(std::optional<std::string> path = std::nullopt);
    void saveSelectionAsText(std::optional<std::string> path = std::nullopt);

    // The window's parts.
    ZUVLogGraph *logGraph() const { return logGraph_; }
    ZUVGK2ScrollView *graphScrollView() const { return graphScrollView_; }
    ZUVGK2TableView *logTable() const { return logTable_; }
    ZUVGK2TableView *logTotalsTable() const { return logTotalsTable_; }
    ZUVGK2OutlineView *profileOutline() const { return profileOutline_; }
    zuv::gui::TableDataSourceModel *logTableModel() const { return logTableModel_; }
    zuv::gui::TableDataSourceModel *totalsTableModel() const { return totalsModel_; }
    zuv::gui::OutlineDataSourceModel *outlineModel() const { return outlineModel_; }
    QTabWidget *logTab() const { return logTab_; }
    QString selectedTabIdentifier() const;
    QPlainTextEdit *logSummary() const { return logSummary_; }
    QLabel *mouseOver() const { return mouseOver_; }
    QPushButton *logRangeButton() const { return logRangeButton_; }
    QComboBox *timescaleControl() const { return timescaleControl_; }
    QComboBox *selectLogsControl() const { return selectLogsControl_; }
    QPushButton *openButton() const { return openButton_; }
    QPushButton *localLogsButton() const { return localLogsButton_; }
    QLabel *shortestUptimeField() const { return shortestUptimeField_; }
    QLabel *longestUptimeField() const { return longestUptimeField_; }
    QDateTimeEdit *logRangePicker() const { return logRangePicker_; }
    QSpinBox *logRangeInterval() const { return logRangeInterval_; }

    // What the panels answer; replaceable (tests answer themselves).
    std::function<std::vector<std::string>()> chooseLogs;
    std::function<std::optional<std::string>(const QString &title, const QString &type)> chooseSavePath;
    std::function<void(const std::string &path)> openWithDesktop;
    // Run on the main thread when a load has been handed over.
    std::function<void()> onFinishedLoading;
    // Whether a loading thread is still held (ended or not).
    bool hasLoadingThread() const { return loader_.joinable(); }

  protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *object, QEvent *event) override;

  private:
    class LogTableSource;
    class TotalsTableSource;
    class OutlineSource;
    friend class LogTableSource;
    friend class TotalsTableSource;
    friend class OutlineSource;

    // Loading thread.
    void loadLogsInBackground(std::vector<std::string> urls);
    void loadLogsFromContainer(const std::shared_ptr<ZUVLogContainer> &container);
    // The open file's records, beginning with the bytes already read of it.
    void readLogFile(ZUVLogContainer &container, const std::string &path, const std::optional<std::string> &fileString,
                     ZUVLogProfile &lane, std::string_view alreadyRead);
    struct RecordCutter;
    void flushLogData(RecordCutter &cutter, bool lastData);
    void finishedLoading();
    void stopLoading();

    void windowControllerDidLoadNib(const std::vector<std::string> &arguments);
    void buildWindow();
    // The program's menus on the window's bar; each item enabled while its action can run.
    void buildMenus(QVBoxLayout &layout);
    void validateMenuItems();
    void setLoadingState(bool loading);
    void updateJSProfileStatisticsWithProfile(ZUVJSProfile &node, uint32_t stack);
    void updateGraphSize(double width);
    double graphHeight() const;
    double timescaleTag() const;
    void reloadTotals();
    void reloadAll();
    void fillUptime();
    QString formatDate(double time) const;

    ZUVDocumentController *controller_;
    std::string resourceFolder_, fileURL_;
    QString displayName_;

    int mode_ = 0, logMode_ = 0;
    uint64_t profileTimePeak_ = 0;
    uint32_t profileStackPeak_ = 0;
    std::shared_ptr<ZUVLogColorPalette> paletteColours_;
    ZUVDispatchQueueRef concurrentQueue_ = nullptr;
    std::vector<std::shared_ptr<ZUVLogProfile>> logProfiles_;
    ZUVJSProfile::Roots profiles_;
    std::vector<std::unique_ptr<ZUVJSProfile>> profileSummary_;
    std::vector<std::shared_ptr<ZUVLogProfile>> activeProfiles_;
    std::vector<ZUVSystemEntry> systemLogs_, systemProfiles_;
    // The containers the events were read from, kept as long as the lanes.
    std::vector<std::shared_ptr<ZUVLogContainer>> containers_;
    zuv::gui::TextAttributes rangeTextAttributes_, weekdayTextAttributes_, documentTextAttributes_;
    QImage rangeFrom_, rangeTo_, ctiIcon_;
    QPen ctiPath_;
    QColor ctiColor_, overlayColor_;
    std::atomic<bool> isLoading_{false}, stopLoading_{false};
    int64_t overlayMode_ = 2;
    uint64_t activeProfileIndex_ = 0;
    // The graph's visible width the slices were last made for.
    int slicedWidth_ = -1;
    std::thread loader_;

    // The window.
    ZUVGK2ScrollView *graphScrollView_ = nullptr;
    ZUVLogGraph *logGraph_ = nullptr;
    QLabel *mouseOver_ = nullptr;
    QPlainTextEdit *logSummary_ = nullptr;
    QProgressBar *loadingProgress_ = nullptr;
    ZUVGK2TableView *logTable_ = nullptr, *logTotalsTable_ = nullptr;
    ZUVGK2OutlineView *profileOutline_ = nullptr;
    QTabWidget *logTab_ = nullptr;
    QComboBox *selectLogsControl_ = nullptr, *timescaleControl_ = nullptr, *overlayControl_ = nullptr,
              *logModeControl_ = nullptr, *logProfilePopup_ = nullptr;
    QPushButton *openButton_ = nullptr, *localLogsButton_ = nullptr, *logRangeButton_ = nullptr;
    QFrame *logRangePopover_ = nullptr;
    QDateTimeEdit *logRangePicker_ = nullptr;
    QSpinBox *logRangeInterval_ = nullptr;
    QLabel *shortestUptimeField_ = nullptr, *longestUptimeField_ = nullptr;
    std::vector<std::pair<QAction *, std::function<bool()>>> menuItemRules_;
    std::unique_ptr<LogTableSource> logTableSource_;
    std::unique_ptr<TotalsTableSource> totalsSource_;
    std::unique_ptr<OutlineSource> outlineSource_;
    zuv::gui::TableDataSourceModel *logTableModel_ = nullptr, *totalsModel_ = nullptr;
    zuv::gui::OutlineDataSourceModel *outlineModel_ = nullptr;
};
