# Installs the build into a scratch prefix and checks that the user manual lands
# in <prefix>/share/<product folder>/ as a PDF.
set(prefix "${BUILD}/manual_install_check")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}" RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed: ${rc}")
endif()
set(pdf "${prefix}/share/Orvix - ZEV T_Amber 100/Orvix - ZEV T_Amber 100 - User Manual.pdf")
if(NOT EXISTS "${pdf}")
    message(FATAL_ERROR "no manual at ${pdf}")
endif()
file(READ "${pdf}" head LIMIT 4 HEX)
if(NOT head STREQUAL "25504446") # "%PDF"
    message(FATAL_ERROR "the installed manual is not a PDF")
endif()
file(REMOVE_RECURSE "${prefix}")
