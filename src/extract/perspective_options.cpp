#include "extract/perspective_options.h"

#include <QByteArray>

#include <cmath>
#include <cstdlib>

namespace {

// Printable ASCII as it is, any other byte as \xHH.
QString shown(QByteArrayView value)
{
    QString out;
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        out += b >= 0x20 && b < 0x7f ? QString(QChar(b)) : QStringLiteral("\\x%1").arg(b, 2, 16, QChar('0'));
    }
    return out;
}

std::optional<double> positive(QByteArrayView text, double limit)
{
    const std::optional<double> v = parseDecimal(text);
    if (!v || !(*v > 0) || *v > limit)
        return std::nullopt;
    return v;
}

struct UnitName {
    const char *suffix;
    SizeUnit unit;
};
constexpr UnitName kUnits[] = {{"mm", SizeUnit::Millimetres}, {"cm", SizeUnit::Centimetres}, {"in", SizeUnit::Inches}};

// A side of --size: a whole number of pixels, or a positive decimal with a unit.
std::optional<double> side(QByteArrayView text, SizeUnit unit)
{
    if (unit != SizeUnit::Pixels)
        return positive(text, 1e12);
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    const double v = std::strtod(text.toByteArray().constData(), nullptr);
    return v >= 1 ? std::optional<double>(v) : std::nullopt;
}

std::optional<SizeRequest> parseSize(QByteArrayView text)
{
    SizeRequest size;
    for (const UnitName &u : kUnits)
        if (text.endsWith(u.suffix)) {
            size.unit = u.unit;
            text.chop(2);
            break;
        }
    const qsizetype x = text.indexOf('x');
    if (x < 0 || text.indexOf('x', x + 1) >= 0)
        return std::nullopt;
    const QByteArrayView w = text.first(x), h = text.sliced(x + 1);
    if (w.isEmpty() && h.isEmpty())
        return std::nullopt;
    if (!w.isEmpty() && !(size.width = side(w, size.unit)))
        return std::nullopt;
    if (!h.isEmpty() && !(size.height = side(h, size.unit)))
        return std::nullopt;
    return size;
}

std::optional<double> parseAspect(QByteArrayView text)
{
    const qsizetype colon = text.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    const std::optional<double> w = positive(text.first(colon), 1e12);
    const std::optional<double> h = positive(text.sliced(colon + 1), 1e12);
    if (!w || !h)
        return std::nullopt;
    const double r = *w / *h;
    if (!(r <= kMaxAspectRatio) || !(r >= 1 / kMaxAspectRatio))
        return std::nullopt;
    return r;
}

} // namespace

std::optional<double> parseDecimal(QByteArrayView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    qsizetype digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (digits == 0 || digits > 40)
        return std::nullopt;
    // strtod reads the same plain form in the C locale the programs run in.
    const QByteArray bytes = text.toByteArray();
    const double v = std::strtod(bytes.constData(), nullptr);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

bool isPerspectiveValueOption(QByteArrayView name)
{
    return name == "--filter" || name == "--aspect" || name == "--focal" || name == "--size" || name == "--dpi";
}

std::optional<QString> setPerspectiveOption(PerspectiveOptions &options, QByteArrayView name, QByteArrayView value)
{
    if (name == "--filter") {
        const std::optional<WarpFilter> f = warpFilterNamed(value);
        if (!f)
            return QStringLiteral("unknown filter '%1' (use nearest, linear, cubic or area)").arg(shown(value));
        options.filter = *f;
    } else if (name == "--aspect") {
        if (value == "auto") {
            options.aspect.reset();
            return std::nullopt;
        }
        const std::optional<double> r = parseAspect(value);
        if (!r)
            return QStringLiteral("aspect '%1' is neither 'auto' nor W:H with two positive numbers within 1:%2")
                .arg(shown(value))
                .arg(kMaxAspectRatio, 0, 'f', 0);
        options.aspect = r;
    } else if (name == "--focal") {
        const std::optional<double> mm = positive(value, kMaxFocalMillimetres);
        if (!mm)
            return QStringLiteral("focal length '%1' is not a positive number of millimetres up to %2")
                .arg(shown(value))
                .arg(kMaxFocalMillimetres, 0, 'f', 0);
        options.focalMm = mm;
    } else if (name == "--size") {
        const std::optional<SizeRequest> s = parseSize(value);
        if (!s)
            return QStringLiteral("size '%1' is not WxH, Wx or xH in whole pixels, or in mm, cm or in after it")
                .arg(shown(value));
        options.size = s;
    } else if (name == "--dpi") {
        const std::optional<double> dpi = positive(value, kMaxDpi);
        if (!dpi)
            return QStringLiteral("density '%1' is not a positive number of dots per inch up to %2")
                .arg(shown(value))
                .arg(kMaxDpi, 0, 'f', 0);
        options.dpi = dpi;
    } else {
        return QStringLiteral("unknown option '%1'").arg(shown(name));
    }
    return std::nullopt;
}

std::optional<QString> perspectiveOptionsProblem(const PerspectiveOptions &options)
{
    if (options.size && options.size->unit != SizeUnit::Pixels && !options.dpi)
        return QStringLiteral("a size in mm, cm or in needs '--dpi N'");
    return std::nullopt;
}

double sizeInPixels(double value, SizeUnit unit, double dpi)
{
    switch (unit) {
    case SizeUnit::Pixels:
        return value;
    case SizeUnit::Millimetres:
        return value / 25.4 * dpi;
    case SizeUnit::Centimetres:
        return value / 2.54 * dpi;
    case SizeUnit::Inches:
        break;
    }
    return value * dpi;
}
