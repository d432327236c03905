#include "cli/job_result.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>

std::string jsonString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::string json = "\"";
    for (const char c : utf8) {
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\r': json += "\\r"; break;
        case '\t': json += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                json += escaped;
            } else {
                json += c;
            }
        }
    }
    return json + "\"";
}

namespace {

// A perspective texture's proportions: "aspect" with four decimals, and
// where they came from.
std::string perspectiveFields(const ExtractSummary &summary)
{
    if (!summary.perspective)
        return {};
    char aspect[32];
    std::snprintf(aspect, sizeof aspect, "%.4f", summary.perspective->aspect.aspect);
    return std::string(",\"aspect\":") + aspect + ",\"aspect_from\":\"" +
           aspectSourceName(summary.perspective->aspect.from) + "\"";
}

} // namespace

std::string resultLine(const JobResult &result, bool json)
{
    if (!json) {
        if (!result.summary)
            return {};
        return QFile::encodeName(result.output).toStdString() + " " + summaryText(*result.summary);
    }
    std::string line = "{\"line\":" + std::to_string(result.line) + ",\"source\":" + jsonString(result.source)
                       + ",\"output\":" + jsonString(result.output);
    if (result.summary)
        line += ",\"columns\":" + std::to_string(result.summary->ResultColumns) + ",\"rows\":"
                + std::to_string(result.summary->ResultRows) + perspectiveFields(*result.summary)
                + ",\"ms\":" + std::to_string(result.milliseconds);
    else
        line += ",\"error\":" + jsonString(result.message);
    return line + "}";
}

std::string failureLine(const JobResult &result, const QString &listName)
{
    return QFile::encodeName(listName).toStdString() + ":" + std::to_string(result.line) + ": "
           + result.message.toStdString();
}
