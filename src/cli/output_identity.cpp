#include "cli/output_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Links followed at most, as the kernel's own limit on a path.
constexpr int kMaxLinksFollowed = 40;

} // namespace

QString outputFileKey(const QString &path)
{
    QString name = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // A symbolic link (also one whose target does not exist yet) is saved
    // through: the file written is its target.
    for (int hops = 0; hops < kMaxLinksFollowed && QFileInfo(name).isSymLink(); ++hops)
        name = QDir::cleanPath(QFileInfo(name).symLinkTarget());

    struct stat status {};
    if (::stat(QFile::encodeName(name).constData(), &status) == 0)
        return QStringLiteral("inode %1:%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino));

    // Not there yet: the same name in the same folder, however it is reached.
    const QFileInfo info(name);
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return QStringLiteral("name %1/%2").arg(folder.isEmpty() ? info.path() : folder, info.fileName());
}
