#pragma once

// What the user chooses for a perspective texture, and the text forms the
// command line and the job lists give those choices in.

#include "extract/perspective_warp.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

enum class SizeUnit { Pixels, Millimetres, Centimetres, Inches };

// --size: `WxH`, `Wx` or `xH`; in pixels (whole numbers), or a physical
// size with a unit after it (`210x297mm`, `21xcm`, `x11.69in`).
struct SizeRequest {
    std::optional<double> width;
    std::optional<double> height;
    SizeUnit unit = SizeUnit::Pixels;
    bool operator==(const SizeRequest &) const = default;
};

// Bounds of the values the options take.
inline constexpr double kMaxFocalMillimetres = 100000; // 35 mm equivalent
inline constexpr double kMaxDpi = 1000000;
inline constexpr double kMaxAspectRatio = 1000000; // either way: W:H and H:W

struct PerspectiveOptions {
    WarpFilter filter = WarpFilter::Area;
    std::optional<double> aspect;        // width / height; empty: auto
    std::optional<double> focalMm;       // 35 mm equivalent
    std::optional<SizeRequest> size;     // empty: the longest side keeps its length
    std::optional<double> dpi;           // dots per inch; needed by a physical size
    bool operator==(const PerspectiveOptions &) const = default;
};

// A plain decimal: an optional sign, digits, and a fraction after a point
// (`1030.35`, `-2`, `.5`); no exponent, no spaces, nothing else.
std::optional<double> parseDecimal(QByteArrayView text);

// Sets the option `name` ("--filter", "--aspect", "--focal", "--size",
// "--dpi") from `value`. Returns what is wrong with the value, or empty.
std::optional<QString> setPerspectiveOption(PerspectiveOptions &options, QByteArrayView name, QByteArrayView value);

// Whether `name` is one of the options setPerspectiveOption takes.
bool isPerspectiveValueOption(QByteArrayView name);

// What is wrong with the options as a whole (a physical size without a
// density), or empty.
std::optional<QString> perspectiveOptionsProblem(const PerspectiveOptions &options);

// Pixels of a side given in `unit` at `dpi`.
double sizeInPixels(double value, SizeUnit unit, double dpi);
