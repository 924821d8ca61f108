// The channel window's settings search: the entries of the help index, the
// suggestions menu that lists the matching ones grouped by title, and the
// borderless panel that holds it under the search field without ever taking
// the keyboard.
#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// One control an entry is about: an outlet key of the search overlay, optionally
// followed by ":" and a table column's identifier or a segment's index. A
// highlight with `close` ends a group whose rectangles make one hole.
struct AutomatorSearchHighlight {
    QString name;
    bool close = false;
};

class AutomatorSearchResult {
  public:
    using Ptr = std::shared_ptr<AutomatorSearchResult>;
    QString title, subtitle;
    // "<tab view's outlet key>:<tab identifier>", or empty.
    QString tab;
    std::vector<AutomatorSearchHighlight> highlights;
    // The handbook's printed page number.
    unsigned helpPage = 0;
    // Where the menu last drew the entry, in the menu's coordinates.
    QRectF rect;
    bool selected = false;
    // Whether the text occurs in the title or the subtitle, ignoring case.
    bool matchesSearch(const QString &text) const;
};

// The entries of a help index in file order: each "result" child of the root
// element; an unreadable text gives none.
std::vector<AutomatorSearchResult::Ptr> readSearchIndex(std::string_view xml);

class AutomatorSearchMenuView : public QWidget {
    Q_OBJECT
  public:
    using Result = AutomatorSearchResult::Ptr;
    static constexpr double kHeaderHeight = 23, kBottomMargin = 6, kTitleRowHeight = 31, kSubtitleRowHeight = 14;
    explicit AutomatorSearchMenuView(QWidget *parent = nullptr);

    const std::vector<Result> &searchResults() const { return results_; }
    void setSearchResults(std::vector<Result> results);
    // The header and bottom margin, plus a 31-point row for an entry starting a title and 14 for one
    // continuing the title of the entry before it.
    double naturalHeight() const;
    // The click: the target's action with each selected entry.
    std::function<void(const Result &)> action;
    // The delegate: told of each entry the mouse selects, and of none when the mouse selects nothing.
    std::function<void(const Result &)> highlightedResult;
    // The mouse at the point (in the view), or gone from the view.
    void mouseMovedTo(QPointF point);
    void mouseExited();
    void clicked();

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    void layoutRows();
    std::vector<Result> results_;
};

// The frameless pop-up of the suggestions, at opacity 0.9; it never takes the focus.
class AutomatorSearchPanel : public QWidget {
    Q_OBJECT
  public:
    explicit AutomatorSearchPanel(QWidget *parent = nullptr);
    AutomatorSearchMenuView &menu() const { return *menu_; }

  private:
    AutomatorSearchMenuView *menu_;
};
