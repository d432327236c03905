#include "cli/extract_command.h"

#include "cli/batch_command.h"
#include "cli/extraction.h"
#include "cli/failure_text.h"
#include "cli/help_text.h"
#include "cli/output_written.h"
#include "core/program_info.h"

#include <cerrno>
#include <ostream>

namespace {

int runCommand(const ExtractCommand &command, std::ostream &out, std::ostream &err)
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
        throw UsageError(command.usageError);
    case ExtractAction::Batch:
        return runBatchCommand(command.batch, out, err);
    case ExtractAction::Extract:
        break;
    }
    const ExtractSummary summary = runExtraction(command.request);
    errno = 0;
    out << summaryText(summary) << '\n';
    return outputWritten(out, err) ? kExitSuccess : kExitFailure;
}

} // namespace

int runExtractCommand(const ExtractCommand &command, std::ostream &out, std::ostream &err)
{
    try {
        return runCommand(command, out, err);
    } catch (const UsageError &error) {
        err << kProgramName << ": " << error.message().toStdString() << '\n';
        if (error.showsUsage())
            err << kUsageLine << "Try 'flatora-extract --help' for more information.\n";
        err.flush();
        return kExitUsage;
    } catch (...) {
        err << failureText().toStdString() << '\n';
        err.flush();
        return kExitFailure;
    }
}

int runExtractCommand(const QStringList &arguments, std::ostream &out, std::ostream &err)
{
    return runExtractCommand(parseExtractArguments(arguments), out, err);
}
