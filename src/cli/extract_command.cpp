#include "cli/extract_command.h"

#include "cli/batch_command.h"
#include "core/bitmap.h"
#include "core/failure.h"
#include "core/message_text.h"
#include "core/program_info.h"
#include "extract/bmp_writer.h"
#include "extract/extract_texture.h"
#include "source/picture_loader.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <new>
#include <ostream>

namespace {

constexpr const char *kProgramName = "flatora-extract";
constexpr const char *kUsageLine =
    "Usage: flatora-extract [--mode free|parallel|rect|vertical] [--png-level N] SOURCE OUTPUT.bmp|.png X1 Y1 X2 Y2 [X3 Y3 [X4 Y4]]\n"
    "       flatora-extract --jobs FILE|- [--json] [--ordered] [--fail-fast] [--quiet] [--shard K/N] [--memory SIZE] [--png-level N]\n";

constexpr const char *kHelpText =
    "Lifts the quadrilateral marked by the given points out of the picture SOURCE\n"
    "into an upright texture and writes it to OUTPUT: a 24-bit Windows bitmap\n"
    "when its name ends in .bmp or has no extension, a 24-bit PNG when it ends\n"
    "in .png.\n"
    "\n"
    "SOURCE is read by its extension: bmp, jpg, jpeg, ico, wmf or emf.\n"
    "The points are pixel positions on SOURCE (origin at the top-left pixel,\n"
    "Y downwards), taken as the capture modes of the window take them:\n"
    "  free      4 points: upper-left, upper-right, lower-right, lower-left\n"
    "  parallel  3 points: upper-left, upper-right, lower-right; the lower-left\n"
    "            corner completes the parallelogram\n"
    "  rect      2 points: upper-left and lower-right of an upright rectangle\n"
    "  vertical  3 points: upper-left, upper-right, and a point whose Y is that\n"
    "            of the lower-right corner (its X is the upper-right's); the\n"
    "            left and right sides are upright\n"
    "\n"
    "Options:\n"
    "  --mode MODE      how the points are taken (default: free)\n"
    "  --png-level N    PNG compression, 0 (none) to 9 (smallest; default 6)\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "With --jobs FILE (- for standard input) it runs one extraction per line of\n"
    "FILE, \"MODE SOURCE OUTPUT X1 Y1 ...\", several at once within a memory budget:\n"
    "  --json           print each result as a JSON object\n"
    "  --ordered        print the results in the list's order\n"
    "  --fail-fast      start no further job after a failure\n"
    "  --quiet          show no progress line on a terminal\n"
    "  --shard K/N      run only the lines whose number modulo N is K-1\n"
    "  --memory SIZE    memory budget, such as 512M or 2G (default: half the\n"
    "                   physical memory or the cgroup limit, whichever is smaller)\n"
    "\n"
    "On success prints one line, \"columns C rows R\": the columns swept and the\n"
    "rows the window would keep for the zoom (the samples of the last column\n"
    "minus 2).\n"
    "\n"
    "Exit status: 0 on success, 1 when the extraction (or any job) fails (the\n"
    "message goes to standard error and no file is written) or standard output\n"
    "cannot be written, 2 for wrong arguments (also a file name that is not\n"
    "valid UTF-8) or a malformed job list.\n";

struct ModeName {
    const char *name;
    CaptureMode mode;
};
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

ExtractCommand usageError(const QString &what)
{
    ExtractCommand command;
    command.action = ExtractAction::UsageError;
    command.usageError = what;
    return command;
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
    return ec == std::errc() && ptr == end;
}

// "-5" is a coordinate, not an option.
bool looksLikeOption(const QByteArray &argument)
{
    return argument.size() > 1 && argument.front() == '-' && !std::isdigit(static_cast<unsigned char>(argument.at(1)));
}


QString modeOperandsError(CaptureMode mode, qsizetype got)
{
    const int points = pressCount(mode);
    return QStringLiteral("mode %1 takes SOURCE, OUTPUT and %2 points (%3 coordinates), got %4 arguments")
        .arg(QLatin1String(modeName(mode)))
        .arg(points)
        .arg(2 * points)
        .arg(got);
}

void saveTexture(const ExtractRequest &request, const Bitmap &texture)
{
    switch (request.format) {
    case OutputFormat::Bmp:
        saveBitmapFile(request.output, texture);
        return;
    case OutputFormat::Png:
        savePngFile(request.output, texture, request.pngLevel);
        return;
    }
}

} // namespace

