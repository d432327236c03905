#pragma once

#include "cli/arguments.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// A job list: one extraction per line, "MODE SOURCE OUTPUT X1 Y1 ...",
// fields separated by blanks or tabs. A field with blanks or tabs is quoted
// as a shell would: '...' takes everything literally up to the next ', "..."
// takes \" and \\ as escapes; outside quotes a backslash takes the next
// character literally. Quoted and unquoted parts next to each other make one
// field; no quote spans lines. Blank lines and lines whose first non-blank
// character is # are skipped.

struct Job {
    int line = 0; // 1-based; every physical line counts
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

// Reads every line of `text` into a job, relative names as they are (the
// current folder's, as for a single run). `listName` names the list in
// messages. Raises a JobListError for the first malformed line, for two
// jobs that write the same file (the same name, or two names that lead to
// one file) and for a job that reads the file another one writes, naming
// both lines.
std::vector<Job> parseJobList(QByteArrayView text, const QString &listName, int pngLevel);

// The jobs of shard `index` of `count`: those whose line number modulo
// `count` is index - 1.
std::vector<Job> shardOf(std::vector<Job> jobs, int index, int count);
