#pragma once

#include <QString>

// A failure's message as the user reads it, in the error box or on the
// command line: a full stop is appended when its last character sorts
// above "." (so a message ending in ")" or "." stays as it is).
QString messageDisplayText(const QString &message);
