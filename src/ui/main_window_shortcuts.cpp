// Keyboard shortcuts for the main window's buttons.
#include "ui/main_window.h"

#include <QKeySequence>
#include <QToolButton>

namespace {

struct ButtonKey {
    QToolButton *TForm1::*button;
    QKeySequence key;
    const char *description; // nullptr: the button keeps the description it has
};

} // namespace

void TForm1::giveButtonShortcuts()
{
    TForm1 &w = *this;
    // F1 stays with "Help !", which does nothing; "About ..." takes Ctrl+F1.
    const ButtonKey keys[] = {
        {&TForm1::Button4, QKeySequence(Qt::CTRL | Qt::Key_O), "Load a source picture"},
        {&TForm1::Button1, QKeySequence(Qt::Key_1), nullptr},
        {&TForm1::Button6, QKeySequence(Qt::Key_2), nullptr},
        {&TForm1::Button7, QKeySequence(Qt::Key_3), nullptr},
        {&TForm1::Button8, QKeySequence(Qt::Key_4), nullptr},
        {&TForm1::Button2, QKeySequence(Qt::CTRL | Qt::Key_Return), nullptr}, // its text says how it extracts
        {&TForm1::Button5, QKeySequence(Qt::CTRL | Qt::Key_S), "Save the texture"},
        {&TForm1::Button10, QKeySequence(Qt::CTRL | Qt::Key_F1), "Show the About window"},
        {&TForm1::Button3, QKeySequence(Qt::CTRL | Qt::Key_Q), "End the program"},
    };
    for (const ButtonKey &k : keys) {
        QToolButton *button = w.*k.button;
        // A button's own shortcut clicks it as a press would, and is off
        // while the button is disabled.
        button->setShortcut(k.key);
        if (button == w.Button2)
            continue; // described with the mapping it uses, below
        const QString key = k.key.toString(QKeySequence::NativeText);
        const QString what = button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
        button->setToolTip(QStringLiteral("%1 (%2)").arg(what, key));
        if (k.description)
            button->setAccessibleDescription(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(k.description), key));
    }
    describeMapping();
}
