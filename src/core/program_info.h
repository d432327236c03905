#pragma once

#include <string>

// What both programs say about themselves: the version and the licence, and
// the id the desktop knows the windows by.
inline constexpr const char *kApplicationId = "org.flatora.FlatoraIt";

// The project's version, "1.0".
const char *programVersion();

// The text of "--version", as GNU tools print it: the program and version,
// the copyright line, the licence, then the no-warranty note.
std::string versionText(const char *programName);
