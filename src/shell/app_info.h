#pragma once

// Fixed names: the application title (task bar, error boxes)
// and the help files, kept as settings that nothing opens.
inline constexpr const char *kApplicationTitle = "Flatora It! v1.0";
inline constexpr const char *kApplicationHelpFile = "\\help.hlp";
inline constexpr const char *kMainWindowHelpFile = "help.hlp";
