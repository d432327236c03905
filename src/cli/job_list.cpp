#include "cli/job_list.h"

#include "cli/output_identity.h"

#include <QFile>
#include <QHash>

namespace {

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

std::vector<Job> parseJobList(QByteArrayView text, const QString &listName, int pngLevel)
{
    const auto fail = [&](int line, const QString &what) {
        return JobListError(QStringLiteral("%1:%2: %3").arg(listName).arg(line).arg(what));
    };

    std::vector<Job> jobs;
    // By the file each name leads to: jobs run concurrently, so a file one
    // line writes may be neither written by another line nor read by one.
    QHash<QString, int> lineOfOutput;
    QMultiHash<QString, int> linesOfSource;
    int lineNumber = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.endsWith('\r')) // a list written on Windows
            line.chop(1);

        qsizetype first = 0;
        while (first < line.size() && isBlank(line[first]))
            ++first;
        if (first == line.size() || line[first] == '#')
            continue;

        Job job;
        job.line = lineNumber;
        try {
            const std::vector<QByteArray> fields = splitJobLine(line);
            const QList<QByteArray> operands(fields.begin() + 1, fields.end());
            job.request = requestFromOperands(captureModeNamed(fields.front()), operands, pngLevel);
        } catch (const UsageError &wrong) {
            throw fail(lineNumber, wrong.message());
        }
        const QString key = outputFileKey(job.request.output);
        if (const auto earlier = lineOfOutput.constFind(key); earlier != lineOfOutput.constEnd())
            throw fail(lineNumber, QStringLiteral("OUTPUT '%1' is the file line %2 writes too")
                                       .arg(job.request.output)
                                       .arg(earlier.value()));
        for (const int reader : linesOfSource.values(key))
            throw fail(lineNumber, QStringLiteral("OUTPUT '%1' is the file line %2 reads; jobs run at once, "
                                                  "so give that job a list of its own")
                                       .arg(job.request.output)
                                       .arg(reader));
        const QString sourceKey = outputFileKey(job.request.source);
        if (const auto writer = lineOfOutput.constFind(sourceKey);
            writer != lineOfOutput.constEnd() && writer.value() != lineNumber)
            throw fail(lineNumber, QStringLiteral("SOURCE '%1' is the file line %2 writes; jobs run at once, "
                                                  "so give this job a list of its own")
                                       .arg(job.request.source)
                                       .arg(writer.value()));
        lineOfOutput.insert(key, lineNumber);
        linesOfSource.insert(sourceKey, lineNumber);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

std::vector<Job> shardOf(std::vector<Job> jobs, int index, int count)
{
    std::erase_if(jobs, [&](const Job &job) { return job.line % count != index - 1; });
    return jobs;
}
