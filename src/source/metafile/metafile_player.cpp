#include "source/metafile/metafile_player.h"

#include "source/metafile/metafile_device.h"
#include "source/metafile/metafile_emf_records.h"
#include "source/metafile/metafile_record_handler.h"
#include "source/metafile/metafile_wmf_records.h"

void playMetafile(const MetafileScript &script, MetafileDevice &device)
{
    const RecordTable &table = script.format == MetafileFormat::Wmf ? wmfRecordTable() : emfRecordTable();
    MetafileRecords records = script.records();
    while (const auto record = records.next()) {
        if (device.exhausted())
            break;
        const RecordHandler *handler = findHandler(table, record->type);
        if (!handler)
            continue;
        const std::span<const std::uint8_t> fields = record->bytes.subspan(table.headerBytes);
        if (fields.size() < handler->minBytes)
            continue;
        RecordPlay play{device, record->type, record->bytes, ByteCursor(fields)};
        device.budget().expect(handler->charges);
        handler->play(play);
    }
    device.budget().expect(metafile_cost::kAnyCharge);
}
