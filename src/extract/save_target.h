#pragma once

#include <QByteArray>

#include <optional>

// Where a save writes: the file a name stands for once the symbolic links of
// its last component are followed, as the folder to open and the name of
// the file in it. A link is never replaced; the file it names is.
struct SaveTarget {
    QByteArray folder; // "." for a name without a folder
    QByteArray name;   // one component, never empty
    // A magic link (/dev/stdout, /proc/self/fd/N) whose text names no file,
    // or another file than the one it leads to: the name given is opened as
    // it is, and folder and name are not used.
    bool asGiven = false;
};

// Nothing for a name that ends in "/", is empty, or whose links loop.
std::optional<SaveTarget> resolveSaveTarget(const QByteArray &path);
