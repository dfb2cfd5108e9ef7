# The program installed as a desktop program, and its Debian package.

# The desktop entry and the metadata as desktops and software centres read
# them; hints are allowed, warnings and errors are not.
add_test(NAME desktop_entry_valid
         COMMAND sh -c "out=$(desktop-file-validate \"$0\" 2>&1) || { echo \"$out\"; exit 1; }; echo \"$out\"; ! echo \"$out\" | grep -Eq 'error|warning'"
                 ${PROJECT_SOURCE_DIR}/packaging/io.github.tavrin.Tavrin.desktop)
add_test(NAME metainfo_valid
         COMMAND appstreamcli validate --no-net
                 ${PROJECT_SOURCE_DIR}/packaging/io.github.tavrin.Tavrin.metainfo.xml)

# The package is built once, from the build tree as it is, for every test below.
set(tavrin_test_package_dir ${CMAKE_BINARY_DIR}/package-test)
add_test(NAME package_deb
         COMMAND sh -c "rm -f \"$1\"/tavrin_*.deb && \"$0\" --config \"$2\" -B \"$1\""
                 ${CMAKE_CPACK_COMMAND} ${tavrin_test_package_dir}
                 ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
set_tests_properties(package_deb PROPERTIES FIXTURES_SETUP deb_package)

tavrin_add_test(test_install)
target_compile_definitions(test_install PRIVATE
  TAVRIN_CMAKE_COMMAND="${CMAKE_COMMAND}"
  TAVRIN_BUILD_DIR="${CMAKE_BINARY_DIR}"
  TAVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TAVRIN_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}"
  TAVRIN_PACKAGE_DIR="${tavrin_test_package_dir}")
set_tests_properties(test_install PROPERTIES FIXTURES_REQUIRED deb_package)

# Installs the package into this system with apt-get, starts it and removes it
# again: only as root, and never over a Tavrin package already installed.
add_test(NAME package_apt_install
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package_apt_install.sh ${tavrin_test_package_dir})
set_tests_properties(package_apt_install PROPERTIES
  FIXTURES_REQUIRED deb_package SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
