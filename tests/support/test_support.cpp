#include "support/test_support.h"

#include "app/core/failure.h"
#include "app/shell/error_box.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {

QString tempDir()
{
    static QTemporaryDir dir;
    return dir.path();
}

QString writeTempFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(tempDir()).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

int runProgram(const QString &program, const QStringList &args, QByteArray *out)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return -1;
    process.waitForFinished(120000);
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

Bitmap patternBitmap(int width, int height)
{
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.setPixel(x, y, qRgb((x * 7 + y) & 0xff, (y * 5 + (x >> 8)) & 0xff, (x ^ y) & 0xff));
    return bitmap;
}

QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Failure &failure) {
        return failure.message();
    }
    return QStringLiteral("(no failure)");
}

QByteArray raw(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

ErrorBoxRecorder::ErrorBoxRecorder()
{
    ErrorBox::setPresenter([this](const QString &text) { texts.append(text); });
}

ErrorBoxRecorder::~ErrorBoxRecorder()
{
    ErrorBox::setPresenter({});
}

} // namespace testsupport

#include "app/shell/warning_box.h"

namespace testsupport {

WarningBoxRecorder::WarningBoxRecorder()
{
    WarningBox::setPresenter([this](const QString &text) { texts.append(text); });
}

WarningBoxRecorder::~WarningBoxRecorder()
{
    WarningBox::setPresenter({});
}

} // namespace testsupport
