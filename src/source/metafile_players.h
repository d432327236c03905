#pragma once

#include "source/metafile_picture.h"

// Record players: each runs the records of one metafile format on a device,
// skipping records it does not know, records too short for their fields and
// records whose counts or offsets do not fit them. Escapes and abort
// procedures are never executed.
void playWmf(const MetafileScript &script, MetafileDevice &device);
void playEmf(const MetafileScript &script, MetafileDevice &device);
