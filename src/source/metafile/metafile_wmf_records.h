#pragma once

#include "source/metafile/metafile_record_handler.h"

// The records a Windows metafile's playback runs, by function number.
const RecordTable &wmfRecordTable();
