#pragma once

#include "app/core/tool_state.h"
#include "marking/capture_mode.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <iosfwd>
#include <vector>

// flatora-extract: one extraction from the command line, through the same
// loader, corner rules, resampler and writer as the windows.

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1; // the extraction failed; nothing was written
inline constexpr int kExitUsage = 2;   // the arguments were wrong; nothing was done

struct ExtractRequest {
    CaptureMode mode = CaptureMode::FreeQuadMode;
    QString source;
    QString output;
    std::vector<CornerPoint> presses; // pressCount(mode) points
};

enum class ExtractAction { Extract, Help, Version, UsageError };

struct ExtractCommand {
    ExtractAction action = ExtractAction::UsageError;
    ExtractRequest request;   // for Extract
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

// Loads the source, draws it onto a white bitmap of its own size, completes
// the corners from the presses, resamples and saves the texture. Raises a
// Failure (before anything is written when the texture cannot be made).
ExtractSummary runExtraction(const ExtractRequest &request);

// Runs a parsed command: the help or version text or the summary line on
// `out`, a usage message or the failure's display text on `err`. Returns the
// exit status. Extracting needs a QGuiApplication (metafile text uses fonts).
// When `out` cannot be written (a full disk, a closed pipe) the status is
// kExitFailure with a message on `err`; a texture already saved stays.
int runExtractCommand(const ExtractCommand &command, std::ostream &out, std::ostream &err);

// parseExtractArguments() then runExtractCommand().
int runExtractCommand(const QStringList &arguments, std::ostream &out, std::ostream &err);
