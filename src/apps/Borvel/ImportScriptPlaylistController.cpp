#include "apps/Borvel/ImportScriptPlaylistController.h"

#include "guikit/ZUVButton.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "scripting/ZUVJavaScriptBlock.h"
#include "platform/gui/ZUVSheet.h"
#include "platform/text/ZUVTextEncoding.h"
#include "guikit/ZUVTextField.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>

#include <js/CharacterEncoding.h>
#include <js/String.h>
#include <jsapi.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <pthread.h>

namespace {

constexpr const char *kScriptFileKey = "ipsScriptFile";
constexpr const char *kFunctionName = "loadFile";

constexpr const char *kScriptNotFound = "The script file could not be found. Please re-check.";
constexpr const char *kPlugInNotCreated =
    "The JavaScript plugin could not be created. Please contact Quorvane support for assistance.";
constexpr const char *kFunctionNotFound =
    "The JavaScript function \"loadFile\" was not found. Please contact Quorvane support for assistance.";
constexpr const char *kPlaylistNotFound = "The playlist file could not be found. Please re-check.";
constexpr const char *kNotAString = "The JavaScript function \"loadFile\" did not return a string.";
constexpr const char *kStringUnreadable =
    "The JavaScript string could not be read. Please contact Quorvane support for assistance.";

// The path chosen in a one-file open panel, empty when it was cancelled.
std::string chooseFile(QWidget *parent, const char *title, const QString &filter) {
    QFileDialog panel(parent, title);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setLabelText(QFileDialog::Accept, "Choose");
    panel.setOption(QFileDialog::ReadOnly);
    if (!filter.isEmpty()) panel.setNameFilter(filter);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return {};
    return panel.selectedFiles().first().toStdString();
}

// A script's result: whether it is a string, and its text as UTF-8 (lone
// surrogates become U+FFFD) unless it cannot be read or is longer than allowed.
struct ScriptResult {
    bool isString = false;
    std::optional<std::string> text;
};

ScriptResult stringOfResult(JSContext *cx, ZUVJavaScriptValue result, size_t maxBytes) {
    ScriptResult read;
    JS::RootedValue value(cx, JS::Value::fromRawBits(result));
    if (!value.isString()) return read;
    read.isString = true;
    JS::RootedString string(cx, value.toString());
    JSLinearString *linear = string ? JS_EnsureLinearString(cx, string) : nullptr;
    if (!linear) return read;
    const size_t length = JS::GetDeflatedUTF8StringLength(linear);
    if (length > maxBytes) return read;
    std::string text(length, '\0');
    if (JS::DeflateStringToUTF8Buffer(linear, mozilla::Span<char>(text.data(), text.size())) != length)
        return read;
    read.text = std::move(text);
    return read;
}

} // namespace

