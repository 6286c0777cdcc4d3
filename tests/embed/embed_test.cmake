# The embedding example against an installed copy: install the build into a fresh prefix, then
# build examples/embed there through find_package and through pkg-config, and run both.
# -DBUILD=the build tree -DSOURCE=the repository -DWORK=a scratch folder.
# -DSANITIZE: the sanitizers the libraries were built with; the hosts built here need them too.
file(REMOVE_RECURSE ${WORK})
set(sanitize)
if(SANITIZE)
  set(sanitize -fsanitize=${SANITIZE})
  set(ENV{CFLAGS} ${sanitize})  # added to the toolchain's -m32, not in its place
  set(ENV{LDFLAGS} ${sanitize})
endif()
set(prefix ${WORK}/prefix)
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(step_out "${out}" PARENT_SCOPE)
endfunction()
function(expect_found what)
  foreach(name VM_AllocProgram VM_Execute VM_PokeProgramMemory VM_DeleteProgram)
    if(NOT step_out MATCHES "embed: ${name} found\n")
      message(FATAL_ERROR "${what}: ${name} not found in\n${step_out}")
    endif()
  endforeach()
endfunction()

step("install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(f lib/korvex/KX_VM.so lib/korvex/KX_QRIX.so lib/korvex/libkxplatform.so lib/korvex/DejaVuSans16.crf
          bin/korvex bin/kxasm bin/kxbasic bin/kxfont include/korvex/kx_vm.h include/korvex/kx_qrix.h include/korvex/kx_platform.h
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

step("configure through find_package" ${CMAKE_COMMAND} -S ${SOURCE}/examples/embed -B ${WORK}/cmake
     -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/i386.cmake -DKorvex_DIR=${prefix}/lib/cmake/Korvex)
step("build through find_package" ${CMAKE_COMMAND} --build ${WORK}/cmake)
step("run the find_package build" ${WORK}/cmake/embed)
expect_found("find_package build")

set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
step("pkg-config" pkg-config --cflags --libs korvex)
string(STRIP "${step_out}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
step("build through pkg-config" gcc ${SOURCE}/examples/embed/embed.c ${flags} ${sanitize} -o ${WORK}/embed_pc)
step("run the pkg-config build" ${WORK}/embed_pc)
expect_found("pkg-config build")
file(REMOVE_RECURSE ${WORK})
