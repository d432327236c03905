#include "source/picture_format.h"

#include "source/bmp/bmp_reader.h"
#include "source/icon/ico_reader.h"
#include "source/jpeg/jpeg_reader.h"
#include "source/metafile/emf_reader.h"
#include "source/metafile/wmf_reader.h"

#include <array>

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr std::array kBmpExtensions{"bmp"_L1};
constexpr std::array kJpegExtensions{"jpg"_L1, "jpeg"_L1};
constexpr std::array kIconExtensions{"ico"_L1};
constexpr std::array kWmfExtensions{"wmf"_L1};
constexpr std::array kEmfExtensions{"emf"_L1};

constexpr std::array kPictureFormats{
    PictureFormat{kBmpExtensions, PictureKind::Bitmap, probeBmpPicture, readBmpPicture},
    PictureFormat{kJpegExtensions, PictureKind::Jpeg, probeJpegPicture, readJpegPicture},
    PictureFormat{kIconExtensions, PictureKind::Icon, nullptr, readIconPicture},
    PictureFormat{kWmfExtensions, PictureKind::Metafile, nullptr, readWmfPicture},
    PictureFormat{kEmfExtensions, PictureKind::EnhancedMetafile, nullptr, readEmfPicture},
};

} // namespace

const PictureFormat *pictureFormatFor(const QString &extension)
{
    for (const PictureFormat &format : kPictureFormats)
        for (const QLatin1StringView name : format.extensions)
            if (extension.compare(name, Qt::CaseInsensitive) == 0)
                return &format;
    return nullptr;
}
