#pragma once

#include "source/metafile/metafile_picture.h"

// Runs the records of a metafile (either kind) on a device, skipping records
// it does not know, records too short for their fields and records whose
// counts or offsets do not fit them. Escapes and abort procedures are never
// executed.
void playMetafile(const MetafileScript &script, MetafileDevice &device);
