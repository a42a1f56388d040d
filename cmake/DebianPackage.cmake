# The install rules and the CPack settings of the Debian package, used when
# VOKGEN_DEBIAN_PACKAGE is on (the "package" presets): the page and the
# change logs compressed with gzip -9n, which records no name or time; the
# licence as a machine-readable copyright file in place of LICENSE; a
# stripped program whose dependencies dpkg-shlibdeps works out. Dates come
# from SOURCE_DATE_EPOCH where it is set, so that two builds of one commit
# give the same package.
set(VOKGEN_DEB_DIR ${CMAKE_CURRENT_BINARY_DIR}/debian)
set(VOKGEN_DEB_RELEASE 1)

# The licence text, as a copyright file's paragraph: each line indented by
# one space, an empty line as " .".
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE licence_lines)
list(REMOVE_AT licence_lines 0 1 2)  # "MIT License", "", the notice
set(licence_text "")
foreach(line IN LISTS licence_lines)
  if(line STREQUAL "")
    string(APPEND licence_text " .\n")
  else()
    string(APPEND licence_text " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^( \\.\n)+" "" licence_text "${licence_text}")
file(WRITE ${VOKGEN_DEB_DIR}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: vokgen\n"
     "\n"
     "Files: *\n"
     "Copyright: 2026 the vokgen authors\n"
     "License: Expat\n"
     "${licence_text}")

string(TIMESTAMP VOKGEN_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(VOKGEN_DEB_MAINTAINER "vokgen authors <vokgen@example.org>")
file(WRITE ${VOKGEN_DEB_DIR}/changelog.Debian
     "vokgen (${PROJECT_VERSION}-${VOKGEN_DEB_RELEASE}) unstable; urgency=medium\n"
     "\n"
     "  * Package of vokgen ${PROJECT_VERSION}, built from its own source tree;\n"
     "    see changelog.gz for what changed.\n"
     "\n"
     " -- ${VOKGEN_DEB_MAINTAINER}  ${VOKGEN_DEB_DATE}\n")

set(compressed "")
foreach(pair IN ITEMS "vokgen.1=${CMAKE_CURRENT_BINARY_DIR}/vokgen.1"
                      "changelog=${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md"
                      "changelog.Debian=${VOKGEN_DEB_DIR}/changelog.Debian")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 source)
  add_custom_command(OUTPUT ${VOKGEN_DEB_DIR}/${name}.gz
                     COMMAND gzip -9n -c ${source} > ${VOKGEN_DEB_DIR}/${name}.gz
                     DEPENDS ${source} VERBATIM)
  list(APPEND compressed ${VOKGEN_DEB_DIR}/${name}.gz)
endforeach()
add_custom_target(vokgen_debian_documents ALL DEPENDS ${compressed})

# The package is not uploaded to Debian's archive, so its first changelog
# entry closes no bug of that archive's.
# Built with _FORTIFY_SOURCE=2 (the package preset): where the compiler
# knows a buffer's size and cannot prove a call fits it, the checked form is
# called (__memcpy_chk and __memmove_chk are); where it proves the fit, or
# knows no size (a buffer passed in by pointer), glibc calls the plain
# function. lintian's check counts the plain read, pread and readlink that
# stay, and not the checked memcpy, and says of itself that it may be wrong.
file(WRITE ${VOKGEN_DEB_DIR}/lintian-overrides
     "# Not uploaded to Debian's archive: there is no bug to close.\n"
     "vokgen: initial-upload-closes-no-bugs\n"
     "# Built with _FORTIFY_SOURCE=2: its plain read, pread and readlink calls\n"
     "# are those the compiler proved fit, or could not size; memcpy is checked.\n"
     "vokgen: hardening-no-fortify-functions [usr/bin/vokgen]\n")
install(FILES ${VOKGEN_DEB_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vokgen)

install(FILES ${VOKGEN_DEB_DIR}/vokgen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES SHA256SUMS README.md ${VOKGEN_DEB_DIR}/copyright ${VOKGEN_DEB_DIR}/changelog.gz
              ${VOKGEN_DEB_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vokgen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VOKGEN_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writes the judge input files vok9.in, vok10.in and vok11.in")
set(CPACK_PACKAGE_DESCRIPTION
    "vokgen writes three test-input files for judge data into the current\n"
    "directory, each a random directed graph on 1000 vertices as a list of\n"
    "arcs: a sparse one and a middle one with a planted two-way pair, and a\n"
    "dense one. Every run on every platform writes the same bytes, and the\n"
    "package installs their SHA-256 digests beside the documents.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VOKGEN_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Cross-built for arm64 (the package-arm64 preset): its dependencies are
# worked out by dpkg-shlibdeps from the arm64 libraries that multiarch
# installs (libc6:arm64, libstdc++6:arm64), with DEB_HOST_ARCH=arm64 in its
# surroundings, as the preset gives it.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The package made anew from its files, whatever the build's filesystem and
# umask (deb_normalize.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/deb_normalize.cmake)
include(CPack)
