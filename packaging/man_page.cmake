# Writes a man page at install time, with the paths of the tree it is
# installed in, and installs it compressed. Set before include():
#   page_template  the page, its paths as @PLOT_MODULE@ and @EXAMPLES@
#   page_build     a folder of the build tree to write the page in
#   page_libdir, page_datadir, page_mandir, page_examples (relative to the
#                  prefix, or absolute), page_version
# The prefix is the one of this installation (`cmake --install --prefix`,
# or /usr when cpack makes the package), so FILES and EXAMPLES name the
# files where they are.
function(lakereport_full_path out path)
  if(IS_ABSOLUTE "${path}")
    set(full "${path}")
  else()
    set(full "${CMAKE_INSTALL_PREFIX}/${path}")
  endif()
  # A hyphen in a path is a hyphen, not a typographer's dash, for man.
  string(REPLACE "-" "\\-" full "${full}")
  set(${out} "${full}" PARENT_SCOPE)
endfunction()

lakereport_full_path(PLOT_MODULE "${page_libdir}/lakereport/lakereport-plot.so")
lakereport_full_path(EXAMPLES "${page_examples}")
set(VERSION "${page_version}")
get_filename_component(page_name "${page_template}" NAME)
# A folder of each destination: installations into two trees at once (cpack
# and `cmake --install`) do not write the same file.
string(SHA1 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
string(SUBSTRING "${destination}" 0 12 destination)
set(page_build "${page_build}/${destination}")
file(MAKE_DIRECTORY "${page_build}")
configure_file("${page_template}" "${page_build}/${page_name}" @ONLY)
execute_process(COMMAND gzip -9 -n -f "${page_build}/${page_name}" COMMAND_ERROR_IS_FATAL ANY)
if(IS_ABSOLUTE "${page_mandir}")
  set(man1 "${page_mandir}/man1")
else()
  set(man1 "${CMAKE_INSTALL_PREFIX}/${page_mandir}/man1")
endif()
file(INSTALL DESTINATION "${man1}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     FILES "${page_build}/${page_name}.gz")
