// A translation table for reader tests: the back end's table with the generic
// counts of the opcodes that table refuses (conditional flow forms, switches,
// while loops, inline constant buffers, the thread-group declarations and the
// opcodes of the shared-register set-up, the integer arithmetic of the
// translator), each with directive 4, so that the reader's rules for them can
// be exercised.
#pragma once

#include "backend/il/il2ir_table.h"

namespace vxtest {

inline void FillILTestTable(IL2IR_INST* table) {
  for (int i = 0; i < kIL2IRRecords; ++i) table[i] = IL2IR_InstTable[i];
  struct Generic {
    uint32_t op, dst, src, add;
  } generic[] = {
      {IL_OP_BREAK_LOGICALZ, 0, 1, 0},    {IL_OP_BREAK_LOGICALNZ, 0, 1, 0},
      {IL_OP_CALL_LOGICALZ, 0, 1, 1},     {IL_OP_CALL_LOGICALNZ, 0, 1, 1},
      {IL_OP_CASE, 0, 0, 1},              {IL_OP_CONTINUE_LOGICALZ, 0, 1, 0},
      {IL_OP_CONTINUE_LOGICALNZ, 0, 1, 0}, {IL_OP_DEFAULT, 0, 0, 0},
      {IL_OP_ENDSWITCH, 0, 0, 0},         {IL_OP_ENDFUNC, 0, 0, 0},
      {IL_OP_IF_LOGICALZ, 0, 1, 0},       {IL_OP_IF_LOGICALNZ, 0, 1, 0},
      {IL_OP_WHILE, 0, 0, 0},             {IL_OP_SWITCH, 0, 1, 0},
      {IL_OP_RET_LOGICALZ, 0, 1, 0},      {IL_OP_RET_LOGICALNZ, 0, 1, 0},
      {IL_OP_DCLCB, 0, 1, 0},             {IL_OP_I_GE, 1, 2, 0},
      {IL_OP_INIT_SHARED_REGISTERS, 0, 0, 0}, {IL_OP_INIT_SHARED_REGISTERS_2, 0, 0, 0},
      {IL_OP_DCL_NUM_THREAD_PER_GROUP, 0, 0, 0}, {IL_OP_DCL_TOTAL_NUM_THREAD_GROUP, 0, 0, 0},
      // The integer arithmetic the translator writes with integer operations.
      {IL_OP_I_ADD, 1, 2, 0},             {IL_OP_I_DIV, 1, 2, 0},
      {IL_OP_U_DIV, 1, 2, 0},             {IL_OP_U_MUL, 1, 2, 0},
      {IL_OP_I_MUL, 1, 2, 0},             {IL_OP_I_MAD, 1, 3, 0},
      {IL_OP_I_NEGATE, 1, 1, 0},          {IL_OP_I_EQ, 1, 2, 0},
      {IL_OP_I_NE, 1, 2, 0},              {IL_OP_I_LT, 1, 2, 0},
      {IL_OP_I_OR, 1, 2, 0},              {IL_OP_AND, 1, 2, 0},
  };
  for (const Generic& g : generic) {
    table[g.op].counts = IL2IRCounts(g.dst, g.src, g.add);
    table[g.op].directive = IL2IR_CONSUMED;
  }
}

}  // namespace vxtest
