#pragma once

#include "cli/arguments.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <QHash>

#include <cstdint>
#include <vector>

// A job list: one extraction per line, "MODE SOURCE OUTPUT X1 Y1 ...",
// fields separated by blanks or tabs. A field with blanks or tabs is quoted
// as a shell would: '...' takes everything literally up to the next ', "..."
// takes \" and \\ as escapes; outside quotes a backslash takes the next
// character literally. Quoted and unquoted parts next to each other make one
// field; no quote spans lines. Blank lines and lines whose first non-blank
// character is # are skipped.

struct Job {
    std::int64_t line = 0; // 1-based; every physical line counts
    ExtractRequest request;
};

// A job list that cannot be run: its message names the list and the line,
// "jobs.txt:12: what is wrong", and no usage lines follow it.
class JobListError : public UsageError {
public:
    explicit JobListError(const QString &message) : UsageError(message, false) {}
};

// The fields of one line (its end of line removed). Raises a UsageError
// saying what is wrong with it.
std::vector<QByteArray> splitJobLine(QByteArrayView line);

// The longest line a list may have, its end of line not counted: a longer
// one is an error naming the list and the line, that quotes only its first
// kQuotedLineBytes bytes.
inline constexpr qsizetype kMaxJobLineBytes = 64 * 1024;
inline constexpr qsizetype kQuotedLineBytes = 80;

// Reads the lines of a list one at a time into jobs, relative names as they
// are (the current folder's, as for a single run). `listName` names the list
// in messages. Raises a JobListError for the first malformed line (a NUL
// byte anywhere in it, or more than kMaxJobLineBytes), for two jobs that
// write the same file (the same name, or two names that lead to one file)
// and for a job that reads the file another one writes, naming both lines.
// What it keeps grows with the jobs, not with the lines it skips.
class JobListParser {
public:
    // A line may end with options of its own (takeLineOptions());
    // `perspective` gives the defaults of every line.
    JobListParser(const QString &listName, int pngLevel, const PerspectiveChoice &perspective = {})
        : listName_(listName), pngLevel_(pngLevel), perspective_(perspective)
    {
    }

    // The next line, without its "\n".
    void addLine(QByteArrayView line);
    // The next line is refused as it is being read: a NUL byte in `column`
    // (1-based), or a line longer than kMaxJobLineBytes that starts with
    // `start`.
    [[noreturn]] void refuseNul(qsizetype column);
    [[noreturn]] void refuseLongLine(QByteArrayView start);

    std::vector<Job> takeJobs() { return std::move(jobs_); }

private:
    [[noreturn]] void fail(const QString &what) const;

    QString listName_;
    int pngLevel_;
    PerspectiveChoice perspective_;
    std::int64_t lineNumber_ = 0;
    std::vector<Job> jobs_;
    // By the file each name leads to: jobs run concurrently, so a file one
    // line writes may be neither written by another line nor read by one.
    QHash<QString, std::int64_t> lineOfOutput_;
    QMultiHash<QString, std::int64_t> linesOfSource_;
};

// Every line of `text`, through a JobListParser.
std::vector<Job> parseJobList(QByteArrayView text, const QString &listName, int pngLevel,
                              const PerspectiveChoice &perspective = {});

// Reads a list from `fd` a piece at a time, through a JobListParser: a NUL
// byte or an overlong line is refused as soon as it is read, so that no
// input (/dev/zero, an endless pipe) holds more than one line in memory.
// Raises a JobListError for the list's faults, and a UsageError "cannot read
// the job list" when reading fails.
std::vector<Job> readJobList(int fd, const QString &listName, int pngLevel,
                             const PerspectiveChoice &perspective = {});

// The jobs of shard `index` of `count`: those whose line number modulo
// `count` is index - 1.
std::vector<Job> shardOf(std::vector<Job> jobs, int index, int count);
