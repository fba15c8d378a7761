# The hardening Debian builds its packages with, for the optimised builds that
# make the program and its package (release, and the benchmarks' build, which
# measure what users run): fortified libc calls, stack protection, and the
# relocations made read-only at start (RELRO with BIND_NOW). Not for the
# sanitizer and fuzzer builds, whose instrumentation does that work its own way.
# Every target made after this file is included gets it.
add_library(vellum_hardening INTERFACE)
if(NOT VELLUM_SANITIZE AND NOT VELLUM_FUZZ)
  # _FORTIFY_SOURCE needs the optimiser; a compiler that defines it already
  # would otherwise warn of the second definition.
  target_compile_options(vellum_hardening INTERFACE
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>
    -fstack-protector-strong)
  target_link_options(vellum_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()
link_libraries(vellum_hardening)
