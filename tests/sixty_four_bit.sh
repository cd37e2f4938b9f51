#!/bin/sh
# sixty_four_bit.sh INCLUDE_DIR: a 64-bit build of a provider that includes
# qd_options.h or qd_options.hpp stops at one error, which says the modules
# are 32-bit and names the compilers to use.
include=$1
failed=0
for header in qd_options.h qd_options.hpp; do
  for language in c c++; do
    [ "$header" = qd_options.hpp ] && [ "$language" = c ] && continue
    compiler=gcc
    [ "$language" = c++ ] && compiler=g++
    out=$(printf '#include "%s"\nint main(void) { return 0; }\n' "$header" |
      $compiler -m64 -x "$language" -fsyntax-only -I"$include" - 2>&1)
    errors=$(printf '%s\n' "$out" | grep -c 'error:')
    if [ "$errors" -ne 1 ] || ! printf '%s\n' "$out" | grep -q 'error: #error "tarvel_options providers are 32-bit x86 DLLs.*i686-w64-mingw32'; then
      echo "$header as $language, 64-bit: expected the one #error naming the 32-bit compilers; got:"
      printf '%s\n' "$out"
      failed=1
    fi
  done
done
exit $failed
