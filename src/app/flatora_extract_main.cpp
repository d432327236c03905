// flatora-extract: the command-line companion of Flatora It!
#include "cli/extract_command.h"
#include "extract/ending_signals.h"

#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <unistd.h>

namespace {
// Qt's own start-up chatter (an unset XDG_RUNTIME_DIR, font configuration)
// is no part of the tool's output: standard error carries one message.
void dropQtDiagnostics(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << message.toStdString() << '\n';
}
} // namespace

int main(int argc, char **argv)
{
    // A reader that leaves is a write error on that stream ("write error",
    // exit 1), never the end of the process with a save half done.
    std::signal(SIGPIPE, SIG_IGN);
    removeTemporaryFilesOnEndingSignals();

    // Read before Qt sees them, as the bytes given: QGuiApplication would
    // take "-platform", "-title" and the like out of the list.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    ExtractCommand command = parseExtractArgumentBytes(arguments);
    command.batch.errorIsTerminal = ::isatty(STDERR_FILENO) == 1;
    command.batch.outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    if (command.action != ExtractAction::Extract && command.action != ExtractAction::Batch)
        return runExtractCommand(command, std::cout, std::cerr);

    // No window-system connection; metafile text still needs the font
    // database, which needs a QGuiApplication.
    qInstallMessageHandler(dropQtDiagnostics);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const int status = runExtractCommand(command, std::cout, std::cerr);
    // Everything is written and reported by now. Qt's teardown would load the
    // whole font configuration only to drop it again (a tenth of a second
    // and more), so the process ends here.
    std::fflush(nullptr);
    std::_Exit(status);
}
