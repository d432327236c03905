/*
 * Turns raw argument bytes into a checked command: one pass sorts options from operands, then
 * either the batch settings are filled or the operands become a single request. Arguments stay
 * bytes until a name or a number is needed, so messages can show exactly what was given. Small
 * parsers answer wrong input with an empty result or false, and their callers turn that into a
 * UsageError, which parseExtractArgumentBytes() catches and stores in the command. Job-list lines
 * come in through takeLineOptions(), which shares the perspective options and their checks with
 * the command line.
 */
#include "cli/arguments.h"

#include "source/picture_loader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {

struct ModeName {
    const char *name;
    CaptureMode mode;
};
// One table serves both directions: captureModeNamed() searches it by name, modeName() by mode. A
// mode without a row here could not be chosen and would appear as "?" in messages.
constexpr std::array<ModeName, 4> kModeNames{{
    {"free", CaptureMode::FreeQuadMode},
    {"parallel", CaptureMode::ParallelQuadMode},
    {"rect", CaptureMode::RectMode},
    {"vertical", CaptureMode::VerticalQuadMode},
}};

const char *modeName(CaptureMode mode)
{
    for (const ModeName &m : kModeNames)
        if (m.mode == mode)
            return m.name;
    return "?";
}

// A decimal signed 32-bit integer and nothing else: no blanks, no sign but
// a leading "-", no value out of range.
bool parseCoordinate(const QByteArray &bytes, std::int32_t &value)
{
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    if (begin == end)
        return false;
    const auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    // from_chars stops at the first character it cannot use, so the end must be reached as well:
    // "12px" is refused although `value` already holds 12. "2147483648" fails with an error code
    // instead.
    return ec == std::errc() && ptr == end;
}

// A decimal coordinate (a perspective corner) within the 32-bit range.
bool parseExactCoordinate(const QByteArray &bytes, double &value)
{
    constexpr double kLow = -2147483648.0, kHigh = 2147483647.0;
    const std::optional<double> v = parseDecimal(bytes);
    // The limits are those of a 32-bit integer, because requestFromOperands() also rounds each
    // accepted corner to one. `value` is left alone when the text is refused.
    if (!v || *v < kLow || *v > kHigh)
        return false;
    value = *v;
    return true;
}

// "-5" is a coordinate, not an option.
bool looksLikeOption(const QByteArray &argument)
{
    // The size test makes a lone "-" an operand. Just the second character is examined, so "-5x"
    // passes as an operand too and is left to the operand checks. The cast is needed because
    // isdigit() is undefined for negative char values.
    return argument.size() > 1 && argument.front() == '-' && !std::isdigit(static_cast<unsigned char>(argument.at(1)));
}

// The value of the option `name` at arguments[i], given as "NAME VALUE" (i
// then steps over the value) or "NAME=VALUE". Empty when arguments[i] is not
// that option; a UsageError when its value is missing.
std::optional<QByteArray> takeOptionValue(const QList<QByteArray> &arguments, qsizetype &i, const char *name)
{
    const QByteArray &arg = arguments.at(i);
    const QByteArrayView option(name);
    if (arg == option) {
        if (i + 1 >= arguments.size())
            throw UsageError(QStringLiteral("option '%1' needs a value").arg(QLatin1String(name)));
        // Whatever follows is the value, even if it looks like an option: "--mode --jobs" gives
        // "--jobs" as the mode name. Moving `i` here keeps the caller's loop from reading the
        // value again as an argument.
        return arguments.at(++i);
    }
    // Requiring "=" right after the name keeps longer options apart: "--modes=x" is not "--mode".
    // "--mode=" does match and yields an empty value, which differs from the empty optional that
    // means another option.
    if (arg.startsWith(option) && arg.size() > option.size() && arg.at(option.size()) == '=')
        return arg.mid(option.size() + 1);
    return std::nullopt;
}

