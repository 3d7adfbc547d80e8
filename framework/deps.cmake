# ICU's collator for the system's text order.
find_package(ICU REQUIRED COMPONENTS uc i18n)
target_link_libraries(framework PUBLIC ICU::i18n ICU::uc)
# hunspell behind the speller entry points.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FRAMEWORKHUNSPELL REQUIRED IMPORTED_TARGET hunspell)
target_link_libraries(framework PUBLIC PkgConfig::FRAMEWORKHUNSPELL)
