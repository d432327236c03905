// The entropy scanner's points against libjpeg-turbo: the DC predictors it
// records at the start of each iMCU row are the DC coefficients the
// library reconstructs for the last block of each component above that row
// (or 0 after a restart marker); its walk ends just before the end marker;
// the scan in chunks gives the same points; damaged data gives none.
#include "source/jpeg/jpeg_entropy_scan.h"
#include "source/jpeg/jpeg_restart_index.h"
#include "source/jpeg/jpeg_scan_header.h"

#include "core/worker_pool.h"
#include "support/jpeg_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include <numeric>

namespace {

using testsupport::bytesOf;
using testsupport::cjpeg;

// Neither a multiple of 8 nor of 16.
constexpr int kWidth = 203, kHeight = 301;

struct Coefficients {
    int iMcuRows = 0;
    int restartInterval = 0;
    int mcusPerRow = 0; // of the interleaved scan; blocks of a row for one component
    // DC of each component's blocks, [component][block row][block column],
    // the padding blocks of the last MCUs included.
    std::vector<std::vector<std::vector<int>>> dc;
    std::vector<std::pair<int, int>> sampling;
};

// The DC coefficients of every block, as libjpeg reads them.
Coefficients readCoefficients(const QByteArray &jpeg)
{
    testsupport::LibjpegReader reader(jpeg);
    jpeg_decompress_struct &c = reader.c;
    jvirt_barray_ptr *arrays = jpeg_read_coefficients(&c);
    Coefficients out;
    out.iMcuRows = int(c.total_iMCU_rows);
    out.restartInterval = int(c.restart_interval);
    out.mcusPerRow = int(c.MCUs_per_row);
    for (int ci = 0; ci < c.num_components; ++ci) {
        const jpeg_component_info &comp = c.comp_info[ci];
        out.sampling.emplace_back(comp.h_samp_factor, comp.v_samp_factor);
        const int rows = int(comp.height_in_blocks + comp.v_samp_factor - 1) / comp.v_samp_factor * comp.v_samp_factor;
        const int columns =
            int(comp.width_in_blocks + comp.h_samp_factor - 1) / comp.h_samp_factor * comp.h_samp_factor;
        std::vector<std::vector<int>> blocks(std::size_t(rows), std::vector<int>(std::size_t(columns), 0));
        for (int y = 0; y < rows; ++y) {
            JBLOCKARRAY row = c.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&c), arrays[ci], JDIMENSION(y),
                                                        1, FALSE);
            for (int x = 0; x < columns; ++x)
                blocks[std::size_t(y)][std::size_t(x)] = row[0][x][0];
        }
        out.dc.push_back(std::move(blocks));
    }
    jpeg_finish_decompress(&c);
    return out;
}

struct Kind {
    const char *name;
    QByteArray jpeg;
};

// Bytes of no pattern, 0xFF among them.
QByteArray junkBytes(int count)
{
    QByteArray junk(count, '\0');
    std::uint32_t state = 12345u;
    for (char &c : junk) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    return junk;
}

std::vector<Kind> kinds()
{
    const QImage image = testsupport::detailedImage(kWidth, kHeight, 77u);
    return {
        {"4:2:0", cjpeg(image, {})},
        {"4:4:4", cjpeg(image, {"-sample", "1x1"})},
        {"4:2:2", cjpeg(image, {"-sample", "2x1"})},
        {"2x2 luma over 2x1 chroma", cjpeg(image, {"-sample", "2x2,2x1,2x1"})},
        {"grey", cjpeg(image, {"-grayscale"})},
        {"grey of 2x2 sampling", cjpeg(image, {"-grayscale", "-sample", "2x2"})},
        {"optimized quality 100", cjpeg(image, {"-optimize", "-quality", "100"})},
        {"optimized 4:4:4 quality 30", cjpeg(image, {"-optimize", "-sample", "1x1", "-quality", "30"})},
        {"CMYK", testsupport::compressCmyk(image, JCS_CMYK, true)},
        {"bytes after the end marker", cjpeg(image, {}) + junkBytes(9000)},
    };
}

