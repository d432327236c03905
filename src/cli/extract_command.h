#pragma once

#include "cli/batch_options.h"
#include "core/capture_mode.h"
#include "core/tool_state.h"
#include "extract/png_writer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <variant>
#include <vector>

// flatora-extract: one extraction from the command line, through the same
// loader, corner rules, resampler and writer as the windows.

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1; // the extraction failed; nothing was written
inline constexpr int kExitUsage = 2;   // the arguments were wrong; nothing was done

// The texture's file format, chosen by OUTPUT's extension in any case.
enum class OutputFormat { Bmp, Png };

struct ExtractRequest {
    CaptureMode mode = CaptureMode::FreeQuadMode;
    QString source;
    QString output;
    std::vector<CornerPoint> presses; // pressCount(mode) points
    OutputFormat format = OutputFormat::Bmp;
    int pngLevel = kDefaultPngLevel;
};

enum class ExtractAction { Extract, Batch, Help, Version, UsageError };

struct ExtractCommand {
    ExtractAction action = ExtractAction::UsageError;
    ExtractRequest request;   // for Extract
    BatchOptions batch;       // for Batch
    QString usageError;       // for UsageError: what was wrong
};

// The counts the window records after "Do it !".
struct ExtractSummary {
    std::int32_t ResultColumns = 0;
    std::int32_t ResultRows = 0; // samples of the last column minus 2
};

// Reads the arguments after the program name, as the bytes the user gave.
// Never fails: wrong arguments give a UsageError saying what was wrong, also
// a SOURCE or OUTPUT whose bytes would not reach the file system unchanged
// through Qt (not valid in the file-name encoding, UTF-8).
ExtractCommand parseExtractArgumentBytes(const QList<QByteArray> &arguments);

// The same for arguments given as text (each encoded as a file name is).
ExtractCommand parseExtractArguments(const QStringList &arguments);

// The mode a name gives: "free", "parallel", "rect" or "vertical".
std::optional<CaptureMode> captureModeNamed(const QByteArray &name);

// The format OUTPUT's extension asks for; empty for any other extension.
std::optional<OutputFormat> outputFormatOf(const QString &output);

// A file name carried through Qt: false when the bytes would not come back
// unchanged from QFile's decoding (not valid UTF-8), so that Qt would open
// or create some other file.
bool fileNameFromBytes(const QByteArray &bytes, QString &name);

// An argument as a message shows it: printable ASCII as it is, every other
// byte as \xHH.
QString shownBytes(const QByteArray &bytes);

// The request that the operands SOURCE OUTPUT X1 Y1 ... give in `mode`, or
// what is wrong with them (their number, a name, a coordinate, OUTPUT's
// extension).
std::variant<ExtractRequest, QString> requestFromOperands(CaptureMode mode, const QList<QByteArray> &operands,
                                                          int pngLevel);

// Loads the source, draws it onto a white bitmap of its own size, completes
// the corners from the presses, resamples and saves the texture. Raises a
// Failure (before anything is written when the texture cannot be made).
// `threads` is the sweep's (0: every CPU).
ExtractSummary runExtraction(const ExtractRequest &request, int threads = 0);

// runExtraction() with its failure caught: the summary, or the message the
// window's error box would show (its full-stop rule applied).
struct ExtractOutcome {
    std::optional<ExtractSummary> summary;
    QString message;
};
ExtractOutcome attemptExtraction(const ExtractRequest &request, int threads = 0);

// Flushes `out`; when it could not be written, says so on `err` as GNU
// tools do and returns false. errno must be cleared before the writing.
bool outputWritten(std::ostream &out, std::ostream &err);

// Runs a parsed command: the help or version text or the summary line on
// `out`, a usage message or the failure's display text on `err`. Returns the
// exit status. Extracting needs a QGuiApplication (metafile text uses fonts).
// When `out` cannot be written (a full disk, a closed pipe) the status is
// kExitFailure with a message on `err`; a texture already saved stays.
int runExtractCommand(const ExtractCommand &command, std::ostream &out, std::ostream &err);

// parseExtractArguments() then runExtractCommand().
int runExtractCommand(const QStringList &arguments, std::ostream &out, std::ostream &err);
