# Run by cmake --install after the plain copies: the files that are not copied as they are.
set(prefixe "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# The unit list only when missing: the user may have edited the installed one.
if(NOT EXISTS "${prefixe}/${ZAV_DOSSIER_PROGRAMME}/Unit.lst")
  file(INSTALL "${ZAV_UNITES}" DESTINATION "${prefixe}/${ZAV_DOSSIER_PROGRAMME}")
endif()

# The desktop entry starts the launcher by its full path, ~/.local/bin not being on the PATH
# of every session. Inside the quotes of Exec, \ " ` and $ take a backslash, and a backslash
# is itself doubled in a desktop entry's string.
set(lanceur "${CMAKE_INSTALL_PREFIX}/bin/vir-udorararir")
string(REPLACE "\\" "\\\\\\\\" lanceur "${lanceur}")
string(REPLACE "\"" "\\\\\"" lanceur "${lanceur}")
string(REPLACE "`" "\\\\`" lanceur "${lanceur}")
string(REPLACE "$" "\\\\$" lanceur "${lanceur}")
file(READ "${ZAV_SOURCES}/packaging/vir-udorararir.desktop" entree)
string(REPLACE "\nExec=vir-udorararir " "\nExec=\"${lanceur}\" " entree "${entree}")
set(destination "${prefixe}/share/applications/vir-udorararir.desktop")
message(STATUS "Installing: ${destination}")
file(WRITE "${destination}" "${entree}")
