#include "ui/drive_combo_box.h"

#include "ui/picker_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <string_view>

namespace {

// File systems that hold no user files. Snap packages are squashfs images;
// a folder on a tmpfs such as /tmp still lies on the root's drive.
constexpr std::string_view kPseudoFileSystems[] = {
    "autofs",     "binfmt_misc", "bpf",        "cgroup",     "cgroup2",         "configfs",    "debugfs",
    "devpts",     "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs",       "mqueue",      "nsfs",
    "overlay",    "proc",        "pstore",     "ramfs",      "rpc_pipefs",      "securityfs",  "selinuxfs",
    "squashfs",   "sysfs",       "tmpfs",      "tracefs",    "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs",
    "nfsd",       "rootfs",
};

// Areas of the system tree whose mounts are no place for pictures; removable
// media that udisks mounts under /run/media stay.
constexpr const char *kSystemAreas[] = {"/proc", "/sys", "/dev", "/run", "/boot", "/snap"};
constexpr const char *kRemovableMediaArea = "/run/media";

bool isPseudoFileSystem(const QByteArray &type)
{
    const std::string_view name(type.constData(), std::size_t(type.size()));
    return std::find(std::begin(kPseudoFileSystems), std::end(kPseudoFileSystems), name) !=
           std::end(kPseudoFileSystems);
}

bool isInSystemArea(const QString &root)
{
    if (isUnderRoot(root, QString::fromLatin1(kRemovableMediaArea)))
        return false;
    return std::any_of(std::begin(kSystemAreas), std::end(kSystemAreas),
                       [&](const char *area) { return isUnderRoot(root, QString::fromLatin1(area)); });
}

bool isFileSystemRoot(const QString &root)
{
    return samePath(root, QDir::rootPath()) || QDir(root).isRoot();
}

QList<Drive> cleaned(QList<Drive> drives)
{
    for (Drive &drive : drives)
        drive.rootPath = cleanDirectoryPath(drive.rootPath);
    return drives;
}

} // namespace

QList<Drive> drivesOfVolumes(const QList<MountedVolume> &volumes)
{
    QList<Drive> drives;
    for (const MountedVolume &volume : volumes) {
        const QString root = cleanDirectoryPath(volume.rootPath);
        // The system's root always stays, whatever it is (an overlay in a container).
        if (!isFileSystemRoot(root)) {
            if (isPseudoFileSystem(volume.fileSystemType) || isInSystemArea(root) || !QFileInfo(root).isDir())
                continue;
        }
        const auto same = [&](const Drive &d) { return samePath(d.rootPath, root); };
        if (std::none_of(drives.cbegin(), drives.cend(), same))
            drives.append({root, volume.name});
    }
    if (std::none_of(drives.cbegin(), drives.cend(), [](const Drive &d) { return isFileSystemRoot(d.rootPath); }))
        drives.append({cleanDirectoryPath(QDir::rootPath()), {}});
    std::stable_sort(drives.begin(), drives.end(), [](const Drive &a, const Drive &b) {
        const bool aRoot = isFileSystemRoot(a.rootPath), bRoot = isFileSystemRoot(b.rootPath);
        if (aRoot != bRoot)
            return aRoot;
        return nameLess(a.rootPath, b.rootPath);
    });
    return drives;
}

QList<Drive> systemDrives()
{
    QList<MountedVolume> volumes;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            volumes.append({volume.rootPath(), volume.fileSystemType(), volume.name()});
    }
    return drivesOfVolumes(volumes);
}

Drive driveOf(const QString &dir, const QList<Drive> &drives)
{
    const QString clean = cleanDirectoryPath(dir);
    const Drive *best = nullptr;
    for (const Drive &drive : drives) {
        if (isUnderRoot(clean, drive.rootPath) && (!best || drive.rootPath.size() > best->rootPath.size()))
            best = &drive;
    }
    if (best)
        return *best;
    const QStorageInfo volume(clean);
    if (volume.isValid())
        return {cleanDirectoryPath(volume.rootPath()), volume.name()};
    return {QDir(clean).isRoot() ? clean : QDir::rootPath(), {}};
}

QString driveCaption(const Drive &drive)
{
    const QString root = QDir::toNativeSeparators(drive.rootPath);
    if (drive.name.isEmpty())
        return root;
    return QStringLiteral("%1 [%2]").arg(root, drive.name);
}

DriveComboBox::DriveComboBox(DriveProvider provider, QWidget *parent)
    : QComboBox(parent), provider_(provider ? std::move(provider) : DriveProvider(systemDrives))
{
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit changed(); });
}

void DriveComboBox::readDrives(const QString &dir)
{
    QList<Drive> drives = cleaned(provider_());
    const Drive holding = driveOf(dir, drives);
    fill(std::move(drives), holding.rootPath);
    if (currentIndex() < 0) { // a folder on no listed drive: offer its own volume
        drives_.append(holding);
        fill(drives_, holding.rootPath);
    }
}

QString DriveComboBox::drive() const
{
    const int index = currentIndex();
    return index >= 0 && index < drives_.size() ? drives_.at(index).rootPath : QString();
}

Drive DriveComboBox::driveOfDirectory(const QString &dir) const
{
    return driveOf(dir, drives_);
}

void DriveComboBox::showPopup()
{
    const int index = currentIndex();
    const QString selectedRoot = drive();
    QList<Drive> drives = cleaned(provider_());
    if (index >= 0 && index < drives_.size()) {
        // The selected drive stays on offer even when it has gone meanwhile.
        const Drive &selected = drives_.at(index);
        const auto same = [&](const Drive &d) { return samePath(d.rootPath, selected.rootPath); };
        if (std::none_of(drives.cbegin(), drives.cend(), same))
            drives.append(selected);
    }
    fill(std::move(drives), selectedRoot);
    QComboBox::showPopup();
}

void DriveComboBox::fill(QList<Drive> drives, const QString &selectedRoot)
{
    const QSignalBlocker quiet(this);
    drives_ = std::move(drives);
    clear();
    int selected = -1;
    for (int i = 0; i < drives_.size(); ++i) {
        addItem(driveCaption(drives_.at(i)));
        if (selected < 0 && samePath(drives_.at(i).rootPath, selectedRoot))
            selected = i;
    }
    setCurrentIndex(selected);
}
