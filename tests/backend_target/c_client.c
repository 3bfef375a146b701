/* A C client of the shared library: the record layouts compile as C (with
 * their layout checks) and the exported SCDumpHwShader lists a record's
 * image exactly as the back end's own tests expect. Exits 0 when every
 * listing matches. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sc_interface.h"

static char listing[8192];
static size_t used;

static void Append(const char* format, va_list args) {
  int n = vsnprintf(listing + used, sizeof listing - used, format, args);
  if (n < 0) return;
  used += (size_t)n;
  if (used >= sizeof listing) used = sizeof listing - 1;
}

static void Collect(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Append(format, args);
  va_end(args);
}

static void Print(void* context, const char* prefix, const char* format, va_list args) {
  (void)context;
  Collect("%s", prefix);
  Append(format, args);
}

static int Lists(const char* name, const unsigned char* image, unsigned size, const char* expected) {
  _SC_ZENTHOVSHWSHADER* record = (_SC_ZENTHOVSHWSHADER*)calloc(1, sizeof *record);
  int same;
  if (record == NULL) return 0;
  memcpy(record->common.code, image, size);
  record->common.CodeLenInByte = size;
  used = 0;
  listing[0] = '\0';
  SCDumpHwShader(NULL, &record->common, record->common.code, NULL, Print);
  same = strcmp(listing, expected) == 0;
  if (!same) fprintf(stderr, "%s: listed\n%s\nexpected\n%s\n", name, listing, expected);
  free(record);
  return same;
}

int main(void) {
  /* EXEC_END (1, 2, first word waits), a NOP CF word, two NOP ALU words. */
  static const unsigned char smallest[36] = {
      0x01, 0x20, 0x02, 0x00, 0x00, 0x20, 0, 0, 0, 0, 0, 0,
      0x00, 0x00, 0x00, 0x14, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0xE2,
      0x00, 0x00, 0x00, 0x14, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0xE2};
  /* EXEC_END (1, 1), a NOP CF word and MULv R1.xyz_ = R2, C5.xxxx. */
  static const unsigned char multiply[24] = {
      0x01, 0x10, 0x00, 0x00, 0x00, 0x20, 0, 0, 0, 0, 0, 0,
      0x01, 0x00, 0x07, 0x14, 0x00, 0x6C, 0x00, 0x00, 0x00, 0x05, 0x02, 0xA1};
  int ok = 1;
  ok &= Lists("smallest image", smallest, sizeof smallest,
              "00 EXEC_END ADDR(0x1) CNT(0x2) SERIALIZE(0x2) \n"
              "       0 (S)ALU: NOPv\n"
              "       1    ALU: NOPv\n"
              "01 NOP\n");
  ok &= Lists("vector multiply", multiply, sizeof multiply,
              "00 EXEC_END ADDR(0x1) CNT(0x1) \n"
              "       0    ALU: MULv R1.xyz_ = R2, C5.xxxx\n"
              "01 NOP\n");
  return ok ? 0 : 1;
}
