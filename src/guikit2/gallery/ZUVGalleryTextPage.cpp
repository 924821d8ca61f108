/*
 * Builds a window of text widgets: four rows of fields, then a combo box, a label, a text view, a
 * list and three boxes. One template draws a row for any field class, giving its four fields a
 * different look by their index, so the families can be compared column by column. The list shows
 * the path of styled items: text, icon and label colour are stored under roles in a model, and a
 * delegate draws them. Everything is placed by hand on a page set as the window's central widget.
 */
#include "guikit2/ZUVGK2Box.h"
#include "guikit2/ZUVGK2ImageAndTextCell.h"
#include "guikit2/ZUVGK2TextField.h"
#include "guikit2/ZUVGK2TextView.h"
#include "guikit2/ZUVGK2Window.h"
#include "guikit2/gallery/ZUVGalleryPages.h"

#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>

#include <type_traits>

namespace {

// One row of a field family: normal, disabled, with a placeholder, in the error colour.
template <class Field>
void fieldRow(QWidget *page, const QString &family, int y, const QString &sample = "clip 12") {
    new GalleryCaption(page, family + ": normal, disabled, placeholder, error", 16, y);
    for (int look = 0; look < 4; ++look) {
        auto *field = new Field(page);
        field->setGeometry(16 + look * 150, y + 22, 140, 24);
        // The placeholder field gets no text, because a placeholder shows only while a field is
        // empty.
        if (look == 2) field->setPlaceholderText("placeholder");
        else field->setText(look == 3 ? "error" : sample);
        // A clear button set up before the text fades in over the first frames; set up again now, it is
        // shown at once, and the picture does not depend on how soon it is taken.
        if constexpr (std::is_base_of_v<QLineEdit, Field>)
            if (field->isClearButtonEnabled()) {
                // Enabling a button that is already enabled does nothing in QLineEdit, so it has
                // to be switched off before it can be set up afresh.
                field->setClearButtonEnabled(false);
                field->setClearButtonEnabled(true);
            }
        if (look == 1) field->setEnabled(false);
        if (look == 3) field->setZuvTextColor(5);
    }
}

} // namespace

QWidget *makeTextPage() {
    auto *window = new ZUVGK2Window;
    auto *page = new QWidget;
    window->setCentralWidget(page);
    window->setFixedSize(640, 524);

    // Rows follow each other every 54 pixels. A row takes 46 of them, 22 down to the field and 24
    // for the field itself, which leaves a gap of 8.
    fieldRow<ZUVGK2TextField>(page, "text fields", 8);
    fieldRow<ZUVGK2SecureTextField>(page, "secure fields", 62);
    fieldRow<ZUVGK2SearchField>(page, "search fields", 116);
    fieldRow<ZUVGK2TokenField>(page, "token fields", 170, "news, sport");

    // Shifts all of the lower part together: the next caption lands at 54 + 170 = 224, one row
    // step below the token fields at 170. The boxes end at 54 + 370 + 80 = 504, within the height
    // of 524.
    const int y = 54;
    new GalleryCaption(page, "combo box, label", 16, y + 170);
    auto *combo = new ZUVGK2ComboBox(page);
    combo->addItems({"Studio A", "Studio B"});
    combo->setGeometry(16, y + 192, 140, 24);
    auto *label = new ZUVGK2TextField(page);
    label->setLabel(true);
    label->setText("a label");
    label->setGeometry(166, y + 192, 140, 24);

    new GalleryCaption(page, "text view", 16, y + 226);
    auto *view = new ZUVGK2TextView(page);
    view->setPlainText("Rundown notes:\nopen on camera 2, then the VT.");
    view->setGeometry(16, y + 248, 290, 90);

    new GalleryCaption(page, "list with label pills", 330, y + 226);
    auto *model = new QStandardItemModel(page);
    const std::pair<const char *, QColor> rows[] = {
        {"Opener", QColor(Qt::red)}, {"Interview", QColor(Qt::green)}, {"Weather", QColor(Qt::transparent)}};
    for (const auto &[text, colour] : rows) {
        auto *item = new QStandardItem(text);
        item->setData(zuvGK2Image_checkboxCheckedSmallIcon, Qt::DecorationRole);
        // Weather carries a fully transparent colour, so the list also has a row whose label
        // colour can't be seen.
        item->setData(colour, ZUVGK2ImageAndTextDelegate::LabelColorRole);
        model->appendRow(item);
    }
    auto *list = new QListView(page);
    list->setModel(model);
    // A view doesn't take ownership of its delegate; the list is passed as parent so that the
    // delegate is deleted with it.
    list->setItemDelegate(new ZUVGK2ImageAndTextDelegate(list));
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet("background: transparent");
    list->setGeometry(330, y + 248, 290, 90);

    new GalleryCaption(page, "boxes: title at the top, title at the bottom, without border", 16, y + 348);
    // One entry per box. The third repeats the top position because its difference is the missing
    // border, set below for index 2.
    const int positions[] = {ZUVGK2AtTop, ZUVGK2AtBottom, ZUVGK2AtTop};
    for (int i = 0; i < 3; ++i) {
        auto *box = new ZUVGK2Box(page);
        box->setTitle(i == 2 ? "No border" : "Output");
        box->setTitlePosition(positions[i]);
        if (i == 2) box->setBorderType(ZUVGK2NoBorder);
        box->setGeometry(16 + i * 200, y + 370, 190, 80);
    }
    return window;
}
