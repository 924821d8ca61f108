/*
 * Fills a fixed-size page with a table, an outline, text fields, a text view and background and
 * panel views. Two small data sources supply fixed content through models that are members of the
 * page and feed the table and the outline. The constructor adds columns, sets the model and then
 * selects or expands, in that order. One step is put off until the event loop runs: opening a cell
 * editor in the table.
 */
#include "guikit/ZUVGUIResources.h"
#include "guikit/gallery/ZUVGalleryPages.h"
#include "guikit/ZUVTableView.h"
#include "guikit/ZUVTextField.h"
#include "guikit/ZUVTextView.h"
#include "guikit/ZUVWindow.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <memory>

namespace {

const char *const channelNames[] = {"Main", "News", "Sports", "Weather", "Music", "Kids", "Movies", "Docs", "Travel", "Shop"};

class ChannelSource : public zuv::gui::TableDataSource {
  public:
    // Counted from the array, so a new name adds a row without further change.
    int numberOfRows() const override { return int(std::size(channelNames)); }
    QVariant objectValue(const zuv::gui::TableColumn &column, int row) const override {
        // Column "name" gives the channel; any other column gives an address whose port is 6000
        // plus the row, 6003 for row 3. The row indexes the array unchecked and must be below
        // numberOfRows().
        if (column.identifier() == "name") return channelNames[row];
        return QString("127.0.0.1:%1").arg(6000 + row);
    }
    // Reports success but stores nothing, so an edited cell goes on giving its old text.
    bool setObjectValue(const QVariant &, const zuv::gui::TableColumn &, int) override { return true; }
};

class WorkbenchSource : public zuv::gui::OutlineDataSource {
  public:
    // A null item stands for the root, which has three folders. Just the first folder has
    // children, three clips; this must agree with isItemExpandable().
    int numberOfChildren(const void *item) const override { return !item ? 3 : item == &folders[0] ? 3 : 0; }
    // An item is the address of an array element, and the index must be 0 to 2. The source must
    // therefore stay in place while a model holds such pointers.
    const void *child(int index, const void *item) const override { return item ? &clips[index] : &folders[index]; }
    bool isItemExpandable(const void *item) const override { return item == &folders[0]; }
    QVariant objectValue(const zuv::gui::TableColumn &, const void *item) const override {
        static const char *const folderNames[] = {"Morning show", "Graphics", "Promos"};
        static const char *const clipNames[] = {"Opener", "Interview", "Weather map"};
        // Finds the item by address; the position in the array picks the name. An item that
        // matches nothing gives an invalid QVariant.
        for (int i = 0; i < 3; ++i) {
            if (item == &folders[i]) return folderNames[i];
            if (item == &clips[i]) return clipNames[i];
        }
        return {};
    }
    // The values are never read; the elements serve as six distinct addresses.
    int folders[3] = {}, clips[3] = {};
};

// The table with a drop aimed at one of its rows.
class DropTargetTable : public ZUVTableView {
  public:
    using ZUVTableView::ZUVTableView;

