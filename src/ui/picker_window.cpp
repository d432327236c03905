#include "ui/picker_window.h"

#include "shell/handler.h"
#include "ui/accessible_names.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/filter_combo_box.h"
#include "ui/ui_fonts.h"

#include <QCloseEvent>
#include <QDir>
#include <QPushButton>
#include <QShowEvent>

namespace {

QPushButton *makePushButton(const QString &name, const QString &caption, QWidget *parent, QRect geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // Neither button is the window's default or cancel button: Enter and Esc press neither.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

TForm3::TForm3(ToolState &state, QWidget *parent) : TForm3(state, DriveProvider(), parent) {}

TForm3::TForm3(ToolState &state, DriveProvider drives, QWidget *parent) : QWidget(parent, Qt::Window), state_(state)
{
    installUiFontSubstitutes();
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QString::fromLatin1(kPickerCaption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Up while the main window is hidden: closing it must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(kPickerClientWidth, kPickerClientHeight);
    move(kPickerLeft, kPickerTop);
    setFont(formFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    // Created in tab order.
    FLB1 = new FileListBox(this);
    FLB1->setObjectName(QStringLiteral("FLB1"));
    FLB1->setGeometry(0, 0, 169, 249);

    DCB1 = new DriveComboBox(std::move(drives), this);
    DLB1 = new DirectoryListBox([dcb = DCB1](const QString &dir) { return dcb->driveOfDirectory(dir).rootPath; },
                                this);
    DLB1->setObjectName(QStringLiteral("DLB1"));
    DLB1->setGeometry(184, 0, 169, 249);

    DCB1->setObjectName(QStringLiteral("DCB1"));
    DCB1->setGeometry(184, 256, 169, 19);

    FCB1 = new FilterComboBox(this);
    FCB1->setObjectName(QStringLiteral("FCB1"));
    FCB1->setGeometry(0, 256, 169, 21);

    Button1 = makePushButton(QStringLiteral("Button1"), QStringLiteral("Open"), this, QRect(360, 0, 75, 25));
    Button2 = makePushButton(QStringLiteral("Button2"), QStringLiteral("Cancel"), this, QRect(360, 32, 75, 25));

    setTabOrder(FLB1, DLB1);
    setTabOrder(DLB1, DCB1);
    setTabOrder(DCB1, FCB1);
    setTabOrder(FCB1, Button1);
    setTabOrder(Button1, Button2);

    connectHandler(FLB1, &FileListBox::changed, this, &TForm3::FLB1Change);
    connectHandler(FLB1, &FileListBox::listDoubleClicked, this, &TForm3::FLB1DblClick);
    connectHandler(DLB1, &DirectoryListBox::changed, this, &TForm3::DLB1Change);
    connectHandler(DCB1, &DriveComboBox::changed, this, &TForm3::DCB1Change);
    connectHandler(FCB1, &FilterComboBox::changed, this, &TForm3::FCB1Change);
    connectHandler(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connectHandler(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    nameForScreenReaders(*this);
}

void TForm3::createContents()
{
    const QString here = QDir::currentPath();
    FCB1->setFilter(QString::fromLatin1(kPickerFilter));
    DCB1->readDrives(here);
    DLB1->setLocation(here);
    FLB1->setLocation(DLB1->directory(), QString::fromLatin1(kFileListStartMask));
}

void TForm3::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) // the window system restoring it is no showing
        return;
    if (!contentsCreated_) {
        contentsCreated_ = true;
        runHandler([this] { createContents(); });
    }
    runHandler([this] { FormShow(this); });
}

void TForm3::closeEvent(QCloseEvent *event)
{
    // Closing through the frame ends the load step's wait as "Cancel" does.
    if (isVisible())
        runHandler([this] { Button2Click(this); });
    event->accept();
}

void TForm3::bringListsInLine()
{
    FLB1->setMask(FCB1->mask());
    DLB1->setDrive(DCB1->drive());
    FLB1->setDirectory(DLB1->directory());
}

void TForm3::FormShow(QObject *)
{
    bringListsInLine();
}

void TForm3::DLB1Change(QObject *)
{
    bringListsInLine();
}

void TForm3::DCB1Change(QObject *)
{
    bringListsInLine();
}

void TForm3::FCB1Change(QObject *)
{
    bringListsInLine();
}

void TForm3::FLB1Change(QObject *)
{
    state_.SourceFileName = FLB1->fileName();
}

void TForm3::Button1Click(QObject *)
{
    state_.PickerDone = true;
    hide();
}

void TForm3::Button2Click(QObject *)
{
    state_.SourceFileName.clear();
    state_.PickerDone = true;
    hide();
}

void TForm3::FLB1DblClick(QObject *sender)
{
    Button1Click(sender);
}
