// Movies as sprite sheets, on movies generated for each case: the grid the
// search chooses, the two limits, the description's text and the sheet's
// cells (each frame's picture carries its index as bars).
#include "shell/QTMovie2Sprite.h"

#include "core/testsupport/ZUVHostLogCapture.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

using zuv::test::HostLogCapture;
using zuv::test::TempFolder;

namespace {

// Writes a movie of the wanted size into the test's folder and gives back its path. A failed write
// is only an EXPECT, since ASSERT cannot leave a function that returns a value; the path comes
// back all the same and the caller's own check on opening or converting stops the test.
std::string makeMovie(const TempFolder &folder, int frames, int width, int height, const std::string &name) {
    zuv::media::test::MovieSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frames = frames;
    // Without B frames the stored order is the shown order, so the index read from a picture can
    // be compared with its place.
    spec.bFrames = 0;
    std::string error;
    const std::string path = folder.file(name);
    EXPECT_TRUE(zuv::media::test::makeMovie(path, spec, &error)) << error;
    return path;
}

// The frame index of the sheet's cell, read from its bars.
int indexInCell(const QImage &sheet, int x, int y, int width, int height) {
    // Repacks the cell as tight rows of A, R, G, B bytes, the layout frameIndexOfARGB is given
    // here with a stride of width * 4. In a cell 50 wide, row 1, column 2 lands at byte (50 + 2) *
    // 4 = 208. Reading through pixel() makes this independent of the format the PNG was loaded in.
    std::vector<uint8_t> argb(size_t(width) * height * 4);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const QRgb pixel = sheet.pixel(x + column, y + row);
            uint8_t *p = &argb[(size_t(row) * width + column) * 4];
            p[0] = uint8_t(qAlpha(pixel));
            p[1] = uint8_t(qRed(pixel));
            p[2] = uint8_t(qGreen(pixel));
            p[3] = uint8_t(qBlue(pixel));
        }
    return zuv::media::test::frameIndexOfARGB(argb.data(), size_t(width) * 4, width, height);
}

// One movie and the answer expected for it. Columns and rows count only when passes is true; the
// refused case fills them with 0.
struct GridCase {
    int frames, width, height;
    bool passes;
    long columns, rows;
    const char *log; // a line the validation logs
};

class MovieToSpriteGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(MovieToSpriteGrid, ChoosesTheGridOrRefusesTheMovie) {
    const GridCase c = GetParam();
    TempFolder folder;
    const std::string path = makeMovie(folder, c.frames, c.width, c.height, "clip.mov");
    QTMovie2Sprite converter;
    std::unique_ptr<QTMovie> movie = converter.openMovie(path);
    ASSERT_TRUE(movie);
    HostLogCapture log;
    QTMovie2Sprite::Size size;
    // The -1 values are marks no valid result has, so the refused case can tell that count was
    // left alone.
    int64_t count = -1;
    float rate = -1;
    long rows = -1, columns = -1;
    EXPECT_EQ(converter.doValidateMovie(*movie, &size, &count, &rate, &rows, &columns), c.passes);
    EXPECT_TRUE(log.contains(c.log)) << log.text();
    if (!c.passes) {
        EXPECT_EQ(count, -1) << "nothing written on no";
        // The same movie goes through the whole conversion by path: the refusal has to come before
        // the description is written.
        EXPECT_FALSE(converter.convertMovie(path, folder.path()));
        EXPECT_FALSE(std::filesystem::exists(folder.file("clip.mov.json")));
        return;
    }
    EXPECT_EQ(count, c.frames);
    EXPECT_FLOAT_EQ(size.width, float(c.width));
    EXPECT_FLOAT_EQ(size.height, float(c.height));
    // makeMovie leaves the rate at the maker's default, which is read back as 25 frames a second.
    EXPECT_NEAR(rate, 25.0f, 0.01f);
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(rows, c.rows);
}

