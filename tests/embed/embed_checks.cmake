# What every build of the embedding example must do with shapes.kxs, checked against korvex:
# run its frames (stopped after 3, and ended by the program after 5) and write the same pictures,
# pixel for pixel, holding the colours the program drew. -DWORK is the scratch folder.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(step_out "${out}" PARENT_SCOPE)
endfunction()

# The pictures korvex makes of shapes.kxs, with the tools given (kxasm and korvex in one folder).
function(korvex_pictures tools)
  step("kxasm" ${tools}/kxasm ${SOURCE}/tests/embed/shapes.kxs -o ${WORK}/shapes.kxp)
  foreach(run 3:3 100:end)
    string(REPLACE ":" ";" run ${run})
    list(GET run 0 frames)
    list(GET run 1 name)
    step("korvex, ${frames} frames" ${tools}/korvex run ${WORK}/shapes.kxp --headless --frames ${frames}
         --screenshot ${WORK}/korvex_${name}.png)
  endforeach()
endfunction()

# Colours at (x, y) as RRGGBB: "x,y=RRGGBB ...".
function(expect_pixels picture)
  foreach(expect ${ARGN})
    string(REGEX MATCH "^([0-9]+),([0-9]+)=(.*)$" _ ${expect})
    step("reading ${picture}" identify -format "%[hex:p{${CMAKE_MATCH_1},${CMAKE_MATCH_2}}]" ${picture})
    if(NOT step_out STREQUAL CMAKE_MATCH_3)
      message(FATAL_ERROR "${picture}: pixel ${CMAKE_MATCH_1},${CMAKE_MATCH_2} is ${step_out}, not ${CMAKE_MATCH_3}")
    endif()
  endforeach()
endfunction()

function(expect_same_picture label ours theirs)
  execute_process(COMMAND compare -metric AE ${ours} ${theirs} ${WORK}/${label}_difference.png
                  RESULT_VARIABLE status ERROR_VARIABLE differing)
  if(status)
    message(FATAL_ERROR "${label}: ${ours} differs from korvex's ${theirs} in ${differing} pixels "
                        "(changed pixels in ${WORK}/${label}_difference.png)")
  endif()
endfunction()

# The embed host at `embed` runs the program file korvex_pictures assembled.
function(check_embed label embed)
  step("${label}, 3 frames" ${embed} ${WORK}/shapes.kxp ${WORK}/${label}_3.png 3)
  expect_same_picture(${label}_3 ${WORK}/${label}_3.png ${WORK}/korvex_3.png)
  # Frame 2: the box over (100, 50), its colour read back into the corner box, the added circle.
  expect_pixels(${WORK}/${label}_3.png 100,50=FF0000 290,210=FF0000 160,150=10FF30 300,100=102030)
  step("${label}, to the end" ${embed} ${WORK}/shapes.kxp ${WORK}/${label}_end.png 100)
  expect_same_picture(${label}_end ${WORK}/${label}_end.png ${WORK}/korvex_end.png)
  expect_pixels(${WORK}/${label}_end.png 100,50=102030 290,210=102030 180,50=FF0000)
endfunction()
