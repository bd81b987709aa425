# The 68000 kit's files: the assembler keeps every branch off the 32-byte
# block boundaries (branches that end on or cross one run slowly on some
# processors).
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/kits/m68k/m68k.cpp
  ${CMAKE_SOURCE_DIR}/kits/m68k/m68k_ops.cpp
  ${CMAKE_SOURCE_DIR}/kits/m68k/m68k_memory.cpp
  PROPERTIES COMPILE_OPTIONS "-Wa,-mbranches-within-32B-boundaries")
