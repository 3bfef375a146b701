// The later generation's (chips 55 and 100) hardware shader records, as far as
// the driver layer reads and writes them. A back end for that generation fills
// them; the driver moves their words into the linker data and rebuilds them
// from stored linker data for logging.
//
// Both records begin with the head of _SC_HWSHADER up to its code area (bytes
// 0-1279: the constant tables, "fConstantUsage" at 196, the shader type and
// instruction set at 376/380 and "CodeLenInByte" at 1276); the machine code
// itself lives outside the record, behind `code_holder`. Their layouts are
// fixed: a back end and the driver exchange them by byte offset. Bytes this
// library does not name are reserved and stay 0.
#ifndef VORNIX_INCLUDE_TOLVI_HW_SHADER_H
#define VORNIX_INCLUDE_TOLVI_HW_SHADER_H

#include <stddef.h>
#include <stdint.h>

#include "include/sc_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

// Bytes of the _SC_HWSHADER head both records start with.
#define SC_TOLVI_HEAD_BYTES 1280u
// Room of the arrays the driver allocates for a compile.
#define SC_TOLVI_VS_INPUTS 32u
#define SC_TOLVI_VS_OUTPUTS 130u
#define SC_TOLVI_PS_INPUTS 130u
#define SC_TOLVI_PS_OUTPUTS 8u
// A selector that reads no channel.
#define SC_TOLVI_SELECTOR_NONE 8u

// Holder of the machine code: its first word points at the code. Both come
// from the platform allocator.
typedef struct _SC_TOLVI_CODE_HOLDER {
  void* code;
} _SC_TOLVI_CODE_HOLDER;

// Input entry of either record (28 bytes). `semantic`: usage in bits 0-7,
// usage index in bits 8-15, the IL register of a pre-filled vertex input in
// bits 16-23, special kind in bits 24-31 (1, 2, 3 special vertex inputs).
typedef struct _SC_TOLVI_INPUT {
  uint32_t semantic;
  uint32_t reg;
  uint32_t selector[4];  // x, y, z, w: channel 0-3, 8 none; fragment: 6 in x or 7 in y = point coord
  uint32_t in_mode;
} _SC_TOLVI_INPUT;

// Vertex output entry (32 bytes); the low 16 bits of `semantic` are what
// fragment inputs are matched on.
typedef struct _SC_TOLVI_VS_OUTPUT {
  uint32_t semantic;
  uint32_t reg;
  uint32_t selector[4];
  uint32_t bypass;  // nonzero: forwards an attribute unchanged
  uint32_t out_mode;
} _SC_TOLVI_VS_OUTPUT;

// Pixel output entry (12 bytes).
typedef struct _SC_TOLVI_PS_OUTPUT {
  uint32_t word0;
  uint32_t word1;  // bit 0: a flag
  uint32_t word2;
} _SC_TOLVI_PS_OUTPUT;

// Statistics (76 bytes): nineteen words.
#define SC_TOLVI_STATS_WORDS 19u
typedef struct _SC_TOLVI_SHADERSTATS {
  uint32_t words[SC_TOLVI_STATS_WORDS];
} _SC_TOLVI_SHADERSTATS;

// Vertex record (1,496 bytes).
typedef struct _SC_TOLVI_VSHWSHADER {
  uint8_t head[SC_TOLVI_HEAD_BYTES];   // 0: the _SC_HWSHADER head
  _SC_TOLVI_CODE_HOLDER* code_holder;  // 1280
  uint32_t hw_word0;                   // 1288
  uint32_t hw_word1;                   // 1292
  uint32_t hw_word2;                   // 1296
  uint32_t hw_word3;                   // 1300
  uint32_t hw_flags;                   // 1304: bits 0-2 go to the variant flags
  _SC_TOLVI_SHADERSTATS stats;         // 1308
  uint8_t reserved1384[40];
  _SC_TOLVI_INPUT* inputs;             // 1424: new[]
  uint32_t num_inputs;                 // 1432
  uint32_t reserved1436;
  _SC_TOLVI_VS_OUTPUT* outputs;        // 1440: new[]
  uint32_t num_outputs;                // 1448
  uint8_t reserved1452[44];
} _SC_TOLVI_VSHWSHADER;

// Pixel record (1,560 bytes).
typedef struct _SC_TOLVI_PSHWSHADER {
  uint8_t head[SC_TOLVI_HEAD_BYTES];   // 0: the _SC_HWSHADER head
  _SC_TOLVI_CODE_HOLDER* code_holder;  // 1280
  uint32_t hw_word0;                   // 1288
  uint32_t hw_word1;                   // 1292
  uint32_t hw_word2;                   // 1296
  uint32_t hw_word3;                   // 1300
  uint32_t hw_flags;                   // 1304
  _SC_TOLVI_SHADERSTATS stats;         // 1308
  uint8_t reserved1384[40];
  _SC_TOLVI_INPUT* inputs;             // 1424: new[]
  uint32_t num_inputs;                 // 1432
  uint32_t kill_word;                  // 1436: nonzero: the shader can kill
  uint32_t input_bits;                 // 1440: bits 0-3 each add two input channels
  uint32_t byte_words[4];              // 1444: low bytes go to the control record
  uint32_t num_ps_outputs;             // 1460: entries in use of the eight
  uint32_t output_mask;                // 1464: bit i qualifies entry i
  uint32_t reserved1468;
  _SC_TOLVI_PS_OUTPUT* outputs;        // 1472: eight entries, new[]
  uint32_t ps_word_a;                  // 1480
  uint32_t ps_word_b;                  // 1484
  uint32_t ps_word_e;                  // 1488
  uint32_t ps_word_f;                  // 1492
  uint32_t reserved1496;
  uint32_t ps_word_g;                  // 1500
  uint32_t ps_word_h;                  // 1504
  uint32_t reserved1508;
  uint32_t ps_word_c;                  // 1512
  uint8_t reserved1516[44];
} _SC_TOLVI_PSHWSHADER;


