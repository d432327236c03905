#pragma once

#include "core/tool_state.h"
#include "ui/drive_combo_box.h"

#include <QWidget>

class DirectoryListBox;
class FileListBox;
class FilterComboBox;
class QPushButton;

// The source file picker. Created hidden; the lists read their drive, folder
// and files when it is first shown and are kept in line by the handlers. It
// reports only through ToolState::SourceFileName and ToolState::PickerDone.
// Hidden, never destroyed, between uses: everything stays as the user left it.
class TForm3 : public QWidget {
public:
    explicit TForm3(ToolState &state, QWidget *parent = nullptr);
    // drives replaces the system's mounted volumes (tests).
    TForm3(ToolState &state, DriveProvider drives, QWidget *parent = nullptr);

    FileListBox *FLB1 = nullptr;
    DirectoryListBox *DLB1 = nullptr;
    DriveComboBox *DCB1 = nullptr;
    FilterComboBox *FCB1 = nullptr;
    QPushButton *Button1 = nullptr; // "Open"
    QPushButton *Button2 = nullptr; // "Cancel"

    // Handlers
    void FormShow(QObject *sender);
    void DLB1Change(QObject *sender);
    void DCB1Change(QObject *sender);
    void FCB1Change(QObject *sender);
    void FLB1Change(QObject *sender);
    void Button1Click(QObject *sender);
    void Button2Click(QObject *sender);
    void FLB1DblClick(QObject *sender);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createContents();
    void bringListsInLine();

    ToolState &state_;
    bool contentsCreated_ = false;
};

inline constexpr const char *kPickerCaption = "Open source";
inline constexpr int kPickerLeft = 266;
inline constexpr int kPickerTop = 249;
inline constexpr int kPickerClientWidth = 435;
inline constexpr int kPickerClientHeight = 277;
inline constexpr const char *kPickerFilter = "Windows Bitmap (*.bmp,*.rle)|*.bmp;*.rle|All files (*.*)|*.*";
inline constexpr const char *kFileListStartMask = "*.bmp"; // replaced by the filter's at the first showing
