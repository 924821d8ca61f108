// Short movies as sprite sheets: every frame of a movie in one PNG, in a grid
// whose outline is kept short (close to square in pixels), and a JSON text
// that describes the grid in the common sprite-sheet form (a "meta" block and
// a "frames" array). Only movies whose raw pictures fit 65.5 of these
// megabytes and whose sheet keeps both sides within 4096 pixels are taken.
//
// One converter serves any number of movies; main thread (the importer's).
#pragma once

#include "shell/QTMovie_ZUVAdditions.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <string>

class QImage;

class ZUV_EXPORT QTMovie2Sprite {
  public:
    // The natural size of a movie's pictures.
    struct Size {
        float width = 0;
        float height = 0;
    };

    // The movie at the path, or null with the reason in *error.
    std::unique_ptr<QTMovie> openMovie(const std::string &path, std::string *error = nullptr) const;

    // Whether the movie can become a sheet; on yes the facts go to the given
    // out-parameters (each may be null), on no nothing is written.
    bool doValidateMovie(const QTMovie &movie, Size *movieSize, int64_t *frameCount, float *frameRate, long *rows,
                         long *columns) const;
    // Opens the movie at the path and validates it.
    bool validateMovie(const std::string &path) const;

    // Makes the sheet of the movie at the path; with a folder, writes
    // folder/<file name>.json and folder/<file name>.png. False when the
    // movie cannot be opened or does not pass the validation.
    bool convertMovie(const std::string &path, const std::string &folder) const;

    // The description's pieces, for the sheet's readers and the tests.
    static std::string descriptionHead(const std::string &name, int width, int height, float frameRate);
    static std::string descriptionFrame(const std::string &name, long x, long y, int width, int height);
    static const char *descriptionTail();
    // A decoded picture of the movie as an image.
    static QImage imageOfFrame(const QTFrameImage &frame);
};
