#pragma once

// flatora-extract's usage lines, for --help and after a usage error.
extern const char *const kUsageLine;
// The rest of --help, after the usage lines.
extern const char *const kHelpText;
