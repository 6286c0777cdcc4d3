# The embedding example built against the build tree: its pictures, and what it refuses.
# -DEMBED=the embed host -DTOOLS=the folder of korvex and kxasm -DSOURCE=the repository -DWORK=a scratch folder.
include(${CMAKE_CURRENT_LIST_DIR}/embed_checks.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
korvex_pictures(${TOOLS})
check_embed(build_tree ${EMBED})

# Files it refuses (2): cut inside the header, cut by the last word of the code, not a program at all;
# and a command it does not carry out (print) stops the run (3) with the word named.
execute_process(COMMAND head -c 20 ${WORK}/shapes.kxp OUTPUT_FILE ${WORK}/cut_header.kxp)
execute_process(COMMAND head -c -4 ${WORK}/shapes.kxp OUTPUT_FILE ${WORK}/cut_code.kxp)
file(WRITE ${WORK}/text.kxp "This text file is not a Korvex program.\n")  # whole words, a header long
file(WRITE ${WORK}/prints.kxs "int n = 7\n        print n\n        end\n")
step("kxasm" ${TOOLS}/kxasm ${WORK}/prints.kxs -o ${WORK}/prints.kxp)
foreach(case cut_header:2:damaged cut_code:2:damaged text:2:not.a.program prints:3:word.0:.an.instruction.this.host)
  string(REPLACE ":" ";" case ${case})
  list(GET case 0 name)
  list(GET case 1 expected)
  list(GET case 2 said)
  execute_process(COMMAND ${EMBED} ${WORK}/${name}.kxp ${WORK}/${name}.png RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL expected OR NOT err MATCHES "${said}" OR EXISTS ${WORK}/${name}.png)
    message(FATAL_ERROR "${name}.kxp: status ${status} (expected ${expected}), said: ${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
