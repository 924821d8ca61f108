// The inspector on Qt's offscreen platform: which groups each tab and
// selection shows, the parameter view's rows, the selection binder, the text
// panel and the value transformers.
#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/editor/tests/CanvasFixture.h"
#include "apps/Ivrent/editor/InspectorController.h"
#include "apps/Ivrent/editor/InspectorValueTransformers.h"
#include "apps/Ivrent/editor/FontPanel.h"
#include "apps/Ivrent/model/RichFontValue.h"
#include "apps/Ivrent/editor/CanvasLayers.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "guikit2/ZUVGK2ColorWell.h"
#include "guikit2/ZUVGK2ImageView.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "guikit2/ZUVGK2TextField.h"
#include "guikit2/ZUVGK2Button.h"
#include "guikit2/ZUVGK2TableView.h"
#include "platform/gui/ZUVBindings.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "apps/Ivrent/model/Ruler.h"
#include "platform/base/ZUVUndoManager.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QStandardItemModel>
#include <QItemSelectionModel>

#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using componentfiles::color;
using namespace ivrent;

namespace {

// Drives an InspectorController over a document with two components, so that a test can act on one
// side (a control, the selection or the model) and check the other. Tests of the parameter rows
// add their inputs first and select the component afterwards, because the rows are built for a
// selection. Controls are then fetched by key or found among a view's children, changed, and
// committed by a signal, a click or a direct call. The model is read back from the components, the
// composition or an archived font. The value transformer tests at the end need none of this and
// work on plain values.
struct Inspector : CanvasDocument {
    // A and B come from different component files, which is what hides the parameter view when
    // both are selected. They have the same rectangle, so a test that needs a mixed value sets
    // differing values itself.
    QuartzComponent *a = add("A.qtz", color(1, 0, 0), {0, 0, 100, 100});
    QuartzComponent *b = add("B.qtz", color(0, 1, 0), {0, 0, 100, 100});
    // Built after both components exist. As a member of the derived struct it is also destroyed
    // before the CanvasDocument base, whose document it was given.
    std::unique_ptr<InspectorController> controller = std::make_unique<InspectorController>(document);

    // Runs while the controller, the components and the document are all still alive; the members
    // and then the base are destroyed after this body.
    ~Inspector() { controller->cleanUp(); }
    // The key is passed twice, the second time in the place of the title. Linking through
    // "component" is what makes the attribute an input of that component. The returned reference
    // outlives the local handle, so callers rely on the context or the component keeping the
    // attribute alive.
    Attribute &input(QuartzComponent &component, const std::string &key, int64_t type, const zuv::Value &value) {
        auto attribute = Attribute::attributeWithKey(key, key, type, value, *composition().managedObjectContext());
        attribute->setObject(&component, "component");
        return *attribute;
    }
    // Clears first, so the list given becomes the whole selection and an empty list leaves nothing
    // selected. The components are added one by one, so the controller also passes through the
    // smaller selections on the way.
    void select(std::initializer_list<QuartzComponent *> components) {
        composition().clearSelection();
        for (QuartzComponent *c : components) c->setSelected(true);
    }
    QuartzParameterView &parameters() { return *controller->attributesView(); }
};

} // namespace

// No tab is chosen before the first checks, so these rely on the controller starting on the tab
// that holds the five component groups.
TEST(Inspector, TheGroupsShownFollowTheTabAndTheSelection) {
    Inspector i;
    InspectorController &c = *i.controller;
    auto visible = [&c] {
        std::vector<bool> v;
        // The order here gives the expected vectors their meaning: positions 0 to 4 are the
        // component groups, 5 is the permissions and 6 to 8 are the document groups. The cast
        // gives the parameter view the same pointer type as its neighbours, which the braced list
        // needs.
        for (ZUVGK2InspectorGroup *g : {c.editorSettingsView(), c.transformView(), c.appearanceView(), c.timingView(),
                                        static_cast<ZUVGK2InspectorGroup *>(c.attributesView()), c.permissionView(),
                                        c.documentTimingView(), c.backgroundView(), c.overlaySettingsView()})
            v.push_back(g->isGroupVisible());
        return v;
    };
    using V = std::vector<bool>;
    i.select({i.b});
    EXPECT_EQ(visible(), (V{1, 1, 1, 1, 1, 0, 0, 0, 0}));
    // Two components of different files: no parameter view, the transform group stays.
    i.select({i.a, i.b});
    // Compared with the single selection, just position 4 drops out.
    EXPECT_EQ(visible(), (V{1, 1, 1, 1, 0, 0, 0, 0, 0}));
    i.select({});
    // Without a selection this tab shows no group at all, not even the editor settings.
    EXPECT_EQ(visible(), (V{0, 0, 0, 0, 0, 0, 0, 0, 0}));
    i.select({i.a});
    c.selectTab(InspectorController::PermissionsTab);
    EXPECT_EQ(visible(), (V{0, 0, 0, 0, 0, 1, 0, 0, 0}));
    // A is still selected here, yet no component group shows: the tab decides first, and the
    // selection matters only within the component groups.
    c.selectTab(InspectorController::DocumentTab);
    EXPECT_EQ(visible(), (V{0, 0, 0, 0, 0, 0, 1, 1, 1}));

    // The poster frame is taken from the editor's current time, so that time is set to a value
    // unlikely to be a default.
    i.composition().setEditorTimepoint(3.2);
    c.setPosterFrame();
    EXPECT_DOUBLE_EQ(i.composition().posterFrameTimepoint(), 3.2);
}

