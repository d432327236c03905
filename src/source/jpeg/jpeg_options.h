#pragma once

// The inverse DCT methods of libjpeg (JDCT_ISLOW, JDCT_IFAST, JDCT_FLOAT).
enum class JpegDctMethod { AccurateInteger, FastInteger, Float };

// The reduced sizes libjpeg decodes to, by their denominator.
enum class JpegScale { Full = 1, Half = 2, Quarter = 4, Eighth = 8 };

// How a JPEG picture is decoded. Each field maps onto one libjpeg setting;
// a combination the library cannot do (grey output from a CMYK file) is its
// own error when the picture is decoded.
// The member defaults are libjpeg's own defaults.
struct JpegOptions {
    // 24-bit colour; false reduces the picture to a 256-colour palette
    // (libjpeg's two-pass quantizer with its dithering), then expands it.
    bool fullColour = true;
    JpegScale scale = JpegScale::Full;
    // Decode a colour file in grey. A grey file decodes in grey either way.
    bool grey = false;
    JpegDctMethod dctMethod = JpegDctMethod::AccurateInteger;
    bool blockSmoothing = true;
    // Progressive display (libjpeg's buffered-image mode) is never on: the
    // picture always has the whole file, and nothing shows the picture
    // before it is fully decoded.

    bool operator==(const JpegOptions &) const = default;
};

// What the source view's load applies (SetJPEGOptions): full colour, full
// size, colour files in colour, accurate integer DCT, smoothing left on.
inline constexpr JpegOptions kSourceJpegOptions{
    .fullColour = true,
    .scale = JpegScale::Full,
    .grey = false,
    .dctMethod = JpegDctMethod::AccurateInteger,
    .blockSmoothing = true,
};
