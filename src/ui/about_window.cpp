#include "ui/about_window.h"

#include "shell/handler.h"
#include "ui/accessible_names.h"
#include "ui/readable_colour.h"
#include "ui/ui_fonts.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const QColor kPurple(128, 0, 128);

QLabel *centredLabel(const QString &name, QWidget *parent, QRect geometry, const QString &text, const QFont &font)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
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
                          pixelFont("CosmicTwo", 37));
    Label2 = centredLabel(QStringLiteral("Label2"), this, QRect(0, 56, 321, 24), QStringLiteral("Version 1.0"),
                          pixelFont("Smash", 19));
    Label3 = centredLabel(QStringLiteral("Label3"), this, QRect(0, 112, 313, 19),
                          QStringLiteral("Author:          Brelko "), pixelFont("CosmicTwo", 13));
    Label4 = centredLabel(QStringLiteral("Label4"), this, QRect(0, 136, 313, 19),
                          QStringLiteral("Original concept by Ilvar"), pixelFont("CosmicTwo", 13));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 184, 305, 137);
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setFont(pixelFont("Comic Sans MS", 11));
    Memo1->setPlainText(memoLines().join(QLatin1Char('\n')));

    // Created after the memo, so that the memo is first in the tab order.
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(272, 128, 27, 25);
    setTabOrder(Memo1, Button1);
    connectHandler(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    nameForScreenReaders(*this);
    applyTextColours();
}

void TForm2::applyTextColours()
{
    // The fixed colours on the window's button face; on a dark one, lightened
    // in their own hue until they read (readableOn).
    if (!Memo1)
        return; // the window's own settings, before its controls are made
    const QColor face = palette().color(QPalette::Button);
    const auto paint = [&](QWidget *w, QPalette::ColorRole role, const QColor &fixed) {
        QPalette p = w->palette();
        p.setColor(role, readableOn(fixed, face));
        w->setPalette(p);
    };
    paint(Label1, QPalette::WindowText, kPurple);
    paint(Label2, QPalette::WindowText, kPurple);
    paint(Label3, QPalette::WindowText, Qt::black);
    paint(Label4, QPalette::WindowText, Qt::black);
    QPalette memo = Memo1->palette();
    memo.setColor(QPalette::Base, face);
    memo.setColor(QPalette::Text, readableOn(Qt::black, face));
    Memo1->setPalette(memo);
}

void TForm2::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyTextColours();
    QWidget::changeEvent(event);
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
