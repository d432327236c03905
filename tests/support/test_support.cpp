#include "support/test_support.h"

#include "core/failure.h"
#include "shell/error_box.h"

#include <QDir>
#include <QImage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString makeFifo(const QString &name)
{
    const QString path = QDir(tempDir()).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        return {};
    return path;
}

void releaseFifoReader(const QString &fifo)
{
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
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

ProgramRun runProgramCapturing(const QString &program, const QStringList &args, const ProgramSetup &setup)
{
    QProcess process;
    if (!setup.folder.isEmpty())
        process.setWorkingDirectory(setup.folder);
    if (setup.environment)
        process.setProcessEnvironment(*setup.environment);
    process.start(program, args);
    ProgramRun run;
    if (!process.waitForStarted(10000))
        return run;
    process.write(setup.input);
    process.closeWriteChannel();
    if (!process.waitForFinished(setup.timeoutMs))
        return run;
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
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

QByteArray ppmOf(const QImage &image)
{
    QByteArray out = QStringLiteral("P6\n%1 %2\n255\n").arg(image.width()).arg(image.height()).toLatin1();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            out.append(char(qRed(p))).append(char(qGreen(p))).append(char(qBlue(p)));
        }
    return out;
}

QByteArray cjpeg(const QImage &image, const QStringList &switches)
{
    static int serial = 0;
    const QString in = writeTempFile(QStringLiteral("in%1.ppm").arg(++serial), ppmOf(image));
    const QString out = in + QStringLiteral(".jpg");
    EXPECT_EQ(runProgram(QStringLiteral("cjpeg"), switches + QStringList{"-outfile", out, in}), 0)
        << "cjpeg " << switches.join(' ').toStdString();
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

#include "shell/warning_box.h"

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