QString shownBytes(const QByteArray &bytes)
{
    QString shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            shown += QLatin1Char(c);
        else
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return shown;
}

bool fileNameFromBytes(const QByteArray &bytes, QString &name)
{
    name = QFile::decodeName(bytes);
    return QFile::encodeName(name) == bytes;
}

bool outputWritten(std::ostream &out, std::ostream &err)
{
    out.flush();
    if (out)
        return true;
    const int error = errno;
    err << kProgramName << ": write error";
    if (error != 0)
        err << ": " << std::strerror(error);
    err << '\n';
    err.flush();
    return false;
}

std::optional<CaptureMode> captureModeNamed(const QByteArray &name)
{
    for (const ModeName &m : kModeNames)
        if (name == m.name)
            return m.mode;
    return std::nullopt;
}

std::optional<OutputFormat> outputFormatOf(const QString &output)
{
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

std::variant<ExtractRequest, QString> requestFromOperands(CaptureMode mode, const QList<QByteArray> &operands,
                                                          int pngLevel)
{
    const int points = pressCount(mode);
    if (operands.size() != 2 + 2 * points)
        return modeOperandsError(mode, operands.size());

    ExtractRequest request;
    request.mode = mode;
    request.pngLevel = pngLevel;
    const char *const roles[] = {"SOURCE", "OUTPUT"};
    QString *const names[] = {&request.source, &request.output};
    for (int n = 0; n < 2; ++n)
        if (!fileNameFromBytes(operands.at(n), *names[n]))
            return QStringLiteral("%1 file name '%2' is not valid UTF-8, the file-name encoding; "
                                  "rename the file or give another name")
                .arg(QLatin1String(roles[n]), shownBytes(operands.at(n)));
    const std::optional<OutputFormat> format = outputFormatOf(request.output);
    if (!format)
        return QStringLiteral("OUTPUT '%1' must end in .bmp or .png (the formats written)").arg(shownBytes(operands.at(1)));
    request.format = *format;
    for (int p = 0; p < points; ++p) {
        CornerPoint point;
        for (int axis = 0; axis < 2; ++axis) {
            const QByteArray &text = operands.at(2 + 2 * p + axis);
            std::int32_t value = 0;
            if (!parseCoordinate(text, value))
                return QStringLiteral("coordinate '%1' is not a 32-bit integer").arg(shownBytes(text));
            (axis == 0 ? point.X : point.Y) = value;
        }
        request.presses.push_back(point);
    }
    return request;
}

ExtractCommand parseExtractArgumentBytes(const QList<QByteArray> &arguments)
{
    ExtractCommand command;
    command.action = ExtractAction::Extract;
    QList<QByteArray> positional;
    bool optionsEnded = false;
    bool modeGiven = false;
    bool batch = false;
    int pngLevel = kDefaultPngLevel;
    QString error; // a wrong option value

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &arg = arguments.at(i);
        if (optionsEnded || !looksLikeOption(arg)) {
            positional.append(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            ExtractCommand help;
            help.action = ExtractAction::Help;
            return help;
        } else if (arg == "--version") {
            ExtractCommand version;
            version.action = ExtractAction::Version;
            return version;
        } else if (const std::optional<QByteArray> value = takeOptionValue(arguments, i, "--mode", error)) {
            const std::optional<CaptureMode> mode = captureModeNamed(*value);
            if (!mode)
                return usageError(
                    QStringLiteral("unknown mode '%1' (use free, parallel, rect or vertical)").arg(shownBytes(*value)));
            command.request.mode = *mode;
            modeGiven = true;
        } else if (const std::optional<QByteArray> value = takeOptionValue(arguments, i, "--png-level", error)) {
            const std::optional<int> level = parsePngLevel(*value);
            if (!level)
                return usageError(QStringLiteral("PNG level '%1' is not a whole number from %2 to %3")
                                      .arg(shownBytes(*value))
                                      .arg(kMinPngLevel)
                                      .arg(kMaxPngLevel));
            pngLevel = *level;
        } else if (error.isEmpty() && takeBatchOption(arguments, i, command.batch, error)) {
            batch = true;
        } else {
            return usageError(error.isEmpty() ? QStringLiteral("unknown option '%1'").arg(shownBytes(arg)) : error);
        }
        if (!error.isEmpty())
            return usageError(error);
    }

    if (batch) {
        if (command.batch.jobList.isEmpty())
            return usageError(QStringLiteral("the job list options need '--jobs FILE'"));
        if (modeGiven)
            return usageError(QStringLiteral("with --jobs each line gives its own MODE; '--mode' is not taken"));
        if (!positional.isEmpty())
            return usageError(QStringLiteral("with --jobs the jobs come from the list; unexpected argument '%1'")
                                  .arg(shownBytes(positional.front())));
        command.action = ExtractAction::Batch;
        command.batch.pngLevel = pngLevel;
        return command;
    }

    std::variant<ExtractRequest, QString> request = requestFromOperands(command.request.mode, positional, pngLevel);
    if (QString *wrong = std::get_if<QString>(&request))
        return usageError(*wrong);
    command.request = std::get<ExtractRequest>(std::move(request));
    return command;
}

ExtractCommand parseExtractArguments(const QStringList &arguments)
{
    QList<QByteArray> bytes;
    bytes.reserve(arguments.size());
    for (const QString &argument : arguments)
        bytes.append(QFile::encodeName(argument));
    return parseExtractArgumentBytes(bytes);
}

ExtractSummary runExtraction(const ExtractRequest &request, int threads)
{
    const std::unique_ptr<Picture> picture = loadPicture(request.source);
    const Quad corners = cornersFromPresses(request.mode, request.presses);
    ExtractOptions options;
    options.threads = threads;
    Bitmap texture;
    const ResampleCounts counts = extractTexture(*picture, corners, options, texture);

    saveTexture(request, texture);

    ExtractSummary summary;
    summary.ResultColumns = counts.columns;
    summary.ResultRows = counts.rows - 2; // minus 2, as the window keeps it
    return summary;
}

ExtractOutcome attemptExtraction(const ExtractRequest &request, int threads)
{
    // The same messages as the window's handler guard shows.
    ExtractOutcome outcome;
    QString message;
    try {
        outcome.summary = runExtraction(request, threads);
        return outcome;
    } catch (const Failure &failure) {
        message = failure.message();
    } catch (const std::bad_alloc &) {
        message = QStringLiteral("Out of memory");
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    }
    outcome.message = messageDisplayText(message);
    return outcome;
}

int runExtractCommand(const ExtractCommand &command, std::ostream &out, std::ostream &err)
{
    switch (command.action) {
    case ExtractAction::Help:
        errno = 0;
        out << kUsageLine << kHelpText;
        return outputWritten(out, err) ? kExitSuccess : kExitFailure;
    case ExtractAction::Version:
        errno = 0;
        out << versionText(kProgramName);
        return outputWritten(out, err) ? kExitSuccess : kExitFailure;
    case ExtractAction::UsageError:
        err << kProgramName << ": " << command.usageError.toStdString() << '\n'
            << kUsageLine << "Try 'flatora-extract --help' for more information.\n";
        err.flush();
        return kExitUsage;
    case ExtractAction::Batch:
        return runBatchCommand(command.batch, out, err);
    case ExtractAction::Extract:
        break;
    }

    const ExtractOutcome outcome = attemptExtraction(command.request);
    if (outcome.summary) {
        errno = 0;
        out << "columns " << outcome.summary->ResultColumns << " rows " << outcome.summary->ResultRows << '\n';
        return outputWritten(out, err) ? kExitSuccess : kExitFailure;
    }
    err << outcome.message.toStdString() << '\n';
    err.flush();
    return kExitFailure;
}

int runExtractCommand(const QStringList &arguments, std::ostream &out, std::ostream &err)
{
    return runExtractCommand(parseExtractArguments(arguments), out, err);
}
