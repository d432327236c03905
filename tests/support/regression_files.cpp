#include "support/regression_files.h"

#include "core/failure.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace testsupport {

void expectRegressionFilesLoadOrFailCleanly(const char *kind, PictureReader reader, int drawLimit)
{
    const QString folder = QStringLiteral(FLATORA_TEST_SOURCE_DIR "/source/fuzz-regressions/") + QLatin1String(kind);
    QDirIterator files(folder, QDir::Files);
    int count = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray bytes = file.readAll();
        ++count;
        SCOPED_TRACE(file.fileName().toStdString());
        try {
            const auto picture =
                reader(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), std::size_t(bytes.size())));
            Bitmap target(std::min(picture->width(), drawLimit), std::min(picture->height(), drawLimit));
            picture->drawOnto(target);
        } catch (const Failure &) {
        }
    }
    EXPECT_GT(count, 0) << "no files in " << folder.toStdString();
}

} // namespace testsupport