// One stream-out element of a vertex compile (20 bytes).
typedef struct _SC_TOLVI_SO_ELEMENT {
  int32_t offset;        // byte offset of the value inside its buffer
  uint32_t reg_type;     // the vertex output's IL register type
  uint32_t il_register;
  uint32_t value_class;  // 2 for integer, unsigned and boolean-vector values, else 0
  uint8_t buffer;
  uint8_t write_mask;
  uint8_t reserved[2];
} _SC_TOLVI_SO_ELEMENT;

// The transform-feedback description handed to the back end.
typedef struct _SC_TOLVI_STREAMOUT {
  uint32_t num_elements;
  uint32_t num_buffers;
  _SC_TOLVI_SO_ELEMENT* elements;  // num_elements entries
  uint32_t* strides;               // num_buffers byte strides
  uint32_t words[2];               // left 0 by the driver
} _SC_TOLVI_STREAMOUT;

// The source record of a later-generation compile: the common source record
// followed by what that generation's back end reads besides.
typedef struct _SC_TOLVI_SRCSHADER {
  _SC_SRCSHADER base;
  uint32_t max_uniform_vectors;
  uint32_t constant_count;
  uint32_t later_gen_word;
  uint32_t input_capacity;   // 32 vertex, 130 fragment
  uint32_t output_capacity;  // 130 vertex, 8 fragment
  uint32_t binning_pass;     // 1 for the first pass of a binning vertex shader
  const _SC_TOLVI_INPUT* fragment_inputs;  // the linked fragment shader's inputs
  uint32_t num_fragment_inputs;
  _SC_TOLVI_STREAMOUT stream_out;
} _SC_TOLVI_SRCSHADER;

#ifdef __cplusplus
}  // extern "C"
#endif

SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, code) == SC_TOLVI_HEAD_BYTES);
SC_LAYOUT_ASSERT(sizeof(_SC_TOLVI_INPUT) == 28);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_INPUT, reg) == 4);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_INPUT, selector) == 8);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_INPUT, in_mode) == 24);
SC_LAYOUT_ASSERT(sizeof(_SC_TOLVI_VS_OUTPUT) == 32);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VS_OUTPUT, reg) == 4);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VS_OUTPUT, selector) == 8);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VS_OUTPUT, bypass) == 24);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VS_OUTPUT, out_mode) == 28);
SC_LAYOUT_ASSERT(sizeof(_SC_TOLVI_PS_OUTPUT) == 12);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PS_OUTPUT, word1) == 4);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PS_OUTPUT, word2) == 8);
SC_LAYOUT_ASSERT(sizeof(_SC_TOLVI_SHADERSTATS) == 76);
SC_LAYOUT_ASSERT(sizeof(_SC_TOLVI_CODE_HOLDER) == 8);
SC_LAYOUT_ASSERT(sizeof(_SC_TOLVI_SO_ELEMENT) == 20);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_SO_ELEMENT, buffer) == 16);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_SO_ELEMENT, write_mask) == 17);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_SRCSHADER, base) == 0);

SC_LAYOUT_ASSERT(sizeof(_SC_TOLVI_VSHWSHADER) == 1496);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VSHWSHADER, code_holder) == 1280);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VSHWSHADER, hw_word0) == 1288);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VSHWSHADER, hw_word1) == 1292);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VSHWSHADER, hw_word2) == 1296);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VSHWSHADER, hw_word3) == 1300);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VSHWSHADER, hw_flags) == 1304);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VSHWSHADER, stats) == 1308);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VSHWSHADER, inputs) == 1424);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VSHWSHADER, num_inputs) == 1432);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VSHWSHADER, outputs) == 1440);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_VSHWSHADER, num_outputs) == 1448);

SC_LAYOUT_ASSERT(sizeof(_SC_TOLVI_PSHWSHADER) == 1560);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, code_holder) == 1280);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, hw_word0) == 1288);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, hw_word1) == 1292);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, hw_word2) == 1296);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, hw_word3) == 1300);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, hw_flags) == 1304);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, stats) == 1308);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, inputs) == 1424);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, num_inputs) == 1432);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, kill_word) == 1436);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, input_bits) == 1440);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, byte_words) == 1444);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, num_ps_outputs) == 1460);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, output_mask) == 1464);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, outputs) == 1472);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, ps_word_a) == 1480);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, ps_word_b) == 1484);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, ps_word_e) == 1488);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, ps_word_f) == 1492);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, ps_word_g) == 1500);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, ps_word_h) == 1504);
SC_LAYOUT_ASSERT(offsetof(_SC_TOLVI_PSHWSHADER, ps_word_c) == 1512);

#endif  // VORNIX_INCLUDE_TOLVI_HW_SHADER_H
