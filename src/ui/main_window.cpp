#include "ui/main_window.h"

#include "shell/app_info.h"
#include "shell/handler.h"
#include "shell/termination.h"
#include "marking/image_view.h"
#include "ui/accessible_names.h"
#include "ui/about_window.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/mode_glyphs.h"
#include "ui/ui_fonts.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace {

QScrollArea *makeScrollBox(const QString &name, QWidget *parent, QRect geometry, ImageView *content)
{
    auto *box = new QScrollArea(parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setWidgetResizable(false);
    box->setBackgroundRole(QPalette::Window);
    box->viewport()->setBackgroundRole(QPalette::Window);
    box->setFocusPolicy(Qt::TabFocus);
    box->setWidget(content);
    return box;
}

QToolButton *glyphButton(const QString &name, QWidget *parent, QRect geometry, ModeGlyph glyph)
{
    auto *button = new SpeedButton(name, parent, geometry);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(modeGlyphIcon(glyph));
    button->setIconSize(QSize(kGlyphSize, kGlyphSize));
    return button;
}

QScrollBar *makeSlider(const QString &name, QWidget *parent, QRect geometry, int min, int max, int pos)
{
    auto *bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setGeometry(geometry);
    bar->setRange(min, max);
    bar->setValue(pos);
    bar->setSingleStep(1);
    bar->setPageStep(1); // a click in the track moves it by 1 too
    bar->setTracking(true);
    // In the tab order (and focused by a click), so the arrow keys move it;
    // a disabled bar is skipped.
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->setInvertedControls(false); // Right and End towards the maximum, as Qt's sliders do
    return bar;
}

} // namespace

TForm1::TForm1(Forms &unit) : QWidget(nullptr, Qt::Window), unit_(unit)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Flatora It!  v1.0"));
    // Fixed single border: system menu, minimise and maximise, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFixedSize(kMainClientWidth, kMainClientHeight);
    move(kMainLeft, kMainTop);
    setFont(formFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setAcceptDrops(true); // a picture file dropped on the window is opened

    createControls();
    runHandler([this] { FormCreate(this); });
    connectHandlers();
    nameForScreenReaders(*this);
    createMappingMenu();
    giveButtonShortcuts();
    createSourceZoom();
}

TForm1::~TForm1() = default;

QString TForm1::helpFile() const
{
    return QString::fromLatin1(kMainWindowHelpFile);
}