TEST(Inspector, ThePopUpColourWellAndImageWriteToTheSelection) {
    Inspector i;
    // Starts red so that the well can be checked for showing the model's value before green is
    // written the other way.
    i.input(*i.a, "Tint", Attribute::kColor, color(1, 0, 0));
    Attribute &mode = i.input(*i.a, "Mode", Attribute::kMenuIndex, zuv::Value(int64_t(0)));
    // These strings become the items of the pop-up, while the input itself stores an index.
    // Choosing "Two" therefore writes the integer 1, not the text.
    mode.setValue(zuv::Value(zuv::Value::Array{zuv::Value("One"), zuv::Value("Two")}), "possibleValues");
    i.input(*i.a, "Picture", Attribute::kImage, zuv::Value());
    i.select({i.a});
    // The counts are asserted, not just expected, because the lines below index the first control
    // of each kind.
    ASSERT_EQ(i.parameters().shownAttributes().size(), 3u);

    const auto wells = i.parameters().findChildren<ZUVGK2ColorWell *>();
    ASSERT_EQ(wells.size(), 1);
    EXPECT_EQ(ivrent::colorValue(wells[0]->color()), color(1, 0, 0)) << "shows the input's colour";
    wells[0]->setColor(zuv::Color::rgb(0, 1, 0, 1));
    // Setting the well's colour from code is followed by this call, which hands the change to the
    // parameter view to be written to the input. The pop-up below needs no such call, since
    // choosing an item already writes.
    i.parameters().controlChanged(wells[0]);
    EXPECT_EQ(i.a->attributeForKey("Tint")->currentValue(), ivrent::colorValue(zuv::Color::rgb(0, 1, 0, 1)));

    const auto popups = i.parameters().findChildren<ZUVGK2PopUpButton *>();
    ASSERT_EQ(popups.size(), 1);
    popups[0]->selectItemAtIndex(1);
    EXPECT_EQ(i.a->attributeForKey("Mode")->currentValue().toInteger(), 1);

    const auto images = i.parameters().findChildren<ZUVGK2ImageView *>();
    ASSERT_EQ(images.size(), 1);
    EXPECT_TRUE(images[0]->image().isNull()) << "no picture yet";
    // Width and height differ so that exchanging them would be noticed in the stored picture.
    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    images[0]->setImage(picture);
    i.parameters().controlChanged(images[0]);
    const std::optional<zuv::Image> stored = ivrent::imageFromValue(i.a->attributeForKey("Picture")->currentValue());
    // Guards the dereferences below: the optional is empty when the input's value holds no
    // picture.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width, 4);
    // Compares a pixel away from the border after the way through the stored value and back, so
    // colour and channel order must both survive.
    EXPECT_EQ(qImageFromPicture(*stored).pixel(2, 1), picture.pixel(2, 1));
    // Shown again for the selection: the well holds the stored picture.
    i.select({});
    // Selecting A again builds new rows, so the image found afterwards must have come from the
    // model and not from the control it was set on.
    i.select({i.a});
    // The rows removed go after the event.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Until the deferred deletions have run, the image view of the first selection is still a
    // child of the parameter view, and the search would return two.
    const auto shown = i.parameters().findChildren<ZUVGK2ImageView *>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front()->image().size(), QSize(4, 3));
}

