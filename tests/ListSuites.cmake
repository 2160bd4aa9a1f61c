# Writes the test suites a test program holds, a line each: the suite's
# name and how many cases it holds, in the order the program lists them;
# run after the program is linked:
#
#   cmake -D PROGRAM=<test program> -D WORKING_DIR=<folder> -D OUTPUT=<list> -P ListSuites.cmake
#
# The program lists its cases in JSON, where no value given to a case can
# be taken for a name. A program that does not list them, or takes longer
# than a minute to, fails the build, as its discovery would.
set(json "${OUTPUT}.json")
file(REMOVE "${json}")
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests "--gtest_output=json:${json}"
                WORKING_DIRECTORY "${WORKING_DIR}"
                TIMEOUT 60
                OUTPUT_VARIABLE listed
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS "${json}")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listed}${errors}")
endif()
file(READ "${json}" listing)
file(REMOVE "${json}")
string(JSON count LENGTH "${listing}" testsuites)
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no test suite")
endif()
set(suites "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON suite GET "${listing}" testsuites ${index} name)
  string(JSON cases GET "${listing}" testsuites ${index} tests)
  if(NOT suite MATCHES "^[A-Za-z0-9_/]+$")
    message(FATAL_ERROR "${PROGRAM}: a suite named \"${suite}\" cannot be a filter of its own")
  endif()
  string(APPEND suites "${suite} ${cases}\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${suites}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
