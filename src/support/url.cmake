# ICU for IDNA (UTS #46) in URL host parsing.
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(lyrafold_support PRIVATE PkgConfig::ICU_UC)
