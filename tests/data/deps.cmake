# The ODBC import and export tests reach their outside tables through the SQLite and
# PostgreSQL ODBC drivers (libsqliteodbc and odbc-postgresql, scripts/setup), the
# latter on a server the test starts itself.
find_file(SEVENQ_SQLITE_ODBC_DRIVER libsqlite3odbc.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/odbc NO_DEFAULT_PATH)
if(SEVENQ_SQLITE_ODBC_DRIVER)
  target_compile_definitions(${exe} PRIVATE SEVENQ_SQLITE_ODBC_DRIVER="${SEVENQ_SQLITE_ODBC_DRIVER}")
endif()
find_package(SQLite3 REQUIRED)
target_link_libraries(${exe} PRIVATE SQLite::SQLite3)
find_file(SEVENQ_POSTGRES_ODBC_DRIVER psqlodbcw.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/odbc NO_DEFAULT_PATH)
file(GLOB SEVENQ_POSTGRES_INITDB /usr/lib/postgresql/*/bin/initdb)
if(SEVENQ_POSTGRES_ODBC_DRIVER AND SEVENQ_POSTGRES_INITDB)
  list(GET SEVENQ_POSTGRES_INITDB -1 pg_initdb)
  get_filename_component(pg_bin ${pg_initdb} DIRECTORY)
  target_compile_definitions(${exe} PRIVATE SEVENQ_POSTGRES_ODBC_DRIVER="${SEVENQ_POSTGRES_ODBC_DRIVER}"
                                            SEVENQ_POSTGRES_BIN="${pg_bin}")
endif()
# The commands' tests run the built program.
add_dependencies(${exe} 7q)
