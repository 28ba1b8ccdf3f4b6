# quorvel_pcre2: the PCRE2 library every part of the program links.
#
# By default PCRE2 10.46 or later, linked statically from .deps/pcre2, where
# scripts/fetch-pcre2 unpacks Debian 13's libpcre2-dev. The archive is
# imported by its full path, so the linker cannot take Debian 12's
# libpcre2-8.a (10.42, whose JIT loses matches) in its place.
#
# QUORVEL_PCRE2_JIT=OFF builds against any PCRE2 (the system's, through
# pkg-config, unless QUORVEL_PCRE2_ROOT holds one) and never uses its JIT:
# PCRE2's interpreter is right in every release, only slower.
option(QUORVEL_PCRE2_JIT "Match with PCRE2's JIT (needs PCRE2 10.46 or later)" ON)
set(QUORVEL_PCRE2_ROOT "${PROJECT_SOURCE_DIR}/.deps/pcre2" CACHE PATH
    "Folder with include/pcre2.h and lib/libpcre2-8.a")
set(QUORVEL_PCRE2_MINIMUM_FOR_JIT 10.46)

function(quorvel_pcre2_header_version header out)
  file(STRINGS ${header} lines REGEX "^#define PCRE2_(MAJOR|MINOR)[ \t]+[0-9]+")
  string(REGEX REPLACE ".*PCRE2_MAJOR[ \t]+([0-9]+).*" "\\1" major "${lines}")
  string(REGEX REPLACE ".*PCRE2_MINOR[ \t]+([0-9]+).*" "\\1" minor "${lines}")
  set(${out} "${major}.${minor}" PARENT_SCOPE)
endfunction()

add_library(quorvel_pcre2 INTERFACE)
set(pcre2_header ${QUORVEL_PCRE2_ROOT}/include/pcre2.h)
set(pcre2_archive ${QUORVEL_PCRE2_ROOT}/lib/libpcre2-8.a)

if(EXISTS ${pcre2_header} AND EXISTS ${pcre2_archive})
  quorvel_pcre2_header_version(${pcre2_header} pcre2_version)
  add_library(quorvel_pcre2_static STATIC IMPORTED)
  set_target_properties(quorvel_pcre2_static PROPERTIES
    IMPORTED_LOCATION ${pcre2_archive}
    INTERFACE_INCLUDE_DIRECTORIES ${QUORVEL_PCRE2_ROOT}/include
    INTERFACE_COMPILE_DEFINITIONS PCRE2_STATIC)
  target_link_libraries(quorvel_pcre2 INTERFACE quorvel_pcre2_static)
  set(pcre2_where ${QUORVEL_PCRE2_ROOT})
elseif(NOT QUORVEL_PCRE2_JIT)
  pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
  set(pcre2_version ${PCRE2_VERSION})
  target_link_libraries(quorvel_pcre2 INTERFACE PkgConfig::PCRE2)
  set(pcre2_where "the system (pkg-config)")
else()
  message(FATAL_ERROR
    "PCRE2 ${QUORVEL_PCRE2_MINIMUM_FOR_JIT} not found in ${QUORVEL_PCRE2_ROOT}: "
    "run scripts/install-deps (it fetches Debian 13's libpcre2-dev there), "
    "or configure with -DQUORVEL_PCRE2_JIT=OFF to build against the system's PCRE2 without its JIT.")
endif()

if(QUORVEL_PCRE2_JIT AND pcre2_version VERSION_LESS QUORVEL_PCRE2_MINIMUM_FOR_JIT)
  message(FATAL_ERROR
    "PCRE2 ${pcre2_version} in ${pcre2_where} is older than ${QUORVEL_PCRE2_MINIMUM_FOR_JIT}, "
    "whose JIT is the first this program trusts: run scripts/install-deps, "
    "or configure with -DQUORVEL_PCRE2_JIT=OFF to match with PCRE2's interpreter only.")
endif()
if(NOT QUORVEL_PCRE2_JIT)
  target_compile_definitions(quorvel_pcre2 INTERFACE QUORVEL_PCRE2_WITHOUT_JIT)
endif()
message(STATUS "PCRE2 ${pcre2_version} from ${pcre2_where}, JIT ${QUORVEL_PCRE2_JIT}")
