// The instruction handlers and operand formatters of the table disassembler.
// Every one is a DisasmHandler: it reads disasm.opcode, fetches its further
// words through DisasmFetchWord / DisasmFetchLong and writes disasm.text (the
// formatters write disasm.ea_text). A family of like members (sizes,
// conditions, directions) is one routine that takes its member from the
// opcode.
#pragma once
#include <cstdint>

#include "debugger/disasm_table.h"

// Operand formatters, bound to their register number.
template <int N> void DisasmEADataReg();
template <int N> void DisasmEAAddrReg();
template <int N> void DisasmEAIndirect();
template <int N> void DisasmEAPostInc();
template <int N> void DisasmEAPreDec();
template <int N> void DisasmEADisp16();
template <int N> void DisasmEAIndex8();
void DisasmEAAbsShort();
void DisasmEAAbsLong();
void DisasmEAPCDisp16();
void DisasmEAPCIndex8();
void DisasmEAImmediate();
void DisasmEAUnknown();

// Undefined opcodes, bit operations, movep, branches and condition forms.
void DisasmOpUnrecognized();
void DisasmOpBitReg();
void DisasmOpBitImm();
void DisasmOpBcc();
void DisasmOpSccDbcc();

// Single-operand, immediate and two-operand forms.
void DisasmOpJmp();
void DisasmOpJsr();
void DisasmOpTas();
void DisasmOpLea();
void DisasmOpPeaSwap();
void DisasmOpBsr();
void DisasmOpUnary();
void DisasmOpImmediate();
void DisasmOpEAToReg();
void DisasmOpRegToEA();
void DisasmOpEor();
void DisasmOpAndLong();
void DisasmOpExtendBcd();
void DisasmOpCmpm();
void DisasmOpExg();
void DisasmOpExgDataAddr();
void DisasmOpNotRecognized();

// Quick, move, movem, shift and control forms.
void DisasmOpQuick();
void DisasmOpMoveq();
void DisasmOpMove();
void DisasmOpMovemStore();
void DisasmOpMovemLoad();
void DisasmOpMoveSR();
void DisasmOpShiftReg();
void DisasmOpShiftMem();
void DisasmOpEAReg();
void DisasmOpNbcd();
void DisasmOpGroup4E4x();
void DisasmOpTrap();
void DisasmOpLink();
void DisasmOpUnlk();
void DisasmOpMoveUSP();
void DisasmOpFixed();
void DisasmOpStop();
void DisasmOpRtd();
void DisasmOpMovecFrom();
void DisasmOpMovecTo();

// Register lists of MOVEM into `out` (at least kDisasmRegListSize
// characters): "d0/d3/a6", in ascending bit order, no ranges; a mask of 0
// gives the empty text.
void DisasmRegList(uint16_t mask, char* out);
void DisasmRegListPredec(uint16_t mask, char* out);
// Name of the control register of a MOVEC extension word.
const char* DisasmControlRegName(uint16_t ext);
