# Run by CPack once it has made the Debian package (CPACK_POST_BUILD_SCRIPTS):
# makes the package anew with dpkg-deb from what CPack put in it, so that
# its bytes follow the files alone, not the build's surroundings. CPack
# counts Installed-Size in the blocks the build's filesystem gives the
# files (198 on ext4, 162 on tmpfs for one commit), and gives the ar
# members the modes the umask leaves. Here Installed-Size is the files'
# sizes as dpkg-gencontrol sums them (each file and link in whole KiB, any
# other entry 1), every mode is made 0755 or 0644 as the file is executable
# or not, and dpkg-deb writes fixed member modes, root as owner, and the
# times of SOURCE_DATE_EPOCH.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb could not unpack ${deb}")
  endif()
  # The modes the package means, whatever the umask took off as it was
  # unpacked here: owner writes, everyone reads, executables stay so.
  execute_process(COMMAND chmod -R u+rwX,go+rX,go-w "${tree}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "chmod failed on ${tree}")
  endif()
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/*")
  set(kib 1)  # the package's root
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK "${tree}/${entry}")
      file(READ_SYMLINK "${tree}/${entry}" target)
      string(LENGTH "${target}" size)
      math(EXPR kib "${kib} + (${size} + 1023) / 1024")
    elseif(IS_DIRECTORY "${tree}/${entry}")
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE "${tree}/${entry}" size)
      math(EXPR kib "${kib} + (${size} + 1023) / 1024")
    endif()
  endforeach()
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control
                       "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  file(REMOVE "${deb}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -z9 --build "${tree}" "${deb}"
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb could not make ${deb}")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
