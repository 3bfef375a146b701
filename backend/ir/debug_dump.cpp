/*
 * Prints a source shader record as text and passes IL streams and hardware shader records on to
 * their own printers. DumpPrint and DumpFixed are the two places here that call the client, each
 * turning its arguments into a va_list. The record dump keeps a fixed order: integer, bool and
 * float constants, then the three availability maps, then the option words. Its entry points
 * return silently on a null record or callback table.
 */
#include "backend/ir/debug_dump.h"

#include <cstdarg>
#include <cstdio>

#include "backend/ir/option_flags.h"
#include "il_disassemble_shader.h"

// Checks neither the table nor its entry, so callers do that first. The argument list ends with
// va_end, so the callback has to use it before it returns.
void DumpPrint(void* context, const PrintCallback* printCallbacks, const char* format, ...) {
  va_list args;
  va_start(args, format);
  printCallbacks[0](context, "", format, args);
  va_end(args);
}

// A null buffer or a size of 0 is handed back before anything is written.
char* ShFloatToString(float value, uint32_t size, char* buffer) {
  if (buffer == nullptr || size == 0) return buffer;
  std::snprintf(buffer, size, "%f", static_cast<double>(value));
  return buffer;
}

uint32_t GetShaderType(const _SC_SRCSHADER* src) {
  if (src->ilStream == nullptr || src->ilSize < 2) return 1;
  // Bits 16 to 23 of the second token: 0x00020007 gives 2.
  return (src->ilStream[1] >> 16) & 0xFFu;
}

namespace {

// A fixed text without conversions, handed to the client as the format itself.
void DumpFixed(void* context, const PrintCallback* cb, const char* text, ...) {
  // The ellipsis is there to form the va_list the callback expects; the callers pass no arguments.
  // A percent sign in the text would be read as a conversion.
  va_list args;
  va_start(args, text);
  cb[0](context, "", text, args);
  va_end(args);
}

// Index 0 is VS, 1 PS and 2 GS, the order the count arrays below share.
const char* const kIntHeaders[3] = {"\r\nSC_SHADERSTATE: *** Integer VS Constants",
                                    "\r\nSC_SHADERSTATE: *** Integer PS Constants",
                                    "\r\nSC_SHADERSTATE: *** Integer GS Constants"};
const char* const kBoolHeaders[3] = {"\r\nSC_SHADERSTATE: *** Bool VS Constants",
                                     "\r\nSC_SHADERSTATE: *** Bool PS Constants",
                                     "\r\nSC_SHADERSTATE: *** Bool GS Constants"};
const char* const kFloatHeaders[3] = {"\r\nSC_SHADERSTATE: *** Float VS Constants",
                                      "\r\nSC_SHADERSTATE: *** Float PS Constants",
                                      "\r\nSC_SHADERSTATE: *** Float GS Constants"};

// Expects nine words and a format taking an index and a value. Word 0 is printed even when zero,
// so each map leaves at least one line.
void DumpMap(void* context, const PrintCallback* cb, const char* format, const uint32_t* map) {
  for (uint32_t w = 0; w < 9; ++w) {
    if (w == 0 || map[w] != 0) DumpPrint(context, cb, format, w, map[w]);
  }
}

}  // namespace

