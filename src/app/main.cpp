// Flatora It!: lifts an upright texture out of a photograph.
#include "app/shell/app_info.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt would abort with a platform-plugin message; say what to do instead.
bool haveDisplay()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[])
{
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "flatora-it: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                     "Run it on a desktop, or under a virtual X server:\n"
                     "    xvfb-run -a flatora-it\n");
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // the main window alone ends the program
    app.setProperty("helpFile", QString::fromLatin1(kApplicationHelpFile));
    // Not set as the display name: the window system would append it to every caption.
    app.setProperty("title", QString::fromUtf8(kApplicationTitle));
    QApplication::setApplicationName(QStringLiteral("flatora-it"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));

    Forms forms;
    forms.Form1->show();
    return app.exec();
}
