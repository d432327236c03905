// Feeds arbitrary bytes to the Windows metafile reader and plays what it accepts.
#include "metafile_fuzz.h"
#include "source/metafile/wmf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzMetafile(readWmfPicture, data, size);
}
