#pragma once

#include <QString>

// Folder paths as the picker's lists keep them: absolute, clean and
// '/'-separated, with a trailing separator only at a root ("/", "C:/").
#ifdef Q_OS_WIN
inline constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
inline constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

QString cleanDirectoryPath(const QString &path);
bool samePath(const QString &a, const QString &b);
// Whether path is root itself or lies in the tree below it (by whole names:
// "/home" holds "/home/ann" but not "/homework").
bool isUnderRoot(const QString &path, const QString &root);
QString parentDirectory(const QString &dir);

// Names in the lists' order: alphabetical without regard to case; names that
// differ only in case keep a fixed order among themselves.
bool nameLess(const QString &a, const QString &b);

bool isReadableDirectory(const QString &dir);
// Raises a Failure naming the folder when it has gone or cannot be read.
void requireReadableDirectory(const QString &dir);

inline constexpr const char *kDirectoryGoneMessage = "Directory %1 does not exist";
inline constexpr const char *kDirectoryUnreadableMessage = "Cannot read directory %1";
