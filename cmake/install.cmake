# Install rules: the shared and static libraries (both from the one object
# library), the public header, the duzozi tool and its man page, a pkg-config
# file and an exported CMake package with the target duzozi16::duzozi16.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The static library hosts link, libduzozi16.a, made from the same objects
# as the shared one (the static core of the tests keeps its own name).
add_library(duzozi16_static STATIC $<TARGET_OBJECTS:duzozi16_objects>)
set_target_properties(duzozi16_static PROPERTIES OUTPUT_NAME duzozi16 EXPORT_NAME duzozi16_static)
target_include_directories(duzozi16_static PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
add_library(duzozi16::duzozi16_static ALIAS duzozi16_static)
target_include_directories(duzozi16 PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

set(DZ_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/duzozi16)

install(TARGETS duzozi16 duzozi16_static EXPORT duzozi16Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/duzozi16.h ${PROJECT_SOURCE_DIR}/include/duzozi.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS duzozi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/cli/duzozi.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The CMake package: find_package(duzozi16) gives duzozi16::duzozi16 (shared)
# and duzozi16::duzozi16_static.
install(EXPORT duzozi16Targets NAMESPACE duzozi16:: DESTINATION ${DZ_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/duzozi16Config.cmake.in
  ${PROJECT_BINARY_DIR}/duzozi16Config.cmake
  INSTALL_DESTINATION ${DZ_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/duzozi16ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/duzozi16Config.cmake
              ${PROJECT_BINARY_DIR}/duzozi16ConfigVersion.cmake
        DESTINATION ${DZ_CMAKE_PACKAGE_DIR})

# The pkg-config file finds the prefix from its own place, so an install
# with `cmake --install --prefix` elsewhere still gives the right paths.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(DZ_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(DZ_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(DZ_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH DZ_PC_UP "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
  string(REGEX REPLACE "/$" "" DZ_PC_UP "${DZ_PC_UP}")
  set(DZ_PC_PREFIX "\${pcfiledir}/${DZ_PC_UP}")
  set(DZ_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(DZ_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/duzozi16.pc.in ${PROJECT_BINARY_DIR}/duzozi16.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/duzozi16.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
