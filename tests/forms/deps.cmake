# The runs of a database read and write the data file's preferences through the XML
# table, which the XML subsystem (net/xml) fills (tests/engine/database/DatabaseRunFixture.h).
target_link_libraries(${exe} PRIVATE net)