TEST(Inspector, TheParameterViewListsTheInputsNoOtherGroupEdits) {
    Inspector i;
    // The leading underscore in the key is what marks an input as private and keeps it out of the
    // rows.
    i.input(*i.a, "_private", Attribute::kNumber, zuv::Value(1.0));
    i.select({});
    // The view uses one label for an empty selection and another for a component without listable
    // inputs, so the two empty states can be told apart.
    EXPECT_EQ(i.parameters().labels(), QStringList{"No Selection"});
    // Only size inputs and a private one: nothing to show.
    i.select({i.a});
    EXPECT_EQ(i.parameters().labels(), QStringList{"No Attributes"});
    EXPECT_TRUE(i.parameters().shownAttributes().empty());

    // Added before "Amount" but expected after it, which shows that the rows are ordered by name
    // and not by creation. The label replaces the underscore with a space.
    i.input(*i.a, "Text_Line", Attribute::kString, zuv::Value("Hello"));
    i.input(*i.a, "Amount", Attribute::kNumber, zuv::Value(2.0));
    // An input of this type is left out of the rows, so three inputs added here give two rows.
    i.input(*i.a, "Live", Attribute::kVideoInputImage, zuv::Value());
    // The inputs were added while A was already selected; leaving the selection and coming back
    // makes the view collect its rows again.
    i.select({});
    i.select({i.a});
    EXPECT_EQ(i.parameters().labels(), (QStringList{"Amount", "Text Line"}));
    ASSERT_EQ(i.parameters().shownAttributes().size(), 2u);
    // The shown attributes run parallel to the labels, and the key keeps the underscore that the
    // label loses.
    EXPECT_EQ(i.parameters().shownAttributes()[1]->key(), "Text_Line");
}

TEST(Inspector, TheFixedGroupsShowTheSelectionsValuesAndWriteToEverySelectedComponent) {
    Inspector i;
    InspectorController &c = *i.controller;
    std::vector<QString> titles;
    // The inspector holds its groups in one fixed order for all tabs; changing tab or selection
    // alters their visibility, not this list.
    for (ZUVGK2InspectorGroup *g : c.inspector()->groups()) titles.push_back(g->title());
    EXPECT_EQ(titles, (std::vector<QString>{"Editor Settings", "Transform", "Appearance", "Timing", "Attributes",
                                            "Permissions", "Document Timing", "Background", "Overlay Settings"}));

    i.a->setOriginX(10);
    i.b->setOriginX(20);
    i.select({i.a, i.b});
    // The cast gives null for a missing control or one of another class, so it is asserted before
    // the first use.
    auto *x = qobject_cast<ZUVGK2TextField *>(c.controlForKey("originX"));
    ASSERT_TRUE(x);
    // With 10 and 20 selected there is no common value: the text stays empty and the placeholder
    // tells the operator why.
    EXPECT_EQ(x->text(), "");
    EXPECT_EQ(x->placeholderText(), "Multiple Values");
    x->setText("42");
    // Setting text from code does not emit this signal, so it is sent by hand in place of the
    // operator finishing the edit. One commit replaces both 10 and 20 by 42.
    emit x->editingFinished();
    EXPECT_EQ(i.a->originX(), 42);
    EXPECT_EQ(i.b->originX(), 42);
    // A change made elsewhere shows at once.
    i.a->setOriginY(7);
    // After the first of the two writes the selection is mixed; with this one both components hold
    // 7 and the field has a common value. It is read without running the event loop, so the update
    // has to be immediate.
    i.b->setOriginY(7);
    EXPECT_EQ(qobject_cast<ZUVGK2TextField *>(c.controlForKey("originY"))->text(), "7");

    // Opacity in per cent and the duration are written through their setters.
    auto *opacity = qobject_cast<ZUVGK2TextField *>(c.controlForKey("opacityHumanReadable"));
    // The field works in per cent and the model in a fraction, so 50 is stored as 0.5.
    opacity->setText("50");
    emit opacity->editingFinished();
    EXPECT_FLOAT_EQ(i.a->opacity(), 0.5f);
    EXPECT_FLOAT_EQ(i.b->opacity(), 0.5f);
    auto *duration = qobject_cast<ZUVGK2TextField *>(c.controlForKey("duration"));
    duration->setText("3");
    emit duration->editingFinished();
    // A duration is not stored on its own here: writing 3 moves the end to three seconds after the
    // start.
    EXPECT_DOUBLE_EQ(i.b->endTime(), i.b->startTime() + 3);
    // An input published under such a name keeps it: the write goes to the input.
    Attribute &own = i.input(*i.a, "duration", Attribute::kNumber, zuv::Value(2.0));
    // Kept so that the write to the input named "duration" can be shown to leave the component's
    // own timing alone. The input takes precedence over the setter of the same name.
    const double end = i.a->endTime();
    EXPECT_TRUE(i.a->setValueForKey(zuv::Value(5.0), "duration"));
    EXPECT_EQ(own.currentValue().toReal(), 5);
    EXPECT_EQ(i.a->endTime(), end);
    // Unlinks the input again. Left in place, this number input would join "Amount" and "Zoom" in
    // the permission list checked below.
    own.setObject(nullptr, "component");

    // The permissions: mixed over the selection, then on for all with a click.
    i.a->setPermissionToMove(1);
    i.b->setPermissionToMove(0);
    c.selectTab(InspectorController::PermissionsTab);
    auto *move = qobject_cast<ZUVGK2Button *>(c.controlForKey("permissionToMove"));
    ASSERT_TRUE(move);
    EXPECT_EQ(move->state(), zuv::gui::CellState::Mixed);
    // A click on a mixed button goes to on for both components; the next click, from a common
    // state, switches both off.
    move->click();
    EXPECT_EQ(i.a->permissionToMove(), 1);
    EXPECT_EQ(i.b->permissionToMove(), 1);
    move->click();
    EXPECT_EQ(i.a->permissionToMove(), 0);
    EXPECT_EQ(i.b->permissionToMove(), 0);

    // The inputs by title, each checked where the selection lets the operator change it.
    Attribute &zoomA = i.input(*i.a, "Zoom", Attribute::kNumber, zuv::Value(1.0));
    Attribute &zoomB = i.input(*i.b, "Zoom", Attribute::kNumber, zuv::Value(1.0));
    i.input(*i.a, "Amount", Attribute::kNumber, zuv::Value(1.0));
    // Allowing the change on A's input alone makes the two "Zoom" inputs disagree, which the list
    // has to show as a partial check.
    zoomA.setValue(zuv::Value(true), "permissionToChange");
    i.select({i.a, i.b});
    std::vector<std::string> inputTitles;
    for (Attribute *a : c.permissionAttributes()) inputTitles.push_back(a->title());
    // The two "Zoom" inputs share a single entry, and "Amount" is listed although B has no such
    // input, so the list is the union of the titles. It is sorted by title.
    EXPECT_EQ(inputTitles, (std::vector<std::string>{"Amount", "Zoom"}));
    // An unchecked cast: it depends on the list being backed by a standard item model.
    QStandardItemModel &inputs = *static_cast<QStandardItemModel *>(c.attributePermissionList()->model());
    ASSERT_EQ(inputs.rowCount(), 2);
    EXPECT_EQ(inputs.item(1)->text(), "Zoom");
    EXPECT_EQ(inputs.item(1)->checkState(), Qt::PartiallyChecked);
    // Changing the item's check state is the operator's click as the model sees it. It goes to
    // every selected component's input of that title, so the partial state becomes a full one.
    inputs.item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(zoomA.permissionToChange());
    EXPECT_TRUE(zoomB.permissionToChange());
    EXPECT_EQ(inputs.item(1)->checkState(), Qt::Checked);
    inputs.item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(zoomA.permissionToChange());
    EXPECT_FALSE(zoomB.permissionToChange());
}

