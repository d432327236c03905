#pragma once

#include "core/capture_mode.h"
#include "core/tool_state.h"
#include "extract/perspective_options.h"
#include "extract/png_writer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// flatora-extract's arguments: what the single run and the job list are
// asked, the program's name and its exit statuses.

inline constexpr const char *kProgramName = "flatora-extract";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1; // the extraction failed; nothing was written
inline constexpr int kExitUsage = 2;   // the arguments were wrong; nothing was done

// Arguments or a job list that cannot be run as given: the command ends with
// kExitUsage, saying "flatora-extract: MESSAGE", followed by the usage lines
// when `showsUsage`.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &message, bool showsUsage = true)
        : std::runtime_error(message.toStdString()), message_(message), showsUsage_(showsUsage)
    {
    }
    const QString &message() const { return message_; }
    bool showsUsage() const { return showsUsage_; }

private:
    QString message_;
    bool showsUsage_;
};

// The perspective mapping's options, on the command line and at the end of
// a job-list line.
struct PerspectiveChoice {
    bool perspective = false;   // --perspective
    PerspectiveOptions options; // --filter, --aspect, --focal, --size, --dpi
    bool valuesGiven = false;   // one of those was given

    // The options of a job that takes the perspective mapping; empty for the sweep.
    std::optional<PerspectiveOptions> forJob() const;
};

// The options that take a value: "--filter", "--aspect", "--focal",
// "--size" and "--dpi".
inline constexpr const char *kPerspectiveValueOptions[] = {"--filter", "--aspect", "--focal", "--size", "--dpi"};

// Sets the value option `name`; a UsageError names the option and says what
// is wrong with the value.
void setPerspectiveValue(PerspectiveChoice &choice, const char *name, const QByteArray &value);

// Takes the options a job-list line ends with ("--perspective" and
// "--NAME=VALUE", from the last field that does not start with "--" on) off
// `fields` into `choice`, which comes in as the command line's (its values
// the defaults of every line, asked for or not). Raises a UsageError for a
// wrong option or a wrong choice of the line.
void takeLineOptions(std::vector<QByteArray> &fields, PerspectiveChoice &choice);

// Raises a UsageError for a choice that cannot be run: values for the
// perspective mapping without it, a physical size without a density.
void checkPerspectiveChoice(const PerspectiveChoice &choice);

// The texture's file format, chosen by OUTPUT's extension in any case.
enum class OutputFormat { Bmp, Png };

// One extraction: the source, where the texture goes, and the presses.
struct ExtractRequest {
    CaptureMode mode = CaptureMode::FreeQuadMode;
    QString source;
    QString output;
    std::vector<CornerPoint> presses; // pressCount(mode) points
    OutputFormat format = OutputFormat::Bmp;
    int pngLevel = kDefaultPngLevel;
    // --perspective: the homography with these choices in place of the
    // sweep, and the points as given, decimals allowed (presses then holds
    // them rounded).
    std::optional<PerspectiveOptions> perspective;
    std::vector<QuadPointF> exactPresses;
    // A JPEG stands upright as its EXIF Orientation says, and the points
    // refer to the upright picture; --no-auto-orient keeps it as stored.
    bool autoOrient = true;
};

// What `flatora-extract --jobs` is asked to do, besides the jobs themselves.
struct BatchOptions {
    QString jobList;          // the job list's file name; "-" for standard input
    bool json = false;        // results as JSON objects
    bool ordered = false;     // results in the list's order
    bool failFast = false;    // no new job after a failure
    bool quiet = false;       // no progress line
    int shardIndex = 1;       // K of --shard K/N
    int shardCount = 1;       // N
    std::optional<std::uint64_t> memoryBudget; // bytes; empty: the default
    int pngLevel = kDefaultPngLevel;
    PerspectiveChoice perspective; // the defaults of every line
    bool autoOrient = true;        // every job's (--no-auto-orient)
    bool errorIsTerminal = false;  // set by the caller: standard error is a terminal
    bool outputIsTerminal = false; // and standard output
};

enum class ExtractAction { Extract, Batch, Help, Version, UsageError };

struct ExtractCommand {
    ExtractAction action = ExtractAction::UsageError;
    ExtractRequest request;   // for Extract
    BatchOptions batch;       // for Batch
    QString usageError;       // for UsageError: what was wrong
};

// Reads the arguments after the program name, as the bytes the user gave.
// Never fails: wrong arguments give a UsageError saying what was wrong, also
// a SOURCE or OUTPUT whose bytes would not reach the file system unchanged
// through Qt (not valid in the file-name encoding, UTF-8).
ExtractCommand parseExtractArgumentBytes(const QList<QByteArray> &arguments);

// The same for arguments given as text (each encoded as a file name is).
ExtractCommand parseExtractArguments(const QStringList &arguments);

// The request that the operands SOURCE OUTPUT X1 Y1 ... give in `mode`.
// Raises a UsageError saying what is wrong with them (their number, a name,
// a coordinate, OUTPUT's extension). With `perspective` the coordinates
// may be decimals.
ExtractRequest requestFromOperands(CaptureMode mode, const QList<QByteArray> &operands, int pngLevel,
                                   const std::optional<PerspectiveOptions> &perspective = std::nullopt);

// The mode a name gives: "free", "parallel", "rect" or "vertical"; raises a
// UsageError for any other name.
CaptureMode captureModeNamed(const QByteArray &name);

// The format OUTPUT's extension asks for; empty for any other extension.
std::optional<OutputFormat> outputFormatOf(const QString &output);

// A file name carried through Qt: false when the bytes would not come back
// unchanged from QFile's decoding (not valid UTF-8), so that Qt would open
// or create some other file.
bool fileNameFromBytes(const QByteArray &bytes, QString &name);

// An argument as a message shows it: printable ASCII as it is, every other
// byte as \xHH.
QString shownBytes(const QByteArray &bytes);

// "0" to "9".
std::optional<int> parsePngLevel(const QByteArray &text);

// A size in bytes, binary units: "512M", "2G", "1.5G", "65536", "64K",
// "1T" (also "MiB", "GiB" ...). Empty for anything else, 0 and sizes beyond
// 2^63 bytes.
std::optional<std::uint64_t> parseMemorySize(const QByteArray &text);

// The largest N of --shard K/N: line numbers modulo N are plain ints.
inline constexpr int kMaxShardCount = 2147483647;

// "K/N" with 1 <= K <= N <= kMaxShardCount.
std::optional<std::pair<int, int>> parseShard(const QByteArray &text);
