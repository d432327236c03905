#include "cli/batch_options.h"

#include "cli/extract_command.h"

#include <QRegularExpression>

#include <cmath>

std::optional<QByteArray> takeOptionValue(const QList<QByteArray> &arguments, qsizetype &i, const char *name,
                                          QString &error)
{
    const QByteArray &arg = arguments.at(i);
    const QByteArrayView option(name);
    if (arg == option) {
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("option '%1' needs a value").arg(QLatin1String(name));
            return std::nullopt;
        }
        return arguments.at(++i);
    }
    if (arg.startsWith(option) && arg.size() > option.size() && arg.at(option.size()) == '=')
        return arg.mid(option.size() + 1);
    return std::nullopt;
}

bool takeBatchOption(const QList<QByteArray> &arguments, qsizetype &i, BatchOptions &options, QString &error)
{
    const QByteArray &arg = arguments.at(i);
    struct Flag {
        const char *name;
        bool BatchOptions::*field;
    };
    static constexpr Flag kFlags[] = {
        {"--json", &BatchOptions::json},
        {"--ordered", &BatchOptions::ordered},
        {"--fail-fast", &BatchOptions::failFast},
        {"--quiet", &BatchOptions::quiet},
    };
    for (const Flag &flag : kFlags) {
        if (arg == flag.name) {
            options.*flag.field = true;
            return true;
        }
    }
    if (const std::optional<QByteArray> list = takeOptionValue(arguments, i, "--jobs", error)) {
        if (list->isEmpty()) {
            error = QStringLiteral("option '--jobs' needs a file name (- for standard input)");
            return false;
        }
        if (!fileNameFromBytes(*list, options.jobList)) {
            error = QStringLiteral("job list file name '%1' is not valid UTF-8, the file-name encoding; "
                                   "rename the file or give another name")
                        .arg(shownBytes(*list));
            return false;
        }
        return true;
    }
    if (const std::optional<QByteArray> shard = takeOptionValue(arguments, i, "--shard", error)) {
        const std::optional<std::pair<int, int>> parsed = parseShard(*shard);
        if (!parsed) {
            error = QStringLiteral("shard '%1' is not K/N with 1 <= K <= N").arg(shownBytes(*shard));
            return false;
        }
        options.shardIndex = parsed->first;
        options.shardCount = parsed->second;
        return true;
    }
    if (const std::optional<QByteArray> memory = takeOptionValue(arguments, i, "--memory", error)) {
        options.memoryBudget = parseMemorySize(*memory);
        if (!options.memoryBudget) {
            error = QStringLiteral("memory size '%1' is not a size such as 512M or 2G").arg(shownBytes(*memory));
            return false;
        }
        return true;
    }
    return false;
}

std::optional<int> parsePngLevel(const QByteArray &text)
{
    if (text.size() != 1 || text.at(0) < '0' || text.at(0) > '9')
        return std::nullopt;
    return text.at(0) - '0';
}

std::optional<std::uint64_t> parseMemorySize(const QByteArray &given)
{
    const QString text = QString::fromLatin1(given);
    static const QRegularExpression kSize(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)([KMGT]?)(?:i?B)?$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kSize.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toUpper();
    const int shift = unit.isEmpty() ? 0 : 10 * (1 + int(QStringLiteral("KMGT").indexOf(unit)));
    const long double bytes = std::ldexp((long double)match.captured(1).toDouble(), shift);
    if (!(bytes >= 1) || bytes > std::ldexp(1.0L, 63))
        return std::nullopt;
    return std::uint64_t(bytes);
}

std::optional<std::pair<int, int>> parseShard(const QByteArray &given)
{
    const QString text = QString::fromLatin1(given);
    static const QRegularExpression kShard(QStringLiteral("^([0-9]{1,9})/([0-9]{1,9})$"));
    const QRegularExpressionMatch match = kShard.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int k = match.captured(1).toInt();
    const int n = match.captured(2).toInt();
    if (k < 1 || k > n)
        return std::nullopt;
    return std::pair{k, n};
}
