# ICU: Unicode letter and number properties for export file names.
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(lyrafold_audio PRIVATE PkgConfig::ICU_UC)
