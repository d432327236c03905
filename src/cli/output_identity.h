#pragma once

#include <QString>

// A key that two output names share exactly when writing them writes one
// file: the same name, names that differ by "." and ".." or a symbolic link
// on the way (to a folder or to the file itself, followed as a save follows
// it), and hard links to one existing file.
QString outputFileKey(const QString &path);
