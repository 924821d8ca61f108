// The data sources of the document's log list, totals table and call-tree
// outline. While a load runs they answer no rows.
#pragma once

#include "apps/ZUVLogAnalyzer/ZUVDocument.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit2/ZUVGK2ScrollView.h"

#include <QStyle>

#include <algorithm>

// The log list: the events of the current lane's selection.
class ZUVDocument::LogTableSource : public zuv::gui::TableDataSource {
  public:
    explicit LogTableSource(ZUVDocument &document) : document_(document) {}
    int numberOfRows() const override {
        ZUVLogProfile *lane = document_.isLoading() ? nullptr : document_.activeProfile();
        // Row numbers are ints, so a larger count is cut to INT32_MAX; without a lane, or during a
        // load, the list is empty.
        return lane ? int(std::min<size_t>(lane->logCount(), INT32_MAX)) : 0;
    }
    QVariant objectValue(const zuv::gui::TableColumn &, int row) const override {
        ZUVLogProfile *lane = document_.isLoading() ? nullptr : document_.activeProfile();
        const ZUVLogEntry *entry = lane ? lane->logAtIndex(size_t(row)) : nullptr;
        // A missing entry, or one without text, gives an empty QVariant and thus a blank cell.
        return entry && entry->log ? QVariant(QString::fromStdString(*entry->log)) : QVariant();
    }

  private:
    // The document owns its sources, so this reference stays valid for as long as the source
    // itself lives.
    ZUVDocument &document_;
};

// The totals table: the current lane's summary rows, or the function summaries of the script profiles.
class ZUVDocument::TotalsTableSource : public zuv::gui::TableDataSource {
  public:
    explicit TotalsTableSource(ZUVDocument &document) : document_(document) {}
    // The other methods lean on this count: a row below it means that no load runs and that either
    // mode 1 has a summary at that row or mode 0 has an active lane, so they dereference both
    // without another check. In a mode other than 0 and 1 the table is empty.
    int numberOfRows() const override {
        if (document_.isLoading()) return 0;
        if (document_.mode_ == 1) return int(document_.profileSummary_.size());
        ZUVLogProfile *lane = document_.activeProfile();
        return lane && document_.mode_ == 0 ? int(lane->availableSummaries()) : 0;
    }
    QVariant objectValue(const zuv::gui::TableColumn &column, int row) const override {
        if (row >= numberOfRows()) return {};
        const QString &id = column.identifier();
        if (document_.mode_ == 1) {
            const ZUVJSProfile &summary = *document_.profileSummary_[size_t(row)];
            if (id == "a") return summary.show();
            // The same timer fills the outline's ns and ms columns; here it is cut to whole
            // milliseconds, so 2,500,000 shows as 2.
            if (id == "c") return QString::number(uint32_t(summary.timer() / 1000000));
            if (id == "d") return QString::number(summary.calls());
            return {};
        }
        ZUVLogProfile &lane = *document_.activeProfile();
        if (id == "a") return lane.summaryIsSelected(size_t(row));
        if (id == "c") {
            // Text is shown as it is, null leaves the cell blank, and other values are shown as
            // whole numbers.
            const zuv::Value value = lane.summaryForSummary(size_t(row));
            if (value.isString()) return QString::fromStdString(value.toString());
            if (value.isNull()) return {};
            return QString::number(value.toInteger());
        }
        return {};
    }
    bool setObjectValue(const QVariant &value, const zuv::gui::TableColumn &column, int row) override {
        // Only the check marks in column a can be changed; false reports that nothing was stored.
        if (column.identifier() != "a" || row >= numberOfRows()) return false;
        if (document_.mode_ == 1) {
            document_.profileSummary_[size_t(row)]->setShow(value.toBool());
            // A repaint is enough here, because drawJSProfile() asks show() of a node's summary
            // while it draws.
            document_.logGraph_->update();
            return true;
        }
        ZUVLogProfile &lane = *document_.activeProfile();
        lane.setSummary(size_t(row), value.toBool());
        // The slices depend on which summaries are selected, so they are made again at the current
        // timescale before the list and the graph are refreshed.
        lane.createSlicesWithDuration(document_.timescaleTag(), document_.graphScrollView_->viewport()->width());
        document_.updateSliceWithScroll(false);
        return true;
    }
    void willDisplayCell(QStyleOptionViewItem &cell, const zuv::gui::TableColumn &column, int row) const override {
        if (row >= numberOfRows()) return;
        const QString &id = column.identifier();
        if (document_.mode_ == 1) {
            const ZUVJSProfile &summary = *document_.profileSummary_[size_t(row)];
            if (id == "a") {
                cell.features |= QStyleOptionViewItem::HasCheckIndicator;
                cell.checkState = summary.show() ? Qt::Checked : Qt::Unchecked;
                cell.text = summary.function() ? QString::fromStdString(*summary.function()) : QString();
            } else if (id == "b") {
                cell.backgroundBrush = QColor::fromRgba(summary.drawing.color);
            }
            return;
        }
        ZUVLogProfile &lane = *document_.activeProfile();
        if (id == "a") {
            cell.features |= QStyleOptionViewItem::HasCheckIndicator;
            cell.checkState = lane.summaryIsSelected(size_t(row)) ? Qt::Checked : Qt::Unchecked;
            cell.text = QString::fromStdString(lane.titleForSummary(size_t(row)).value_or(std::string()));
            // A summary that cannot be selected looks disabled; the click handler in buildWindow()
            // tests the same flag before it toggles a row.
            if (!(lane.flagsForSummary(size_t(row)) & kZUVLogSearchSelectable)) cell.state &= ~QStyle::State_Enabled;
        } else if (id == "b") {
            if (auto colour = lane.colorForSummary(size_t(row))) cell.backgroundBrush = zuv::gui::toQColor(*colour);
        } else if (id == "d" && (lane.flagsForSummary(size_t(row)) & kZUVLogSearchSearchable)) {
            // The search buttons: previous, select, next.
            cell.text = QString::fromUtf8("\u25C0  \u25CF  \u25B6");
            // Centred, the three signs lie about over the thirds of the cell that the click
            // handler in buildWindow() turns into segments 0, 1 and 2.
            cell.displayAlignment = Qt::AlignCenter;
        }
    }