std::vector<int> everyRow(const JpegScanHeader &h)
{
    std::vector<int> rows(std::size_t(h.iMcuRows));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

// The end of the walk: the bits left of its byte are padding, the end marker next.
void expectEndsAtTheMarker(const QByteArray &jpeg, std::uint64_t endBit)
{
    const qsizetype marker = qsizetype((endBit + 7) / 8);
    ASSERT_LT(marker + 1, jpeg.size());
    EXPECT_EQ(uchar(jpeg[marker]), 0xFF);
    EXPECT_EQ(uchar(jpeg[marker + 1]), 0xD9);
}

void expectLibraryPredictors(const QByteArray &jpeg)
{
    const std::optional<JpegScanHeader> h = readScanHeader(bytesOf(jpeg));
    ASSERT_TRUE(h);
    const Coefficients lib = readCoefficients(jpeg);
    ASSERT_EQ(h->iMcuRows, lib.iMcuRows);
    EXPECT_EQ(h->restartInterval, lib.restartInterval);
    EXPECT_EQ(std::optional<std::size_t>(h->heightAt), frameHeightOffset(bytesOf(jpeg), h->scanStart));
    const std::vector<int> rows = everyRow(*h);
    const std::optional<JpegEntropyScan> scan = scanEntropy(*h, bytesOf(jpeg), rows);
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->points.size(), rows.size());
    expectEndsAtTheMarker(jpeg, scan->endBit);
    EXPECT_EQ(scan->points[0].bit, std::uint64_t(h->scanStart) * 8);
    for (const JpegEntropyPoint &p : scan->points) {
        SCOPED_TRACE(p.row);
        EXPECT_EQ(p.row, rows[std::size_t(&p - scan->points.data())]);
        const std::int64_t mcu = std::int64_t(p.row) * h->mcusPerIMcuRow;
        const bool restarted = lib.restartInterval && mcu % lib.restartInterval == 0;
        for (int ci = 0; ci < h->components; ++ci) {
            int expected = 0;
            if (p.row > 0 && !restarted) {
                // The last block of the component above the row: the bottom
                // right one of the last MCU of the iMCU row above.
                const auto [hs, vs] = lib.sampling[std::size_t(ci)];
                const auto &blocks = lib.dc[std::size_t(ci)];
                const std::size_t y = std::size_t(p.row * vs - 1);
                const std::size_t x = h->components == 1 ? blocks[y].size() - 1 : std::size_t(lib.mcusPerRow * hs - 1);
                expected = blocks[y][x];
            }
            EXPECT_EQ(p.dc[std::size_t(ci)], expected) << "component " << ci;
        }
    }
}

TEST(JpegEntropyScan, PredictorsAtEveryRowAreTheLibrarysDcCoefficients)
{
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        expectLibraryPredictors(k.jpeg);
    }
}

TEST(JpegEntropyScan, RestartMarkersResetThePredictors)
{
    const QImage image = testsupport::detailedImage(kWidth, kHeight, 78u);
    const Kind cases[] = {
        {"a restart every MCU row", cjpeg(image, {"-restart", "1"})},
        {"every 3 MCUs, off the rows", cjpeg(image, {"-restart", "3B"})},
        {"grey, every 7 MCUs", cjpeg(image, {"-grayscale", "-restart", "7B"})},
    };
    for (const Kind &k : cases) {
        SCOPED_TRACE(k.name);
        expectLibraryPredictors(k.jpeg);
    }
}

