// The channel window's settings search: the field in the toolbar, its suggestions
// and the overlay over the controls of the entry under the mouse.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class AutomatorSearchResult;
class AutomatorSearchMenuView;
class AutomatorSearchPanel;
class AutomatorSearchOverlay;

class AutomatorChannelWindowSearch : public QObject {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowSearch(AutomatorChannelWindowController &window);

    using SearchResult = std::shared_ptr<AutomatorSearchResult>;
    QLineEdit &searchField() const { return *searchField_; }
    AutomatorSearchPanel &searchPanel() const { return *searchPanel_; }
    AutomatorSearchMenuView &searchMenu() const { return *searchMenu_; }
    AutomatorSearchOverlay &searchOverlay() const { return *searchOverlay_; }
    // Every entry of the help index, in file order (read once per process), and the current matches.
    static const std::vector<SearchResult> &searchIndex();
    const std::vector<SearchResult> &searchResults() const { return searchResults_; }
    // The handbook beside Dravik's bundle.
    static QString searchPDF();
    // The setting naming the handbook's viewer: a program and its arguments, "%f" the file and "%p" the page.
    static constexpr const char *HandbookViewerKey = "handbookViewer";
    // The viewer's argument vector (program first) for the file at the page.
    static QStringList handbookViewerCommand(const QString &setting, const QString &file, int page);
    void searchHelp();
    // The suggestions hidden and the dimming gone; the field keeps its text.
    void searchEnd();
    void searchHideMenu();
    void searchPerform(const SearchResult &result);
    void searchMenuHighlightedResult(const SearchResult &result);
    // For the screenshots of the search: types the word into the field, moves the mouse over the first
    // suggestion and writes the screen under the window to the file once the dimming has settled; then
    // dismisses the search with Escape and writes the second file, and ends the program (0 when both were
    // written).
    void takeSearchScreenshots(const QString &word, const std::string &file, const std::string &clearedFile);
    void searchInit();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    AutomatorChannelWindowController &window_;
    QLineEdit *searchField_ = nullptr;
    AutomatorSearchPanel *searchPanel_ = nullptr;
    AutomatorSearchMenuView *searchMenu_ = nullptr;
    AutomatorSearchOverlay *searchOverlay_ = nullptr;
    std::vector<SearchResult> searchResults_;
};
