#include "ui/picker_paths.h"

#include "core/failure.h"

#include <QDir>
#include <QFileInfo>

QString cleanDirectoryPath(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

bool samePath(const QString &a, const QString &b)
{
    return a.compare(b, kPathCase) == 0;
}

bool isUnderRoot(const QString &path, const QString &root)
{
    if (samePath(path, root))
        return true;
    if (root.isEmpty() || !path.startsWith(root, kPathCase))
        return false;
    return root.endsWith(QLatin1Char('/')) || path.at(root.size()) == QLatin1Char('/');
}

QString parentDirectory(const QString &dir)
{
    return cleanDirectoryPath(dir + QStringLiteral("/.."));
}

bool nameLess(const QString &a, const QString &b)
{
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a.compare(b, Qt::CaseSensitive) < 0;
}

namespace {

enum class DirectoryState { Readable, Gone, Unreadable };

DirectoryState directoryState(const QString &dir)
{
    const QFileInfo info(dir);
    if (!info.exists() || !info.isDir())
        return DirectoryState::Gone;
#ifdef Q_OS_WIN
    const bool readable = info.isReadable();
#else
    const bool readable = info.isReadable() && info.isExecutable(); // listing needs both
#endif
    return readable ? DirectoryState::Readable : DirectoryState::Unreadable;
}

} // namespace

bool isReadableDirectory(const QString &dir)
{
    return directoryState(dir) == DirectoryState::Readable;
}

void requireReadableDirectory(const QString &dir)
{
    switch (directoryState(dir)) {
    case DirectoryState::Readable:
        return;
    case DirectoryState::Gone:
        throw Failure(QString::fromLatin1(kDirectoryGoneMessage).arg(QDir::toNativeSeparators(dir)));
    case DirectoryState::Unreadable:
        throw Failure(QString::fromLatin1(kDirectoryUnreadableMessage).arg(QDir::toNativeSeparators(dir)));
    }
}
