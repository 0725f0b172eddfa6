# Part of the install (see Install.cmake): writes the application-menu entry with the installed
# program's full path in its Exec key, quoted and escaped as desktop entries require. The path is
# known only now (`cmake --install --prefix` may name any prefix), so the entry is made here, and
# written straight to its place: the build tree is only read, never written.
set(program "${CMAKE_INSTALL_PREFIX}/bin/quillmere")
if(program MATCHES "[\n\r\t]")
  message(FATAL_ERROR "the install prefix cannot be written into a desktop entry: ${CMAKE_INSTALL_PREFIX}")
endif()
set(exec "${program}")
if(NOT exec MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
# The value's own escapes, then the field codes' percent sign.
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(QUILLMERE_EXEC "${exec}")
file(READ "${QUILL_DESKTOP_ENTRY_IN}" entry)
string(CONFIGURE "${entry}" entry @ONLY)
set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/com.kelda3920.Quillmere.desktop")
message(STATUS "Installing: ${destination}")
file(WRITE "${destination}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}")