void TForm1::createControls()
{
    // Frames first, so they are painted beneath the controls they enclose.
    Shape1 = new ShapeFrame(QStringLiteral("Shape1"), this, QRect(8, 320, 89, 89));
    Shape2 = new ShapeFrame(QStringLiteral("Shape2"), this, QRect(104, 320, 57, 89));
    Shape3 = new ShapeFrame(QStringLiteral("Shape3"), this, QRect(168, 320, 81, 89));
    Shape4 = new ShapeFrame(QStringLiteral("Shape4"), this, QRect(272, 360, 225, 49));
    Shape5 = new ShapeFrame(QStringLiteral("Shape5"), this, QRect(528, 320, 233, 89));
    Bevel2 = new LeftBevel(QStringLiteral("Bevel2"), this, QRect(521, 316, 7, 97));

    I1 = new ImageView(QStringLiteral("I1"));
    I1->setAutoSize(true);
    I1->setViewWidth(369);
    I1->setViewHeight(313);
    ScrollBox1 = makeScrollBox(QStringLiteral("ScrollBox1"), this, QRect(0, 0, 369, 313), I1);
    I2 = new ImageView(QStringLiteral("I2"));
    I2->setViewWidth(377);
    I2->setViewHeight(313);
    ScrollBox2 = makeScrollBox(QStringLiteral("ScrollBox2"), this, QRect(376, 0, 377, 313), I2);

    Button1 = glyphButton(QStringLiteral("Button1"), this, QRect(16, 328, 32, 32), ModeGlyph::Free);
    Button6 = glyphButton(QStringLiteral("Button6"), this, QRect(56, 328, 32, 32), ModeGlyph::ParallelQuad);
    Button7 = glyphButton(QStringLiteral("Button7"), this, QRect(16, 368, 32, 32), ModeGlyph::Rect);
    Button8 = glyphButton(QStringLiteral("Button8"), this, QRect(56, 368, 32, 32), ModeGlyph::VerticalQuad);
    Button2 = new SpeedButton(QStringLiteral("Button2"), this, QRect(112, 336, 41, 57), QStringLiteral("Do it !"));
    Button4 = new SpeedButton(QStringLiteral("Button4"), this, QRect(176, 328, 65, 33), QStringLiteral("Load tex ..."));
    Button5 = new SpeedButton(QStringLiteral("Button5"), this, QRect(176, 368, 65, 33), QStringLiteral("Save tex ..."));
    for (QToolButton *b : {Button1, Button6, Button7, Button8, Button2, Button5})
        b->setEnabled(false);

    Label5 = makeLabel(QStringLiteral("Label5"), this, QRect(288, 320, 197, 38), QStringLiteral("Flatora It !"));
    Label5->setFont(pixelFont("Comic Sans MS", 27, true));

    Button9 = new SpeedButton(QStringLiteral("Button9"), this, QRect(280, 368, 65, 33), QStringLiteral("Help !"));
    Button10 = new SpeedButton(QStringLiteral("Button10"), this, QRect(352, 368, 65, 33), QStringLiteral("About ..."));
    Button3 = new SpeedButton(QStringLiteral("Button3"), this, QRect(424, 368, 65, 33), QStringLiteral("Exit"));

    Label3 = makeLabel(QStringLiteral("Label3"), this, QRect(552, 336, 36, 13), QStringLiteral("Scale : "));
    SB2 = makeSlider(QStringLiteral("SB2"), this, QRect(592, 336, 121, 16), 25, 500, 100);
    Label4 = new ClickLabel(QStringLiteral("Label4"), this, QRect(720, 336, 32, 13), QStringLiteral("100 %"));
    Label2 = makeLabel(QStringLiteral("Label2"), this, QRect(536, 368, 55, 13), QStringLiteral("Brightness :"));
    SBr = makeSlider(QStringLiteral("SBr"), this, QRect(592, 368, 121, 16), -255, 255, 0);
    Label1 = makeLabel(QStringLiteral("Label1"), this, QRect(720, 368, 32, 13), QStringLiteral("0"));
    for (QWidget *w : {static_cast<QWidget *>(Label2), static_cast<QWidget *>(SBr), static_cast<QWidget *>(Label1)})
        w->setEnabled(false);

    for (QLabel *label : {Label5, Label3, Label2})
        fitLabelToText(label);

    setTabOrder(ScrollBox1, SBr);
    setTabOrder(SBr, SB2);
    setTabOrder(SB2, ScrollBox2);
}

void TForm1::connectHandlers()
{
    connectHandler(Button1, &QToolButton::clicked, this, &TForm1::Button1Click);
    connectHandler(Button6, &QToolButton::clicked, this, &TForm1::Button6Click);
    connectHandler(Button7, &QToolButton::clicked, this, &TForm1::Button7Click);
    connectHandler(Button8, &QToolButton::clicked, this, &TForm1::Button8Click);
    connectHandler(Button2, &QToolButton::clicked, this, &TForm1::Button2Click);
    connectHandler(Button4, &QToolButton::clicked, this, &TForm1::Button4Click);
    connectHandler(Button5, &QToolButton::clicked, this, &TForm1::Button5Click);
    connectHandler(Button10, &QToolButton::clicked, this, &TForm1::Button10Click);
    connectHandler(Button3, &QToolButton::clicked, this, &TForm1::Button3Click);
    connectHandler(SB2, &QScrollBar::valueChanged, this, &TForm1::SB2Change);
    connectHandler(Label4, &ClickLabel::clicked, this, &TForm1::Label4Click);
    // "Help !" (Button9) has no handler.
}

void TForm1::FormCreate(QObject *)
{
    ToolState &s = state();
    s.FreeQuadHintShown = false;
    s.RectHintShown = false;
    s.ParallelQuadHintShown = false;
    s.VerticalQuadHintShown = false;
    installTrackMouse();
    s.SourceCopy = Bitmap();
    s.ResultBitmap = Bitmap();
}

void TForm1::Button10Click(QObject *)
{
    TForm2 *about = unit_.Form2.get();
    about->show();
    about->raise();
    about->activateWindow();
}

void TForm1::Button3Click(QObject *)
{
    Termination::request();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program as "Exit" does; while a
    // handler waits for the user, the window stays until that handler is done.
    if (Termination::waiting())
        event->ignore();
    else
        event->accept();
    Termination::request();
}
