#pragma once

#include <png.h>

// libpng's own error handler prints "libpng error: ..." on standard error
// before it jumps back; the program's messages are its own. These say
// nothing: an error jumps back to the caller's setjmp, and warnings are
// dropped. Give them to png_create_read_struct or png_create_write_struct.
[[noreturn]] inline void quietPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

inline void quietPngWarning(png_structp, png_const_charp) {}