// Takes the job-list option at arguments[i] (and its value) into `options`.
// False when arguments[i] is none of them; a UsageError when its value is
// wrong.
bool takeBatchOption(const QList<QByteArray> &arguments, qsizetype &i, BatchOptions &options)
{
    const QByteArray &arg = arguments.at(i);
    struct Flag {
        const char *name;
        bool BatchOptions::*field;
    };
    // Each row ties a spelling to the member it switches on, so a further plain switch needs a row
    // and no new branch.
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
    if (const std::optional<QByteArray> list = takeOptionValue(arguments, i, "--jobs")) {
        // An empty name must be refused here, since commandOf() takes an empty jobList to mean
        // that --jobs was not given.
        if (list->isEmpty())
            throw UsageError(QStringLiteral("option '--jobs' needs a file name (- for standard input)"));
        if (!fileNameFromBytes(*list, options.jobList))
            throw UsageError(QStringLiteral("job list file name '%1' is not valid UTF-8, the file-name encoding; "
                                            "rename the file or give another name")
                                 .arg(shownBytes(*list)));
        return true;
    }
    if (const std::optional<QByteArray> shard = takeOptionValue(arguments, i, "--shard")) {
        const std::optional<std::pair<int, int>> parsed = parseShard(*shard);
        if (!parsed)
            throw UsageError(QStringLiteral("shard '%1' is not K/N with 1 <= K <= N <= %2")
                                 .arg(shownBytes(*shard))
                                 .arg(kMaxShardCount));
        options.shardIndex = parsed->first;
        options.shardCount = parsed->second;
        return true;
    }
    if (const std::optional<QByteArray> memory = takeOptionValue(arguments, i, "--memory")) {
        options.memoryBudget = parseMemorySize(*memory);
        if (!options.memoryBudget)
            throw UsageError(
                QStringLiteral("memory size '%1' is not a size such as 512M or 2G").arg(shownBytes(*memory)));
        return true;
    }
    return false;
}

// Takes the perspective option at arguments[i] (and its value) into
// `choice`. False when arguments[i] is none of them; a UsageError when its
// value is wrong.
bool takePerspectiveArgument(const QList<QByteArray> &arguments, qsizetype &i, PerspectiveChoice &choice)
{
    // This is a switch without a value, so it is compared whole; "--perspective=1" matches nothing
    // here and ends as an unknown option.
    if (arguments.at(i) == "--perspective") {
        choice.perspective = true;
        return true;
    }
    for (const char *name : kPerspectiveValueOptions)
        if (const std::optional<QByteArray> value = takeOptionValue(arguments, i, name)) {
            // Giving a value does not turn perspective on. The choice merely records that one was
            // given, and checkPerspectiveChoice() later refuses values without the switch.
            setPerspectiveValue(choice, name, *value);
            return true;
        }
    return false;
}

// The command the arguments give; a UsageError for wrong ones.
ExtractCommand commandOf(const QList<QByteArray> &arguments)
{
    ExtractCommand command;
    command.action = ExtractAction::Extract;
    QList<QByteArray> positional;
    bool optionsEnded = false;
    bool modeGiven = false;
    bool batch = false;
    int pngLevel = kDefaultPngLevel;
    PerspectiveChoice perspective;
    bool autoOrient = true;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &arg = arguments.at(i);
        // Operands are collected wherever they stand, so options may come before, between or after
        // them.
        if (optionsEnded || !looksLikeOption(arg)) {
            positional.append(arg);
            continue;
        }
        if (arg == "--") {
            // Everything after this is an operand, which lets a file name begin with "-".
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            // Help and version return as soon as they are met, in a fresh command free of earlier
            // options. A wrong option before them still throws first; arguments after them are not
            // read.
            ExtractCommand help;
            help.action = ExtractAction::Help;
            return help;
        } else if (arg == "--version") {
            ExtractCommand version;
            version.action = ExtractAction::Version;
            return version;
        } else if (const std::optional<QByteArray> value = takeOptionValue(arguments, i, "--mode")) {
            command.request.mode = captureModeNamed(*value);
            // A mode that was given may equal the default, so the value alone cannot tell whether
            // --mode was used. The batch check below needs to know.
            modeGiven = true;
        } else if (const std::optional<QByteArray> value = takeOptionValue(arguments, i, "--png-level")) {
            const std::optional<int> level = parsePngLevel(*value);
            if (!level)
                throw UsageError(QStringLiteral("PNG level '%1' is not a whole number from %2 to %3")
                                     .arg(shownBytes(*value))
                                     .arg(kMinPngLevel)
                                     .arg(kMaxPngLevel));
            pngLevel = *level;
        } else if (arg == "--no-auto-orient") {
            autoOrient = false;
        } else if (takePerspectiveArgument(arguments, i, perspective)) {
        } else if (takeBatchOption(arguments, i, command.batch)) {
            // Any job-list option selects batch handling, even "--quiet" alone, so that using one
            // without --jobs is reported below instead of being ignored.
            batch = true;
        } else {
            throw UsageError(QStringLiteral("unknown option '%1'").arg(shownBytes(arg)));
        }
    }

    if (batch) {
        if (command.batch.jobList.isEmpty())
            throw UsageError(QStringLiteral("the job list options need '--jobs FILE'"));
        if (modeGiven)
            throw UsageError(QStringLiteral("with --jobs each line gives its own MODE; '--mode' is not taken"));
        if (!positional.isEmpty())
            throw UsageError(QStringLiteral("with --jobs the jobs come from the list; unexpected argument '%1'")
                                 .arg(shownBytes(positional.front())));
        command.action = ExtractAction::Batch;
        command.batch.pngLevel = pngLevel;
        // The choice is handed on without checkPerspectiveChoice(), because it may be incomplete
        // as yet: takeLineOptions() can start from a --size given here and add the --perspective
        // found on a line.
        command.batch.perspective = perspective;
        command.batch.autoOrient = autoOrient;
        return command;
    }
    // This has to run before forJob(), which returns nothing while the switch is off; values given
    // without --perspective would otherwise vanish without a message.
    checkPerspectiveChoice(perspective);
    command.request = requestFromOperands(command.request.mode, positional, pngLevel, perspective.forJob());
    // requestFromOperands() returns a new request that replaces the old one, so a setting it does
    // not take as a parameter must be assigned afterwards.
    command.request.autoOrient = autoOrient;
    return command;
}

} // namespace

