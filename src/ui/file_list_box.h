#pragma once

#include <QListView>
#include <QStringList>
#include <QStringListModel>

// The ordinary files of one directory whose names match a mask: several
// patterns separated by ";", matched without regard to case, "*.*" matching
// every name as it does on Windows. Folders, hidden files, broken links,
// devices, pipes and sockets are left out. Sorted by nameLess(). Raises a
// Failure when the directory has gone or cannot be read.
QStringList readFileNames(const QString &dir, const QString &mask);
QStringList maskPatterns(const QString &mask);

// dir and name with one separator between them, also at a root ("/" gives
// "/photo.bmp"), in the system's own separators.
QString joinFileName(const QString &dir, const QString &name);

// File list: a directory and a mask, the names of the matching files and at
// most one selected line. A reading happens only when the directory or the
// mask actually changes; it leaves no line selected and ends with changed().
// A reading of a directory that has gone or cannot be read leaves the list
// empty and then raises a Failure.
class FileListBox : public QListView {
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent = nullptr);

    // Both at once, with one reading (the list's first).
    void setLocation(const QString &dir, const QString &mask);
    void setDirectory(const QString &dir);
    void setMask(const QString &mask);
    QString directory() const { return directory_; }
    QString mask() const { return mask_; }

    QStringList names() const { return model_.stringList(); }
    int selectedRow() const; // -1: none
    // The selected file's full path; empty when no line is selected.
    QString fileName() const;

signals:
    void changed();           // the selected line changed, or a reading ended
    void listDoubleClicked(); // a left double-click anywhere in the list (a line: after it selected it)

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void read(const QString &dir, const QString &mask);
    void selectionMoved();

    QStringListModel model_;
    QString directory_;
    QString mask_;
    int lastRow_ = -1;
};

inline constexpr int kFileListLineHeight = 13;
