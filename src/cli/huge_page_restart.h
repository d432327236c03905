#pragma once

#include <QString>

// A large extraction spends most of its time in first-touch page faults on
// its few big buffers (file bytes, picture, texture). glibc puts malloc'd
// memory on transparent huge pages when its tunable asks for it, but reads
// tunables only at start-up; so, where the kernel gives huge pages only on
// request, the program starts itself again once with the tunable set.
//
// Returns only when no restart is made: not Linux, a source smaller than
// kHugePageSourceBytes (the restart would cost more than it saves), huge
// pages always or never given, the tunable already set, or exec failing.
void restartWithHugePages(char **argv, const QString &source);

// About 8 MiB of faults cost what a restart costs (some 10 ms).
inline constexpr long long kHugePageSourceBytes = 8ll << 20;
