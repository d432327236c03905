#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QListView>
#include <QVector>

#include <functional>

// One line of the directory list: a level of the current path (from the
// drive's root down to the current directory) or one of its subdirectories.
struct DirectoryLine {
    QString path;
    QString text;
    int indent = 0;
    bool level = false; // a level of the current path (drawn as an open folder)
};

// The lines for dir on the drive whose root is root; subdirectories without
// hidden ones, sorted by nameLess(). Raises a Failure when dir has gone or
// cannot be read.
QVector<DirectoryLine> readDirectoryLines(const QString &root, const QString &dir);

class DirectoryLinesModel : public QAbstractListModel {
public:
    explicit DirectoryLinesModel(QObject *parent = nullptr);
    void setLines(QVector<DirectoryLine> lines);
    const QVector<DirectoryLine> &lines() const { return lines_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    static constexpr int IndentRole = Qt::UserRole + 1;

private:
    const QIcon &folderIcon(bool open) const;

    QVector<DirectoryLine> lines_;
    mutable QIcon openFolder_;
    mutable QIcon closedFolder_;
};

// Directory list: a drive (its root folder) and a current directory on it.
// Double-click or Enter on a line makes that line's directory current; each
// change of the current directory ends with changed(). Every drive keeps its
// own current directory, as drives do, for when the list comes back to it.
class DirectoryListBox : public QListView {
    Q_OBJECT
public:
    // driveOf gives the root of the drive that holds a directory.
    using DriveOf = std::function<QString(const QString &dir)>;
    explicit DirectoryListBox(DriveOf driveOf, QWidget *parent = nullptr);

    // The first placing; raises nothing. A directory that cannot be read gives
    // way to its nearest readable parent on the same drive.
    void setLocation(const QString &dir);
    void setDirectory(const QString &dir);
    // To another drive's current directory (its nearest readable parent when
    // that has gone since); nothing when root is the drive already.
    void setDrive(const QString &root);
    QString directory() const { return directory_; }
    QString drive() const { return root_; }

    const QVector<DirectoryLine> &lines() const { return model_.lines(); }
    void openLine(int row);

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void read(const QString &root, const QString &dir);
    static QString nearestReadable(const QString &root, const QString &dir);
    static QString driveKey(const QString &root);

    DriveOf driveOf_;
    DirectoryLinesModel model_;
    QString root_;
    QString directory_;
    QHash<QString, QString> driveDirectories_;
};

inline constexpr int kDirectoryListLineHeight = 16;
inline constexpr int kDirectoryIndentStep = 8; // pixels per level
