#pragma once

#include "cli/extraction.h"

#include <QString>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

// What one job of a list gave.
struct JobResult {
    std::int64_t line = 0;
    QString source;
    QString output;
    std::optional<ExtractSummary> summary; // empty when it failed
    QString message;                       // the failure's text, as the single run prints it
    std::int64_t milliseconds = 0;
    std::uint64_t texturePixels = 0;       // of a job that succeeded
};

// The JSON text of `text`, quotes included.
std::string jsonString(const QString &text);

// One result line: "OUTPUT columns C rows R" for a success; with `json` an
// object {"line":..,"source":..,"output":..,"columns":..,"rows":..,"ms":..}
// or {"line":..,"source":..,"output":..,"error":".."}. Empty for a failure
// in the text form (its message goes to standard error instead).
std::string resultLine(const JobResult &result, bool json);

// The text form's failure message: "LIST:LINE: MESSAGE".
std::string failureLine(const JobResult &result, const QString &listName);
