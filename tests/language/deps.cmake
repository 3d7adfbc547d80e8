# A small outside compiler for the compiler host's tests, built against the interface
# header alone.
sevenq_test_module(language_fakecompiler ${exe} ${CMAKE_CURRENT_SOURCE_DIR}/language/compiler/FakeCompiler.cpp)
# The runs of a database read and write the data file's preferences through the XML
# table, which the XML subsystem (net/xml) fills (tests/engine/database/DatabaseRunFixture.h).
target_link_libraries(${exe} PRIVATE net)
# A start-up method's road test runs the built program.
add_dependencies(${exe} 7q)
