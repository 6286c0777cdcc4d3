# The embedding example against an installed copy: install the build into a fresh prefix, then
# build examples/embed there through find_package and through pkg-config; both builds must make
# korvex's pictures of shapes.kxs, and the installed korvex and kxasm make those.
# -DBUILD=the build tree -DSOURCE=the repository -DWORK=a scratch folder.
# -DSANITIZE: the sanitizers the libraries were built with; the hosts built here need them too.
include(${CMAKE_CURRENT_LIST_DIR}/embed_checks.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(sanitize)
if(SANITIZE)
  set(sanitize -fsanitize=${SANITIZE})
  set(ENV{CFLAGS} ${sanitize})  # added to the toolchain's -m32, not in its place
  set(ENV{LDFLAGS} ${sanitize})
endif()
set(prefix ${WORK}/prefix)

step("install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(f lib/korvex/KX_VM.so lib/korvex/KX_QRIX.so lib/korvex/libkxplatform.so lib/korvex/DejaVuSans16.crf
          bin/korvex bin/kxasm bin/kxbasic bin/kxfont include/korvex/kx_vm.h include/korvex/kx_qrix.h
          include/korvex/kx_platform.h include/korvex/kx_host_commands.def
          lib/cmake/Korvex/KorvexConfig.cmake lib/pkgconfig/korvex.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "make install left out ${f}")
  endif()
endforeach()
# The installed tools run from their links in bin/ and find the libraries beside themselves.
step("installed korvex" ${prefix}/bin/korvex --version)
file(WRITE ${WORK}/one.kxs "print 42\n")
step("installed kxasm" ${prefix}/bin/kxasm ${WORK}/one.kxs -o ${WORK}/one.kxp)
step("installed korvex running a program" ${prefix}/bin/korvex run ${WORK}/one.kxp --headless)
if(NOT step_out STREQUAL "42\n")
  message(FATAL_ERROR "the installed korvex printed '${step_out}', not 42")
endif()
korvex_pictures(${prefix}/bin)

step("configure through find_package" ${CMAKE_COMMAND} -S ${SOURCE}/examples/embed -B ${WORK}/cmake
     -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/i386.cmake -DKorvex_DIR=${prefix}/lib/cmake/Korvex)
step("build through find_package" ${CMAKE_COMMAND} --build ${WORK}/cmake)
check_embed(find_package ${WORK}/cmake/embed)

# libpng is the example's own need, beside korvex's flags.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
step("pkg-config" pkg-config --cflags --libs korvex libpng)
string(STRIP "${step_out}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
step("build through pkg-config" gcc ${SOURCE}/examples/embed/embed.c ${flags} ${sanitize} -o ${WORK}/embed_pc)
check_embed(pkg_config ${WORK}/embed_pc)
file(REMOVE_RECURSE ${WORK})
