# A loadable module for the LoadLibrarySafely tests.
sevenq_test_module(host_testmod ${CMAKE_CURRENT_SOURCE_DIR}/host/LibraryTestModule.c)
add_dependencies(${exe} host_testmod)
target_compile_definitions(${exe} PRIVATE TESTMOD_PATH="${SEVENQ_FIXTURES_DIR}/host_testmod.so")
