#include "support/folder_state.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace testsupport {

QByteArray nameBytes(const QString &path)
{
    return QFile::encodeName(path);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
           && file.flush();
}

QStringList folderListing(const QString &folder)
{
    QStringList listing;
    const QDir root(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        QString line = root.relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            char text[4096];
            const ssize_t n = ::readlink(QFile::encodeName(info.filePath()).constData(), text, sizeof text);
            line += QStringLiteral(" -> ") + QFile::decodeName(QByteArray(text, n < 0 ? 0 : qsizetype(n)));
        }
        listing << line;
    }
    listing.sort();
    return listing;
}

} // namespace testsupport
