#pragma once

#include "source/metafile/metafile_record_handler.h"

// The records an enhanced metafile's playback runs, by type.
const RecordTable &emfRecordTable();
