// Feeds arbitrary bytes to the enhanced metafile reader and plays what it accepts.
#include "metafile_fuzz.h"
#include "source/metafile/emf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzMetafile(readEmfPicture, data, size);
}
