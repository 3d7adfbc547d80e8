# External libraries of the application layer: Xalan-C for the XML transformations,
# beside Xerces-C (which the host layer links). Debian ships no CMake or pkg-config
# file for Xalan-C, so it is found by its header and library.
find_path(XALANC_INCLUDE_DIR xalanc/XalanTransformer/XalanTransformer.hpp REQUIRED)
find_library(XALANC_LIBRARY NAMES xalan-c REQUIRED)
target_include_directories(app SYSTEM PUBLIC ${XALANC_INCLUDE_DIR})
target_link_libraries(app PUBLIC ${XALANC_LIBRARY} XercesC::XercesC)
# OpenSSL's libcrypto for the users' password hashes (PBKDF2-HMAC-SHA256).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(app PUBLIC OpenSSL::Crypto)