// The logged size is frames * width * height * 4 bytes, divided by 1024 and then by 1000: 10 * 100
// * 100 * 4 = 400000 gives 0.390625. It counts frames, not cells, so 7 frames on a grid of 2 by 4
// give 70000 bytes and 0.068359. Sixty frames of 520 need at least 8 cells along one side, as 7 *
// 7 is only 49, and 8 * 520 = 4160 exceeds 4096.
INSTANTIATE_TEST_SUITE_P(
    Table, MovieToSpriteGrid,
    ::testing::Values(GridCase{10, 100, 100, true, 2, 5, "RAW image: 0.390625 [MB]"},
                      GridCase{30, 320, 240, true, 5, 6, "RAW image: 9.000000 [MB]"},
                      GridCase{7, 50, 50, true, 2, 4, "RAW image: 0.068359 [MB]"},
                      GridCase{1, 64, 48, true, 1, 1, "RAW image: 0.012000 [MB]"},
                      GridCase{60, 520, 520, false, 0, 0, "Sprite would be too big, one of the sides > 4096"}));

TEST(MovieToSprite, SixtyLargeFramesPassTheRawSizeBeforeTheSideLimitRefusesThem) {
    TempFolder folder;
    const std::string path = makeMovie(folder, 60, 520, 520, "big.mov");
    HostLogCapture log;
    EXPECT_FALSE(QTMovie2Sprite().validateMovie(path));
    // 60 * 520 * 520 * 4 = 64896000 bytes, by the same division as in the table.
    EXPECT_TRUE(log.contains("RAW image: 63.375000 [MB]")) << log.text();
    // The colon matters: the side limit's message goes on with a comma after "big", so this text
    // can only match a different message.
    EXPECT_FALSE(log.contains("Sprite would be too big:")) << log.text();
}

TEST(MovieToSprite, SevenFramesFillTheGridRowByRowAndLeaveTheLastCellEmpty) {
    TempFolder folder;
    const std::string path = makeMovie(folder, 7, 50, 50, "seven.mov");
    ASSERT_TRUE(QTMovie2Sprite().convertMovie(path, folder.path()));
    const std::string json = zuv::test::readFile(folder.file("seven.mov.json"));
    std::vector<std::pair<long, long>> places;
    // The quote before frame keeps "spriteSourceSize" out and the colon after it keeps the
    // "frames" list out, so each match is one frame's rectangle.
    const std::regex frame("\"frame\": \\{\"x\":(\\d+),\"y\":(\\d+),\"w\":50,\"h\":50\\}");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), frame); it != std::sregex_iterator(); ++it)
        places.emplace_back(std::stol((*it)[1]), std::stol((*it)[2]));
    // Frame i stands at column i % 2 and row i / 2: frame 5 is at column 1, row 2, which is (50,
    // 100). The eighth cell, at (50, 150), has no entry.
    const std::vector<std::pair<long, long>> expected{{0, 0}, {50, 0}, {0, 50}, {50, 50}, {0, 100}, {50, 100}, {0, 150}};
    EXPECT_EQ(places, expected);
    EXPECT_NE(json.find("\"image\": \"seven.mov\""), std::string::npos);
    EXPECT_NE(json.find("\"size\": {\"w\":100,\"h\":200}"), std::string::npos);

    QImage sheet(QString::fromStdString(folder.file("seven.mov.png")));
    // Asserted before any pixel is read, because the cells below lie inside the sheet only at this
    // size.
    ASSERT_EQ(sheet.size(), QSize(100, 200));
    // Ties the two outputs together: the rectangle described for frame i must show the picture of
    // frame i.
    for (size_t i = 0; i < places.size(); ++i)
        EXPECT_EQ(indexInCell(sheet, int(places[i].first), int(places[i].second), 50, 50), int(i)) << i;
    EXPECT_EQ(sheet.pixelColor(75, 175).alpha(), 0) << "the cell after the last frame stays transparent";
}

