#include "source/metafile/metafile_text.h"

#include <QChar>

#include <iconv.h>

#include <array>
#include <cerrno>

namespace {

const char *codePageOf(std::uint8_t charSet)
{
    switch (charSet) {
    case 77: return "MACINTOSH";
    case 128: return "CP932";
    case 129: return "CP949";
    case 130: return "JOHAB";
    case 134: return "CP936";
    case 136: return "CP950";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 163: return "CP1258";
    case 177: return "CP1255";
    case 178: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    case 255: return "CP437";
    default: return "CP1252"; // ANSI, DEFAULT and anything unknown
    }
}

// Windows-1252 for 0x80..0x9F, the range where it differs from Latin-1; used
// when iconv cannot convert.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

QString fallbackChar(std::uint8_t byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return QString(QChar(kCp1252High[byte - 0x80]));
    return QString(QChar(byte));
}

class Converter {
public:
    explicit Converter(const char *codePage) : cd_(iconv_open("UTF-16LE", codePage)) {}
    ~Converter()
    {
        if (cd_ != iconv_t(-1))
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return cd_ != iconv_t(-1); }

    enum class Result { Done, Incomplete, Invalid };

    // Converts exactly `count` bytes into `out`.
    Result convert(const std::uint8_t *bytes, std::size_t count, QString &out)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::array<char, 32> buffer{};
        char *in = const_cast<char *>(reinterpret_cast<const char *>(bytes));
        std::size_t inLeft = count;
        char *outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
        if (rc == std::size_t(-1))
            return errno == EINVAL ? Result::Incomplete : Result::Invalid;
        if (inLeft != 0)
            return Result::Invalid;
        const std::size_t produced = buffer.size() - outLeft;
        out = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.data()), qsizetype(produced / 2));
        return Result::Done;
    }

private:
    iconv_t cd_;
};

double sumAdvances(const RecordIntegers &advances, std::size_t from, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = from; i < from + count && i < advances.size(); ++i)
        sum += double(advances[i]);
    return sum;
}

void append(MetafileTextRun &run, QStringView unit, const RecordIntegers &advances, std::size_t from,
            std::size_t count)
{
    run.text += unit;
    run.ends.push_back(std::uint32_t(run.text.size()));
    if (!advances.empty())
        run.advances.push_back(sumAdvances(advances, from, count));
}

void reserve(MetafileTextRun &run, std::size_t units, const RecordIntegers &advances)
{
    run.text.reserve(qsizetype(units));
    run.ends.reserve(units);
    if (!advances.empty())
        run.advances.reserve(units);
}

} // namespace

MetafileTextRun decodeAnsiText(std::span<const std::uint8_t> bytes, std::uint8_t charSet,
                               const RecordIntegers &advances)
{
    MetafileTextRun run;
    reserve(run, bytes.size(), advances);
    // The symbol set has no code page: its bytes name glyphs directly.
    Converter converter(charSet == 2 ? "ISO-8859-1" : codePageOf(charSet));
    std::size_t i = 0;
    while (i < bytes.size()) {
        QString unit;
        std::size_t used = 1;
        if (!converter.valid()) {
            unit = fallbackChar(bytes[i]);
        } else {
            auto result = converter.convert(bytes.data() + i, 1, unit);
            if (result == Converter::Result::Incomplete && i + 1 < bytes.size()) {
                used = 2;
                result = converter.convert(bytes.data() + i, 2, unit);
            }
            if (result != Converter::Result::Done || unit.isEmpty()) {
                unit = QString(QChar(0xFFFD));
                used = 1;
            }
        }
        append(run, unit, advances, i, used);
        i += used;
    }
    return run;
}

MetafileTextRun decodeUtf16Text(std::span<const std::uint8_t> bytes, const RecordIntegers &advances)
{
    MetafileTextRun run;
    const std::size_t count = bytes.size() / 2;
    reserve(run, count, advances);
    auto unitAt = [&](std::size_t i) { return char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    std::size_t i = 0;
    while (i < count) {
        const char16_t c = unitAt(i);
        if (QChar::isHighSurrogate(c) && i + 1 < count && QChar::isLowSurrogate(unitAt(i + 1))) {
            const char16_t pair[2] = {c, unitAt(i + 1)};
            append(run, QStringView(pair, 2), advances, i, 2);
            i += 2;
        } else {
            const char16_t single = QChar::isSurrogate(c) ? char16_t(0xFFFD) : c;
            append(run, QStringView(&single, 1), advances, i, 1);
            ++i;
        }
    }
    return run;
}
