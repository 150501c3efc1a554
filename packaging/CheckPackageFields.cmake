# Read by cpack: a package names its maintainer, copyright holder and home page.
foreach(field ${CPACK_SONFEL_PACKAGE_FIELDS})
  if("${CPACK_${field}}" STREQUAL "")
    message(FATAL_ERROR "cpack: configure with -D${field}=... to make a package")
  endif()
endforeach()