QString shownBytes(const QByteArray &bytes)
{
    QString shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Printable ASCII is shown as it is and other bytes as two hex digits: a newline becomes
        // \x0a. The backslash is escaped too (\x5c), so a literal "\x0a" in the input cannot be
        // mistaken for an escaped byte.
        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            shown += QLatin1Char(c);
        else
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return shown;
}

bool fileNameFromBytes(const QByteArray &bytes, QString &name)
{
    // Decoding may replace bytes that are invalid in the encoding, which would name a different
    // file. Encoding the result again and comparing reveals that. `name` is overwritten even when
    // the answer is false.
    name = QFile::decodeName(bytes);
    return QFile::encodeName(name) == bytes;
}

CaptureMode captureModeNamed(const QByteArray &name)
{
    // The comparison is exact, case included: "Rect" is refused.
    for (const ModeName &m : kModeNames)
        if (name == m.name)
            return m.mode;
    throw UsageError(QStringLiteral("unknown mode '%1' (use free, parallel, rect or vertical)").arg(shownBytes(name)));
}

std::optional<OutputFormat> outputFormatOf(const QString &output)
{
    // The dot is looked for in the last path component alone, so "out.d/result" counts as a name
    // without an extension and takes a bitmap.
    const QString extension = pictureExtension(output);
    // A name without an extension (/dev/null, a pipe, a plain name) takes a
    // bitmap, as every name did before PNG was written.
    if (!QFileInfo(output).fileName().contains(QLatin1Char('.')))
        return OutputFormat::Bmp;
    if (extension.compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0)
        return OutputFormat::Bmp;
    if (extension.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0)
        return OutputFormat::Png;
    return std::nullopt;
}

