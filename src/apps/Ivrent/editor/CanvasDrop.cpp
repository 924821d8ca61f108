// How components reach the canvas: dropped files, the toolbar's ready-made
// components and the layered-image import sheet.
#include "apps/Ivrent/editor/CompositionView.h"

#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/PSDLayerImporter.h"
#include "apps/Ivrent/editor/PSDView.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFileIO.h"
#include "guikit2/ZUVGK2Alert.h"
#include "platform/media/movie/ZUVMovieProbe.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/gui/ZUVSheet.h"
#include "platform/base/ZUVSystemLog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>
#include <mutex>

using zuv::Value;
namespace fs = std::filesystem;

namespace {

void logLine(int level, const std::string &text) { zuv::systemlog::log(level, "Ivrent", text); }

// The extension without its dot, or an empty string for a name without one. Case is kept: "a.psd"
// gives "psd" and "a.PSD" gives "PSD", which isPSDFile does not match.
std::string extensionOf(const std::string &path) {
    const std::string extension = fs::path(path).extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

// A file that the movie reader opens with a picture track.
bool isMovieFile(const std::string &path) {
    std::unique_ptr<zuv::MovieProbe> movie = zuv::MovieProbe::open(path);
    // A file with sound alone opens too but has no picture track, so it does not count as a movie
    // here.
    return movie && movie->description().hasVideo;
}

} // namespace

bool CompositionView::isPSDFile(const std::string &path) { return extensionOf(path) == "psd"; }

// Gives none for a path that is not a regular file, cannot be read or does not decode. Callers use
// that both as a failure and as the test for "not a picture".
std::optional<Value> CompositionView::imageObjectForImageAtPath(const std::string &path) {
    std::error_code error;
    // With the error_code overload a missing or unreachable path answers false instead of
    // throwing.
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    const std::optional<std::string> bytes = zuv::readFileBytes(path);
    if (!bytes) return std::nullopt;
    const Value data(Value::Data(bytes->begin(), bytes->end()));
    // Decoded within the limits of untrusted pictures; kept as TIFF, the model's image form.
    std::optional<zuv::Image> picture = ivrent::imageFromValue(data);
    // A layered document reads as the picture of its visible layers.
    if (!picture)
        if (PSDLayerImporter::Ptr layered = PSDLayerImporter::layerImporterWithData(*data.data(), false);
            layered && layered->layerCount() > 0)
            picture = layered->combinedImageOfVisibleLayers();
    if (!picture) return std::nullopt;
    return ivrent::imageValue(*picture);
}

// The files are handled one by one, and a failure does not stop the rest: of three paths with a
// bad second one, the first and third are still added and the answer is false. True therefore
// means that no failure was noted, false that at least one was.
bool CompositionView::addComponentsFromPaths(const std::vector<std::string> &paths, bool commandKeyPressed) {
    Composition &composition = *this->composition();
    bool answer = true;
    for (const std::string &path : paths) {
        // Decoded before the type is known, because the result itself decides whether the picture
        // branch below is taken.
        const std::optional<Value> image = imageObjectForImageAtPath(path);
        if (extensionOf(path) == "qtz") {
            std::vector<std::string> warnings;
            // A composition file becomes a component directly. Pictures and movies instead become
            // an input value of a standard component.
            auto component = QuartzComponent::componentWithQuartzCompositionFile(path, composition, nullptr, &warnings);
            if (component)
                composition.addComponent(*component);
            else
                answer = false;
            // Warnings do not undo the import: the component is already in the composition when
            // the sheet lists them.
            if (component && !warnings.empty()) {
                QString text = "Please note the following information related to the import:";
                for (const std::string &warning : warnings)
                    text += QString("\n\n\u2022 ") + QString::fromStdString(warning);
                auto alert = ZUVGK2Alert::alertWithMessageText("Import Composition", "Ok", QString(), QString(), text);
                alert->beginSheetModalForWindow(window(), [alert](int64_t) {});
            }
        } else if (image) {
            const std::string imageComponent = CompositionDocument::standardComponentPath("ImageComponent");
            // A layered file normally goes to the import sheet, where the user chooses how its
            // layers arrive. With the command key it takes this path like a plain picture, using
            // the flattened image decoded above.
            if (commandKeyPressed || !isPSDFile(path)) {
                const Value::Dictionary inputs{{"Image", *image}};
                if (imageComponent.empty() || !composition.addComponenWithQuartzCompositionFile(imageComponent, &inputs))
                    answer = false;
            } else {
                importPSDFile(path, imageComponent);
            }
        } else if (fs::is_regular_file(path) && isMovieFile(path)) {
            const std::string movieComponent = CompositionDocument::standardComponentPath("MovieComponent");
            // A movie is passed on by its path, whereas a picture is passed on as its image data.
            const Value::Dictionary inputs{{"Movie_Path", Value(path)}};
            if (movieComponent.empty() || !composition.addComponenWithQuartzCompositionFile(movieComponent, &inputs))
                answer = false;
        } else {
            answer = false;
        }
    }
    return answer;
}

// ---- dragging ----------------------------------------------------------------------------------

void CompositionView::dragEnterEvent(QDragEnterEvent *event) { event->acceptProposedAction(); }

void CompositionView::dragMoveEvent(QDragMoveEvent *event) { event->acceptProposedAction(); }

void CompositionView::dropEvent(QDropEvent *event) {
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasUrls()) {
        event->ignore();
        return;
    }
    std::vector<std::string> paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    // Ctrl, the platform's Command key, asks for a layered file's flattened picture.
    const bool command = event->modifiers().testFlag(Qt::ControlModifier);
    if (addComponentsFromPaths(paths, command))
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---- the toolbar's components ------------------------------------------------------------------

const Value::Array &CompositionView::toolbarComponents() {
    // Filled at most once per process. If the list cannot be read, the reason is logged once and
    // later calls get the same empty list without another attempt.
    static Value::Array list;
    static std::once_flag once;
    std::call_once(once, [] {
        std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
        std::string why = "no resources";
        if (bundle) {
            std::optional<Value> read = zuv::readPropertyListFile(bundle->resourcePath() + "/ToolbarComponents.plist", &why);
            if (read && read->array()) {
                list = *read->array();
                return;
            }
            // The file was parsed but its root is no array, so the reader left no reason and one
            // is given here.
            if (read) why = "not a list";
        }
        logLine(3, "Unable to load toolbar components: " + why);
    });
    return list;
}

// An entry of type IMAGE or MOVIE_PATH needs a file from the user first; other types add the named
// component at once, with its inputs as they are.
void CompositionView::addToolbarComponent(const Value &entry) {
    const Value *typeValue = entry.find("type");
    const std::string type = typeValue ? typeValue->toString() : std::string();
    const Value *componentValue = entry.find("component");
    const std::string component = componentValue ? componentValue->toString() : std::string();
    if (type == "IMAGE" || type == "MOVIE_PATH") {
        const bool images = type == "IMAGE";
        // Tells openPanelDidEnd which component to add and which of its inputs receives the chosen
        // file. The keys must match those it looks up.
        Value context(Value::Dictionary{{"qtzfile", Value(component)},
                                        {"inputkey", Value(images ? "Image" : "Movie_Path")}});
        if (images) context["valueTransformerSelector"] = Value("imageObjectForImageAtPath:");
        // chooseFile is a replaceable function. If none is set, the outcome is the same as a
        // cancelled panel: code 0, and nothing is added.
        const std::optional<std::string> chosen =
            chooseFile ? chooseFile(images ? "imagesLibraryPath" : "movieLibraryPath", images) : std::nullopt;
        openPanelDidEnd(chosen ? 1 : 0, chosen.value_or(""), context);
        return;
    }
    const std::string path = CompositionDocument::standardComponentPath(component);
    if (path.empty()) {
        logLine(3, "Unable to find qtz component named " + component);
        return;
    }
    composition()->addComponenWithQuartzCompositionFile(path, nullptr);
}

// Code 1 means that a file was chosen; other codes do nothing. With a null context the path is
// itself the composition file to add, otherwise the context names a standard component and the
// path supplies one of its inputs.
void CompositionView::openPanelDidEnd(int code, const std::string &path, const Value &context) {
    if (code != 1) return;
    if (context.isNull()) {
        composition()->addComponenWithQuartzCompositionFile(path, nullptr);
        return;
    }
    const Value *qtzFile = context.find("qtzfile");
    const std::string composition = CompositionDocument::standardComponentPath(qtzFile ? qtzFile->toString() : "");
    const Value *keyValue = context.find("inputkey");
    const std::string key = keyValue ? keyValue->toString() : std::string();
    // Both conditions count: a layered file opens the sheet only when it is meant for the picture
    // input. The lambda copies the strings, as the references will have ended when it runs, and Qt
    // drops the queued call if the view is destroyed first.
    if (isPSDFile(path) && key == "Image") {
        // Later, so that the panel has gone before the sheet opens.
        QMetaObject::invokeMethod(
            this, [this, path, composition] { importPSDFile(path, composition); }, Qt::QueuedConnection);
        return;
    }
    // The path itself is the value for a movie. For a picture it is replaced by the decoded image,
    // or by a null value if decoding fails, and the component is still added then.
    Value value(path);
    if (const Value *transformer = context.find("valueTransformerSelector");
        transformer && transformer->toString() == "imageObjectForImageAtPath:")
        value = imageObjectForImageAtPath(path).value_or(Value());
    if (composition.empty()) return;
    const Value::Dictionary inputs{{key, value}};
    this->composition()->addComponenWithQuartzCompositionFile(composition, &inputs);
}

// ---- the layered-image import sheet ------------------------------------------------------------

QDialog *CompositionView::psdImportPanel() const { return psdImportPanel_; }

PSDView *CompositionView::psdView() const { return psdView_; }

// True means that the sheet was opened, not that anything was imported. The components are added
// in psdImportSheetDidEnd, so the importer and the component path are kept in members until then.
bool CompositionView::importPSDFile(const std::string &path, const std::string &qtzFile) {
    // Separate components are the starting choice for each file, whatever was chosen in the sheet
    // before.
    setImportPSDLayersAsSeperateComponents(true);
    PSDLayerImporter::Ptr importer = PSDLayerImporter::layerImporterWithPath(path, false);
    if (!importer || importer->layerCount() == 0) {
        logLine(3, "Unable to create PSD Importer");
        return false;
    }
    // True when at least one layer is hidden. The flag runs opposite to the "allLayers" box, which
    // is ticked when it is false.
    importAllPSDLayer_ = !importer->allLayersVisible();
    psdImporter_ = importer;
    psdCompositionPath_ = qtzFile;
    // Built on first use and reused afterwards, so the connections are made once. The view owns
    // the panel, and the panel owns the controls.
    if (!psdImportPanel_) {
        psdImportPanel_ = new QDialog(this, Qt::Sheet);
        psdImportPanel_->setWindowTitle("Import Layers");
        psdImportPanel_->setObjectName("psdImportPanel");
        auto *layout = new QVBoxLayout(psdImportPanel_);
        psdView_ = new PSDView(psdImportPanel_);
        psdView_->setMinimumSize(320, 240);
        layout->addWidget(psdView_);
        auto *separate = new QCheckBox("Import layers as separate components", psdImportPanel_);
        separate->setObjectName("separateLayers");
        connect(separate, &QCheckBox::toggled, this, [this](bool on) { setImportPSDLayersAsSeperateComponents(on); });
        layout->addWidget(separate);
        auto *all = new QCheckBox("Import hidden layers too", psdImportPanel_);
        all->setObjectName("allLayers");
        connect(all, &QCheckBox::toggled, this, [this](bool on) { setImportAllPSDLayer(!on); });
        layout->addWidget(all);
        auto *buttons = new QHBoxLayout;
        auto *cancel = new QPushButton("Cancel", psdImportPanel_);
        auto *import = new QPushButton("Import", psdImportPanel_);
        import->setDefault(true);
        connect(cancel, &QPushButton::clicked, this, [this] { cancelPSDImport(); });
        connect(import, &QPushButton::clicked, this, [this] { doPSDImport(); });
        buttons->addStretch();
        buttons->addWidget(cancel);
        buttons->addWidget(import);
        layout->addLayout(buttons);
    }
    // The controls follow the options.
    psdImportPanel_->findChild<QCheckBox *>("separateLayers")->setChecked(importPSDLayersAsSeperateComponents_);
    // setChecked emits toggled when the state changes, which calls setImportAllPSDLayer.
    // psdImporter_ must therefore already hold the new file here, or the layers of the previous
    // one would be touched.
    psdImportPanel_->findChild<QCheckBox *>("allLayers")->setChecked(!importAllPSDLayer_);
    psdView_->setImporter(importer);
    zuv::gui::Sheet::open(*psdImportPanel_, this);
    return true;
}

// Passing false makes all layers of the pending importer visible; passing true changes the flag
// alone. The import goes by the layers' own visibility and does not read the flag.
void CompositionView::setImportAllPSDLayer(bool all) {
    if (!all && psdImporter_)
        for (const PSDLayer::Ptr &layer : psdImporter_->layers()) layer->setVisible(true);
    importAllPSDLayer_ = all;
}

void CompositionView::doPSDImport() { psdImportSheetDidEnd(1); }

void CompositionView::cancelPSDImport() { psdImportSheetDidEnd(0); }

// Ends the sheet for both buttons: code 1 adds the components, and either way the pending state is
// cleared. A further call finds no importer and adds nothing.
void CompositionView::psdImportSheetDidEnd(int code) {
    PSDLayerImporter::Ptr importer = psdImporter_;
    Composition &composition = *this->composition();
    if (code == 1 && importer && !psdCompositionPath_.empty()) {
        if (importPSDLayersAsSeperateComponents_) {
            // From the bottom layer up, so that the top layer ends in front.
            for (size_t i = importer->layerCount(); i-- > 0;) {
                const PSDLayer &layer = *importer->layers()[i];
                if (!layer.visible()) continue;
                const Value::Dictionary inputs{{"Image", ivrent::imageValue(layer.image())}};
                QuartzComponent *component = composition.addComponenWithQuartzCompositionFile(psdCompositionPath_, &inputs);
                // A layer whose component cannot be created is skipped, and the remaining layers
                // are still imported.
                if (!component) continue;
                // Layer "Sky" of a file the importer calls "Show" gets the title "Sky - Show".
                component->setValue(Value(layer.name() + " - " + importer->filename()), "title");
                // Position and opacity are carried over one by one, so that the separate
                // components together resemble the layered picture.
                component->setOriginX(layer.origin().x);
                component->setOriginY(layer.origin().y);
                component->setOpacity(layer.opacity());
            }
        } else {
            // The visible layers are merged into one picture, which is titled after the file alone
            // and placed at the origin.
            const Value::Dictionary inputs{{"Image", ivrent::imageValue(importer->combinedImageOfVisibleLayers())}};
            if (QuartzComponent *component =
                    composition.addComponenWithQuartzCompositionFile(psdCompositionPath_, &inputs)) {
                component->setValue(Value(importer->filename()), "title");
                component->setOriginX(0);
                component->setOriginY(0);
            }
        }
    }
    psdCompositionPath_.clear();
    // The view lets go of the importer before the member's reference is dropped. The panel is then
    // just closed and stays available for the next file.
    if (psdView_) psdView_->setImporter(nullptr);
    psdImporter_.reset();
    if (psdImportPanel_) psdImportPanel_->close();
}
