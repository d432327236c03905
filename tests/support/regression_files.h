#pragma once

#include "source/picture_format.h"

namespace testsupport {

// Reads every file of tests/source/fuzz-regressions/<kind>/ with `reader` and
// draws each picture onto a bitmap of at most `drawLimit` pixels a side: each
// must load or fail with a Failure, and a crash fails the run. Adds a test
// failure when the folder holds no file.
void expectRegressionFilesLoadOrFailCleanly(const char *kind, PictureReader reader, int drawLimit = 64);

} // namespace testsupport
