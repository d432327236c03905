# Hardened programs, with the flags Debian's dpkg-buildflags gives with
# hardening=+all: fortified libc calls, stack protector, stack clash and
# control-flow protection, position-independent executables, and read-only
# relocations bound at load.
option(FLATORA_HARDEN "Compile and link with the hardening flags of Debian packages" ON)
if(NOT FLATORA_HARDEN)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

foreach(_flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "FLATORA_HAS${_flag}" _var)
  check_cxx_compiler_flag(${_flag} ${_var})
  if(${_var})
    add_compile_options(${_flag})
  endif()
endforeach()
add_compile_options(-Wformat -Werror=format-security)

# Fortified calls need the optimiser, and the sanitizers bring checks of
# their own in place of them. A _FORTIFY_SOURCE the builder gives is kept.
if(NOT FLATORA_SANITIZE AND NOT FLATORA_BUILD_FUZZ
   AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_link_options(LINKER:-z,relro LINKER:-z,now)