TEST(Inspector, TheDocumentTabListsTheStopFramesByTimeAndAddsStopFramesRulersAndThePosterFrame) {
    Inspector i;
    InspectorController &c = *i.controller;
    c.selectTab(InspectorController::DocumentTab);
    ZUVGK2TableView *list = c.stopFrameList();
    ASSERT_TRUE(list);
    i.composition().setEditorTimepoint(4);
    c.addStopFrame();
    // The second call at the same time adds nothing. With the one at 1.5 s below, three calls give
    // two stop frames.
    c.addStopFrame();
    i.composition().setEditorTimepoint(1.5);
    c.addStopFrame();
    ASSERT_EQ(i.composition().stopFrames().size(), 2u) << "one stop frame at a time";
    // This reference is used through all the additions and removals below, so the list must update
    // its model in place and not exchange it.
    QAbstractItemModel &rows = *list->model();
    ASSERT_EQ(rows.rowCount(), 2);
    // The frame at 1.5 s was added last but comes first, and times are written with two decimals.
    EXPECT_EQ(rows.index(0, 0).data().toString(), "1.50");
    EXPECT_EQ(rows.index(1, 0).data().toString(), "4.00");
    // The trigger text is edited in the list.
    rows.setData(rows.index(1, 1), "Go");
    // Column 0 holds the time and column 1 the trigger text. Row 1 and the controller's entry 1
    // are the same stop frame, the one at 4 s.
    EXPECT_EQ(c.stopFrames()[1]->triggerInformation(), "Go");
    // A stop frame made elsewhere joins the list in its place.
    i.composition().setEditorTimepoint(3);
    // Goes through the document and not the controller, so the list has to notice the change by
    // itself. Its place is between 1.5 and 4.00.
    i.document.addStopFrame();
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.index(1, 0).data().toString(), "3.00");
    // Remove takes the chosen one, and nothing without a choice.
    c.removeStopFrame();
    EXPECT_EQ(i.composition().stopFrames().size(), 3u);
    // Selects the whole of row 0, the frame at 1.5 s; removing it moves 3.00 to the top.
    list->selectionModel()->select(rows.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    c.removeStopFrame();
    EXPECT_EQ(i.composition().stopFrameTimepoints().size(), 2u);
    EXPECT_EQ(rows.index(0, 0).data().toString(), "3.00");

    c.addRuler();
    ASSERT_EQ(i.composition().rulers().size(), 1u);
    i.composition().setEditorTimepoint(2.5);
    // The composition's controls are looked up with true as the second argument, unlike the
    // component controls in the other tests. The click takes over the editor time set just before.
    qobject_cast<ZUVGK2Button *>(c.controlForKey("setPosterFrame", true))->click();
    EXPECT_DOUBLE_EQ(i.composition().posterFrameTimepoint(), 2.5);
    // This field writes the number without padding, "2.5", where the list of stop frames would
    // show "2.50".
    EXPECT_EQ(qobject_cast<ZUVGK2TextField *>(c.controlForKey("posterFrameTimepoint", true))->text(), "2.5");
}

