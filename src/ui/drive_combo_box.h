#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QList>
#include <QString>

#include <functional>

// A drive as the picker offers it: the root folder of a mounted volume (on
// Windows a drive letter's root) and the volume's name.
struct Drive {
    QString rootPath;
    QString name;
    bool operator==(const Drive &) const = default;
};
using DriveProvider = std::function<QList<Drive>()>;

// A mounted volume as the system lists it.
struct MountedVolume {
    QString rootPath;
    QByteArray fileSystemType;
    QString name;
};

// The volumes a user would open, the root folder first: pseudo and kernel
// file systems, snap images, system areas and roots that are no folder are
// left out. The root folder is always there, also where no volume is
// listed at it (a chroot lists only what is mounted inside it).
QList<Drive> drivesOfVolumes(const QList<MountedVolume> &volumes);

// drivesOfVolumes() of the mounted volumes that are ready.
QList<Drive> systemDrives();

// The drive that holds dir: the one whose root is the longest prefix of it, or
// the root of the volume it lies on when no listed drive holds it.
Drive driveOf(const QString &dir, const QList<Drive> &drives);

// "<root> [<volume name>]", or the root alone for a volume without a name.
QString driveCaption(const Drive &drive);

// Drive selector: a drop-down list of the drives. Picking another entry makes
// that drive current and raises changed(); the list is read again each time
// it drops down, so that media mounted since show up.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    // An empty provider means systemDrives().
    explicit DriveComboBox(DriveProvider provider = {}, QWidget *parent = nullptr);

    // Reads the drives and selects the one holding dir; raises nothing.
    void readDrives(const QString &dir);
    QString drive() const; // root folder of the selected drive
    const QList<Drive> &drives() const { return drives_; }
    // driveOf() over the listed drives.
    Drive driveOfDirectory(const QString &dir) const;

    void showPopup() override;

signals:
    void changed();

private:
    void fill(QList<Drive> drives, const QString &selectedRoot);

    DriveProvider provider_;
    QList<Drive> drives_;
};
