# The ODBC driver manager (unixodbc-dev, scripts/setup). libodbcinst is linked too so that
# it stays loaded until exit: the drivers read their settings through it, and what they
# keep there would otherwise be reported as leaks of an unloaded library.
find_library(SEVENQ_ODBC_LIB odbc REQUIRED)
find_library(SEVENQ_ODBCINST_LIB odbcinst REQUIRED)
target_link_libraries(${name} PUBLIC ${SEVENQ_ODBC_LIB} ${SEVENQ_ODBCINST_LIB})
# OpenSSL's libssl: the crypto library's TLS sockets (libcrypto comes with app).
find_package(OpenSSL REQUIRED COMPONENTS SSL)
target_link_libraries(${name} PUBLIC OpenSSL::SSL)