TEST(Inspector, TheBackgroundGroupWritesTheModeTheColourAndTheMovieOfTheComposition) {
    Inspector i;
    InspectorController &c = *i.controller;
    auto *mode = qobject_cast<ZUVGK2PopUpButton *>(c.controlForKey("backgroundMode", true));
    ASSERT_TRUE(mode);
    mode->selectItemAtIndex(1);
    EXPECT_EQ(i.composition().backgroundMode(), 1);
    auto *well = qobject_cast<ZUVGK2ColorWell *>(c.controlForKey("backgroundColor", true));
    well->setColor(zuv::Color::rgb(0, 0, 1, 1));
    // As with the wells of the parameter view, a colour set from code has to be reported, here to
    // the controller's handler for the fixed groups.
    c.fixedControlChanged(well);
    EXPECT_EQ(i.composition().valueForKey("backgroundColor"), ivrent::colorValue(zuv::Color::rgb(0, 0, 1, 1)));
    // The movie view writes its path through its binding, and a cleared one writes none.
    ASSERT_TRUE(c.backgroundImageView());
    // Pushes the path through the view's binding without loading a movie, so no file of that name
    // is needed.
    zuv::gui::Bindings::propagateValue(*c.backgroundImageView(), QString("/clips/Loop.mov"), "movieFilename");
    EXPECT_EQ(i.composition().valueForKey("backgroundMovie").toString(), "/clips/Loop.mov");
    c.backgroundImageView()->clearMovieFile();
    EXPECT_TRUE(i.composition().valueForKey("backgroundMovie").toString().empty());
    // The composition's own change shows in the pop-up.
    i.composition().setValue(zuv::Value(int64_t(2)), "backgroundMode");
    // The opposite direction to the start of the test: the model is changed and the pop-up follows
    // without being told.
    EXPECT_EQ(mode->indexOfSelectedItem(), 2);
}

TEST(Inspector, TheSelectionBinderShowsTheCommonValueAndWritesToEverySelectedComponent) {
    Inspector i;
    // Made directly over the composition, apart from the controller, so its answers follow from
    // the selection alone.
    SelectionBinder binder(i.composition());
    i.a->setOriginX(10);
    i.b->setOriginX(20);
    i.select({i.a, i.b});
    EXPECT_TRUE(binder.isMultiple("originX"));
    // A mixed selection gives an empty optional, not the value of the first component.
    // isMultiple() tells this case from others.
    EXPECT_FALSE(binder.value("originX"));
    binder.setValue(zuv::Value(35.0), "originX");
    EXPECT_EQ(i.a->originX(), 35);
    EXPECT_EQ(i.b->originX(), 35);
    ASSERT_TRUE(binder.value("originX"));
    EXPECT_EQ(binder.value("originX")->toReal(), 35);
    EXPECT_FALSE(binder.isMultiple("originX"));
}

