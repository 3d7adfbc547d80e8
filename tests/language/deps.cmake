# A small outside compiler for the compiler host's tests, built against the interface
# header alone.
sevenq_test_module(language_fakecompiler ${exe} ${CMAKE_CURRENT_SOURCE_DIR}/language/compiler/FakeCompiler.cpp)
