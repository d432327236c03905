# The Debian package: cpack -G DEB in the build folder gives
# flatora-it_1.0_amd64.deb with both programs and the desktop data. The
# dependencies come from the binaries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flatora-it)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Flatora It! authors")
set(CPACK_PACKAGE_CONTACT "the Flatora It! authors <authors@flatora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lift an upright texture out of a photograph")
set(CPACK_PACKAGE_DESCRIPTION
"Flatora It! lifts a flat, upright texture out of a photograph. Load a
picture (Windows bitmap, JPEG, icon or metafile), click the corners of a
surface seen at an angle - a wall, a floor, a sign - in one of four capture
modes, and the tool resamples that quadrilateral into an upright rectangular
texture, shows it beside the source, zooms it from 25 % to 500 % and saves it
as a Windows bitmap.

The companion command flatora-extract does the same extraction from known
corners in scripts, without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# A stripped install also drops the programs' .comment section (the
# compilers' version strings), as Debian's own packages do; the strip of each
# target's install rule keeps it. This rule runs after those of src/.
foreach(_program flatora-it flatora-extract)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${_program}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Wayland sessions without XWayland, and the faces the windows use.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-liberation2, fonts-comic-neue, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
