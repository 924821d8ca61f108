// ImportScriptPlaylistController: the sheet "ImportScriptPlaylistPanel" for
// playlist formats that only a site's import script can read. The script's
// global function loadFile gets the playlist file's path and returns the
// node XML of one playlist, which is saved unchanged into the last playlist
// folder. Each import runs in a script instance of its own, freed afterwards.
// The script's folder is the instance's folder for the files it loads; the
// program's working directory never changes.
//
// Threads: the sheet lives on the main thread. A script's loadFile is one
// call that cannot be cut into steps, so each import runs on an import thread
// of its own, the window free meanwhile (Import off, the progress bar
// spinning); its outcome is handed back to the main thread, which writes the
// playlist. Cancel stops the running script and drops the import's outcome:
// nothing is written.
#pragma once

#include "apps/Borvel/ImportPlaylistBaseController.h"
#include "core/cs/ZUVCoreServices.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class ImportScriptPlaylistController : public ImportPlaylistBaseController {
    Q_OBJECT
  public:
    // A script's result beyond this many bytes of UTF-8 is refused.
    static constexpr size_t kMaxResultBytes = size_t(64) << 20;

    // Shows the sheet on the window with the last script path. engine: the
    // plug-in engine that holds the script plug-in.
    ImportScriptPlaylistController(QWidget *modalWindow, zuv::UserDefaults &defaults,
                                   ZUVPlugInEngine *engine = &g_plugin_engine);
    // Stops a running script and waits for the import thread.
    ~ImportScriptPlaylistController() override;

    // startImport of the chosen playlist file through the chosen script.
    void import();
    // Runs the import of the playlist file through the script once, on the
    // import thread. At its end the outcome line is added, the list reloaded
    // and importFinished told (1 when a playlist was written). Refused (false)
    // while an import runs.
    bool startImport(const std::string &playlistPath, const std::string &scriptPath);
    bool importing() const { return run_ != nullptr; }
    // The open panels for the two files; the chosen path goes into its field.
    void browsePlaylist();
    void browseScript();

    ZUVTextField *playlistFile() const { return playlistFile_; }
    ZUVTextField *scriptFile() const { return scriptFile_; }

    Q_INVOKABLE void importAction(QObject *) { import(); }
    Q_INVOKABLE void browsePlaylistAction(QObject *) { browsePlaylist(); }
    Q_INVOKABLE void browseScriptAction(QObject *) { browseScript(); }

  protected:
    void panelDidEnd(int returnCode) override;

  private:
    // What the script made of one import: the playlist text it returned, or
    // the line that says why there is none (empty when nothing is said).
    struct Outcome {
        std::string line;
        std::optional<std::string> playlist;
    };
    // One import: what the import thread is given, and the outcome it hands back.
    struct Run {
        std::string playlistPath, scriptPath;
        Outcome outcome;

        // Import thread: the instance the script runs in, none once it is done.
        // A run cancelled already stops it at once.
        void setInstance(ZUVPlugInEntry *running);
        // Main thread: the script is stopped, now or as soon as it has an instance.
        void cancel();

      private:
        std::mutex mutex_;
        ZUVPlugInEntry *instance_ = nullptr;
        bool cancelled_ = false;
    };

    void awakeFromNib();
    // On the import thread: they touch nothing of the sheet.
    static Outcome importPlaylist(ZUVPlugInEngine *engine, Run &run);
    static Outcome runScript(ZUVPlugInEntry *instance, const std::string &playlistPath,
                             const std::string &scriptPath, const std::string &script);
    // On the main thread: the outcome of the run written and told, unless the run was cancelled.
    void finishImport(const std::shared_ptr<Run> &run);

    ZUVPlugInEngine *engine_;
    ZUVTextField *playlistFile_ = nullptr, *scriptFile_ = nullptr;
    // The running import; none when there is none or it was cancelled.
    std::shared_ptr<Run> run_;
    std::thread thread_;
};
