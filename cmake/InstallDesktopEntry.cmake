# Part of the install (see Install.cmake): writes the application-menu entry with the installed
# program's full path in its Exec key, quoted and escaped as desktop entries require.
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
configure_file("${QUILL_DESKTOP_ENTRY_IN}" "${QUILL_DESKTOP_ENTRY_WORK}/com.kelda3920.Quillmere.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     FILES "${QUILL_DESKTOP_ENTRY_WORK}/com.kelda3920.Quillmere.desktop")