  private:
    ZUVDocument &document_;
};

// The call trees of the script profiles.
class ZUVDocument::OutlineSource : public zuv::gui::OutlineDataSource {
  public:
    explicit OutlineSource(ZUVDocument &document) : document_(document) {}
    // Items are the addresses of nodes in the document's trees, handed out by child(); a null item
    // stands for the invisible level above the roots.
    static const ZUVJSProfile *node(const void *item) { return static_cast<const ZUVJSProfile *>(item); }
    int numberOfChildren(const void *item) const override {
        if (document_.isLoading()) return 0;
        return item ? int(node(item)->children()) : int(document_.profiles_.size());
    }
    const void *child(int index, const void *item) const override {
        if (document_.isLoading()) return nullptr;
        if (!item) return size_t(index) < document_.profiles_.size() ? document_.profiles_[size_t(index)].get() : nullptr;
        return node(item)->childAtIndex(index);
    }
    bool isItemExpandable(const void *item) const override { return item && node(item)->firstChild(); }
    QVariant objectValue(const zuv::gui::TableColumn &column, const void *item) const override {
        const ZUVJSProfile *n = node(item);
        if (!n || column.identifier().isEmpty()) return {};
        // The first letter of the identifier picks the value; buildWindow() names the columns a to
        // e.
        switch (column.identifier().at(0).toLatin1()) {
        case 'a': return n->function() ? QString::fromStdString(*n->function()) : QString();
        case 'b': return qulonglong(n->timer());
        case 'c': return double(n->timer()) / 1000000.0;
        case 'd':
            // A node's share of its parent's time is a fraction: 250 under a parent of 1000 gives
            // 0.25. A root counts as 1, and a parent with no time gives 0 instead of a division by
            // zero.
            if (!n->parent()) return 1.0;
            return n->parent()->timer() ? double(n->timer()) / double(n->parent()->timer()) : 0.0;
        case 'e': return uint(n->calls());
        default: return {};
        }
    }

  private:
    ZUVDocument &document_;
};