ExtractRequest requestFromOperands(CaptureMode mode, const QList<QByteArray> &operands, int pngLevel,
                                   const std::optional<PerspectiveOptions> &perspective)
{
    const int points = pressCount(mode);
    // The operands are the source, the output, then x and y for each point; four points would need
    // 2 + 2 * 4 = 10. The exact count is what keeps the indexing below within the list.
    if (operands.size() != 2 + 2 * points)
        throw UsageError(QStringLiteral("mode %1 takes SOURCE, OUTPUT and %2 points (%3 coordinates), got %4 arguments")
                             .arg(QLatin1String(modeName(mode)))
                             .arg(points)
                             .arg(2 * points)
                             .arg(operands.size()));

    ExtractRequest request;
    request.mode = mode;
    request.pngLevel = pngLevel;
    const char *const roles[] = {"SOURCE", "OUTPUT"};
    QString *const names[] = {&request.source, &request.output};
    for (int n = 0; n < 2; ++n)
        if (!fileNameFromBytes(operands.at(n), *names[n]))
            throw UsageError(QStringLiteral("%1 file name '%2' is not valid UTF-8, the file-name encoding; "
                                            "rename the file or give another name")
                                 .arg(QLatin1String(roles[n]), shownBytes(operands.at(n))));
    const std::optional<OutputFormat> format = outputFormatOf(request.output);
    if (!format)
        throw UsageError(
            QStringLiteral("OUTPUT '%1' must end in .bmp or .png (the formats written)").arg(shownBytes(operands.at(1))));
    request.format = *format;
    request.perspective = perspective;
    // `perspective` in the loop conditions lets just one of the two loops run: this one reads
    // decimal corners, the next one integers.
    for (int p = 0; p < points && perspective; ++p) {
        QuadPointF exact;
        for (int axis = 0; axis < 2; ++axis) {
            // Point p has its x at 2 + 2p and its y right after it: for p = 1 these are operands 4
            // and 5.
            const QByteArray &text = operands.at(2 + 2 * p + axis);
            double value = 0;
            if (!parseExactCoordinate(text, value))
                throw UsageError(
                    QStringLiteral("coordinate '%1' is not a decimal number in the 32-bit range").arg(shownBytes(text)));
            (axis == 0 ? exact.X : exact.Y) = value;
        }
        request.exactPresses.push_back(exact);
        // Both lists grow together, so an index means the same corner in each. With the default
        // rounding mode, halves go to the even neighbour: 10.6 becomes 11, 2.5 becomes 2.
        request.presses.push_back({std::int32_t(std::nearbyint(exact.X)), std::int32_t(std::nearbyint(exact.Y))});
    }
    // Without perspective exactPresses stays empty, and a fraction such as "10.5" is an error
    // instead of being rounded.
    for (int p = 0; p < points && !perspective; ++p) {
        CornerPoint point;
        for (int axis = 0; axis < 2; ++axis) {
            const QByteArray &text = operands.at(2 + 2 * p + axis);
            std::int32_t value = 0;
            if (!parseCoordinate(text, value))
                throw UsageError(QStringLiteral("coordinate '%1' is not a 32-bit integer").arg(shownBytes(text)));
            (axis == 0 ? point.X : point.Y) = value;
        }
        request.presses.push_back(point);
    }
    return request;
}

std::optional<PerspectiveOptions> PerspectiveChoice::forJob() const
{
    // An empty result is how a request says that perspective is off; option values collected
    // without the switch are held back.
    if (!perspective)
        return std::nullopt;
    return options;
}

void setPerspectiveValue(PerspectiveChoice &choice, const char *name, const QByteArray &value)
{
    // The returned text is the problem, and an empty optional means the value was taken. The
    // option's name is put in front so that the message says which one was wrong.
    if (const std::optional<QString> wrong = setPerspectiveOption(choice.options, name, value))
        throw UsageError(QStringLiteral("%1: %2").arg(QLatin1String(name), *wrong));
    // Kept as a separate flag because a value equal to its default would leave no trace in
    // `options`.
    choice.valuesGiven = true;
}

void takeLineOptions(std::vector<QByteArray> &fields, PerspectiveChoice &choice)
{
    std::size_t first = fields.size();
    // Walks back over the trailing fields that begin with "--": seven operands and two options
    // take `first` from 9 to 7. The first field is not considered an option, and one standing
    // between operands stays among them.
    while (first > 1 && fields[first - 1].startsWith("--"))
        --first;
    // Work goes on in a copy, and `fields` is cut at the very end, so a line that throws leaves
    // both arguments as they were.
    PerspectiveChoice line = choice;
    // The inherited values stay in `options` but must not count as given on this line; otherwise a
    // line without --perspective would be refused because of values it never mentioned.
    line.valuesGiven = false;
    for (std::size_t f = first; f < fields.size(); ++f) {
        const QByteArray &field = fields[f];
        if (field == "--perspective") {
            line.perspective = true;
            continue;
        }
        // The first "=" divides the field, so "--dpi=300" gives the name "--dpi" and the value
        // "300", and a value may contain a further "=".
        const qsizetype equals = field.indexOf('=');
        const QByteArray name = equals < 0 ? field : field.left(equals);
        const char *option = nullptr;
        for (const char *known : kPerspectiveValueOptions)
            if (name == known)
                option = known;
        if (!option)
            throw UsageError(QStringLiteral("unknown option '%1' (a line may end with --perspective, --size=, "
                                            "--aspect=, --filter=, --focal= and --dpi=)")
                                 .arg(shownBytes(field)));
        // Unlike on the command line, the next field is not taken as the value, so the "=" form is
        // required here.
        if (equals < 0)
            throw UsageError(QStringLiteral("option '%1' needs a value, as '%1=VALUE'").arg(shownBytes(name)));
        setPerspectiveValue(line, option, field.mid(equals + 1));
    }
    checkPerspectiveChoice(line);
    // Just the operands remain, as requestFromOperands() counts everything it is given.
    fields.resize(first);
    choice = line;
}

