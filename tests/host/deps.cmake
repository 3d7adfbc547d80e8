# A loadable module for the LoadLibrarySafely tests.
sevenq_test_module(host_testmod ${exe} ${CMAKE_CURRENT_SOURCE_DIR}/host/LibraryTestModule.c)
