# The 68000 kit's files: the assembler keeps every branch off the 32-byte
# block boundaries (branches that end on or cross one run slowly on some
# processors). Each instruction handler ends by jumping into the next one, in
# every build: sibling calls stay on, handlers with the same code are not
# folded into one (the folded copy would call the other instead of jumping to
# it), and under AddressSanitizer the kit's locals get no guard zones (their
# poisoning and clearing would follow the call, so the call could not be a
# jump); memory accesses are still checked.
set(M68K_KIT_OPTIONS -Wa,-mbranches-within-32B-boundaries -foptimize-sibling-calls -fno-ipa-icf)
if(TOLVANE_SANITIZE)
  list(APPEND M68K_KIT_OPTIONS -fno-sanitize-address-use-after-scope --param=asan-stack=0)
endif()
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/kits/m68k/m68k.cpp
  ${CMAKE_SOURCE_DIR}/kits/m68k/m68k_ops.cpp
  ${CMAKE_SOURCE_DIR}/kits/m68k/m68k_memory.cpp
  PROPERTIES COMPILE_OPTIONS "${M68K_KIT_OPTIONS}")
# The instruction handlers call out through entries that align the stack
# themselves (m68k_ops.cpp); a call made from inline code would overwrite the
# area below the stack pointer, so that file keeps nothing there.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/kits/m68k/m68k_ops.cpp APPEND PROPERTY COMPILE_OPTIONS -mno-red-zone)
