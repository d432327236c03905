#pragma once

#include "core/bitmap.h"

#include <QByteArray>
#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

namespace testsupport {

// A fresh temporary folder for the running test, removed at process end.
QString tempDir();

// Writes bytes to a file in tempDir() and returns its full path.
QString writeTempFile(const QString &name, const QByteArray &bytes);

// Makes a FIFO in tempDir() and returns its full path.
QString makeFifo(const QString &name);

// Opens and closes `fifo` for writing without blocking, which ends a reader
// blocked in opening it (it then reads the end of the file).
void releaseFifoReader(const QString &fifo);

// Runs an external program; returns its exit code (-1 when it cannot start).
int runProgram(const QString &program, const QStringList &args, QByteArray *out = nullptr);

// What a program run gave: its exit code (-1 when it did not start, did not
// finish in time or crashed) and what it wrote on its two output streams.
struct ProgramRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Where and how a program runs: its working folder (the test's own when
// empty), its environment (the test's when none), the bytes on its standard
// input (closed after them), and how long it may take.
struct ProgramSetup {
    QString folder;
    std::optional<QProcessEnvironment> environment;
    QByteArray input;
    int timeoutMs = 120000;
};

ProgramRun runProgramCapturing(const QString &program, const QStringList &args, const ProgramSetup &setup = {});

// A bitmap whose every pixel has a colour made from its position, so that
// a wrong pixel mapping shows.
Bitmap patternBitmap(int width, int height);

// The message of the Failure `action` raises, or "(no failure)".
QString failureOf(const std::function<void()> &action);

// The bytes of `bytes`, as the readers take them.
inline std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

// Bytes from a list of values 0 to 255, for fixtures written out by hand.
QByteArray raw(std::initializer_list<int> values);

// The picture as a binary PPM (P6).
QByteArray ppmOf(const QImage &image);

// The picture compressed by libjpeg-turbo's cjpeg with `switches`.
QByteArray cjpeg(const QImage &image, const QStringList &switches);

// Records the texts the error box would have shown while alive.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder();
    ~ErrorBoxRecorder();
    QStringList texts;
};

} // namespace testsupport

namespace testsupport {

// Records the texts the warning box would have shown while alive.
class WarningBoxRecorder {
public:
    WarningBoxRecorder();
    ~WarningBoxRecorder();
    QStringList texts;
};

} // namespace testsupport
