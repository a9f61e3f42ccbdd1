# Configures the project as on a machine without GoogleTest, libcsv and the JSON library: the
# configuration must succeed, leave the tests, the tools and results.json out and say so,
# so that the harness builds with the compiler, CMake, CLI11, zlib and toml++ alone.
# Run as: cmake -DSOURCE_DIR=... -DWORK_DIR=... -P configureBare.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}"
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_LibCsv=ON
          -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuration without GoogleTest, libcsv and the JSON library failed:\n${out}\n${err}")
endif()
foreach(expected "GoogleTest not found: the tests are not configured"
                 "libcsv not found: the import and decoding tools are not built"
                 "nlohmann-json not found: the harness is built without results.json")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${expected}\" in the configuration output:\n${out}")
  endif()
endforeach()
