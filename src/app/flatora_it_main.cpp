// Flatora It!: lifts an upright texture out of a photograph.
#include "core/program_info.h"
#include "extract/ending_signals.h"
#include "shell/app_info.h"
#include "shell/display_platform.h"
#include "shell/handler.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char *kHelpText =
    "Usage: flatora-it [FILE] | --help | --version\n"
    "Lifts an upright texture out of a photograph: load a picture, mark the corners\n"
    "of a surface seen at an angle, extract and save the texture as a bitmap.\n"
    "FILE, a picture (bmp, jpg, jpeg, ico, wmf, emf), is opened at once.\n"
    "\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "The windows run on X11 wherever DISPLAY is set, else on Wayland; set\n"
    "QT_QPA_PLATFORM to choose. flatora-extract does the same from the command line.\n";

// Prints `text` on standard output; a failed write is the run's failure.
int printed(const std::string &text)
{
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "flatora-it: write error: %s\n", std::strerror(errno));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return printed(versionText("flatora-it"));
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return printed(kHelpText);

    const QByteArray platform = chooseDisplayPlatform(currentDisplayEnvironment());
    if (platform.isEmpty()) {
        // Qt would abort with a platform-plugin message; say what to do instead.
        std::fprintf(stderr,
                     "flatora-it: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                     "Run it on a desktop, or under a virtual X server:\n"
                     "    xvfb-run -a flatora-it\n");
        return EXIT_FAILURE;
    }
    qputenv("QT_QPA_PLATFORM", platform);

    // Before Qt starts its threads.
    removeTemporaryFilesOnEndingSignals();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // the main window alone ends the program
    app.setProperty("helpFile", QString::fromLatin1(kApplicationHelpFile));
    // Not set as the display name: the window system would append it to every caption.
    app.setProperty("title", QString::fromUtf8(kApplicationTitle));
    // The X11 class of the windows (StartupWMClass of the desktop entry).
    QApplication::setApplicationName(QStringLiteral("flatora-it"));
    QApplication::setApplicationVersion(QString::fromLatin1(programVersion()));
    // The Wayland app id and the desktop entry's name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
    // What Qt left of the arguments: at most one picture file.
    const QStringList files = QCoreApplication::arguments().mid(1);
    if (files.size() > 1) {
        std::fprintf(stderr, "flatora-it: one picture file at most, not %d\n", int(files.size()));
        return EXIT_FAILURE;
    }
    Forms forms;
    forms.Form1->show();
    if (!files.isEmpty()) {
        TForm1 *window = forms.Form1.get();
        const QString file = files.constFirst();
        QTimer::singleShot(0, window, [window, file] { runHandler([&] { window->openSourceFile(file); }); });
    }
    // Every window's icon, for task bars and window lists, given once the
    // main window is up: reading its pictures loads Qt's image and icon
    // plugins, which would otherwise delay the window.
    QTimer::singleShot(0, &app, [] {
        QIcon icon;
        for (QDirIterator sizes(QStringLiteral(":/icons")); sizes.hasNext();)
            icon.addFile(sizes.next());
        QApplication::setWindowIcon(icon);
    });
    return app.exec();
}