void checkPerspectiveChoice(const PerspectiveChoice &choice)
{
    if (choice.valuesGiven && !choice.perspective)
        throw UsageError(QStringLiteral("--filter, --aspect, --focal, --size and --dpi go with '--perspective'"));
    // The options are checked as a set once they have all been taken, so the order in which they
    // were given does not matter.
    if (choice.perspective)
        if (const std::optional<QString> problem = perspectiveOptionsProblem(choice.options))
            throw UsageError(*problem);
}

ExtractCommand parseExtractArgumentBytes(const QList<QByteArray> &arguments)
{
    try {
        return commandOf(arguments);
    } catch (const UsageError &error) {
        // Kept in the command: runExtractCommand() says it, as it says every error.
        ExtractCommand wrong;
        // A fresh command is returned, so nothing from the arguments read before the error reaches
        // the caller.
        wrong.action = ExtractAction::UsageError;
        wrong.usageError = error.message();
        return wrong;
    }
}

ExtractCommand parseExtractArguments(const QStringList &arguments)
{
    QList<QByteArray> bytes;
    bytes.reserve(arguments.size());
    // encodeName() is the counterpart of the decoding in fileNameFromBytes(), so both entry points
    // feed the same parser and file names come back as they were.
    for (const QString &argument : arguments)
        bytes.append(QFile::encodeName(argument));
    return parseExtractArgumentBytes(bytes);
}

std::optional<int> parsePngLevel(const QByteArray &text)
{
    // Exactly one digit is taken, so "05" and "-1" already fail on their length.
    if (text.size() != 1 || text.at(0) < '0' || text.at(0) > '9')
        return std::nullopt;
    return text.at(0) - '0';
}

std::optional<std::uint64_t> parseMemorySize(const QByteArray &given)
{
    const QString text = QString::fromLatin1(given);
    // A whole or decimal number, a unit letter and an optional "B" or "iB". The ending changes
    // nothing: "512M", "512MB" and "512MiB" are the same size, counted in powers of 1024.
    static const QRegularExpression kSize(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)([KMGT]?)(?:i?B)?$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kSize.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toUpper();
    // The unit's place in "KMGT" gives the power of two: for "1.5G" the index is 2 and the shift
    // 30, making 1610612736 bytes. The unit was put in upper case above because this search minds
    // case.
    const int shift = unit.isEmpty() ? 0 : 10 * (1 + int(QStringLiteral("KMGT").indexOf(unit)));
    const long double bytes = std::ldexp((long double)match.captured(1).toDouble(), shift);
    // "0" and "0.5" are less than one byte and refused. The upper limit keeps the conversion to 64
    // bits below in range; that conversion drops any fraction of a byte.
    if (!(bytes >= 1) || bytes > std::ldexp(1.0L, 63))
        return std::nullopt;
    return std::uint64_t(bytes);
}

std::optional<std::pair<int, int>> parseShard(const QByteArray &given)
{
    // K and N are plain decimal numbers: no sign, no blanks, no leading "+".
    const auto number = [](QByteArrayView digits) -> std::optional<int> {
        // from_chars would accept a leading "-", so each character is tested first. A run of
        // digits too long for an int passes this test and is caught by the error code below.
        if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        int value = 0;
        const auto [end, error] = std::from_chars(digits.begin(), digits.end(), value);
        if (error != std::errc() || end != digits.end() || value > kMaxShardCount)
            return std::nullopt;
        return value;
    };
    // The first slash divides the text; in "1/2/3" the second part is "2/3", which fails the digit
    // test.
    const qsizetype slash = given.indexOf('/');
    if (slash < 0)
        return std::nullopt;
    const std::optional<int> k = number(QByteArrayView(given).first(slash));
    const std::optional<int> n = number(QByteArrayView(given).sliced(slash + 1));
    // "1/4" and "4/4" pass, "0/4" and "5/4" do not. N needs no lower limit of its own, since it is
    // at least K and K is at least 1.
    if (!k || !n || *k < 1 || *k > *n)
        return std::nullopt;
    return std::pair{*k, *n};
}
