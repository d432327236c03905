#pragma once

#include "source/metafile/metafile_picture.h"

// Runs the records of a Windows metafile on a device, skipping records it does
// not know, records too short for their fields and records whose counts or
// offsets do not fit them. Escapes and abort procedures are never executed.
void playWmf(const MetafileScript &script, MetafileDevice &device);
