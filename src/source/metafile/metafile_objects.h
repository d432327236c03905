#pragma once

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QString>

#include <cstdint>
#include <set>
#include <unordered_map>
#include <variant>
#include <vector>

// The graphics objects that metafile records create and select, as values:
// selecting one copies it into the drawing state, so deleting it afterwards
// leaves what is selected intact.

struct MetafilePen {
    std::uint32_t style = 0;  // gdi::kPs* bits
    double width = 0;         // logical units; 0 is one device pixel
    QColor colour = Qt::black;
};

struct MetafileBrush {
    std::uint32_t style = 0;  // gdi::kBsSolid, kBsNull, kBsHatched or kBsDibPatternPt
    std::uint32_t hatch = 0;
    QColor colour = Qt::white;
    QImage pattern;           // for pattern brushes
};

struct MetafileFont {
    int height = 0;           // logical units; < 0 character height, > 0 cell height
    int width = 0;
    int escapement = 0;       // tenths of a degree, counter-clockwise
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::uint8_t charSet = 0;
    QString face;
};

// A region object of a WMF file, in logical units.
struct MetafileRegion {
    QRegion region;
};

// The union of `rects`, built pairwise so that many rectangles do not cost
// quadratic time.
QRegion regionFromRects(const std::vector<QRect> &rects);

// Palettes and other objects that only take a slot.
struct MetafilePlaceholder {};

using MetafileObject = std::variant<MetafilePlaceholder, MetafilePen, MetafileBrush, MetafileFont, MetafileRegion>;

// Most objects a metafile may have alive at once. The headers' own counts are
// never trusted for this: the table grows only as records create objects.
inline constexpr std::uint32_t kMaxMetafileObjects = 65536;

// The object table of one playback. WMF files address slots by the order of
// creation (each new object takes the lowest free slot); EMF files name the
// slot in the creating record.
class MetafileObjectTable {
public:
    // WMF: stores the object in the lowest free slot; false when the table is
    // full (the object is then dropped, as a failed creation would be).
    bool insert(MetafileObject object);

    // EMF: stores the object at `index`, replacing what was there; false for
    // an index outside the table.
    bool put(std::uint32_t index, MetafileObject object);

    // Nullptr for a free slot or an index outside the table.
    const MetafileObject *find(std::uint32_t index) const;

    // Frees the slot; false when it was free already.
    bool remove(std::uint32_t index);

private:
    std::unordered_map<std::uint32_t, MetafileObject> objects_;
    std::set<std::uint32_t> freeSlots_; // freed slots below nextUnused_
    std::uint32_t nextUnused_ = 0;
};
