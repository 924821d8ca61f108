/*
 * Lays the frames of a movie out in a grid on one sheet image and describes each frame's rectangle
 * in JSON. doValidateMovie measures the video track, applies the size limits and chooses the grid.
 * validateMovie wants only its verdict, while convertMovie also takes its numbers, so a conversion
 * needs no separate validation first. convertMovie then steps through the movie once, drawing each
 * frame and adding its description in the same pass, so that picture and text keep the same order.
 */
#include "shell/QTMovie2Sprite.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// Counted in units of 1024 * 1000 bytes, as doValidateMovie computes it.
constexpr double kMaximumRawMegabytes = 65.5;
constexpr float kMaximumSide = 4096;

// Formats twice: the first call only measures, the second fills the string. The extra byte in the
// second size is for the terminating zero, which lands on the string's own. Values must fit the
// pattern as for printf; a measuring error gives an empty string.
std::string format(const char *pattern, auto... values) {
    const int length = std::snprintf(nullptr, 0, pattern, values...);
    std::string text(size_t(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

} // namespace

QImage QTMovie2Sprite::imageOfFrame(const QTFrameImage &frame) {
    QImage image(frame.width, frame.height, QImage::Format_ARGB32);
    for (int y = 0; y < frame.height; ++y) {
        // Each row starts at a multiple of bytesPerRow, which may be larger than width * 4 when
        // rows are padded.
        const uint8_t *argb = frame.argb.data() + size_t(y) * frame.bytesPerRow;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The source bytes are alpha, red, green, blue, while qRgba takes alpha last: 255, 10, 20,
        // 30 becomes qRgba(10, 20, 30, 255).
        for (int x = 0; x < frame.width; ++x, argb += 4) line[x] = qRgba(argb[1], argb[2], argb[3], argb[0]);
    }
    return image;
}

std::unique_ptr<QTMovie> QTMovie2Sprite::openMovie(const std::string &path, std::string *error) const {
    return QTMovie::moviePreferringQuickTime(path, false, error);
}

// The result pointers may be null, and they are written only on success, so after false the
// caller's variables are unchanged.
bool QTMovie2Sprite::doValidateMovie(const QTMovie &movie, Size *movieSize, int64_t *frameCount, float *frameRate,
                                     long *rows, long *columns) const {
    const zuv::media::MovieTrack *track = movie.movie().trackOfType(zuv::media::kMovieMediaVideo);
    if (!track) return false;
    const int64_t count = track->sampleCount();
    // A media without a duration or time scale gives no seconds (0/0 is no number): not a movie to convert.
    const float seconds = float(track->mediaDuration()) / float(track->timeScale());
    // An average over the whole track: 50 samples in 2 seconds give 25.
    const float rate = float(count) / seconds;
    // The track stores its size in 16.16 fixed point: 41943040 / 65536 is 640. If either side is
    // zero, both are taken from the first sample description.
    float width = float(track->width()) / 65536.0f, height = float(track->height()) / 65536.0f;
    if ((width == 0 || height == 0) && !track->descriptions().empty()) {
        width = float(track->descriptions().front().width);
        height = float(track->descriptions().front().height);
    }
    // Written as !(x > 0) because a comparison with NaN is false, so NaN is refused as well.
    if (height == 0 || width == 0 || !(seconds > 0) || !std::isfinite(seconds) || !(rate > 0) ||
        !std::isfinite(rate) || count == 0)
        return false;

    // Four bytes per pixel: at 320 x 240, 218 frames come to 65.4 and pass, while 219 come to 65.7
    // and are refused.
    const double raw = double(count) * double(int64_t(width * height * 4)) / 1024 / 1000;
    ZUVCSLog("RAW image: %f [MB]", raw);
    if (raw > kMaximumRawMegabytes) {
        ZUVCSLog("Sprite would be too big: %f [MB] ... don't convert movie", raw);
        return false;
    }

    // Looks for the grid with the smallest sum of sheet width and height, starting from a single
    // row and taking away one column at a time. It stops at the first sum that grows. Four frames
    // of 100 x 100 score 500, 500, 400, then 500, which gives 2 x 2. An equal score replaces the
    // earlier one, so ties go to fewer columns: ten such frames end with 2 columns and 5 rows.
    long bestColumns = long(count), bestRows = 1;
    float bestScore = std::trunc(float(count) * width + height);
    for (long c = long(count) - 1; c >= 1; --c) {
        // Rounds up, so a partly filled last row counts: 10 frames in 4 columns need 3 rows.
        const long r = long((count + c - 1) / c);
        const float score = std::trunc(float(r) * height + float(c) * width);
        if (score > bestScore) break;
        bestColumns = c;
        bestRows = r;
        bestScore = score;
    }
    // The raw limit does not cover this: a single frame of 5000 x 100 is under 2 MB but too wide.
    if (float(bestColumns) * width > kMaximumSide || float(bestRows) * height > kMaximumSide) {
        ZUVCSLog("Sprite would be too big, one of the sides > 4096");
        return false;
    }
    if (movieSize) *movieSize = {width, height};
    if (frameCount) *frameCount = count;
    if (frameRate) *frameRate = rate;
    if (rows) *rows = bestRows;
    if (columns) *columns = bestColumns;
    return true;
}

bool QTMovie2Sprite::validateMovie(const std::string &path) const {
    std::string error;
    std::unique_ptr<QTMovie> movie = openMovie(path, &error);
    if (!movie) {
        ZUVCSLog("could not open movie: %s", error.c_str());
        return false;
    }
    return doValidateMovie(*movie, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Leaves the "frames" array open; the frame entries and then descriptionTail must follow.
std::string QTMovie2Sprite::descriptionHead(const std::string &name, int width, int height, float frameRate) {
    return format("{\n\t\"meta\": {\n\t\t\"app\": \"Quorvane\",\n\t\t\"version\": \"1.0\",\n\t\t\"image\": \"%s\",\n"
                  "\t\t\"format\": \"RGBA8888\",\n\t\t\"size\": {\"w\":%d,\"h\":%d},\n\t\t\"scale\": 1,\n"
                  "\t\t\"fps\": %f\n\t}, \n\t\"frames\": [\n",
                  name.c_str(), width, height, double(frameRate));
}

// Ends without a comma or line break, since only the caller knows whether another entry follows.
// Frames are stored untrimmed, so the source rectangle starts at 0, 0 with the full size.
std::string QTMovie2Sprite::descriptionFrame(const std::string &name, long x, long y, int width, int height) {
    return format("\t\t{\n\t\t\t\"rotated\": false,\n\t\t\t\"trimmed\": false,\n\t\t\t\"filename\": \"%s\",\n",
                  name.c_str()) +
           format("\t\t\t\"frame\": {\"x\":%ld,\"y\":%ld,\"w\":%d,\"h\":%d},\n", x, y, width, height) +
           format("\t\t\t\"spriteSourceSize\": {\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d},\n", 0, 0, width, height) +
           format("\t\t\t\"sourceSize\": {\"w\":%d,\"h\":%d}\n\t\t}", width, height);
}

const char *QTMovie2Sprite::descriptionTail() { return "\t]\n}"; }

bool QTMovie2Sprite::convertMovie(const std::string &path, const std::string &folder) const {
    std::string error;
    std::unique_ptr<QTMovie> movie = openMovie(path, &error);
    if (!movie) {
        ZUVCSLog("could not open movie: %s", error.c_str());
        return false;
    }
    Size size;
    int64_t count = 0;
    float rate = 0;
    long rows = 0, columns = 0;
    if (!doValidateMovie(*movie, &size, &count, &rate, &rows, &columns)) return false;
    ZUVCSLog("convert movie to sprite with: w: %f - h: %f  |   %ld x %ld", double(size.width), double(size.height),
             columns, rows);

    const int w = int(size.width), h = int(size.height);
    const int sheetWidth = int(float(columns) * size.width), sheetHeight = int(float(rows) * size.height);
    const std::string name = std::filesystem::path(path).filename().string();
    QImage sheet(sheetWidth, sheetHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. The fill also keeps unused cells transparent, such as
    // the sixth cell of a 3 x 2 grid with 5 frames.
    sheet.fill(Qt::transparent);
    std::string description = descriptionHead(name, sheetWidth, sheetHeight, rate);
    {
        // The enclosing block ends the painter before the sheet is saved.
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        int64_t done = 0;
        for (long row = 0; row < rows && done < count; ++row) {
            for (long column = 0; column < columns && done < count; ++column, ++done) {
                // A frame that yields no image leaves its cell transparent but still uses up its
                // place and gets its entry, so the later frames keep their positions.
                if (const std::optional<QTFrameImage> frame = movie->frameImageAtCurrentTime())
                    painter.drawImage(QRectF(double(column) * size.width, double(row) * size.height, size.width,
                                             size.height),
                                      imageOfFrame(*frame));
                movie->stepForward();
                // The separator goes before every entry but the first, so none trails the last.
                if (done) description += ",\n";
                description += descriptionFrame(name, column * w, row * h, w, h);
            }
        }
    }
    description += descriptionTail();
    // With an empty folder the sheet is built but no file is written, and the result is still
    // true. The movie's extension stays in the names: "clip.mov" gives "clip.mov.json" and
    // "clip.mov.png".
    if (!folder.empty()) {
        zuv::replaceFileContents(folder + "/" + name + ".json", description);
        sheet.save(QString::fromStdString(folder + "/" + name + ".png"), "PNG");
    }
    return true;
}