void DumpSrcShaderData(void* context, const _SC_SRCSHADER* src, const PrintCallback* cb) {
  if (src == nullptr || cb == nullptr || cb[0] == nullptr) return;
  DumpPrint(context, cb, "; ------------- SC_SRCSHADER Dump ------------------\r\n");

  const uint32_t intCounts[3] = {src->u32NumIntVSConst, src->u32NumIntPSConst,
                                 src->u32NumIntGSConst};
  DumpPrint(context, cb, "SC_SHADERSTATE: u32NumIntVSConst = %d\r\n",
            static_cast<int>(intCounts[0]));
  DumpPrint(context, cb, "SC_SHADERSTATE: u32NumIntPSConst = %d\r\n",
            static_cast<int>(intCounts[1]));
  DumpPrint(context, cb, "SC_SHADERSTATE: u32NumIntGSConst = %d\r\n",
            static_cast<int>(intCounts[2]));
  for (int s = 0; s < 3; ++s) {
    const _SC_INT_CONSTANT* table = src->intConstants[s];
    // The count lines above are printed even where a table is missing; only the entries need both.
    if (intCounts[s] == 0 || table == nullptr) continue;
    DumpFixed(context, cb, kIntHeaders[s]);
    for (uint32_t i = 0; i < intCounts[s]; ++i) {
      DumpPrint(context, cb, "SC_SHADERSTATE: i%d = Count(%d), LoopStart(%d), LoopStep(%d)\r\n",
                static_cast<int>(i), static_cast<int>(table[i].count),
                static_cast<int>(table[i].loopStart), static_cast<int>(table[i].loopStep));
    }
  }

  const uint32_t boolCounts[3] = {src->u32NumBoolVSConst, src->u32NumBoolPSConst,
                                  src->u32NumBoolGSConst};
  DumpPrint(context, cb, "SC_SHADERSTATE: u32NumBoolVSConst = %d\r\n",
            static_cast<int>(boolCounts[0]));
  DumpPrint(context, cb, "SC_SHADERSTATE: u32NumBoolPSConst = %d\r\n",
            static_cast<int>(boolCounts[1]));
  DumpPrint(context, cb, "SC_SHADERSTATE: u32NumBoolGSConst = %d\r\n",
            static_cast<int>(boolCounts[2]));
  for (int s = 0; s < 3; ++s) {
    const uint32_t* table = src->boolConstants[s];
    if (boolCounts[s] == 0 || table == nullptr) continue;
    DumpFixed(context, cb, kBoolHeaders[s]);
    for (uint32_t i = 0; i < boolCounts[s]; ++i) {
      DumpPrint(context, cb, "SC_SHADERSTATE: b%d = %s\r\n", static_cast<int>(i),
                table[i] != 0 ? "TRUE" : "FALSE");
    }
  }

  const uint32_t floatCounts[3] = {src->u32NumFloatVSConst, src->u32NumFloatPSConst,
                                   src->u32NumFloatGSConst};
  DumpPrint(context, cb, "SC_SHADERSTATE: u32NumFloatVSConst = %d\r\n",
            static_cast<int>(floatCounts[0]));
  DumpPrint(context, cb, "SC_SHADERSTATE: u32NumFloatPSConst = %d\r\n",
            static_cast<int>(floatCounts[1]));
  DumpPrint(context, cb, "SC_SHADERSTATE: u32NumFloatGSConst = %d\r\n",
            static_cast<int>(floatCounts[2]));
  for (int s = 0; s < 3; ++s) {
    const _SC_FLOAT_CONSTANT* table = src->floatConstants[s];
    if (floatCounts[s] == 0 || table == nullptr) continue;
    DumpFixed(context, cb, kFloatHeaders[s]);
    for (uint32_t i = 0; i < floatCounts[s]; ++i) {
      // Four separate buffers, since all four texts are used in one print call. The largest float
      // takes 39 digits before the point and 6 after it, so 128 bytes are enough.
      char v[4][128];
      for (int c = 0; c < 4; ++c) ShFloatToString(table[i].value[c], sizeof v[c], v[c]);
      DumpPrint(context, cb, "SC_SHADERSTATE: c%d = (%s,%s,%s,%s)\r\n", static_cast<int>(i), v[0],
                v[1], v[2], v[3]);
    }
  }

  DumpMap(context, cb, "fConstantsAvailable[%u] = 0x%x\r\n", src->fConstantsAvailable);
  DumpMap(context, cb, "iConstantsAvailable[%u] = 0x%x\r\n", src->iConstantsAvailable);
  DumpMap(context, cb, "bConstantsAvailable[%u] = 0x%x\r\n", src->bConstantsAvailable);

  for (int w = 0; w < kNumScOptionWords; ++w) {
    uint32_t word = src->u32SCOptions[w];
    DumpPrint(context, cb, "u32SCOptions[%d] = 0x%08X", w, word);
    for (int bit = 0; bit < 32; ++bit) {
      // Options are numbered through the words: word 1, bit 3 is option 35. The break below ends
      // the scan at the last option, before the name table is indexed.
      int option = 32 * w + bit;
      if (option > kNumScOptions - 1) break;
      if ((word >> bit) & 1u) DumpPrint(context, cb, " %s", sc_option_names[option]);
    }
    DumpPrint(context, cb, "\r\n");
  }
}

void DumpILShader(void* context, const uint32_t* tokens, uint32_t count, const PrintCallback* cb) {
  if (count == 0 || tokens == nullptr || cb == nullptr) return;
  ILDisassembleShader(context, tokens, count, cb);
}

// The unnamed pointer is ignored. code is passed on unchecked: only a null record or table ends
// the call here.
void DumpHwShader(void* context, const _SC_HWSHADER* hw, const void* code, const void*,
                  const PrintCallback* cb) {
  if (hw == nullptr || cb == nullptr) return;
  DumpHwShaderCode(context, hw, code, cb);
}

void DumpHwShaderData(void* context, const _SC_HWSHADER* hw, const PrintCallback* cb) {
  // Records of another instruction set print nothing, and neither do shader types other than 0
  // (vertex) and 1 (pixel).
  if (hw == nullptr || cb == nullptr || hw->eInstSet != SC_TARGET_ZENTHO) return;
  if (hw->uShaderType == 0) {
    DumpVSDataZentho(context, hw, cb);
  } else if (hw->uShaderType == 1) {
    DumpPSDataZentho(context, hw, cb);
  }
}

void DumpHwFetchShader() {}
