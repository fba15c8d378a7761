# Read by cpack when it runs, not when the build is configured: `make package`
# installs dpkg-dev (dpkg-shlibdeps) only after the release build exists.
# dpkg-shlibdeps names the libraries the binaries were linked against, with
# their versions (libc, libstdc++, ncursesw, tinfo, libcdio, libarchive);
# without it the package names those of ours itself.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(VELLUM_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(VELLUM_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_VELLUM_PROGRAM_DEPENDS}")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libncursesw6, libtinfo6, libcdio19, ${CPACK_VELLUM_PROGRAM_DEPENDS}")
  endif()
endif()
