# make install: one folder, lib/korvex, holds the libraries, the tools and the default font,
# because each finds the others (and korvex the font) beside itself; bin/ links to the tools.
include(GNUInstallDirs)
set(KX_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/korvex)
set(KX_INSTALL_INCLUDE ${CMAKE_INSTALL_INCLUDEDIR}/korvex)
set(KX_TOOLS korvex kxasm kxbasic kxfont)
set_target_properties(kxplatform KX_VM KX_QRIX ${KX_TOOLS} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS kxplatform EXPORT KorvexTargets LIBRARY DESTINATION ${KX_INSTALL_DIR}
        INCLUDES DESTINATION ${KX_INSTALL_INCLUDE})
install(TARGETS KX_VM KX_QRIX LIBRARY DESTINATION ${KX_INSTALL_DIR})
install(TARGETS ${KX_TOOLS} RUNTIME DESTINATION ${KX_INSTALL_DIR})
install(FILES ${KX_OUT}/DejaVuSans16.crf DESTINATION ${KX_INSTALL_DIR})
file(GLOB kx_public_headers ${CMAKE_SOURCE_DIR}/include/*.h)
install(FILES ${kx_public_headers} DESTINATION ${KX_INSTALL_INCLUDE})
# korvex's host commands (numbers, operand layouts, exports), for hosts that run the program files
# kxasm writes: beside the public headers, installed and in the build tree.
set(KX_HOST_COMMANDS_H ${CMAKE_BINARY_DIR}/include/kx_host_commands.def)
configure_file(${CMAKE_SOURCE_DIR}/host/commands.def ${KX_HOST_COMMANDS_H} COPYONLY)
install(FILES ${KX_HOST_COMMANDS_H} DESTINATION ${KX_INSTALL_INCLUDE})
foreach(tool ${KX_TOOLS})
  install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK ../${KX_INSTALL_DIR}/${tool} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${tool}\" SYMBOLIC)")
endforeach()

# find_package(Korvex): Korvex::platform to link (the loader and the stand-ins a host creates),
# Korvex::KX_VM and Korvex::KX_QRIX for their paths (hosts load them by name, not link them).
target_include_directories(kxplatform INTERFACE $<INSTALL_INTERFACE:${KX_INSTALL_INCLUDE}>
                                                $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
                                                $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/include>)
set_target_properties(kxplatform PROPERTIES EXPORT_NAME platform)
set(KX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Korvex)
install(EXPORT KorvexTargets NAMESPACE Korvex:: DESTINATION ${KX_CMAKE_DIR})
include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/package/KorvexConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/KorvexConfig.cmake INSTALL_DESTINATION ${KX_CMAKE_DIR}
                              PATH_VARS KX_INSTALL_DIR KX_INSTALL_INCLUDE)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/KorvexConfigVersion.cmake VERSION ${KX_VERSION}
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/KorvexConfig.cmake ${CMAKE_BINARY_DIR}/package/KorvexConfigVersion.cmake
        DESTINATION ${KX_CMAKE_DIR})
file(RELATIVE_PATH KX_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)  # lib/pkgconfig: ../..
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/korvex.pc.in ${CMAKE_BINARY_DIR}/package/korvex.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/korvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
