# A password library for the login tests.
sevenq_test_module(app_passcode ${exe} ${CMAKE_CURRENT_SOURCE_DIR}/app/FakePassCode.c)
