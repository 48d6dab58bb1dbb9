# Run by CPack as it makes the Debian package: writes /usr/share/doc/brevalo/changelog.gz, signed
# by the package's maintainer, compressed without a name or time stamp. A maintainer without a
# contact address fails the package.
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "The package needs a maintainer with a contact address, \"Name <address>\" "
    "(-DBREVALO_MAINTAINER=…); it has \"${CPACK_DEBIAN_PACKAGE_MAINTAINER}\"")
endif()
set(BREVALO_PACKAGE_VERSION ${CPACK_DEBIAN_PACKAGE_VERSION})
set(BREVALO_CHANGELOG_MAINTAINER ${CPACK_DEBIAN_PACKAGE_MAINTAINER})
set(folder "$ENV{DESTDIR}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/brevalo")
configure_file(${CPACK_BREVALO_CHANGELOG} ${folder}/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${folder}/changelog RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Could not compress the package's changelog")
endif()
