# The protections that Debian builds its own programs with.
#
# In the optimised builds (Release, RelWithDebInfo, MinSizeRel: the packages
# and the benchmarks are made from them):
#   - -fstack-protector-strong: a function with an array or an addressed local
#     on its stack checks a canary before it returns;
#   - -D_FORTIFY_SOURCE=3: the C library's string and memory calls check the
#     sizes the compiler knows of; this needs optimisation, so Debug builds go
#     without it (and -U first, as some compilers define a level of their own);
#   - full RELRO with bind-now (ELF only): the dynamic linker resolves every
#     symbol at start, then makes the relocated tables read-only.
# On Windows the stack checks and the fortified calls come from libssp, which
# the static link puts into the program like the rest of the runtime. The
# sanitizer and fuzzing builds check memory themselves and go without.
#
# In every Linux build, the programs are position-independent and load at a
# random address. A Windows program is relocatable with a random base
# already: the MinGW linker marks it so.
option(LUMIVOLLEY_HARDENING
  "Harden the programs: PIE on Linux; stack protector, fortified calls and full RELRO when optimised" ON)

if(LUMIVOLLEY_HARDENING AND NOT LUMIVOLLEY_SANITIZER AND NOT LUMIVOLLEY_FUZZ)
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options(
    "$<$<AND:${optimised},$<COMPILE_LANGUAGE:C,CXX>>:-fstack-protector-strong;-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
  if(WIN32)
    # MinGW's driver links libssp only when it sees the flag at the link.
    add_link_options("$<${optimised}:-fstack-protector-strong>")
  else()
    add_link_options("$<${optimised}:LINKER:-z,relro,-z,now>")
  endif()
endif()

if(LUMIVOLLEY_HARDENING AND NOT WIN32)
  include(CheckPIESupported)
  check_pie_supported(OUTPUT_VARIABLE pie_output LANGUAGES C CXX)
  if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(FATAL_ERROR "The linker makes no position-independent programs:\n${pie_output}")
  endif()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # CMake compiles the object libraries as a shared library's code (-fPIC),
  # whose functions another library could replace at run time, so that the
  # compiler may neither inline the calls between them nor make them direct.
  # They only ever go into programs: -fPIE, which comes after CMake's flag,
  # compiles them as a program's code, as the compiler would by default.
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fPIE>)
endif()
