#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

// The name as the system takes it.
QByteArray nameBytes(const QString &path);

// The file's bytes, or "(unreadable)".
QByteArray fileBytes(const QString &path);

// Writes (replaces) a file; false when that fails.
bool writeFileBytes(const QString &path, const QByteArray &bytes);

// Everything below `folder`, hidden entries (a left-over temporary file)
// included, sorted; a symbolic link shows as "name -> its text".
QStringList folderListing(const QString &folder);

} // namespace testsupport
