// VDP ports, command words, registers, data port and memories.
#include "video/vdp.h"

VDPState vdp;
int vdp_system;
uint32_t (*vdp_cd_bus_read_word)(uint32_t address);
