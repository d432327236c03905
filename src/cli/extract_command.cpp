#include "cli/extract_command.h"

#include "app/core/bitmap.h"
#include "app/core/failure.h"
#include "app/core/message_text.h"
#include "extract/bmp_writer.h"
#include "extract/resample_quad.h"
#include "source/picture_loader.h"

#include <QByteArray>

#include <array>
#include <charconv>
#include <exception>
#include <new>
#include <ostream>

#ifndef FLATORA_VERSION
#error "FLATORA_VERSION must name the project version"
#endif

namespace {

constexpr const char *kProgramName = "flatora-extract";
constexpr const char *kUsageLine =
    "Usage: flatora-extract [--mode free|parallel|rect|vertical] SOURCE OUTPUT.bmp X1 Y1 X2 Y2 [X3 Y3 [X4 Y4]]\n";

constexpr const char *kHelpText =
    "Lifts the quadrilateral marked by the given points out of the picture SOURCE\n"
    "into an upright texture and writes it to OUTPUT as a 24-bit Windows bitmap.\n"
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
    "  --mode MODE  how the points are taken (default: free)\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "On success prints one line, \"columns C rows R\": the columns swept and the\n"
    "rows the window would keep for the zoom (the samples of the last column\n"
    "minus 2).\n"
    "\n"
    "Exit status: 0 on success, 1 when the extraction fails (the message goes\n"
    "to standard error and no file is written), 2 for wrong arguments.\n";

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
bool parseCoordinate(const QString &text, std::int32_t &value)
{
    const QByteArray bytes = text.toUtf8();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    if (begin == end)
        return false;
    const auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    return ec == std::errc() && ptr == end;
}

// "-5" is a coordinate, not an option.
bool looksLikeOption(const QString &argument)
{
    return argument.size() > 1 && argument.front() == QLatin1Char('-') && !argument.at(1).isDigit();
}

// The picture drawn onto a white bitmap of its own size, as a first load
// makes the window's source copy. A bitmap picture is opaque and covers that
// bitmap exactly, so the drawing gives back its own pixels: they are taken
// as they are, which spares a second full-size bitmap and its copy.
Bitmap drawnOntoWhite(Picture &picture)
{
    if (Bitmap *pixels = picture.surface();
        pixels && pixels->width() == picture.width() && pixels->height() == picture.height())
        return std::move(*pixels);
    Bitmap target(picture.width(), picture.height());
    picture.drawOnto(target);
    return target;
}

} // namespace

ExtractCommand parseExtractArguments(const QStringList &arguments)
{
    ExtractCommand command;
    command.action = ExtractAction::Extract;
    QStringList positional;
    bool optionsEnded = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (optionsEnded || !looksLikeOption(arg)) {
            positional.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            ExtractCommand help;
            help.action = ExtractAction::Help;
            return help;
        } else if (arg == QLatin1String("--version")) {
            ExtractCommand version;
            version.action = ExtractAction::Version;
            return version;
        } else if (arg == QLatin1String("--mode") || arg.startsWith(QLatin1String("--mode="))) {
            QString value;
            if (arg == QLatin1String("--mode")) {
                if (i + 1 >= arguments.size())
                    return usageError(QStringLiteral("option '--mode' needs a value"));
                value = arguments.at(++i);
            } else {
                value = arg.mid(7);
            }
            bool known = false;
            for (const ModeName &m : kModeNames) {
                if (value == QLatin1String(m.name)) {
                    command.request.mode = m.mode;
                    known = true;
                }
            }
            if (!known)
                return usageError(QStringLiteral("unknown mode '%1' (use free, parallel, rect or vertical)").arg(value));
        } else {
            return usageError(QStringLiteral("unknown option '%1'").arg(arg));
        }
    }

    const int points = pressCount(command.request.mode);
    const qsizetype coordinates = positional.size() - 2;
    if (positional.size() < 2 || coordinates != 2 * points)
        return usageError(QStringLiteral("mode %1 takes SOURCE, OUTPUT and %2 points (%3 coordinates), got %4 arguments")
                              .arg(QLatin1String(modeName(command.request.mode)))
                              .arg(points)
                              .arg(2 * points)
                              .arg(positional.size()));

    command.request.source = positional.at(0);
    command.request.output = positional.at(1);
    for (int p = 0; p < points; ++p) {
        CornerPoint point;
        for (int axis = 0; axis < 2; ++axis) {
            const QString &text = positional.at(2 + 2 * p + axis);
            std::int32_t value = 0;
            if (!parseCoordinate(text, value))
                return usageError(QStringLiteral("coordinate '%1' is not a 32-bit integer").arg(text));
            (axis == 0 ? point.X : point.Y) = value;
        }
        command.request.presses.push_back(point);
    }
    return command;
}

ExtractSummary runExtraction(const ExtractRequest &request)
{
    const std::unique_ptr<Picture> picture = loadPicture(request.source);
    const Bitmap source = drawnOntoWhite(*picture);

    const Quad corners = cornersFromPresses(request.mode, request.presses);
    Bitmap texture;
    const ResampleCounts counts = ResampleQuad(corners, source, texture);

    saveBitmapFile(request.output, texture);

    ExtractSummary summary;
    summary.ResultColumns = counts.columns;
    summary.ResultRows = counts.rows - 2; // minus 2, as the window keeps it
    return summary;
}

int runExtractCommand(const ExtractCommand &command, std::ostream &out, std::ostream &err)
{
    switch (command.action) {
    case ExtractAction::Help:
        out << kUsageLine << kHelpText;
        out.flush();
        return kExitSuccess;
    case ExtractAction::Version:
        out << kProgramName << ' ' << FLATORA_VERSION << '\n';
        out.flush();
        return kExitSuccess;
    case ExtractAction::UsageError:
        err << kProgramName << ": " << command.usageError.toStdString() << '\n'
            << kUsageLine << "Try 'flatora-extract --help' for more information.\n";
        err.flush();
        return kExitUsage;
    case ExtractAction::Extract:
        break;
    }

    // The same messages as the window's handler guard shows.
    QString message;
    try {
        const ExtractSummary summary = runExtraction(command.request);
        out << "columns " << summary.ResultColumns << " rows " << summary.ResultRows << '\n';
        out.flush();
        return kExitSuccess;
    } catch (const Failure &failure) {
        message = failure.message();
    } catch (const std::bad_alloc &) {
        message = QStringLiteral("Out of memory");
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    }
    err << messageDisplayText(message).toStdString() << '\n';
    err.flush();
    return kExitFailure;
}

int runExtractCommand(const QStringList &arguments, std::ostream &out, std::ostream &err)
{
    return runExtractCommand(parseExtractArguments(arguments), out, err);
}
