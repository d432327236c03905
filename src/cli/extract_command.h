#pragma once

#include "cli/arguments.h"

#include <QStringList>

#include <iosfwd>

// flatora-extract: one extraction from the command line, or a job list of
// them, through the same loader, corner rules, extraction and writers as the
// windows.

// Runs a parsed command: the help or version text or the summary line on
// `out`, a usage message or the failure's text on `err`; the one place where
// the command's errors are caught and said. Returns the exit status.
// Extracting needs a QGuiApplication (metafile text uses fonts). When `out`
// cannot be written (a full disk, a closed pipe) the status is kExitFailure
// with a message on `err`; a texture already saved stays.
int runExtractCommand(const ExtractCommand &command, std::ostream &out, std::ostream &err);

// parseExtractArguments() then runExtractCommand().
int runExtractCommand(const QStringList &arguments, std::ostream &out, std::ostream &err);
