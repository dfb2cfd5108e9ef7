# Run by CPack after it has installed the package's files into its staging
# folder: computes the package's relations from the binaries there with
# dpkg-shlibdeps. The program and the prefetch tool give Depends; the web
# engine module, which the program loads only when it is there, gives
# Recommends (dpkg-shlibdeps leaves out of Recommends what Depends holds).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB programs LIST_DIRECTORIES false "${root}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
file(GLOB_RECURSE modules LIST_DIRECTORIES false
     "${root}${CPACK_PACKAGING_INSTALL_PREFIX}/lib/*tavrin*/*.so")
if(NOT programs)
  message(FATAL_ERROR "shlibdeps: no programs below ${root}")
endif()

find_program(dpkg_shlibdeps dpkg-shlibdeps REQUIRED)
# dpkg-shlibdeps wants a source package's control file in its working folder.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/debian/control"
     "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")

set(arguments -O -dDepends)
foreach(file IN LISTS programs)
  list(APPEND arguments "-e${file}")
endforeach()
if(modules)
  list(APPEND arguments -dRecommends)
  foreach(file IN LISTS modules)
    list(APPEND arguments "-e${file}")
  endforeach()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${dpkg_shlibdeps} ${arguments}
                WORKING_DIRECTORY "${work}"
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
file(REMOVE_RECURSE "${work}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed (${result}):\n${errors}")
endif()

set(depends "")
set(recommends "")
string(REPLACE "\n" ";" lines "${output}")
foreach(line IN LISTS lines)
  if(line MATCHES "^shlibs:Depends=(.*)$")
    set(depends "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^shlibs:Recommends=(.*)$")
    set(recommends "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(depends STREQUAL "")
  message(FATAL_ERROR "dpkg-shlibdeps gave no Depends:\n${output}\n${errors}")
endif()
if(CPACK_TAVRIN_EXTRA_RECOMMENDS)
  if(recommends STREQUAL "")
    set(recommends "${CPACK_TAVRIN_EXTRA_RECOMMENDS}")
  else()
    string(APPEND recommends ", ${CPACK_TAVRIN_EXTRA_RECOMMENDS}")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${recommends}")
message(STATUS "Depends: ${depends}")
message(STATUS "Recommends: ${recommends}")