TEST(JpegEntropyScan, ChunksGiveTheSerialScansPoints)
{
    WorkerPool three(3);
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        const std::optional<JpegScanHeader> h = readScanHeader(bytesOf(k.jpeg));
        ASSERT_TRUE(h);
        const std::vector<int> all = everyRow(*h);
        const std::vector<int> some{3, 17, h->iMcuRows - 1};
        const std::optional<JpegEntropyScan> serial = scanEntropy(*h, bytesOf(k.jpeg), all);
        const std::optional<JpegEntropyScan> serialSome = scanEntropy(*h, bytesOf(k.jpeg), some);
        ASSERT_TRUE(serial && serialSome);
        // Chunks of a few hundred bytes: every one of them must find the walk before it.
        for (const auto &[chunks, minBytes] : {std::pair{1, std::size_t(1)}, {4, std::size_t(1)}, {64, std::size_t(256)}}) {
            SCOPED_TRACE(chunks);
            const auto parallel = scanEntropySpeculative(*h, bytesOf(k.jpeg), all, three, chunks, minBytes);
            ASSERT_TRUE(parallel);
            EXPECT_TRUE(*parallel == *serial);
            const auto parallelSome = scanEntropySpeculative(*h, bytesOf(k.jpeg), some, three, chunks, minBytes);
            ASSERT_TRUE(parallelSome);
            EXPECT_TRUE(*parallelSome == *serialSome);
        }
    }
}

TEST(JpegEntropyScan, RefusesWhatItDoesNotWalk)
{
    const QImage image = testsupport::detailedImage(kWidth, kHeight, 79u);
    const QByteArray plain = cjpeg(image, {});
    const qsizetype scanStart = qsizetype(readScanHeader(bytesOf(plain))->scanStart);
    const qsizetype middle = scanStart + (plain.size() - scanStart) / 2;
    QByteArray cut = plain.left(middle);
    cut.append("\xFF\xD9", 2);
    QByteArray marker = plain;
    marker[middle] = char(0xFF);
    marker[middle + 1] = char(0xD0);
    QByteArray wrongRestart = cjpeg(image, {"-restart", "1"});
    const qsizetype rst = wrongRestart.indexOf(QByteArray("\xFF\xD3", 2), scanStart);
    ASSERT_GT(rst, 0);
    wrongRestart[rst + 1] = char(0xD5);
    QTemporaryFile scans;
    ASSERT_TRUE(scans.open());
    ASSERT_GT(scans.write("0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n"), 0);
    scans.flush();
    const struct {
        const char *name;
        QByteArray jpeg;
        bool header; // its headers are read
    } cases[] = {
        {"progressive", cjpeg(image, {"-progressive"}), false},
        {"arithmetic", cjpeg(image, {"-arithmetic"}), false},
        {"one scan for each component", cjpeg(image, {"-scans", scans.fileName()}), false},
        {"data cut short", cut, true},
        {"a marker inside the data", marker, true},
        {"restart markers out of turn", wrongRestart, true},
    };
    WorkerPool three(3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.jpeg.isEmpty());
        const std::optional<JpegScanHeader> h = readScanHeader(bytesOf(c.jpeg));
        ASSERT_EQ(h.has_value(), c.header);
        if (!h)
            continue;
        const std::vector<int> rows = everyRow(*h);
        EXPECT_FALSE(scanEntropy(*h, bytesOf(c.jpeg), rows));
        if (!h->restartInterval) {
            EXPECT_FALSE(scanEntropySpeculative(*h, bytesOf(c.jpeg), rows, three, 8, 256));
        }
    }
}

