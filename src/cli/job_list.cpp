#include "cli/job_list.h"

#include "cli/output_identity.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// A list is read in pieces of this size.
constexpr qsizetype kJobListReadBytes = 64 * 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<QByteArray> splitJobLine(QByteArrayView line)
{
    std::vector<QByteArray> fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (true) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i == n)
            return fields;
        QByteArray field;
        while (i < n && !isBlank(line[i])) {
            const char c = line[i];
            const qsizetype opened = i;
            if (c == '\'') {
                const qsizetype close = line.indexOf('\'', i + 1);
                if (close < 0)
                    throw UsageError(QStringLiteral("the ' in column %1 is not closed on this line").arg(opened + 1),
                                     false);
                field.append(line.sliced(i + 1, close - i - 1));
                i = close + 1;
            } else if (c == '"') {
                ++i;
                while (i < n && line[i] != '"') {
                    if (line[i] == '\\' && i + 1 < n && (line[i + 1] == '"' || line[i + 1] == '\\'))
                        ++i;
                    field.append(line[i]);
                    ++i;
                }
                if (i == n)
                    throw UsageError(QStringLiteral("the \" in column %1 is not closed on this line").arg(opened + 1),
                                     false);
                ++i;
            } else if (c == '\\') {
                if (i + 1 == n)
                    throw UsageError(
                        QStringLiteral("the \\ in column %1 ends the line (no field spans lines)").arg(opened + 1), false);
                field.append(line[i + 1]);
                i += 2;
            } else if (c == '\0') {
                throw UsageError(QStringLiteral("a NUL byte in column %1").arg(opened + 1), false);
            } else {
                field.append(c);
                ++i;
            }
        }
        fields.push_back(std::move(field));
    }
}

void JobListParser::fail(const QString &what) const
{
    throw JobListError(QStringLiteral("%1:%2: %3").arg(listName_).arg(lineNumber_).arg(what));
}

void JobListParser::refuseNul(qsizetype column)
{
    ++lineNumber_;
    fail(QStringLiteral("a NUL byte in column %1").arg(column));
}

void JobListParser::refuseLongLine(QByteArrayView start)
{
    ++lineNumber_;
    fail(QStringLiteral("the line is longer than %1 bytes; it starts '%2'")
             .arg(kMaxJobLineBytes)
             .arg(shownBytes(start.first(std::min(start.size(), kQuotedLineBytes)).toByteArray())));
}

void JobListParser::addLine(QByteArrayView line)
{
    if (const qsizetype nul = line.indexOf('\0'); nul >= 0)
        refuseNul(nul + 1);
    if (line.size() > kMaxJobLineBytes)
        refuseLongLine(line);
    ++lineNumber_;
    if (line.endsWith('\r')) // a list written on Windows
        line.chop(1);

    qsizetype first = 0;
    while (first < line.size() && isBlank(line[first]))
        ++first;
    if (first == line.size() || line[first] == '#')
        return;

    Job job;
    job.line = lineNumber_;
    try {
        std::vector<QByteArray> fields = splitJobLine(line);
        PerspectiveChoice choice = perspective_;
        takeLineOptions(fields, choice);
        const QList<QByteArray> operands(fields.begin() + 1, fields.end());
        job.request = requestFromOperands(captureModeNamed(fields.front()), operands, pngLevel_, choice.forJob());
    } catch (const UsageError &wrong) {
        fail(wrong.message());
    }
    const QString key = outputFileKey(job.request.output);
    if (const auto earlier = lineOfOutput_.constFind(key); earlier != lineOfOutput_.constEnd())
        fail(QStringLiteral("OUTPUT '%1' is the file line %2 writes too").arg(job.request.output).arg(earlier.value()));
    for (const std::int64_t reader : linesOfSource_.values(key))
        fail(QStringLiteral("OUTPUT '%1' is the file line %2 reads; jobs run at once, "
                            "so give that job a list of its own")
                 .arg(job.request.output)
                 .arg(reader));
    const QString sourceKey = outputFileKey(job.request.source);
    if (const auto writer = lineOfOutput_.constFind(sourceKey);
        writer != lineOfOutput_.constEnd() && writer.value() != lineNumber_)
        fail(QStringLiteral("SOURCE '%1' is the file line %2 writes; jobs run at once, "
                            "so give this job a list of its own")
                 .arg(job.request.source)
                 .arg(writer.value()));
    lineOfOutput_.insert(key, lineNumber_);
    linesOfSource_.insert(sourceKey, lineNumber_);
    jobs_.push_back(std::move(job));
}

std::vector<Job> parseJobList(QByteArrayView text, const QString &listName, int pngLevel,
                              const PerspectiveChoice &perspective)
{
    JobListParser parser(listName, pngLevel, perspective);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        parser.addLine(text.sliced(start, end - start));
        start = end + 1;
    }
    return parser.takeJobs();
}

std::vector<Job> readJobList(int fd, const QString &listName, int pngLevel, const PerspectiveChoice &perspective)
{
    JobListParser parser(listName, pngLevel, perspective);
    QByteArray pending; // the line read so far, at most kMaxJobLineBytes
    QByteArray buffer(kJobListReadBytes, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), std::size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw UsageError(QStringLiteral("cannot read the job list %1").arg(listName), false);
        if (n == 0)
            break;
        QByteArrayView chunk(buffer.data(), n);
        while (!chunk.isEmpty()) {
            const qsizetype end = chunk.indexOf('\n');
            const QByteArrayView piece = end < 0 ? chunk : chunk.first(end);
            if (const qsizetype nul = piece.indexOf('\0'); nul >= 0)
                parser.refuseNul(pending.size() + nul + 1);
            if (pending.size() + piece.size() > kMaxJobLineBytes) {
                QByteArray start = pending.left(kQuotedLineBytes);
                start.append(piece.first(std::min(piece.size(), kQuotedLineBytes - start.size())));
                parser.refuseLongLine(start);
            }
            if (end < 0) {
                pending += piece;
                break;
            }
            if (pending.isEmpty()) {
                parser.addLine(piece);
            } else {
                pending += piece;
                parser.addLine(pending);
                pending.clear();
            }
            chunk = chunk.sliced(end + 1);
        }
    }
    if (!pending.isEmpty())
        parser.addLine(pending);
    return parser.takeJobs();
}

std::vector<Job> shardOf(std::vector<Job> jobs, int index, int count)
{
    std::erase_if(jobs, [&](const Job &job) { return job.line % count != index - 1; });
    return jobs;
}
