# Test cartridges: tests/roms/NAME.s (68000) becomes ${TOLVANE_ROM_DIR}/NAME.bin;
# tests/roms/NAME.z80 (Z80) becomes ${TOLVANE_ROM_DIR}/NAME.z80.bin first, so
# the 68000 sources can .incbin it. Shared 68000 definitions live in
# tests/roms/*.inc.
set(TOLVANE_ROM_DIR ${CMAKE_BINARY_DIR}/roms)
file(MAKE_DIRECTORY ${TOLVANE_ROM_DIR})

find_program(M68K_AS m68k-linux-gnu-as REQUIRED)
find_program(M68K_LD m68k-linux-gnu-ld REQUIRED)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)
find_program(Z80ASM z80asm REQUIRED)

file(GLOB Z80_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/roms/*.z80)
file(GLOB M68K_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/roms/*.s)
file(GLOB M68K_INCLUDES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/roms/*.inc)

set(Z80_BINS)
foreach(src ${Z80_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  set(out ${TOLVANE_ROM_DIR}/${name}.z80.bin)
  add_custom_command(OUTPUT ${out}
    COMMAND ${Z80ASM} -o ${out} ${src}
    DEPENDS ${src} COMMENT "z80asm ${name}")
  list(APPEND Z80_BINS ${out})
endforeach()

set(TEST_ROMS)
foreach(src ${M68K_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  set(obj ${TOLVANE_ROM_DIR}/${name}.o)
  set(elf ${TOLVANE_ROM_DIR}/${name}.elf)
  set(out ${TOLVANE_ROM_DIR}/${name}.bin)
  add_custom_command(OUTPUT ${out}
    COMMAND ${M68K_AS} -m68000 -I ${CMAKE_SOURCE_DIR}/tests/roms -I ${TOLVANE_ROM_DIR} -o ${obj} ${src}
    COMMAND ${M68K_LD} -Ttext=0 -e 0 -o ${elf} ${obj}
    COMMAND ${M68K_OBJCOPY} -O binary ${elf} ${out}
    DEPENDS ${src} ${M68K_INCLUDES} ${Z80_BINS} COMMENT "m68k-as ${name}")
  list(APPEND TEST_ROMS ${out})
endforeach()

add_custom_target(test_roms ALL DEPENDS ${TEST_ROMS} ${Z80_BINS})
