#include "source/metafile/metafile_objects.h"

namespace {

QRegion unite(const std::vector<QRect> &rects, std::size_t from, std::size_t to)
{
    if (to - from == 1)
        return QRegion(rects[from]);
    const std::size_t mid = from + (to - from) / 2;
    return unite(rects, from, mid).united(unite(rects, mid, to));
}

} // namespace

QRegion regionFromRects(const std::vector<QRect> &rects)
{
    return rects.empty() ? QRegion() : unite(rects, 0, rects.size());
}

bool MetafileObjectTable::insert(MetafileObject object)
{
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = *freeSlots_.begin();
        freeSlots_.erase(freeSlots_.begin());
    } else if (nextUnused_ < kMaxMetafileObjects) {
        slot = nextUnused_++;
    } else {
        return false;
    }
    objects_.insert_or_assign(slot, std::move(object));
    return true;
}

bool MetafileObjectTable::put(std::uint32_t index, MetafileObject object)
{
    if (index >= kMaxMetafileObjects)
        return false;
    objects_.insert_or_assign(index, std::move(object));
    return true;
}

const MetafileObject *MetafileObjectTable::find(std::uint32_t index) const
{
    const auto it = objects_.find(index);
    return it == objects_.end() ? nullptr : &it->second;
}

bool MetafileObjectTable::remove(std::uint32_t index)
{
    if (objects_.erase(index) == 0)
        return false;
    if (index < nextUnused_)
        freeSlots_.insert(index);
    return true;
}
