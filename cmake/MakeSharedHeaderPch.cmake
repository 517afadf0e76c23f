# cmake -DCOMPILER=<clang++> -DFLAGS=<list> -DHEADER=<header> -DOUTPUT=<pch> -P MakeSharedHeaderPch.cmake
# Precompiles the shared header so that the file is the same bytes in every checkout: the header is
# read from standard input and the compiler runs in /, so the file records neither the checkout's
# paths nor the build folder, and the compiler cache, which hashes it, hits from any clone.
# The dependency file lists the system headers it was made from.
execute_process(
  COMMAND ${COMPILER} ${FLAGS} -Xclang -fno-pch-timestamp -MD -MT ${OUTPUT} -MF ${OUTPUT}.d
          -x c++-header - -o -
  WORKING_DIRECTORY /
  INPUT_FILE ${HEADER}
  OUTPUT_FILE ${OUTPUT}.tmp
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "Precompiling ${HEADER} failed (${status})")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
