#pragma once

#include <QByteArray>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <vector>

// Files ImageMagick writes for the reader tests, and its own reading of them
// as the reference the readers' pixels must match.
namespace testsupport {

// Runs ImageMagick's convert with `arguments` and then `output` (with its
// format prefix) written into the test's folder as `fileName`; the bytes of
// that file, or empty with a test failure when it fails. `path` gets the
// file's path.
QByteArray convertWritten(const QStringList &arguments, const char *prefix, const QString &fileName, QString *path);

// The `count` pixels ImageMagick reads from `path` as 8-bit `channels`
// ("rgb" or "rgba"); empty with a test failure when there are not as many.
QByteArray imageMagickPixels(const QString &path, const char *channels, int count);

// Expects `got`, rows of `width` pixels, to match `reference`, pixels of
// `channels` bytes (3: rgb, 4: rgba) whose alpha blends them over
// `backdrop`: every channel within `tolerance`, every pixel opaque. Names
// the first five pixels that differ.
void expectMatchesReference(const std::vector<QRgb> &got, int width, const QByteArray &reference, int channels,
                            QRgb backdrop, int tolerance);

} // namespace testsupport
