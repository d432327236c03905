# Writes a manual page from Markdown, with go-md2man and groff's preconv.
# cmake -DSOURCE=file.md [-DSECTION_OF="## heading"] -DNAME=prog -DVERSION=1.0
#       -DDATE="December 2026" -DMD2MAN=go-md2man -DPRECONV=preconv -DOUTPUT=prog.1
#       -P man_page.cmake
# With SECTION_OF, only the part of SOURCE under that heading is taken (up to
# the next heading of the same level, or a "### Benchmark" heading): its "###"
# headings become sections and its "####" headings subsections (go-md2man
# sets "#" and "##" as .SH, "###" as .SS).
foreach(_v SOURCE NAME VERSION DATE MD2MAN PRECONV OUTPUT)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "man_page.cmake: ${_v} is not set")
  endif()
endforeach()

file(READ "${SOURCE}" _text)
if(DEFINED SECTION_OF)
  string(FIND "${_text}" "\n${SECTION_OF}\n" _start)
  if(_start EQUAL -1)
    message(FATAL_ERROR "man_page.cmake: no heading '${SECTION_OF}' in ${SOURCE}")
  endif()
  string(LENGTH "\n${SECTION_OF}\n" _skip)
  math(EXPR _start "${_start} + ${_skip}")
  string(SUBSTRING "${_text}" ${_start} -1 _text)
  # Up to the next section of the same level, or the benchmark notes.
  string(REGEX MATCH "^(.*)\n(## |### Benchmark)" _cut "${_text}")
  if(_cut)
    set(_text "${CMAKE_MATCH_1}\n")
  endif()
  string(REGEX REPLACE "(^|\n)### " "\\1# " _text "${_text}")
  string(REGEX REPLACE "(^|\n)#### " "\\1### " _text "${_text}")
endif()

# go-md2man passes the title block after ".TH" as it is.
set(_md "${OUTPUT}.md")
file(WRITE "${_md}" "% ${NAME} 1 \"${DATE}\" \"Flatora It! ${VERSION}\" \"User Commands\"\n\n${_text}")
execute_process(COMMAND "${MD2MAN}" -in "${_md}" -out "${OUTPUT}.raw" RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "man_page.cmake: ${MD2MAN} failed on ${_md}")
endif()
# Plain ASCII with groff escapes for every other character, so the page reads
# the same under any locale; tables need tbl, which the first line asks for.
execute_process(COMMAND "${PRECONV}" -e UTF-8 "${OUTPUT}.raw" OUTPUT_VARIABLE _roff RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "man_page.cmake: ${PRECONV} failed on ${OUTPUT}.raw")
endif()
# preconv marks its output with a .lf request naming the temporary file.
string(REGEX REPLACE "^\\.lf [^\n]*\n" "" _roff "${_roff}")
# The NAME line as whatis reads it: "name \- summary".
string(REGEX REPLACE "(\n\\.SH NAME\n\\.PP\n[^\n]*) \\\\\\[u2014\\] " "\\1 \\\\- " _roff "${_roff}")
file(WRITE "${OUTPUT}" "'\\\" t\n${_roff}")
file(REMOVE "${_md}" "${OUTPUT}.raw")
