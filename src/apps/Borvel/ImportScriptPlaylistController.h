// ImportScriptPlaylistController: the sheet "ImportScriptPlaylistPanel" for
// playlist formats that only a site's import script can read. The script's
// global function loadFile gets the playlist file's path and returns the
// node XML of one playlist, which is saved unchanged into the last playlist
// folder. Each import runs in a script instance of its own, freed afterwards.
// The script's folder is the instance's folder for the files it loads; the
// program's working directory never changes. Main thread only.
#pragma once

#include "ImportPlaylistBaseController.h"
#include "ZUVCoreServices.h"

#include <cstddef>
#include <optional>
#include <string>

class ImportScriptPlaylistController : public ImportPlaylistBaseController {
    Q_OBJECT
  public:
    // A script's result beyond this many bytes of UTF-8 is refused.
    static constexpr size_t kMaxResultBytes = size_t(64) << 20;

    // Shows the sheet on the window with the last script path. engine: the
    // plug-in engine that holds the script plug-in.
    ImportScriptPlaylistController(QWidget *modalWindow, zuv::UserDefaults &defaults,
                                   ZUVPlugInEngine *engine = &g_plugin_engine);

    // Runs the import of the chosen playlist file through the chosen script
    // once, adds its outcome line and reloads the list.
    void import();
    // The open panels for the two files; the chosen path goes into its field.
    void browsePlaylist();
    void browseScript();

    ZUVTextField *playlistFile() const { return playlistFile_; }
    ZUVTextField *scriptFile() const { return scriptFile_; }

    Q_INVOKABLE void importAction(QObject *) { import(); }
    Q_INVOKABLE void browsePlaylistAction(QObject *) { browsePlaylist(); }
    Q_INVOKABLE void browseScriptAction(QObject *) { browseScript(); }

  private:
    // What the script made of one import: the playlist text it returned, or
    // the line that says why there is none (empty when nothing is said).
    struct Outcome {
        std::string line;
        std::optional<std::string> playlist;
    };

    void awakeFromNib();
    Outcome importPlaylist(const std::string &playlistPath, const std::string &scriptPath);
    Outcome runScript(ZUVPlugInEntry *instance, const std::string &playlistPath,
                      const std::string &scriptPath, const std::string &script);

    ZUVPlugInEngine *engine_;
    ZUVTextField *playlistFile_ = nullptr, *scriptFile_ = nullptr;
};
