#pragma once

#include "cli/arguments.h"

#include <iosfwd>

// flatora-extract --jobs: reads and checks the whole job list, then runs its
// jobs (or a shard's) concurrently, each as a single run would, printing a
// result line per job on `out`, failures and the progress line on `err`.
// Returns 0 when every job succeeded, 1 when any failed. Raises a
// UsageError for a job list that cannot be read or has a malformed line
// (nothing is run then).
int runBatchCommand(const BatchOptions &options, std::ostream &out, std::ostream &err);
