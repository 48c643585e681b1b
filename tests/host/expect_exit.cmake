# cmake -DCOMMAND=... -DSTATUS=... -DOUTPUT=... -P expect_exit.cmake
# CTest by itself checks the exit status or the output, but not both.
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status STREQUAL STATUS OR NOT output MATCHES "${OUTPUT}")
    message(FATAL_ERROR "Expected status ${STATUS} and \"${OUTPUT}\", got status ${status} and:\n${output}")
endif()
