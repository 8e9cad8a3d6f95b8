# What `cmake --install` puts in place and what CPack makes of it: a Debian
# package for each Linux target, a zip for Windows.
include(GNUInstallDirs)

set(TORVA_MAINTAINER "KVB Development <torva@kvb-development.example>" CACHE STRING
    "Maintainer named in the packages")

if(WIN32)
  # Everything side by side in one folder, text with CR LF line ends, the
  # manual page as plain text.
  set(text_dir "${CMAKE_CURRENT_BINARY_DIR}/windows-text")
  find_program(TORVA_GROFF groff)
  set(text_files "${text_dir}/README.txt" "${text_dir}/LICENSE.txt")
  add_custom_command(OUTPUT "${text_dir}/README.txt" "${text_dir}/LICENSE.txt"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${text_dir}"
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/README.md -DOUT=${text_dir}/README.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${text_dir}/LICENSE.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS README.md LICENSE cmake/crlf.cmake
    VERBATIM)
  if(TORVA_GROFF)
    add_custom_command(OUTPUT "${text_dir}/torva.txt"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${text_dir}"
      COMMAND ${TORVA_GROFF} -man -Tascii -P-cbou ${PROJECT_SOURCE_DIR}/doc/torva.1
              > ${text_dir}/torva.man
      COMMAND ${CMAKE_COMMAND} -DIN=${text_dir}/torva.man -DOUT=${text_dir}/torva.txt
              -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
      DEPENDS doc/torva.1 cmake/crlf.cmake)
    list(APPEND text_files "${text_dir}/torva.txt")
  else()
    message(STATUS "groff not found: the zip carries no plain-text manual page")
  endif()
  add_custom_target(torva_windows_text ALL DEPENDS ${text_files})
  install(TARGETS torva RUNTIME DESTINATION .)
  install(FILES ${text_files} packaging/toss.bat examples/torva.cfg examples/echo.lst DESTINATION .)
  install(FILES doc/daily.png doc/monthly.png doc/panel.png doc/daily-html.png DESTINATION doc)
else()
  install(TARGETS torva RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Manual page and changelog gzipped, as Debian keeps them; -n leaves out the
  # time, so the same sources give the same bytes.
  find_program(TORVA_GZIP gzip)
  if(TORVA_GZIP)
    set(gz_dir "${CMAKE_CURRENT_BINARY_DIR}/gz")
    add_custom_command(OUTPUT "${gz_dir}/torva.1.gz" "${gz_dir}/changelog.gz"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${gz_dir}"
      COMMAND ${TORVA_GZIP} -9nc ${PROJECT_SOURCE_DIR}/doc/torva.1 > ${gz_dir}/torva.1.gz
      COMMAND ${TORVA_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${gz_dir}/changelog.gz
      DEPENDS doc/torva.1 packaging/changelog)
    add_custom_target(torva_gzipped_docs ALL DEPENDS "${gz_dir}/torva.1.gz" "${gz_dir}/changelog.gz")
    install(FILES "${gz_dir}/torva.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES "${gz_dir}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    install(FILES doc/torva.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES packaging/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  install(FILES README.md LICENSE packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # With a sample tosser log, so that a copy of the three runs as it is, and
  # a log of the real CrashMail, to name on line 3 with line 8 crashmail.
  install(FILES examples/torva.cfg examples/echo.lst examples/tosser.log examples/crashmail.log
                examples/logrotate
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # Examples only: the package enables no service.
  install(FILES examples/systemd/torva.service examples/systemd/torva.path
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/systemd)
  # The README shows them from doc/.
  install(FILES doc/daily.png doc/monthly.png doc/panel.png doc/daily-html.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
  if(TORVA_FULLY_STATIC)
    # Linked statically on purpose: the package runs on older systems too.
    install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            RENAME torva)
  endif()
endif()

set(CPACK_PACKAGE_NAME torva)
set(CPACK_PACKAGE_VENDOR "KVB Development")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TORVA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mail-activity bulletins for a FidoNet-style BBS")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "torva-${PROJECT_VERSION}-windows-x64")
else()
  set(CPACK_GENERATOR DEB)
  # Debian's names for the architectures the build knows.
  set(deb_arch_of_x86_64 amd64)
  set(deb_arch_of_AMD64 amd64)
  set(deb_arch_of_aarch64 arm64)
  set(deb_arch_of_arm64 arm64)
  set(deb_arch_of_armv7l armhf)
  set(deb_arch_of_armhf armhf)
  set(deb_arch_of_i686 i386)
  set(deb_arch "${deb_arch_of_${CMAKE_SYSTEM_PROCESSOR}}")
  if(deb_arch)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${deb_arch}")
  endif()
  set(CPACK_DEBIAN_FILE_NAME "torva_${PROJECT_VERSION}_${deb_arch}.deb")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TORVA_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION comm)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  if(TORVA_FULLY_STATIC)
    # Nothing of the system's libraries is used: the package depends on none.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  elseif(CMAKE_CROSSCOMPILING)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    configure_file(packaging/cross-depends.cmake.in cross-depends.cmake.in @ONLY)
    file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/cross-depends.cmake"
         INPUT "${CMAKE_BINARY_DIR}/cross-depends.cmake.in")
    set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/cross-depends.cmake")
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  # CPack puts the summary first and indents these lines.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Run after every toss, TORVA reads the mail tosser's whole log and writes two
CP437/ANSI bulletins for the callers of a bulletin-board system: a daily one
with the echo and net mail received and sent, the duplicates killed and the
bad packets, today and this month, and the times of the last mail in and out;
and a monthly one with a row for each echo area the sysop lists.

It takes its settings from torva.cfg and echo.lst in the current directory,
never changes the tosser's log or any other input, and ends with exit status
32 and a one-line message when anything goes wrong, so that the toss's batch
file can tell, with a line on standard error that says what failed and why.
torva --check reports what a run would read and do without writing anything.")
endif()

include(CPack)
