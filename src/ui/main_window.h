#pragma once

#include "core/tool_state.h"
#include "extract/extract_texture.h"
#include "ui/forms.h" // state() and unit() reach into Forms

#include <QWidget>

class ClickLabel;
class ImageView;
class QLabel;
class QScrollArea;
class QScrollBar;
class QFileDialog;
class QToolButton;
class ShapeFrame;
class LeftBevel;
struct Forms;
class Picture;
class QAction;
class QMenu;

// The main window. Controls keep their short form names (also their object
// names); behaviour lies in the event handlers, each taking the sender.
class TForm1 : public QWidget {
public:
    explicit TForm1(Forms &unit);
    ~TForm1() override;

    // Views
    QScrollArea *ScrollBox1 = nullptr;
    ImageView *I1 = nullptr;
    QScrollArea *ScrollBox2 = nullptr;
    ImageView *I2 = nullptr;
    // Bottom bar
    ShapeFrame *Shape1 = nullptr;
    QToolButton *Button1 = nullptr;
    QToolButton *Button6 = nullptr;
    QToolButton *Button7 = nullptr;
    QToolButton *Button8 = nullptr;
    ShapeFrame *Shape2 = nullptr;
    QToolButton *Button2 = nullptr;
    ShapeFrame *Shape3 = nullptr;
    QToolButton *Button4 = nullptr;
    QToolButton *Button5 = nullptr;
    QLabel *Label5 = nullptr;
    ShapeFrame *Shape4 = nullptr;
    QToolButton *Button9 = nullptr;
    QToolButton *Button10 = nullptr;
    QToolButton *Button3 = nullptr;
    LeftBevel *Bevel2 = nullptr;
    ShapeFrame *Shape5 = nullptr;
    QLabel *Label3 = nullptr;
    QScrollBar *SB2 = nullptr;
    ClickLabel *Label4 = nullptr;
    QLabel *Label2 = nullptr;
    QScrollBar *SBr = nullptr;
    QLabel *Label1 = nullptr;
    QFileDialog *SD1 = nullptr; // created by saveDialog()
    // The context menu of "Do it !" and the texture view: how "Do it !"
    // maps the texture, "Sweep as marked" (the default) or "Perspective,
    // true proportions", remembered across runs.
    QMenu *MappingMenu = nullptr;
    QAction *SweepAction = nullptr;
    QAction *PerspectiveAction = nullptr;

    // SD1, created the first time a save needs it: Qt's file dialog starts a
    // file system model, an icon theme and its settings, which would
    // otherwise cost more at start-up than the rest of the window.
    QFileDialog *saveDialog();

    QString helpFile() const; // "help.hlp", never opened

    // Handlers
    void FormCreate(QObject *sender);
    void Button1Click(QObject *sender); // four-point capture
    void Button6Click(QObject *sender); // parallelogram capture
    void Button7Click(QObject *sender); // rectangle capture
    void Button8Click(QObject *sender); // capture with vertical sides
    void Button2Click(QObject *sender); // "Do it !"
    void Button4Click(QObject *sender); // "Load tex ..."
    void Button5Click(QObject *sender); // "Save tex ..."
    void SB2Change(QObject *sender);
    void Label4Click(QObject *sender);
    void Button10Click(QObject *sender); // "About ..."
    void Button3Click(QObject *sender);  // "Exit"
    void SetJPEGOptions(QObject *sender);
    void chooseMapping(TextureMapping mapping); // also remembered in the settings
    TextureMapping mapping() const { return mapping_; }

    // Opens `path` as if it had been picked and opened in the picker (a file
    // named on the command line, or dropped on the window); failures are the
    // load's own. Runs as a handler does.
    void openSourceFile(const QString &path);

    // Zooms the source view to `step` (ImageView's zoom steps, clamped),
    // keeping the picture point under `anchor` (in the source box's client
    // area) where it is.
    void zoomSource(int step, QPoint anchor);

    ToolState &state() { return unit_.State; }
    Forms &unit() { return unit_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void connectHandlers();
    void installTrackMouse();
    void createMappingMenu();
    void showMappingMenu(QWidget *at, QPoint position);
    void describeMapping();
    void loadChosenSource(); // "Load tex ..." once the picker has closed
    // Keyboard shortcuts for the buttons: each does what a press of its
    // button does, and only while the button is enabled; the tooltips (and
    // the descriptions read to screen readers, where a button has none of
    // its own to keep) name the key.
    void giveButtonShortcuts();
    void createSourceZoom();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:

    Forms &unit_;
    TextureMapping mapping_ = TextureMapping::Sweep;
};

// The window's fixed client size and first position.
inline constexpr int kMainClientWidth = 761;
inline constexpr int kMainClientHeight = 413;
inline constexpr int kMainLeft = 147;
inline constexpr int kMainTop = 87;
