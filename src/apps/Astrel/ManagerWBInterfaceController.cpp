#include "apps/Astrel/ManagerWBInterfaceController.h"

#include "platform/gui/ZUVDrawingAdditions.h"
#include "model/ZUVProjectMetadata.h"
#include "guikit/ZUVSlider.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

constexpr double kControlBarHeight = 24;
// The status line's left edge (after the folder buttons) and its gap before the view buttons.
constexpr int kItemsLabelX = 96, kItemsLabelGap = 8;

// The workbench's own window: its hiding (closing by any means) and its resizing are told.
class ExternalWorkbenchWindow : public QWidget {
  public:
    ExternalWorkbenchWindow() : QWidget(nullptr, Qt::Window) {}
    std::function<void()> hidden, resized;

  protected:
    void hideEvent(QHideEvent *event) override {
        QWidget::hideEvent(event);
        if (hidden) hidden();
    }
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        if (resized) resized();
    }
};

} // namespace

ManagerWBInterfaceController::ManagerWBInterfaceController(ZUVProjectClient::Ptr project,
                                                           ManagerWorkbenchActions *actions, QWidget *mainContent)
    : project_(std::move(project)), actions_(actions), mainContent_(mainContent) {
    parentView_ = new QWidget(mainContent);
    parentView_->setObjectName("workbenchPanel");
    controller_ = new ManagerWorkbenchController(project_, actions, this);
    outline_ = new WorkbenchOutlineView(controller_, parentView_);
    outline_->setObjectName("workbenchOutline");
    folderController_ = new ManagerFolderController(project_, actions, this);
    folderController_->setWorkbench(controller_);
    folders_ = new ZUVOutlineView(parentView_);
    folders_->setObjectName("folderOutline");
    folders_->setRootIsDecorated(false);
    folders_->setHeaderHidden(true);
    folders_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    folderController_->setOutlineView(folders_);
    folders_->setColumnWidth(0, int(kFolderListWidth) - 24);
    folders_->setColumnWidth(1, 20);
    grid_ = new ManagerWorkbenchGridView(project_, actions);
    grid_->setObjectName("workbenchGrid");
    grid_->setKeyForwardView(outline_);
    gridScroll_ = new ManagerWorkbenchGridScrollView(grid_, parentView_);
    gridScroll_->hide();

    itemsLabel_ = new QLabel(parentView_);
    controller_->setItemsLabel(itemsLabel_);
    viewButtons_ = makeSegments(parentView_, {"List", "Grid"});
    folderButtons_ = makeSegments(parentView_, {"Folders", "New"});
    slider_ = new ZUVSlider(parentView_);
    slider_->setMinValue(0);
    slider_->setMaxValue(1);
    slider_->setTarget(this);
    slider_->setAction("zoomWorkbench");

    auto *external = new ExternalWorkbenchWindow;
    external_ = external;
    external_->setObjectName("externalWorkbench");
    external_->setWindowTitle("Workbench");
    external_->resize(600, 400);
    external->hidden = [this] {
        if (!closing_) workbenchDocked(true);
    };
    external->resized = [this] {
        if (!closing_) resizeExternalWorkbench();
    };
    externalViewButtons_ = makeSegments(external_, {"List", "Grid"});
    externalFolderButtons_ = makeSegments(external_, {"Folders", "New"});
    externalSlider_ = new ZUVSlider(external_);
    externalSlider_->setMinValue(0);
    externalSlider_->setMaxValue(1);
    externalSlider_->setTarget(this);
    externalSlider_->setAction("zoomWorkbench");

    columnsMenu_ = new QMenu("Columns");
    for (const WorkbenchController::Column &column : controller_->columns()) {
        if (column.identifier.size() != 1) continue;
        QAction *item = columnsMenu_->addAction(QString::fromStdString(column.title.empty() ? column.identifier : column.title));
        item->setData(qint64(tagForIdentifier(column.identifier[0])));
        item->setCheckable(true);
        item->setChecked(true);
        connect(item, &QAction::triggered, this, [this, item] { toggleWorkbenchColumn(item); });
    }
    columnsMenu_->addSeparator();
    for (auto [title, tag] : {std::pair{"Show All", kShowAllColumnsTag}, std::pair{"Hide All", kHideAllColumnsTag},
                              std::pair{"Metadata", kMetadataColumnsTag}}) {
        QAction *item = columnsMenu_->addAction(title);
        item->setData(qint64(tag));
        item->setCheckable(tag == kMetadataColumnsTag);
        connect(item, &QAction::triggered, this, [this, item] { toggleWorkbenchColumn(item); });
    }
    dockAction_ = new QAction("Workbench Docked", this);
    dockAction_->setCheckable(true);
    dockAction_->setData(qint64(kDockTag));
    connect(dockAction_, &QAction::triggered, this, [this] { dockWorkbench(); });

    controller_->awakeFromNib();
    grid_->setZoom(ManagerWorkbenchGridView::kDefaultZoom);
    slider_->setDoubleValue(ManagerWorkbenchGridView::kDefaultZoom);
    mainContent->installEventFilter(this);
    workbenchDocked(true);
    setFrame(mainContent->rect(), mainContent);
}

