# Helpers shared by every layer: a layer is a static library of all the sources in
# its folder, so that adding a file needs no edit here.

set(SEVENQ_LINKED_LAYERS "")

function(sevenq_add_layer name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${name}/*.cpp ${CMAKE_SOURCE_DIR}/${name}/*.c)
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  foreach(dep ${ARGN})
    if(TARGET ${dep})
      target_link_libraries(${name} PUBLIC ${dep})
    endif()
  endforeach()
  if(EXISTS ${CMAKE_SOURCE_DIR}/${name}/deps.cmake)
    include(${CMAKE_SOURCE_DIR}/${name}/deps.cmake)
  endif()
  set(SEVENQ_LINKED_LAYERS ${name} ${SEVENQ_LINKED_LAYERS} PARENT_SCOPE)
endfunction()

# A test-only loadable module, built into the fixtures folder for the test executable
# test_exe, which is built after it. Its path reaches the test through the compile
# definition <NAME>_PATH (host_testmod gives HOST_TESTMOD_PATH).
function(sevenq_test_module name test_exe)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${SEVENQ_FIXTURES_DIR}
    POSITION_INDEPENDENT_CODE ON PREFIX "")
  target_compile_options(${name} PRIVATE -fPIC)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  string(TOUPPER ${name} upper)
  add_dependencies(${test_exe} ${name})
  target_compile_definitions(${test_exe} PRIVATE ${upper}_PATH="$<TARGET_FILE:${name}>")
endfunction()
