#pragma once

#include <iosfwd>

// Flushes `out`; when it could not be written, says so on `err` as GNU
// tools do and returns false. errno must be cleared before the writing.
bool outputWritten(std::ostream &out, std::ostream &err);