TEST(JpegEntropyScan, DamagedDataScansAlikeInChunks)
{
    // Damage anywhere in the data: the walk may fail there, or go on along
    // other codes; the chunks' walks must come to the same, and never read
    // past the data (the sanitizer build).
    const QByteArray plain = cjpeg(testsupport::detailedImage(kWidth, kHeight, 80u), {"-sample", "1x1"});
    const std::size_t scanStart = readScanHeader(bytesOf(plain))->scanStart;
    WorkerPool three(3);
    int failed = 0;
    constexpr int kDamages = 24;
    for (int d = 0; d < kDamages; ++d) {
        QByteArray damaged = plain;
        const qsizetype at = qsizetype(scanStart) + (plain.size() - qsizetype(scanStart) - 2) * d / kDamages;
        damaged[at] = char(uchar(damaged[at]) ^ (d % 2 ? 0x5A : 0x01));
        if (d % 3 == 0)
            damaged.truncate(at + 1); // and the data ends there, with no end marker
        SCOPED_TRACE(at);
        const std::optional<JpegScanHeader> h = readScanHeader(bytesOf(damaged));
        ASSERT_TRUE(h);
        std::vector<int> rows(std::size_t(h->iMcuRows));
        std::iota(rows.begin(), rows.end(), 0);
        const auto serial = scanEntropy(*h, bytesOf(damaged), rows);
        failed += !serial;
        for (const int chunks : {4, 32}) {
            const auto parallel = scanEntropySpeculative(*h, bytesOf(damaged), rows, three, chunks, 256);
            EXPECT_EQ(parallel.has_value(), serial.has_value());
            if (parallel && serial) {
                EXPECT_TRUE(*parallel == *serial);
            }
        }
    }
    EXPECT_GE(failed, kDamages / 3) << "the cut ones at least";
}

} // namespace

namespace {

// Frames large enough to be scanned for points in chunks: 4:4:4, 192 x 171
// MCUs; `flatBelow`, when set, leaves the rows from there on one grey, so
// that nearly all the data lies above it.
QByteArray chunkedFrame(int flatBelow = -1)
{
    QImage image = testsupport::detailedImage(1536, 1368, 83u);
    for (int y = std::max(flatBelow, 0); flatBelow >= 0 && y < image.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)), image.width(), qRgb(120, 130, 140));
    return cjpeg(image, {"-sample", "1x1"});
}

} // namespace

TEST(JpegEntropyScan, PointsForBandsAreTheSerialScansToTheLastRow)
{
    WorkerPool one(1);
    WorkerPool three(3);
    const struct {
        const char *name;
        QByteArray jpeg;
        std::vector<int> rows;
    } cases[] = {
        // The last row's share of the data is its share of the MCUs: the first look suffices.
        {"even detail, points down to the middle", chunkedFrame(), {3, 40, 85}},
        {"even detail, the last row", chunkedFrame(), {170}},
        // Nearly all the data above row 300: iMCU row 60 lies past the first look, and the
        // second goes on from where the first got to.
        {"the data above, a point past its share", chunkedFrame(300), {10, 60}},
        {"one row", chunkedFrame(300), {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<JpegScanHeader> h = readScanHeader(bytesOf(c.jpeg));
        ASSERT_TRUE(h);
        ASSERT_TRUE(scansInChunks(*h));
        const std::optional<JpegEntropyScan> serial = scanEntropy(*h, bytesOf(c.jpeg), c.rows);
        ASSERT_TRUE(serial);
        for (WorkerPool *pool : {&one, &three}) {
            const std::optional<JpegEntropyScan> points = scanForPoints(*h, bytesOf(c.jpeg), c.rows, *pool);
            ASSERT_TRUE(points);
            EXPECT_TRUE(points->points == serial->points);
            EXPECT_EQ(points->endBit, serial->points.back().bit) << "the walk ends at the last point";
        }
    }
    // Damage above the last point: none; below it: not seen.
    QByteArray damaged = chunkedFrame();
    const std::optional<JpegScanHeader> h = readScanHeader(bytesOf(damaged));
    const std::vector<int> rows{60};
    const std::uint64_t at = scanEntropy(*h, bytesOf(damaged), rows)->points[0].bit / 8;
    QByteArray above = damaged;
    above.insert(qsizetype(at) - 500, QByteArray("\xFF\xC4", 2));
    QByteArray below = damaged;
    below.insert(qsizetype(at) + 2000, QByteArray("\xFF\xC4", 2));
    EXPECT_FALSE(scanForPoints(*h, bytesOf(above), rows, three));
    EXPECT_TRUE(scanForPoints(*h, bytesOf(below), rows, three));
}