TEST(Inspector, TheTextPanelConfirmsWithReturnAndCancellingRestoresTheString) {
    // The same typing is closed by two different keys: Escape must bring back the original string
    // and Return must keep the new one.
    const struct {
        int key;
        std::string expected;
    } cases[] = {{Qt::Key_Escape, "Hello"}, {Qt::Key_Return, "Hello!"}};
    for (const auto &c : cases) {
        // A new document for each key, so the second case starts from "Hello" again.
        Inspector i;
        Attribute &line = i.input(*i.a, "Text_Line", Attribute::kString, zuv::Value("Hello"));
        i.select({i.a});
        std::string whileOpen;
        // Queued before the panel is opened, because showTextPanel() returns only once the panel
        // is closed. The timer fires inside the panel's own event loop, does the typing and then
        // sends the key that ends it.
        QTimer::singleShot(0, [&] {
            TextPanelView &view = *i.parameters().textPanel().textView();
            view.moveCursor(QTextCursor::End);
            QKeyEvent bang(QEvent::KeyPress, Qt::Key_Exclam, Qt::NoModifier, "!");
            QCoreApplication::sendEvent(&view, &bang);
            // Read before the closing key, to show that the input changes with every key typed and
            // not just on confirmation. This is why Escape has something to restore.
            whileOpen = line.currentValue().toString();
            sendKey(view, c.key);
        });
        i.parameters().showTextPanel(line);
        EXPECT_EQ(whileOpen, "Hello!") << "the component follows the typing";
        EXPECT_EQ(line.currentValue().toString(), c.expected);
        // The panel's own text stays "Hello!" even after Escape; cancelling restores the input,
        // not the text view.
        EXPECT_EQ(i.parameters().textPanel().stringValue().toStdString(), "Hello!") << "Return breaks no line";
    }
}

TEST(Inspector, TheTextComponentsFontPanelRestylesItsRichFont) {
    Inspector i;
    // Must be set before the component's path is asked for below, as the path of a standard
    // component is looked up in this folder.
    Composition::setStandardComponentsFolder(std::string(ZUV_TEST_SOURCE_DIR) +
                                             "/../Resources/QTZ Standard Components");
    const zuv::Value::Dictionary inputs{{"Text", zuv::Value("Breaking News")}};
    QuartzComponent *text = i.composition().addComponenWithQuartzCompositionFile(
        CompositionDocument::standardComponentPath("TextComponent"), &inputs);
    ASSERT_TRUE(text);
    i.select({text});
    EXPECT_EQ(i.parameters().labels(), (QStringList{"Text", "Rich Font"}));
    // The button is found by its caption, since the row gives it no other handle here. If several
    // matched, the last would be taken, and none at all stops the test at the assertion.
    ZUVGK2Button *choose = nullptr;
    for (ZUVGK2Button *button : i.parameters().findChildren<ZUVGK2Button *>())
        if (button->text() == "Choose...") choose = button;
    ASSERT_TRUE(choose);
    choose->click();
    FontPanel *panel = i.parameters().fontPanel();
    ASSERT_TRUE(panel && panel->isVisible());
    // Being non-modal matters to the test too: the click returns at once and the panel stays open
    // while the lines below change it.
    EXPECT_FALSE(panel->isModal());
    EXPECT_EQ(panel->fontDialog()->currentFont().family(), "DejaVu Sans")
        << "the panel shows the component's font";
    EXPECT_EQ(panel->fontDialog()->currentFont().pointSizeF(), 36);

    // Decodes the archived font from the input at each call, so every check sees what was last
    // written and not an earlier copy.
    auto style = [&] {
        return RichFontValue::fromArchive(text->attributeForKey("Text_Rich_Font_Name")->currentValue());
    };
    // Kept from before any change, for the check that properties without a control in the panel
    // survive the restyling.
    const zuv::Value underlineColour = style().valueForInputKey("Rich_Font_Underline_Color");
    QFont serif("DejaVu Serif");
    serif.setBold(true);
    serif.setPointSizeF(40);
    panel->fontDialog()->setCurrentFont(serif);
    // The input stores a single font name that includes the weight, so family and bold together
    // become "DejaVuSerif-Bold".
    EXPECT_EQ(style().valueForInputKey("Rich_Font_Name"), zuv::Value("DejaVuSerif-Bold"));
    EXPECT_EQ(style().valueForInputKey("Rich_Font_Size").toReal(), 40);

    panel->colorWell()->setColor(zuv::Color::rgb(1, 0.8f, 0, 1));
    panel->colorChanged(panel->colorWell());
    EXPECT_EQ(style().color(), ivrent::colorValue(zuv::Color::rgb(1, 0.8f, 0, 1)));
    // The blur is set while the shadow's box has not yet been ticked here, and must still be there
    // once the box is.
    panel->shadowBlur()->setValue(3);
    panel->shadowBox()->setChecked(true);
    EXPECT_EQ(style().valueForInputKey("Rich_Font_Use_Shadow").toInteger(), 1);
    EXPECT_EQ(style().valueForInputKey("Rich_Font_Shadow_Blur_Radius").toReal(), 3);
    // The same font is changed further, so family, weight and size stay as they were and just the
    // underline is new.
    serif.setUnderline(true);
    panel->fontDialog()->setCurrentFont(serif);
    EXPECT_EQ(style().valueForInputKey("Rich_Font_Underline_Style").toInteger(),
              zuv::text::kUnderlineStyleSingle);
    EXPECT_EQ(style().valueForInputKey("Rich_Font_Underline_Color"), underlineColour)
        << "what the panel does not show stays";
    EXPECT_EQ(style().valueForInputKey("Rich_Font_Name"), zuv::Value("DejaVuSerif-Bold"));

    // The component's renderer draws in the new style.
    EXPECT_EQ(text->renderer()->valueForInputKey("Text_Rich_Font_Name"), zuv::Value("DejaVuSerif-Bold"));
    // The renderer gets the style as separate inputs, named by the text input's key before the
    // style's own key.
    EXPECT_EQ(text->renderer()->valueForInputKey("Text_Rich_Font_Use_Shadow").toInteger(), 1);
    // Another selection orders the panel out.
    i.select({i.a});
    EXPECT_FALSE(panel->isVisible());
    text->cleanUp();
}