ImportScriptPlaylistController::ImportScriptPlaylistController(QWidget *modalWindow,
                                                               zuv::UserDefaults &defaults,
                                                               ZUVPlugInEngine *engine)
    : ImportPlaylistBaseController(defaults, nullptr), engine_(engine) {
    QBoxLayout *controls =
        loadPanel(modalWindow, "ImportScriptPlaylistPanel", "Import Playlist with Script", QSize(620, 360));
    auto *grid = new QGridLayout;
    controls->addLayout(grid);
    const auto fileRow = [&](int row, const char *label, const char *action) {
        auto *field = new ZUVTextField(sheet_);
        grid->addWidget(new QLabel(label, sheet_), row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(makeButton("Browse...", action), row, 2);
        return field;
    };
    playlistFile_ = fileRow(0, "Playlist file:", "browsePlaylistAction");
    scriptFile_ = fileRow(1, "Import script:", "browseScriptAction");
    grid->setColumnStretch(1, 1);
    awakeFromNib();
    zuv::gui::Sheet::open(*sheet_, modalWindow);
}

ImportScriptPlaylistController::~ImportScriptPlaylistController() {
    if (run_) run_->cancel();
    // An outcome the thread hands back after this is dropped with the object's posted events.
    if (thread_.joinable()) thread_.join();
}

void ImportScriptPlaylistController::Run::setInstance(ZUVPlugInEntry *running) {
    std::lock_guard lock(mutex_);
    instance_ = running;
    if (instance_ && cancelled_) ZUVJavaScript_stop(instance_);
}

void ImportScriptPlaylistController::Run::cancel() {
    // Under the lock: the import thread frees the instance only after it has taken the instance back.
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (instance_) ZUVJavaScript_stop(instance_);
}

void ImportScriptPlaylistController::awakeFromNib() {
    setString(scriptFile_, kScriptFileKey);
}

void ImportScriptPlaylistController::browsePlaylist() {
    const std::string path = chooseFile(sheet_, "Choose Import Playlist", QString());
    if (!path.empty()) playlistFile_->setText(QString::fromStdString(path));
}

void ImportScriptPlaylistController::browseScript() {
    const std::string path = chooseFile(sheet_, "Choose Import Script", "Import scripts (*.js *.txt)");
    if (!path.empty()) scriptFile_->setText(QString::fromStdString(path));
}

void ImportScriptPlaylistController::import() {
    startImport(playlistFile_->text().toStdString(), scriptFile_->text().toStdString());
}

bool ImportScriptPlaylistController::startImport(const std::string &playlistPath, const std::string &scriptPath) {
    if (run_) return false;
    // The thread of a cancelled import, its script stopped.
    if (thread_.joinable()) thread_.join();
    auto run = std::make_shared<Run>();
    run->playlistPath = playlistPath;
    run->scriptPath = scriptPath;
    run_ = run;
    showImportBegun();
    showBusy(playlistPath);
    thread_ = std::thread([this, run, engine = engine_] {
        pthread_setname_np(pthread_self(), "zuv.import");
        run->outcome = importPlaylist(engine, *run);
        QMetaObject::invokeMethod(this, [this, run] { finishImport(run); }, Qt::QueuedConnection);
    });
    return true;
}

void ImportScriptPlaylistController::finishImport(const std::shared_ptr<Run> &run) {
    if (run != run_) return;
    run_.reset();
    thread_.join();
    Outcome &outcome = run->outcome;
    const std::string &playlistPath = run->playlistPath;
    bool written = true;
    if (outcome.playlist) {
        // The text is the script's: it is written as it came.
        written = writePlaylist(playlistPath, *outcome.playlist);
        if (written)
            outcome.line = "Imported file " + playlistPath + " to playlist named '" +
                           std::filesystem::path(playlistPath).filename().string() + "'";
    }
    // The script is offered again next time, whatever the script made of
    // this import; a playlist that could not be written stores nothing.
    if (written) {
        defaults_.set(kScriptFileKey, zuv::Value(run->scriptPath));
        defaults_.synchronize();
    }
    if (!outcome.line.empty()) addWarning(std::move(outcome.line));
    showImportEnded();
    emit importFinished(outcome.playlist && written ? 1 : 0);
}

void ImportScriptPlaylistController::panelDidEnd(int returnCode) {
    // A cancelled import writes nothing: its script is stopped, and its outcome dropped when it comes.
    if (run_) {
        run_->cancel();
        run_.reset();
        showImportEnded();
    }
    ImportPlaylistBaseController::panelDidEnd(returnCode);
}

ImportScriptPlaylistController::Outcome
ImportScriptPlaylistController::importPlaylist(ZUVPlugInEngine *engine, Run &run) {
    const std::string &playlistPath = run.playlistPath, &scriptPath = run.scriptPath;
    // The script is UTF-8 text in a regular file: a FIFO would hold the import thread for good.
    std::error_code error;
    const std::optional<std::string> bytes = std::filesystem::is_regular_file(scriptPath, error)
                                                 ? zuv::readFileBytes(scriptPath)
                                                 : std::nullopt;
    const std::optional<std::string> script =
        bytes ? zuv::text::stringOfBytes(*bytes, zuv::text::StringEncoding::UTF8) : std::nullopt;
    if (!script || script->size() > UINT32_MAX) return {kScriptNotFound, std::nullopt};
    // A FIFO, a device or a socket is never handed to the script: its read
    // could wait for good.
    const std::filesystem::file_status playlist = std::filesystem::status(playlistPath, error);
    if (std::filesystem::exists(playlist) && !std::filesystem::is_regular_file(playlist) &&
        !std::filesystem::is_directory(playlist))
        return {kPlaylistNotFound, std::nullopt};

    ZUVPlugInEntry *instance = engine ? ZUVJavaScript_createInstance(engine) : nullptr;
    if (!instance) return {kPlugInNotCreated, std::nullopt};
    run.setInstance(instance);
    Outcome outcome = runScript(instance, playlistPath, scriptPath, *script);
    run.setInstance(nullptr);
    ZUVPlugInEngine_freePlugInInstance(engine, instance);
    return outcome;
}

ImportScriptPlaylistController::Outcome
ImportScriptPlaylistController::runScript(ZUVPlugInEntry *instance, const std::string &playlistPath,
                                          const std::string &scriptPath, const std::string &script) {
    using namespace zuv::javascript;
    std::error_code error;
    const bool playlistExists = std::filesystem::exists(playlistPath, error);

    // The script finds the files it loads in its own folder; the program's
    // working directory stays where it is.
    const std::string folder = std::filesystem::absolute(scriptPath, error).parent_path().string();
    Block addPath;
    setSlot(&addPath, 0, folder.c_str());
    if (failed(addPath.call(instance, kZUVJavaScriptAddPath)))
        ZUVCSLogLevel(kZUVLogWarning, "Could not give the import script's folder %s to the interpreter",
                      folder.c_str());
    ZUVJavaScript_evaluateScript(instance, script.c_str(), uint32_t(script.size()), scriptPath.c_str(), 1);

    // The result is read on the script thread, before a collection can take it.
    Outcome outcome;
    performOnScriptThread(instance, [&]() -> ZUVErr {
        ZUVJavaScriptValue function = 0;
        ZUVJavaScript_functionExists(instance, nullptr, kFunctionName, &function);
        if (!function) {
            outcome.line = kFunctionNotFound;
            return ZUVPLUGIN_NOERR;
        }
        ZUVJavaScriptArgument argument{};
        argument.m_type = kZUVJavaScriptArgString;
        argument.m_length = uint32_t(playlistPath.size());
        argument.m_value = uint64_t(reinterpret_cast<uintptr_t>(playlistPath.c_str()));
        ZUVJavaScriptValue result = 0;
        if (failed(ZUVJavaScript_executeFunctionDirect(instance, nullptr, function, 1, &argument, &result))) {
            if (!playlistExists) outcome.line = kPlaylistNotFound;
            return ZUVPLUGIN_NOERR;
        }
        ScriptResult read = stringOfResult(ZUVJavaScript_getContext(instance), result, kMaxResultBytes);
        if (!read.isString)
            outcome.line = kNotAString;
        else if (!read.text)
            outcome.line = kStringUnreadable;
        else
            outcome.playlist = std::move(read.text);
        return ZUVPLUGIN_NOERR;
    });
    return outcome;
}
