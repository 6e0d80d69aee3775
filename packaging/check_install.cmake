# Installs the build into PREFIX, then checks that every installed file is there and that the
# desktop entry and the metainfo pass their validators.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(desktop ${PREFIX}/${DATADIR}/applications/${APP_ID}.desktop)
set(metainfo ${PREFIX}/${DATADIR}/metainfo/${APP_ID}.metainfo.xml)
set(icons ${PREFIX}/${DATADIR}/icons/hicolor)
foreach(file ${PREFIX}/${BINDIR}/tavrin ${PREFIX}/${BINDIR}/tavrin-cloud ${desktop} ${metainfo}
             ${icons}/scalable/apps/${APP_ID}.svg ${icons}/256x256/apps/${APP_ID}.png)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The PNG is a 256 x 256 image: its IHDR width and height, big-endian at bytes 16 and 20.
file(READ ${icons}/256x256/apps/${APP_ID}.png header LIMIT 24 HEX)
if(NOT header MATCHES "^89504e470d0a1a0a0000000d4948445200000100" OR
   NOT header MATCHES "00000100$")
  message(FATAL_ERROR "the 256 px icon is not a 256 x 256 PNG: ${header}")
endif()

foreach(check "${DESKTOP_FILE_VALIDATE};${desktop}" "${APPSTREAMCLI};validate;--no-net;${metainfo}")
  execute_process(COMMAND ${check} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # desktop-file-validate answers 0 with its complaints printed: any output is a finding.
  list(GET check 0 tool)
  if(NOT result EQUAL 0 OR ("${tool}" STREQUAL "${DESKTOP_FILE_VALIDATE}" AND NOT out STREQUAL ""))
    message(FATAL_ERROR "${check} failed:\n${out}")
  endif()
  message(STATUS "${out}")
endforeach()