TEST(InspectorValueTransformers, TheyTransformAsTheirNamesSay) {
    // The transformers are looked up by name below, so they have to be registered first.
    registerInspectorValueTransformers();
    auto named = [](const char *name) { return zuv::gui::ValueTransformer::valueTransformerForName(name); };
    EXPECT_EQ(named("LastPathComponentTransformer")->transformedValue(QString("/a/b/c.png")).toString(), "c.png");
    EXPECT_EQ(named("ValueIsZero")->transformedValue(0).toBool(), true);
    EXPECT_EQ(named("ValueIsZero")->transformedValue(3).toBool(), false);
    const auto url = named("StringToURL");
    EXPECT_EQ(url->transformedValue(QString("/tmp/x.mov")).toUrl(), QUrl::fromLocalFile("/tmp/x.mov"));
    EXPECT_EQ(url->reverseTransformedValue(QUrl::fromLocalFile("/tmp/x.mov")).toString(), "/tmp/x.mov");
    // No value in means no value out, not an empty URL.
    EXPECT_FALSE(url->transformedValue(QVariant()).isValid());
    const struct {
        QVariant value;
        // The expected results for more than one and more than two entries. A list of two gives
        // true and false; a value that is no list, such as 5, gives an invalid result and not
        // false.
        QVariant one, two;
    } counts[] = {
        {QVariantList{1}, false, false},
        {QVariantList{1, 2}, true, false},
        {QVariantList{1, 2, 3}, true, true},
        {QStringList{"a", "b"}, true, false},
        {5, QVariant(), QVariant()},
    };
    for (const auto &c : counts) {
        EXPECT_EQ(named("CountGreaterThanOne")->transformedValue(c.value), c.one) << c.value.toString().toStdString();
        EXPECT_EQ(named("CountGreaterThanTwo")->transformedValue(c.value), c.two) << c.value.toString().toStdString();
    }
}

TEST(InspectorValueTransformers, RichTextGoesToADocumentAndBack) {
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat big;
    big.setFontPointSize(36);
    big.setForeground(QColor(255, 0, 0));
    cursor.insertText("Big", big);
    QTextCharFormat small;
    small.setFontPointSize(12);
    // A second format in the same paragraph, so that the round trip has to keep a change of style
    // in the middle of a line.
    cursor.insertText(" small", small);
    const std::string rtf = rtfFromTextDocument(document);
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the text begins with the RTF header.
    ASSERT_EQ(rtf.rfind("{\\rtf", 0), 0u) << rtf;

    RFTValueTransformer transformer;
    const QTextDocumentFragment fragment = transformer.transformedValue(QString::fromStdString(rtf)).value<QTextDocumentFragment>();
    QTextDocument back;
    QTextCursor(&back).insertFragment(fragment);
    EXPECT_EQ(back.toPlainText(), "Big small");
    QTextCursor probe(&back);
    // A cursor reports the format of the character before it. Position 1 therefore reads the "B",
    // and position 6 below reads the "m" in "small".
    probe.setPosition(1);
    EXPECT_EQ(probe.charFormat().fontPointSize(), 36);
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor(255, 0, 0));
    probe.setPosition(6);
    EXPECT_EQ(probe.charFormat().fontPointSize(), 12);
    // Writing the fragment out again must give exactly the same text, so nothing is lost or added
    // on a second pass.
    EXPECT_EQ(transformer.reverseTransformedValue(QVariant::fromValue(fragment)).toString().toStdString(), rtf);
    EXPECT_EQ(transformer.reverseTransformedValue(QVariant::fromValue(QTextDocumentFragment())).toString(), "");
    QTextDocument none;
    // Text without the RTF structure is refused, and the target document stays empty.
    EXPECT_FALSE(textDocumentFromRTF("plain words", none));
    EXPECT_TRUE(none.isEmpty());
}

