#include "ui/about_window.h"

#include "shell/handler.h"
#include "ui/accessible_names.h"
#include "ui/ui_fonts.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const QColor kPurple(128, 0, 128);

QLabel *centredLabel(const QString &name, QWidget *parent, QRect geometry, const QString &text, const QFont &font,
                     const QColor &colour)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setBackgroundRole(QPalette::Button); // fills its box in the button-face colour
    label->setForegroundRole(QPalette::WindowText); // else it would follow the background to ButtonText
    label->setAutoFillBackground(true);
    return label;
}

} // namespace

QStringList TForm2::memoLines()
{
    return {
        QStringLiteral("If you enjoy this utility, and you think that"),
        QStringLiteral("this is cool, extra, super and maybe if you found "),
        QStringLiteral("some bugs "),
        QStringLiteral("Just email us at   :"),
        QStringLiteral("           brelko@flatora.example"),
        QStringLiteral("             ilvar@flatora.example"),
        QStringLiteral("And of course visit sites :"),
        QStringLiteral("     http://brelko.flatora.example    for programming"),
        QStringLiteral("     http://ilvar.flatora.example     for 3dmax & tutorz"),
        QStringLiteral("      "),
        QString(),
    };
}

TForm2::TForm2() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("About Flatora It! v1.0         by Brelko"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFixedSize(kAboutClientWidth, kAboutClientHeight);
    move(kAboutLeft, kAboutTop);
    setFont(formFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Label1 = centredLabel(QStringLiteral("Label1"), this, QRect(8, 0, 305, 53), QStringLiteral("Flatora It!"),
                          pixelFont("CosmicTwo", 37), kPurple);
    Label2 = centredLabel(QStringLiteral("Label2"), this, QRect(0, 56, 321, 24), QStringLiteral("Version 1.0"),
                          pixelFont("Smash", 19), kPurple);
    Label3 = centredLabel(QStringLiteral("Label3"), this, QRect(0, 112, 313, 19),
                          QStringLiteral("Author:          Brelko "), pixelFont("CosmicTwo", 13), Qt::black);
    Label4 = centredLabel(QStringLiteral("Label4"), this, QRect(0, 136, 313, 19),
                          QStringLiteral("Original concept by Ilvar"), pixelFont("CosmicTwo", 13), Qt::black);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 184, 305, 137);
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setFont(pixelFont("Comic Sans MS", 11));
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, palette().color(QPalette::Button));
    memoPalette.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(memoPalette);
    Memo1->setPlainText(memoLines().join(QLatin1Char('\n')));

    // Created after the memo, so that the memo is first in the tab order.
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(272, 128, 27, 25);
    setTabOrder(Memo1, Button1);
    connectHandler(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    nameForScreenReaders(*this);
}

void TForm2::Button1Click(QObject *)
{
    hide();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    // Closing from the title bar only hides the window; the program goes on.
    event->accept();
}
