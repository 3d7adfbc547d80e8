# The data file's preferences go through the XML table, which the XML subsystem
# (net/xml) fills at the program's start: these tests link it and fill the table the
# same way before any test runs (XmlTableStart.cpp).
target_link_libraries(${exe} PRIVATE net)