ManagerWBInterfaceController::~ManagerWBInterfaceController() {
    closing_ = true;
    if (mainContent_) mainContent_->removeEventFilter(this);
    delete columnsMenu_;
    delete external_;
}

ZUVSegmentedControl *ManagerWBInterfaceController::makeSegments(QWidget *parent, const QStringList &titles) {
    auto *control = new ZUVSegmentedControl(parent);
    ZUVSegmentedControl::Segments segments;
    for (const QString &title : titles) {
        auto cell = ZUVSegmentedCell::create();
        cell->setWidth(44);
        cell->setTitle(title);
        segments.push_back(cell);
    }
    control->setSegments(segments);
    control->setDelegate(this);
    control->resize(44 * int(titles.size()), 20);
    return control;
}

QAction *ManagerWBInterfaceController::itemWithTag(int64_t tag) const {
    if (tag == kDockTag) return dockAction_;
    for (QAction *item : columnsMenu_->actions())
        if (!item->isSeparator() && item->data().toLongLong() == tag) return item;
    return nullptr;
}

// ---- layout and docking ------------------------------------------------------------------------------------

void ManagerWBInterfaceController::setFrame(const QRectF &rect, QWidget *window) {
    if (parentView_->parentWidget() != window) return;
    parentView_->setGeometry(rect.toRect());
    const bool isDocked = window == mainContent_;
    QRectF b(0, 0, rect.width(), rect.height() - (isDocked ? kControlBarHeight : 0));
    if (!folders_->isHidden()) {
        folders_->setGeometry(QRectF(b.x(), b.y(), kFolderListWidth, b.height()).toRect());
        b.adjust(kFolderListWidth, 0, 0, 0);
    }
    gridScroll_->setGeometry(b.toRect());
    outline_->setGeometry(b.toRect());
    const int bar = int(rect.height() - kControlBarHeight);
    folderButtons_->move(4, bar + 2);
    // The status line runs from the folder buttons to the view buttons, a gap before them.
    const int viewButtonsX = int(rect.width()) - 270;
    itemsLabel_->setGeometry(kItemsLabelX, bar, std::max(0, viewButtonsX - kItemsLabelGap - kItemsLabelX),
                             int(kControlBarHeight));
    viewButtons_->move(viewButtonsX, bar + 2);
    slider_->setGeometry(int(rect.width()) - 170, bar + 2, 160, 20);
}

void ManagerWBInterfaceController::resizeExternalWorkbench() {
    if (docked()) return;
    const QRect bounds = external_->rect();
    setFrame(QRectF(bounds.x(), bounds.y(), bounds.width(), bounds.height() - kExternalBottom), external_);
    const int bar = int(bounds.height() - kExternalBottom) + 7;
    externalFolderButtons_->move(4, bar);
    externalViewButtons_->move(bounds.width() - 270, bar);
    externalSlider_->setGeometry(bounds.width() - 170, bar, 160, 20);
}

void ManagerWBInterfaceController::workbenchDocked(bool isDocked) {
    for (QWidget *control : {static_cast<QWidget *>(itemsLabel_), static_cast<QWidget *>(viewButtons_),
                             static_cast<QWidget *>(folderButtons_)})
        control->setHidden(!isDocked);
    slider_->setHidden(!isDocked || mode_ != 1);
    dockAction_->setChecked(isDocked);
    if (isDocked && mainContent_ && parentView_->parentWidget() != mainContent_) {
        parentView_->setParent(mainContent_);
        parentView_->show();
        setFrame(mainContent_->rect(), mainContent_);
        if (actions_) actions_->resizeComponents();
    }
}

bool ManagerWBInterfaceController::docked() const {
    return !external_->isVisible();
}

void ManagerWBInterfaceController::setDocked(bool isDocked) {
    if (isDocked) {
        external_->close();
    } else {
        parentView_->setParent(external_);
        parentView_->show();
        external_->show();
        resizeExternalWorkbench();
        if (actions_) actions_->resizeComponents();
        workbenchDocked(false);
        external_->raise();
        external_->activateWindow();
    }
    dockAction_->setChecked(isDocked);
}

