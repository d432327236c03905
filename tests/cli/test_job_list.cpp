#include "cli/job_list.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

std::vector<QByteArray> fieldsOf(const char *line)
{
    try {
        return splitJobLine(QByteArrayView(line));
    } catch (const UsageError &wrong) {
        ADD_FAILURE() << line << ": " << wrong.message().toStdString();
        return {};
    }
}

// The JobListError's message for `text`, or "(accepted)".
QString refusalOf(const QByteArray &text)
{
    try {
        parseJobList(text, QStringLiteral("jobs.txt"), kDefaultPngLevel);
    } catch (const JobListError &error) {
        return error.message();
    }
    return QStringLiteral("(accepted)");
}

TEST(JobLine, FieldsAreSplitAndUnquotedAsAShellWould)
{
    struct Case {
        const char *line;
        std::vector<QByteArray> fields;
    };
    const Case cases[] = {
        {"rect a.bmp b.bmp 1 2 3 4", {"rect", "a.bmp", "b.bmp", "1", "2", "3", "4"}},
        {"  rect\ta.bmp \t b.bmp   1 2 3 4  \t", {"rect", "a.bmp", "b.bmp", "1", "2", "3", "4"}},
        {"rect 'my photo.jpg' out.bmp", {"rect", "my photo.jpg", "out.bmp"}},
        {"rect 'a \"b\" \\n' x", {"rect", "a \"b\" \\n", "x"}},           // '...' is literal
        {"rect \"say \\\"hi\\\"\" x", {"rect", "say \"hi\"", "x"}},       // \" in "..."
        {"rect \"back\\\\slash\" x", {"rect", "back\\slash", "x"}},       // \\ in "..."
        {"rect \"keep \\n as is\" x", {"rect", "keep \\n as is", "x"}},   // other backslashes stay
        {"rect my\\ photo.jpg x", {"rect", "my photo.jpg", "x"}},         // outside quotes
        {"rect pre'fix part'\"two\"post x", {"rect", "prefix parttwopost", "x"}},
        {"rect '' x", {"rect", "", "x"}},
        {"rect \"tab\there\" x", {"rect", "tab\there", "x"}},
        {"rect caf\xc3\xa9.jpg x", {"rect", "caf\xc3\xa9.jpg", "x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(fieldsOf(c.line), c.fields);
    }
}

TEST(JobList, ReadsEveryFormAndCountsEveryPhysicalLine)
{
    const QByteArray text = "# texture library\n"
                            "\n"
                            "rect wall.jpg wall.bmp 10 20 110 70\n"
                            "   # indented comment\n"
                            "\t \n"
                            "free 'north side.bmp' \"north side.PNG\" 0 0 100 0 80 50 10 50\r\n"
                            "parallel floor.bmp floor.Bmp 10 20 110 40 130 90\n"
                            "vertical sign.jpeg sign.png -5 -6 100 0 7 -2147483648";
    const std::vector<Job> jobs = parseJobList(text, QStringLiteral("jobs.txt"), 3);
    ASSERT_EQ(jobs.size(), 4u);

    EXPECT_EQ(jobs[0].line, 3);
    EXPECT_EQ(jobs[0].request.mode, CaptureMode::RectMode);
    EXPECT_EQ(jobs[0].request.source, QStringLiteral("wall.jpg"));
    EXPECT_EQ(jobs[0].request.format, OutputFormat::Bmp);
    EXPECT_EQ(jobs[0].request.presses, (std::vector<CornerPoint>{{10, 20}, {110, 70}}));

    EXPECT_EQ(jobs[1].line, 6);
    EXPECT_EQ(jobs[1].request.mode, CaptureMode::FreeQuadMode);
    EXPECT_EQ(jobs[1].request.source, QStringLiteral("north side.bmp"));
    EXPECT_EQ(jobs[1].request.output, QStringLiteral("north side.PNG"));
    EXPECT_EQ(jobs[1].request.format, OutputFormat::Png);
    EXPECT_EQ(jobs[1].request.pngLevel, 3);
    EXPECT_EQ(jobs[1].request.presses.size(), 4u);

    EXPECT_EQ(jobs[2].line, 7);
    EXPECT_EQ(jobs[2].request.format, OutputFormat::Bmp);
    EXPECT_EQ(jobs[3].line, 8);
    EXPECT_EQ(jobs[3].request.mode, CaptureMode::VerticalQuadMode);
    EXPECT_EQ(jobs[3].request.presses, (std::vector<CornerPoint>{{-5, -6}, {100, 0}, {7, INT32_MIN}}));
}

TEST(JobList, MalformedLinesNameTheListTheLineAndTheFault)
{
    const QByteArray good = "rect a.bmp a-out.bmp 1 2 3 4\n";
    struct Case {
        QByteArray line;
        const char *message; // after "jobs.txt:2: "
    };
    const Case cases[] = {
        {"square a.bmp b.bmp 1 2 3 4", "unknown mode 'square' (use free, parallel, rect or vertical)"},
        {"a.bmp b.bmp 1 2 3 4", "unknown mode 'a.bmp' (use free, parallel, rect or vertical)"},
        {"rect a.bmp", "mode rect takes SOURCE, OUTPUT and 2 points (4 coordinates), got 1 arguments"},
        {"rect a.bmp b.bmp 1 2 3", "mode rect takes SOURCE, OUTPUT and 2 points (4 coordinates), got 5 arguments"},
        {"free a.bmp b.bmp 1 2 3 4 5 6", "mode free takes SOURCE, OUTPUT and 4 points (8 coordinates), got 8 arguments"},
        {"rect a.bmp b.bmp 1 2 3 4.5", "coordinate '4.5' is not a 32-bit integer"},
        {"rect a.bmp b.bmp 1 2 3 2147483648", "coordinate '2147483648' is not a 32-bit integer"},
        {"rect a.bmp b.bmp 1 2 3 ''", "coordinate '' is not a 32-bit integer"},
        {"rect a.bmp b.tif 1 2 3 4", "OUTPUT 'b.tif' must end in .bmp or .png (the formats written)"},
        {"rect a.bmp b. 1 2 3 4", "OUTPUT 'b.' must end in .bmp or .png (the formats written)"},
        {"rect 'a.bmp b.bmp 1 2 3 4", "the ' in column 6 is not closed on this line"},
        {"rect a.bmp \"b.bmp 1 2 3 4", "the \" in column 12 is not closed on this line"},
        {"rect a.bmp \"b.bmp\\\" 1 2 3 4", "the \" in column 12 is not closed on this line"},
        {"rect a.bmp b.bmp 1 2 3 4\\", "the \\ in column 25 ends the line (no field spans lines)"},
        {QByteArray("rect a\0.bmp b.bmp 1 2 3 4", 25), "a NUL byte in column 7"},
        {"rect a\xff.bmp b.bmp 1 2 3 4",
         "SOURCE file name 'a\\xff.bmp' is not valid UTF-8, the file-name encoding; rename the file or give another name"},
        {"rect a.bmp b\xc3.png 1 2 3 4",
         "OUTPUT file name 'b\\xc3.png' is not valid UTF-8, the file-name encoding; rename the file or give another name"},
        {"r\xe9" "ct a.bmp b.bmp 1 2 3 4", "unknown mode 'r\\xe9ct' (use free, parallel, rect or vertical)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(refusalOf(good + c.line + "\nrect z.bmp z.bmp 1 2 3 4\n"),
                  QStringLiteral("jobs.txt:2: ") + QString::fromUtf8(c.message));
    }
    // A quote does not continue on the next line.
    EXPECT_EQ(refusalOf("rect 'a\nb.bmp' c.bmp 1 2 3 4\n"),
              QStringLiteral("jobs.txt:1: the ' in column 6 is not closed on this line"));
}

// The jobs a read gives, as "line output x1,y1 ... | ...", or its refusal.
QString described(const std::function<std::vector<Job>()> &read)
{
    try {
        QString text;
        for (const Job &job : read()) {
            text += QStringLiteral("%1 %2").arg(job.line).arg(job.request.output);
            for (const CornerPoint &p : job.request.presses)
                text += QStringLiteral(" %1,%2").arg(p.X).arg(p.Y);
            text += QStringLiteral(" | ");
        }
        return text;
    } catch (const JobListError &error) {
        return error.message();
    }
}

// What readJobList makes of `text` arriving in pieces of the given sizes,
// in turn.
QString streamed(const QByteArray &text, std::initializer_list<qsizetype> pieces)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return QStringLiteral("(no socket pair)");
    // The reader may stop early; MSG_NOSIGNAL keeps the writer alive then.
    std::thread writer([&] {
        qsizetype at = 0;
        for (auto piece = pieces.begin(); at < text.size(); ++piece) {
            if (piece == pieces.end())
                piece = pieces.begin();
            const qsizetype size = std::min(*piece, text.size() - at);
            if (::send(ends[1], text.constData() + at, std::size_t(size), MSG_NOSIGNAL) != size)
                break;
            at += size;
        }
        ::shutdown(ends[1], SHUT_WR);
    });
    const QString result = described([&] { return readJobList(ends[0], QStringLiteral("jobs.txt"), kDefaultPngLevel); });
    ::shutdown(ends[0], SHUT_RD);
    writer.join();
    ::close(ends[0]);
    ::close(ends[1]);
    return result;
}

// A list read as it comes gives what its whole text gives, in pieces of any
// size; a NUL byte or a line beyond the limit is refused as it arrives, with
// at most the line's first bytes quoted.
TEST(JobList, StreamedListsGiveWhatTheirTextGives)
{
    const QByteArray job = "rect a.bmp b.bmp 1 2 3 4\n";
    const QByteArray longest = "#" + QByteArray(kMaxJobLineBytes - 1, 'c') + "\n";
    QByteArray unprintable(kMaxJobLineBytes + 1, '\x01');
    unprintable[0] = '#';
    const QString quotedStart = QStringLiteral("#") + QStringLiteral("\\x01").repeated(kQuotedLineBytes - 1);
    struct Case {
        const char *what;
        QByteArray text;
        QString expected;
    };
    const Case cases[] = {
        {"every form", "# c\n\n" + job + "free c.bmp d.png 0 0 9 0 9 9 0 9\r\n\t\nparallel e.bmp f.bmp 1 2 3 4 5 6",
         "3 b.bmp 1,2 3,4 | 4 d.png 0,0 9,0 9,9 0,9 | 6 f.bmp 1,2 3,4 5,6 | "},
        {"a line of the longest length", longest + job, "2 b.bmp 1,2 3,4 | "},
        {"a job after a long comment", longest + longest + "rect a.bmp b.bmp -1 -2 3 4", "3 b.bmp -1,-2 3,4 | "},
        {"a line one byte too long", job + "x" + longest,
         QStringLiteral("jobs.txt:2: the line is longer than %1 bytes; it starts 'x#%2'")
             .arg(kMaxJobLineBytes)
             .arg(QString(kQuotedLineBytes - 2, QLatin1Char('c')))},
        {"a long line of bytes shown escaped", unprintable,
         QStringLiteral("jobs.txt:1: the line is longer than %1 bytes; it starts '%2'").arg(kMaxJobLineBytes).arg(quotedStart)},
        {"a NUL byte in a comment", job + "rect a.bmp c.bmp 1 2 3 4\n" + QByteArray("# a\0b\n", 6) + longest,
         "jobs.txt:3: a NUL byte in column 4"},
        {"a NUL byte ends a line without an end", job + QByteArray(200000, '\0'), "jobs.txt:2: a NUL byte in column 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::initializer_list<qsizetype> &pieces :
             {std::initializer_list<qsizetype>{1 << 20}, {1, 7, 4093}, {65535, 3}}) {
            EXPECT_EQ(streamed(c.text, pieces), c.expected);
        }
        // The whole text, read at once, says the same.
        EXPECT_EQ(described([&] { return parseJobList(c.text, QStringLiteral("jobs.txt"), kDefaultPngLevel); }), c.expected);
    }
}

TEST(JobList, AFileOneLineWritesIsWrittenOrReadByNoOtherLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath("sub"));
    ASSERT_TRUE(QFile::link(root + "/sub", root + "/via-link"));
    {
        QFile existing(root + "/existing.bmp");
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::link(QFile::encodeName(root + "/existing.bmp").constData(),
                     QFile::encodeName(root + "/hard.bmp").constData()), 0);
    ASSERT_TRUE(QFile::link(root + "/sub/target.bmp", root + "/dangling.bmp"));

    const QByteArray r = QFile::encodeName(root);
    struct Case {
        QByteArray first, second;
    };
    const Case same[] = {
        {r + "/a.bmp", r + "/a.bmp"},
        {r + "/a.bmp", r + "/./sub/../a.bmp"},
        {r + "/sub/a.png", r + "/via-link/a.png"},
        {r + "/existing.bmp", r + "/hard.bmp"},
        {r + "/dangling.bmp", r + "/sub/target.bmp"},
    };
    for (const Case &c : same) {
        SCOPED_TRACE(c.second.toStdString());
        const QByteArray text = "rect s.bmp '" + c.first + "' 1 2 3 4\n# between\nrect s.bmp '" + c.second + "' 1 2 3 4\n";
        EXPECT_EQ(refusalOf(text), QStringLiteral("jobs.txt:3: OUTPUT '%1' is the file line 1 writes too")
                                       .arg(QFile::decodeName(c.second)));
    }
    // A file one line writes is read by no other line, before or after it;
    // a job may read the file it writes itself.
    EXPECT_EQ(refusalOf("rect s.bmp '" + r + "/a.bmp' 1 2 3 4\nrect '" + r + "/./a.bmp' t.bmp 1 2 3 4\n"),
              QStringLiteral("jobs.txt:2: SOURCE '%1/./a.bmp' is the file line 1 writes; jobs run at once, "
                             "so give this job a list of its own")
                  .arg(root));
    EXPECT_EQ(refusalOf("rect '" + r + "/hard.bmp' t.bmp 1 2 3 4\nrect s.bmp '" + r + "/existing.bmp' 1 2 3 4\n"),
              QStringLiteral("jobs.txt:2: OUTPUT '%1/existing.bmp' is the file line 1 reads; jobs run at once, "
                             "so give that job a list of its own")
                  .arg(root));
    EXPECT_EQ(refusalOf("rect '" + r + "/a.bmp' '" + r + "/a.bmp' 1 2 3 4\n"), QStringLiteral("(accepted)"));
    // Different files, also where only the case differs.
    EXPECT_EQ(refusalOf("rect s.bmp '" + r + "/a.bmp' 1 2 3 4\nrect s.bmp '" + r + "/A.bmp' 1 2 3 4\n"
                        "rect s.bmp '" + r + "/a.png' 1 2 3 4\n"),
              QStringLiteral("(accepted)"));
}

TEST(JobList, ShardsCoverEveryLineExactlyOnce)
{
    QByteArray text;
    for (int i = 1; i <= 23; ++i)
        text += (i % 5 == 0 ? "# skipped\n" : "rect a.bmp out" + QByteArray::number(i) + ".bmp 1 2 3 4\n");
    const std::vector<Job> all = parseJobList(text, QStringLiteral("jobs.txt"), kDefaultPngLevel);
    for (int count : {1, 2, 4, 7, 30}) {
        SCOPED_TRACE(count);
        std::vector<int> seen;
        for (int k = 1; k <= count; ++k)
            for (const Job &job : shardOf(all, k, count)) {
                EXPECT_EQ(job.line % count, k - 1);
                seen.push_back(job.line);
            }
        std::sort(seen.begin(), seen.end());
        std::vector<int> expected;
        for (const Job &job : all)
            expected.push_back(job.line);
        EXPECT_EQ(seen, expected);
    }
}

} // namespace
