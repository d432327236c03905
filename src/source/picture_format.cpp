#include "source/picture_format.h"

#include "source/bmp/bmp_reader.h"
#include "source/icon/ico_reader.h"
#include "source/jpeg/jpeg_reader.h"
#include "source/metafile/emf_reader.h"
#include "source/metafile/wmf_reader.h"
#include "source/png/png_reader.h"
#include "source/tiff/tiff_reader.h"
#include "source/webp/webp_reader.h"

#include <array>

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr std::array kBmpExtensions{"bmp"_L1};
constexpr std::array kJpegExtensions{"jpg"_L1, "jpeg"_L1};
constexpr std::array kIconExtensions{"ico"_L1};
constexpr std::array kWmfExtensions{"wmf"_L1};
constexpr std::array kEmfExtensions{"emf"_L1};
constexpr std::array kPngExtensions{"png"_L1};
constexpr std::array kTiffExtensions{"tif"_L1, "tiff"_L1};
constexpr std::array kWebpExtensions{"webp"_L1};

// The window's formats; its picker and messages know these alone.
constexpr std::array kWindowFormats{
    PictureFormat{kBmpExtensions, PictureKind::Bitmap, probeBmpPicture, readBmpPicture},
    PictureFormat{kJpegExtensions, PictureKind::Jpeg, probeJpegPicture, readJpegPicture},
    PictureFormat{kIconExtensions, PictureKind::Icon, nullptr, readIconPicture},
    PictureFormat{kWmfExtensions, PictureKind::Metafile, nullptr, readWmfPicture},
    PictureFormat{kEmfExtensions, PictureKind::EnhancedMetafile, nullptr, readEmfPicture},
};

// What flatora-extract reads beside them.
constexpr std::array kExtractFormats{
    PictureFormat{kPngExtensions, PictureKind::Png, probePngPicture, readPngPicture},
    PictureFormat{kTiffExtensions, PictureKind::Tiff, probeTiffPicture, readTiffPicture},
    PictureFormat{kWebpExtensions, PictureKind::WebP, probeWebpPicture, readWebpPicture},
};

template <std::size_t N>
const PictureFormat *formatIn(const std::array<PictureFormat, N> &formats, const QString &extension)
{
    for (const PictureFormat &format : formats)
        for (const QLatin1StringView name : format.extensions)
            if (extension.compare(name, Qt::CaseInsensitive) == 0)
                return &format;
    return nullptr;
}

} // namespace

const PictureFormat *pictureFormatFor(const QString &extension, PictureFormats formats)
{
    if (const PictureFormat *format = formatIn(kWindowFormats, extension))
        return format;
    return formats == PictureFormats::Extract ? formatIn(kExtractFormats, extension) : nullptr;
}