  protected:
    // The base class paints the rows first, so the highlights land on top. The painter opens on
    // the viewport, where a scroll area shows its content, not on the table itself. Rows 6, 8 and
    // 9 exist because the source has ten.
    void paintEvent(QPaintEvent *event) override {
        ZUVTableView::paintEvent(event);
        QPainter painter(viewport());
        zuvDrawDropHighlightOnRow(*this, painter, 6);
        zuvDrawDropHighlightBetweenRows(*this, painter, 8, 9);
    }
};

QImage applicationIcon() {
    QImage icon(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the area outside the rounded square has to be
    // cleared.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 256);
    gradient.setColorAt(0, QColor(70, 150, 230));
    gradient.setColorAt(1, QColor(20, 60, 120));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(16, 16, 224, 224), 40, 40);
    return icon;
}

class FieldsPage : public QWidget {
  public:
    FieldsPage() {
        setFixedSize(1000, 720);
        ZUVGUIResources &skin = ZUVGUIResources::sharedResources();

        for (const char *id : {"name", "address"}) {
            auto column = std::make_shared<zuv::gui::TableColumn>(id);
            // Comparing with a std::string compares the text; two bare char pointers would compare
            // addresses.
            column->setTitle(id == std::string("name") ? "Channel" : "Address");
            column->setWidth(id == std::string("name") ? 180 : 240);
            tableModel_.addTableColumn(column);
        }
        auto *table = new DropTargetTable(this);
        table->setAlternatingRowColors(true);
        table->setModel(&tableModel_);
        table->setGeometry(20, 20, 460, 230);
        // Needs the model set above, since without it there is no row to select.
        table->selectRow(1);
        table->setShowHeaderBorders(true);

        outlineModel_.addTableColumn(std::make_shared<zuv::gui::TableColumn>("name"));
        outlineModel_.tableColumns()[0]->setTitle("Workbench");
        outlineModel_.tableColumns()[0]->setWidth(300);
        auto *outline = new ZUVOutlineView(this);
        outline->setModel(&outlineModel_);
        outline->setBackgroundIndex(2);
        outline->setGeometry(20, 260, 460, 150);
        outline->expandAll();
        // Row 1 under row 0 of the root: the clip "Interview" in "Morning show". The Rows flag
        // extends the selection over the whole row. This must follow setModel(), which gives the
        // view a new selection model.
        outline->selectionModel()->select(outlineModel_.index(1, 0, outlineModel_.index(0, 0)),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);

        auto *editable = new ZUVTextField(this);
        editable->setText("Editable");
        editable->setGeometry(500, 20, 200, 22);
        auto *disabled = new ZUVTextField(this);
        disabled->setText("Disabled");
        disabled->setEnabled(false);
        disabled->setGeometry(500, 52, 200, 22);
        auto *bordered = new ZUVTextField(this);
        bordered->setText("Caption on its background");
        bordered->setEditable(false);
        bordered->setAlwaysDrawsBackground(true);
        bordered->setGeometry(500, 84, 200, 22);
        auto *secure = new ZUVSecureTextField(this);
        secure->setText("secret");
        secure->setGeometry(500, 116, 200, 22);
        auto *token = new ZUVTokenField(this);
        token->setTokens({"Anna", "Ben", "Clara"});
        token->setGeometry(720, 20, 260, 22);
        auto *log = new ZUVTextView(this);
        log->setGeometry(720, 52, 260, 110);
        log->setTextColor(skin.colors().text1());
        // palette() gives the widget's palette to read; the change is made on a copy and takes
        // effect when set back.
        QPalette palette = log->palette();
        palette.setColor(QPalette::Base, skin.colors().background3());
        log->setPalette(palette);
        log->setFrameShape(QFrame::NoFrame);
        log->appendString("10:00:00 channel Main joined\n10:00:02 playlist loaded\n10:00:05 item Opener cued\n");

        // Carries on through both loops, so the four views form one row at x = 500, 620, 740 and
        // 860.
        int x = 500;
        for (int index : {1, 3}) {
            auto *dark = new ZUVDarkView(this);
            dark->setBackgroundIndex(uint64_t(index));
            dark->setGeometry(x, 180, 110, 60);
            x += 120;
        }
        for (int background : {0, 3}) {
            auto *sunken = new ZUVSunkenView(this);
            sunken->setBackground(background);
            sunken->setGeometry(x, 180, 110, 60);
            x += 120;
        }

        const QImage icon = applicationIcon();
        auto *wide = new ZUVPanelView(this);
        wide->setGeometry(20, 430, 540, 270);
        wide->setIconImage(icon);
        // Called by hand as no interface file loads the panel, after its frame and icon are set.
        wide->awakeFromNib();
        auto *narrow = new ZUVPanelView(this);
        narrow->setGeometry(580, 430, 400, 270);
        narrow->setIconImage(icon);
        narrow->awakeFromNib();

        // A cell being edited once the table is on screen; read-only, so that no caret blinks.
        QTimer::singleShot(0, table, [this, table] {
            // Opens the address cell of row 3, "Weather". With the table as the timer's context,
            // the call is dropped if the table is destroyed first. If the editor is missing or no
            // QLineEdit, the cast gives null and the read-only step is skipped.
            table->edit(tableModel_.index(3, 1));
            if (auto *editor = qobject_cast<QLineEdit *>(zuvFieldEditor(*table))) editor->setReadOnly(true);
        });
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), ZUVGUIResources::sharedResources().colors().background1());
    }

  private:
    // Each source is declared before the model that refers to it: members are built in this order
    // and destroyed in reverse, so a model never outlives its source.
    ChannelSource tableSource_;
    zuv::gui::TableDataSourceModel tableModel_{tableSource_};
    WorkbenchSource outlineSource_;
    zuv::gui::OutlineDataSourceModel outlineModel_{outlineSource_};
};

} // namespace

QWidget *makeFieldsPage() { return new FieldsPage; }
