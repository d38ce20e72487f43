# kexstats_install_pkgconfig(<template> <name>): installs <name>.pc, made from <template> when
# the install runs, so that its prefix is the one installed into (cmake --install --prefix
# included), normalised: no path in it holds '//', '.' or '..'.
function(kexstats_install_pkgconfig iTemplate iName)
  install(CODE "
    cmake_path(SET KEXSTATS_PC_PREFIX NORMALIZE \"\${CMAKE_INSTALL_PREFIX}\")
    string(REGEX REPLACE \"(.)/+$\" \"\\\\1\" KEXSTATS_PC_PREFIX \"\${KEXSTATS_PC_PREFIX}\")
    set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(KEXSTATS_INSTALL_INCLUDEDIR \"${KEXSTATS_INSTALL_INCLUDEDIR}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(PROJECT_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
    set(kexstats_pc \"\$ENV{DESTDIR}\${KEXSTATS_PC_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/${iName}.pc\")
    message(STATUS \"Installing: \${kexstats_pc}\")
    configure_file(\"${iTemplate}\" \"\${kexstats_pc}\" @ONLY)
  ")
endfunction()
