# Debian's hardening flags, as dpkg-buildflags gives them with every hardening
# feature on: _FORTIFY_SOURCE, the strong stack protector, format checks, and
# a read-only relocation table bound at start (relro, now). The package is
# built with them, and so is every other build, so that the tests run the
# code the package ships.
#
# Optimisation and debug information stay the build type's, and the
# file-prefix map is left out so that worktrees share the compiler cache.
# Sanitizer builds go without: fortified string functions bypass the
# sanitizers' checks.
option(QUORVEL_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)

function(quorvel_debian_flags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${text}")
  list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

if(NOT QUORVEL_HARDENING)
  message(STATUS "Hardening flags: off (QUORVEL_HARDENING)")
elseif("${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS}" MATCHES "-fsanitize")
  message(STATUS "Hardening flags: off (sanitizer build)")
elseif(NOT DPKG_BUILDFLAGS)
  message(STATUS "Hardening flags: off (no dpkg-buildflags)")
else()
  quorvel_debian_flags(CPPFLAGS preprocessor_flags)
  quorvel_debian_flags(CXXFLAGS compiler_flags)
  quorvel_debian_flags(LDFLAGS linker_flags)
  # _FORTIFY_SOURCE needs optimisation; without it glibc only warns.
  list(TRANSFORM preprocessor_flags REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
  add_compile_options(${preprocessor_flags} ${compiler_flags})
  add_link_options(${linker_flags})
  message(STATUS "Hardening flags: ${preprocessor_flags} ${compiler_flags} ${linker_flags}")
endif()