bool ManagerWBInterfaceController::eventFilter(QObject *watched, QEvent *event) {
    if (!closing_ && watched == mainContent_ && event->type() == QEvent::Resize)
        setFrame(mainContent_->rect(), mainContent_);
    return QObject::eventFilter(watched, event);
}

// ---- mode and zoom ------------------------------------------------------------------------------------------

void ManagerWBInterfaceController::setMode(unsigned mode, QObject *sender) {
    if (mode != mode_) {
        QWidget *old = mode_ == 1 ? static_cast<QWidget *>(grid_) : outline_;
        const bool oldHadFocus = old->hasFocus();
        mode_ = mode;
        outline_->setHidden(mode_ == 1);
        gridScroll_->setHidden(mode_ == 0);
        if (oldHadFocus) (mode_ == 1 ? static_cast<QWidget *>(grid_) : outline_)->setFocus(Qt::OtherFocusReason);
        for (ZUVSegmentedControl *control : {viewButtons_, externalViewButtons_})
            if (control != sender) control->selectRadioButtonWithIndex(mode_);
        slider_->setHidden(!docked() || mode_ != 1);
        externalSlider_->setHidden(mode_ == 0);
    }
    const ZUVProjectNode::Ptr &focus = project_->focusNode();
    if (!focus) return;
    const ZUVProjectAttribute::Ptr stored = focus->attributeForKey(zuvNodeInterfaceMode);
    if (!stored || unsigned(stored->integerValue()) != mode_)
        project_->requestChangedAttribute(*ZUVProjectAttribute::integerAttribute(int32_t(mode_), 9),
                                          zuvNodeInterfaceMode, {focus}, false);
}

void ManagerWBInterfaceController::verifyFocusNodeMode(const ZUVProjectNode::Ptr &node) {
    if (!node) return;
    const ZUVProjectAttribute::Ptr stored = node->attributeForKey(zuvNodeInterfaceMode);
    if (stored && unsigned(stored->integerValue()) == mode_) return;
    setMode(stored ? unsigned(stored->integerValue()) : mode_, nullptr);
}

void ManagerWBInterfaceController::zuvSegmentedControl(ZUVSegmentedControl *control, ZUVSegmentedCell *,
                                                       uint64_t withIndex, bool buttonDown) {
    if (!buttonDown) return;
    if (control == viewButtons_ || control == externalViewButtons_) {
        setMode(unsigned(withIndex), control);
    } else if (control == folderButtons_ || control == externalFolderButtons_) {
        if (withIndex == 0) {
            folders_->setHidden(!folders_->isHidden());
            setFrame(parentView_->geometry(), parentView_->parentWidget());
        } else if (withIndex == 1 && actions_) {
            actions_->newFolder();
        }
    }
}

void ManagerWBInterfaceController::zoomWorkbench(QObject *sender) {
    if (sender == slider_) {
        grid_->setZoom(slider_->doubleValue());
        if (externalSlider_->doubleValue() != slider_->doubleValue())
            externalSlider_->setDoubleValue(slider_->doubleValue());
    } else if (sender == externalSlider_ && externalSlider_->doubleValue() != slider_->doubleValue()) {
        slider_->setDoubleValue(externalSlider_->doubleValue());
    }
}

// ---- list keys ------------------------------------------------------------------------------------------------

void ManagerWBInterfaceController::selectSibling(bool next) {
    const ZUVProjectClient::NodeList &selection = project_->inspectedNodes();
    if (selection.size() != 1 || !selection.front() || selection.front()->type() != ZUVProjectNodeTypePlay) return;
    const ZUVProjectNode::Ptr sibling = next ? selection.front()->nextNode() : selection.front()->previousNode();
    if (sibling) project_->setInspectedNodes({sibling});
}

void ManagerWBInterfaceController::selectUp() {
    selectSibling(false);
}

void ManagerWBInterfaceController::selectDown() {
    selectSibling(true);
}

// ---- columns ----------------------------------------------------------------------------------------------------

int64_t ManagerWBInterfaceController::tagForIdentifier(char identifier) {
    return identifier <= '9' ? identifier + 1952 : identifier + 1945;
}

int ManagerWBInterfaceController::numberForIdentifier(char identifier) {
    return identifier <= '9' ? identifier - '0' : identifier - 55;
}

void ManagerWBInterfaceController::showMetadata(bool show) {
    if (QAction *item = itemWithTag(kMetadataColumnsTag)) item->setChecked(show);
    for (const ZUVProjectMetadata::Ptr &field : project_->metadata()) {
        const int column = controller_->columnForIdentifier(ZUVProjectMetadata::keyForLabel(field->label()));
        if (column >= 0) outline_->setColumnHidden(column, !show);
    }
}