TEST(Inspector, UndoAndRedoOfAMoveOnTheCanvasShowInTheTransformFields) {
    Inspector i;
    i.a->setOriginX(100);
    i.a->setOriginY(100);
    i.select({i.a});
    // Lets the set-up finish as an edit of its own; the single undo below must go back to 100 and
    // not further.
    QCoreApplication::processEvents();
    CompositionView view(i.document);
    view.resize(1000, 800);
    view.show();
    auto field = [&](const char *key) { return qobject_cast<ZUVGK2TextField *>(i.controller->controlForKey(key))->text().toStdString(); };
    ZUVUndoManager &undo = *i.document.managedObjectContext().undoManager();
    // The component covers 100 to 200 on both axes, so this press lands in its middle and takes
    // hold of it.
    sendMouse(view, QEvent::MouseButtonPress, widgetPoint(view, 150, 150));
    // The three steps end 30 to the right of and below the press, which takes the origin from 100
    // to 130. The event loop runs after each, as in a real drag, yet one undo has to cover them
    // all.
    for (float x : {160.f, 170.f, 180.f}) {
        sendMouse(view, QEvent::MouseMove, widgetPoint(view, x, x));
        QCoreApplication::processEvents();
    }
    sendMouse(view, QEvent::MouseButtonRelease, widgetPoint(view, 180, 180));
    QCoreApplication::processEvents();
    ASSERT_EQ(std::make_pair(i.a->originX(), i.a->originY()), std::make_pair(130.f, 130.f));
    EXPECT_EQ(std::make_pair(field("originX"), field("originY")), std::make_pair(std::string("130"), std::string("130")));
    undo.undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::make_pair(field("originX"), field("originY")), std::make_pair(std::string("100"), std::string("100")));
    undo.redo();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::make_pair(field("originX"), field("originY")), std::make_pair(std::string("130"), std::string("130")))
        << "each step of the move changed both";
}

// A value typed into a field and committed with Return is the model's: a
// later change from elsewhere (the canvas, an undo) shows in the field even
// while it keeps the keys.
TEST(Inspector, AFieldCommittedWithReturnShowsLaterChangesWhileItKeepsTheKeys) {
    Inspector i;
    i.select({i.a});
    QCoreApplication::processEvents();
    auto *field = qobject_cast<ZUVGK2TextField *>(i.controller->controlForKey("originX"));
    ASSERT_NE(field, nullptr);
    QWidget *window = field->window();
    // The field can take the keys only in a shown and active window, and the events have to run
    // before the focus is settled.
    window->show();
    window->activateWindow();
    field->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    // With everything selected, the first digit replaces the old value instead of being added to
    // it.
    field->selectAll();
    for (const char digit : std::string("250")) {
        // Real key events are needed here: text set from code would not mark the field as
        // modified, and the test is about that state.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_0 + (digit - '0'), Qt::NoModifier, QString(QChar(digit)));
        QCoreApplication::sendEvent(field, &typed);
    }
    ASSERT_TRUE(field->isModified());
    sendKey(*field, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(i.a->originX(), 250.f);
    ASSERT_TRUE(field->hasFocus()) << "Return keeps the keys in the field";

    // The field still has the focus but nothing uncommitted, so it may take over the new value.
    i.a->setOriginX(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text().toStdString(), "300") << "a change from elsewhere after the commit";
    // Takes back just the change to 300, because the commit of 250 was closed as a separate edit
    // when the events ran.
    i.document.managedObjectContext().undoManager()->undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text().toStdString(), "250") << "its undo";

    // Typing not yet committed stays as it is over a change from elsewhere.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7");
    QCoreApplication::sendEvent(field, &typed);
    // The typed 7 follows the 250 already shown and is not committed. The model now holds 10 while
    // the field keeps "2507", so the operator's typing is not overwritten.
    i.a->setOriginX(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text().toStdString(), "2507");
    // The inspector goes with the typing uncommitted: the field losing the keys as its window goes writes
    // nothing into the document going with it.
}
