#pragma once

#include "source/metafile/metafile_objects.h"
#include "source/metafile/metafile_record_handler.h"

// The enhanced-metafile records that carry bitmaps, gradients and regions.

// BITBLT, STRETCHBLT, ALPHABLEND and TRANSPARENTBLT.
void playEmfBitBlt(RecordPlay &r);
// STRETCHDIBITS and SETDIBITSTODEVICE.
void playEmfDibBits(RecordPlay &r);
void playEmfGradientFill(RecordPlay &r);
// FILLRGN, FRAMERGN, INVERTRGN, PAINTRGN and EXTSELECTCLIPRGN.
void playEmfRegion(RecordPlay &r);
// The brush of CREATEMONOBRUSH and CREATEDIBPATTERNBRUSHPT, read after the
// object index; solid black when its bitmap cannot be read.
MetafileBrush readEmfPatternBrush(RecordPlay &r);