void ManagerWBInterfaceController::setWorkbenchColumn(QAction *item, bool state) {
    const int64_t tag = item->data().toLongLong();
    const char identifier = char(tag < 2010 ? tag - 1952 : tag - 1945);
    const int column = controller_->columnForIdentifier(std::string(1, identifier));
    if (column >= 0) outline_->setColumnHidden(column, !state);
    item->setChecked(state);
}

void ManagerWBInterfaceController::toggleWorkbenchColumn(QAction *item) {
    const int64_t tag = item->data().toLongLong();
    // A checkable item has already changed its check mark when triggered: its state before is the opposite.
    if (tag == kMetadataColumnsTag) {
        showMetadata(item->isChecked());
    } else if (tag == kShowAllColumnsTag || tag == kHideAllColumnsTag) {
        for (QAction *other : columnsMenu_->actions()) {
            if (other->isSeparator()) continue;
            const int64_t otherTag = other->data().toLongLong();
            if (otherTag == kMetadataColumnsTag) showMetadata(tag == kShowAllColumnsTag);
            else if (otherTag != kShowAllColumnsTag && otherTag != kHideAllColumnsTag)
                setWorkbenchColumn(other, tag == kShowAllColumnsTag);
        }
    } else {
        setWorkbenchColumn(item, item->isChecked());
    }
}

// ---- state --------------------------------------------------------------------------------------------------------

zuv::Value::Dictionary ManagerWBInterfaceController::saveState() const {
    zuv::Value::Dictionary state;
    state["mode"] = zuv::Value(int64_t(mode_));
    state["docked"] = zuv::Value(docked());
    const QAction *metadata = itemWithTag(kMetadataColumnsTag);
    state["metadata"] = zuv::Value(metadata && metadata->isChecked());
    state["zoom"] = zuv::Value(slider_->doubleValue());
    if (!docked()) state["externalFrame"] = zuv::Value(zuv::gui::stringFromRect(QRectF(external_->geometry())));
    zuv::Value::Array columns;
    for (int column = 0; column < int(controller_->columns().size()); ++column) {
        const std::string &identifier = controller_->columns()[size_t(column)].identifier;
        if (identifier.size() == 1 && !outline_->isColumnHidden(column) && itemWithTag(tagForIdentifier(identifier[0])))
            columns.push_back(zuv::Value(int64_t(numberForIdentifier(identifier[0]))));
    }
    state["columns"] = zuv::Value(columns);
    return state;
}

void ManagerWBInterfaceController::restoreState(const zuv::Value::Dictionary &state) {
    auto value = [&](const char *key) -> const zuv::Value * {
        const auto found = state.find(key);
        return found == state.end() ? nullptr : &found->second;
    };
    std::vector<int64_t> shown;
    if (const zuv::Value *columns = value("columns"); columns && columns->array())
        for (const zuv::Value &number : *columns->array()) shown.push_back(number.toInteger());
    for (int column = 0; column < int(controller_->columns().size()); ++column) {
        const std::string &identifier = controller_->columns()[size_t(column)].identifier;
        QAction *item = identifier.size() == 1 ? itemWithTag(tagForIdentifier(identifier[0])) : nullptr;
        if (!item) continue;
        const bool show = std::find(shown.begin(), shown.end(), numberForIdentifier(identifier[0])) != shown.end();
        if (outline_->isColumnHidden(column) == show) outline_->setColumnHidden(column, !show);
        item->setChecked(show);
    }
    if (const zuv::Value *metadata = value("metadata")) showMetadata(metadata->toBool());
    if (const zuv::Value *mode = value("mode")) setMode(unsigned(mode->toInteger()), this);
    const zuv::Value *isDocked = value("docked");
    setDocked(!isDocked || isDocked->toBool());
    if (const zuv::Value *zoom = value("zoom")) {
        externalSlider_->setDoubleValue(zoom->toReal());
        slider_->setDoubleValue(zoom->toReal());
        grid_->setZoom(slider_->doubleValue());
    }
    if (!docked())
        if (const zuv::Value *frame = value("externalFrame"))
            if (auto rect = zuv::gui::rectFromString(frame->toString())) external_->setGeometry(rect->toRect());
}

// ---- search ---------------------------------------------------------------------------------------------------------

void ManagerWBInterfaceController::searchFieldSetSearch(TextSearchField &, const std::optional<QString> &search) {
    controller_->setSearch(search ? search->toStdString() : std::string());
}

void ManagerWBInterfaceController::searchFieldDidEnter(TextSearchField &) {
    QTimer::singleShot(100, outline_, [outline = outline_] { outline->setFocus(Qt::OtherFocusReason); });
}