TEST(MovieToSprite, OneFrameIsDescribedWithoutATrailingSeparator) {
    TempFolder folder;
    const std::string path = makeMovie(folder, 1, 64, 48, "one.mov");
    ASSERT_TRUE(QTMovie2Sprite().convertMovie(path, folder.path()));
    const std::string json = zuv::test::readFile(folder.file("one.mov.json"));
    // Compares the whole text, so a comma after the last frame's brace would fail. The head comes
    // from descriptionHead itself and is therefore spelled out in a check of its own below.
    const std::string expected =
        QTMovie2Sprite::descriptionHead("one.mov", 64, 48, 25.0f) +
        "\t\t{\n\t\t\t\"rotated\": false,\n\t\t\t\"trimmed\": false,\n\t\t\t\"filename\": \"one.mov\",\n"
        "\t\t\t\"frame\": {\"x\":0,\"y\":0,\"w\":64,\"h\":48},\n"
        "\t\t\t\"spriteSourceSize\": {\"x\":0,\"y\":0,\"w\":64,\"h\":48},\n"
        "\t\t\t\"sourceSize\": {\"w\":64,\"h\":48}\n\t\t}\t]\n}";
    EXPECT_EQ(json, expected);
    EXPECT_EQ(QTMovie2Sprite::descriptionHead("one.mov", 64, 48, 25.0f),
              "{\n\t\"meta\": {\n\t\t\"app\": \"Quorvane\",\n\t\t\"version\": \"1.0\",\n\t\t\"image\": \"one.mov\",\n"
              "\t\t\"format\": \"RGBA8888\",\n\t\t\"size\": {\"w\":64,\"h\":48},\n\t\t\"scale\": 1,\n"
              "\t\t\"fps\": 25.000000\n\t}, \n\t\"frames\": [\n");
}

// Zeroes the duration of every media header ('mdhd', version 0) of the file
// (a time scale of 0 the movie layer refuses itself).
void clearMediaDurations(const std::string &path) {
    // The duration starts 16 bytes after the four-letter tag, behind version and flags, two times
    // and the time scale. Overwriting four bytes in place keeps the file's length and all offsets
    // valid. Headers of another version are passed over, their fields being wider.
    std::string bytes = zuv::test::readFile(path);
    for (size_t at = bytes.find("mdhd"); at != std::string::npos; at = bytes.find("mdhd", at + 4))
        if (bytes[at + 4] == 0) bytes.replace(at + 4 + 16, 4, std::string(4, '\0'));
    ASSERT_TRUE(zuv::test::writeFile(path, bytes));
}

TEST(MovieToSprite, AMediaWithoutDurationIsRefused) {
    TempFolder folder;
    const std::string path = makeMovie(folder, 5, 32, 32, "timeless.mov");
    clearMediaDurations(path);
    QTMovie2Sprite converter;
    std::unique_ptr<QTMovie> movie = converter.openMovie(path);
    ASSERT_TRUE(movie);
    ASSERT_TRUE(movie->movie().trackOfType(zuv::media::kMovieMediaVideo));
    // Makes sure the patch reached the track, so that the refusal below is due to the missing
    // duration and not to a movie that failed to open.
    ASSERT_EQ(movie->movie().trackOfType(zuv::media::kMovieMediaVideo)->mediaDuration(), 0);
    EXPECT_FALSE(converter.doValidateMovie(*movie, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(converter.convertMovie(path, folder.path()));
}

TEST(MovieToSprite, AFileThatIsNoMovieIsRefusedAndLogged) {
    TempFolder folder;
    zuv::test::writeFile(folder.file("not.mov"), "no movie here");
    HostLogCapture log;
    EXPECT_FALSE(QTMovie2Sprite().validateMovie(folder.file("not.mov")));
    EXPECT_FALSE(QTMovie2Sprite().convertMovie(folder.file("not.mov"), folder.path()));
    EXPECT_TRUE(log.contains("could not open movie: ")) << log.text();
}

} // namespace
