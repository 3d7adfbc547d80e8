# ICU's collator for the system's text order.
find_package(ICU REQUIRED COMPONENTS uc i18n)
target_link_libraries(framework PUBLIC ICU::i18n ICU::uc)
