// Linker data: the one record through which a linked program reaches the GL ES
// driver.
//
// The driver reads these records by layout and never calls back into the library
// to interpret them, and the program binary stores and rebuilds them field by
// field, so every record here is a plain standard-layout type whose size and
// field offsets are pinned below. Records are os_calloc'ed (or os_malloc'ed and
// zero-filled): unnamed bytes are padding and stay 0.
//
// One record serves two GPU generations; `kind` says which (10: the Zentho
// target generation, chip 50; 20: the later Tolvi generation, chips 55 and 100).
// Several words and the control records mean different things per kind: those
// records are word arrays, with named word indices per kind.
//
// Ownership: every pointer is owned by the record that holds it (memory from the
// platform allocator, released with os_free by `__free_linker_data`), except the
// two pointer lists `active_uniforms` and `active_uniform_buffers`, whose entries
// point into arrays of the same linker data.
#ifndef VORNIX_INCLUDE_LINKER_DATA_H
#define VORNIX_INCLUDE_LINKER_DATA_H

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

// Per-variant arrays have this many slots; slot i belongs to the i-th program of
// a stage's chain, slots at and beyond the variant count are zero.
enum : uint32_t { SH_MAX_VARIANTS = 5 };

// `_linker_data2_t::kind`.
enum sh_linker_data_kind_t : uint32_t {
  SH_LINKER_DATA_KIND_NONE = 0,    // the vertex program's chip is none of 50, 55, 100
  SH_LINKER_DATA_KIND_ZENTHO = 10,  // chip 50
  SH_LINKER_DATA_KIND_TOLVI = 20,   // chips 55 and 100
};

// The variant kind each compiled program carries; it becomes
// `_sh_code_stream_t::kind`.
enum sh_variant_kind_t : uint32_t {
  SH_VARIANT_VERTEX_BIN_FIRST_PASS = 0,
  SH_VARIANT_VERTEX_BIN_SECOND_PASS = 1,
  SH_VARIANT_VERTEX_EXTRA_2 = 2,  // "UNKNOWN_VERTEX" in log titles
  SH_VARIANT_VERTEX_EXTRA_3 = 3,  // "UNKNOWN_VERTEX" in log titles
  SH_VARIANT_VERTEX = 4,
  SH_VARIANT_FRAGMENT = 5,
  SH_VARIANT_FRAGMENT_ROTATION = 6,
};

// One vertex variant's view of an attribute (kind 20). c is the column (0-3) of a
// matrix attribute, 0 otherwise.
struct _sh_attribute_variant_t {
  uint8_t channel_mask[4];      // per column: bit k when the input feeds channel k
  uint8_t bypass_mask[4];       // per column: mask of the forwarded varying vector
  int32_t hw_register[4];       // per column: hardware input register, -1 none
  uint32_t flag;                // column 0's input has in_mode 1 or 3
  int32_t bypass_register[4];   // per column: fs_register of that varying vector
};

struct _sh_attribute_info_t {
  char* name;
  uint32_t type;                // GL type enum
  int32_t hw_register;          // -1 none (kind 20: column 0, last variant filled)
  int32_t il_register;          // IL input register, -1 none
  uint32_t reserved;
  int32_t location;             // -1 when inactive
  _sh_attribute_variant_t variants[SH_MAX_VARIANTS];  // kind 20 only
};

// Made from a linker uniform record or, for samplers, a linker sampler record.
struct _sh_uniform_info_t {
  char* name;
  uint32_t type;                // GL type enum
  uint32_t is_array;            // 1 for the record of one element of an array
  int32_t array_size;           // elements from this one to the end of the array
  uint32_t pad20;
  int32_t array_size_copy;      // same value as array_size
  uint32_t pad28;
  char* base_name;              // name without the index, or null
  int32_t vs_register;          // -1 not used by the vertex stage
  int32_t vs_component;         // samplers: 0x7FFFFFFF
  int32_t fs_register;
  int32_t fs_component;
  uint32_t reserved;
  int32_t block_index;          // index into uniform_buffers, -1 outside blocks
  int32_t array_stride;         // block members: std140 element size in components
  int32_t matrix_stride;        // block members: 4 for matrices
  uint32_t is_row_major;
  uint32_t no_prefix;
};

struct _sh_sampler_info_t {
  char* name;                   // element of an array: name with "[index]"
  uint32_t type;                // GL sampler type enum
  uint32_t is_array;
  int32_t array_size;
  int32_t array_size_copy;
  char* base_name;
  uint8_t in_vertex;
  uint8_t in_fragment;
  uint8_t pad34[2];
  uint32_t unit;                // first texture unit of this entry
  int16_t vs_external_index;    // -1 none
  int16_t fs_external_index;    // -1 none
  uint8_t pad44[4];
};

struct _sh_varying_info_t {
  char* name;
  uint32_t type;
  int32_t element_count;        // array size of the varying
  uint32_t is_flat;
  int32_t vs_output_slot;       // -1 none
  uint8_t pad24[8];
};

// One per fragment output.
struct _sh_output_info_t {
  char* name;
  char* base_name;
  uint32_t type;
  int32_t draw_buffer;          // -1 none
  uint32_t reserved;
  uint32_t value_kind;          // 1 int, 2 unsigned int, 0 otherwise
  uint32_t is_array;
  int32_t array_size;
  uint8_t flag0;                // always 0
  uint8_t flag1;                // always 1
  uint8_t pad42[2];
  uint32_t layout;              // kind 20: layout qualifier word
};

// Word indices of `_sh_uniform_buffer_info_t::block_words`, copied in this order
// from the linker's uniform-block record.
enum sh_block_word_t : uint32_t {
  SH_BLOCK_VS_REGISTER = 0,     // first IL register in the vertex stage, -1 unused
  SH_BLOCK_FS_REGISTER = 1,     // the same for the fragment stage
  SH_BLOCK_ELEMENT_SIZE = 2,    // components per block element
  SH_BLOCK_ELEMENT_COUNT = 3,   // number of block elements (unsigned)
};

struct _sh_uniform_buffer_info_t {
  char* name;
  char* instance_name;          // or null
  int32_t block_words[4];       // sh_block_word_t
  uint32_t block_word;          // bit per used element of a block array
  uint32_t num_members;
  uint32_t num_active_members;  // never 0 in a kept block
  uint8_t flag0;                // used in the vertex stage
  uint8_t flag1;                // used in the fragment stage
  uint8_t pad46[2];
  _sh_uniform_info_t* members;
  _sh_uniform_info_t* active_members;
};

// Kind 20: one per fragment input entry that links to a vertex output.
struct _sh_varying_vector_info_t {
  uint32_t is_bypass;
  uint32_t vs_register;
  uint32_t mask;
  uint32_t unwritten_mask;
  uint32_t mode_flag;
  uint32_t fs_register;         // fragment input register + 8
  uint32_t reserved;
  uint32_t is_point_coord;
};

struct _sh_code_stream_t {
  uint32_t size;                // bytes at code
  uint32_t kind;                // sh_variant_kind_t of the program
  uint8_t* code;                // owned copy of the machine code
};

// Kind 10: one per attribute. An attribute without a patch gets
// {-1, 0, 0, {0, 1, 2, 3}}.
struct _sh_vertex_patch {
  int32_t il_register;          // IL input register of the patched fetch, -1 none
  uint32_t patch_word1;
  uint32_t patch_word2;
  uint32_t swizzle[4];          // selectors for x, y, z, w, each at most 6
};

// Vertex control record: 18 words whose meaning depends on the kind.
enum : uint32_t { SH_VERTEX_CNTL_WORDS = 18 };
enum sh_vertex_cntl_word_t : uint32_t {
  // Kind 10: fields of the Zentho vertex-shader record; words 5-17 are 0.
  SH_VCNTL_ZENTHO_NUM_REGS_MINUS_1 = 0,
  SH_VCNTL_ZENTHO_FIRST_IS_FETCH_OR_ALLOC = 1,
  SH_VCNTL_ZENTHO_VS_EXPORT_COUNT = 2,
  SH_VCNTL_ZENTHO_EXPORT_MODE = 3,
  SH_VCNTL_ZENTHO_AUTOGEN_INDEX = 4,
  // Kind 20: computed from the later generation's vertex record; word 0 and
  // word 3 are 0.
  SH_VCNTL_TOLVI_HW_WORD1 = 1,
  SH_VCNTL_TOLVI_HW_WORD0 = 2,
  SH_VCNTL_TOLVI_HW_WORD2 = 4,
  SH_VCNTL_TOLVI_INPUT_COMPONENTS = 5,
  SH_VCNTL_TOLVI_POSITION_REGISTER = 6,      // 0xFC none
  SH_VCNTL_TOLVI_POSITION_BYPASS = 7,        // bypass word of position/point size
  SH_VCNTL_TOLVI_POINT_SIZE_REGISTER = 8,    // 0xFC none
  SH_VCNTL_TOLVI_POINT_SIZE_BYPASS = 9,      // same as word 7
  SH_VCNTL_TOLVI_UNBYPASSED_VECTORS = 10,
  SH_VCNTL_TOLVI_MODE_FLAG_CHANNELS = 11,
  SH_VCNTL_TOLVI_NO_MODE_FLAG_CHANNELS = 12,
  SH_VCNTL_TOLVI_BYPASSED_CHANNELS = 13,
  SH_VCNTL_TOLVI_SPECIAL_INPUT_1 = 14,       // 0xFC none
  SH_VCNTL_TOLVI_SPECIAL_INPUT_3 = 15,       // 0xFC none
  SH_VCNTL_TOLVI_SPECIAL_INPUT_2 = 16,       // 0xFC none
  SH_VCNTL_TOLVI_HW_WORD3 = 17,
};
struct _sh_vertex_cntl_t {
  uint32_t words[SH_VERTEX_CNTL_WORDS];
};

// Fragment control record: 55 words whose meaning depends on the kind.
enum : uint32_t { SH_FRAGMENT_CNTL_WORDS = 55 };
enum sh_fragment_cntl_word_t : uint32_t {
  // Kind 10: fields of the Zentho pixel-shader record; words 7-54 are 0.
  SH_FCNTL_ZENTHO_NUM_REGS_MINUS_1 = 0,
  SH_FCNTL_ZENTHO_FIRST_IS_FETCH_OR_ALLOC = 1,
  SH_FCNTL_ZENTHO_PARM_GEN = 2,
  SH_FCNTL_ZENTHO_PARM_GEN_POS = 3,
  SH_FCNTL_ZENTHO_EXPORT_MODE = 4,
  SH_FCNTL_ZENTHO_AUTOGEN_INDEX = 5,
  SH_FCNTL_ZENTHO_SCREEN_XY = 6,
  // Kind 20: from the later generation's pixel record. Words 16, 18-20 and 22
  // are 0.
  SH_FCNTL_TOLVI_HW_WORD1 = 0,
  SH_FCNTL_TOLVI_HW_WORD2 = 1,
  SH_FCNTL_TOLVI_KILL_WORD = 2,
  SH_FCNTL_TOLVI_HW_WORD0 = 3,
  SH_FCNTL_TOLVI_INPUT_CHANNELS = 4,
  SH_FCNTL_TOLVI_LOWEST_VARYING_REGISTER = 5,  // 0x80 or 0x3F when none
  SH_FCNTL_TOLVI_VARYING_VECTORS = 6,
  SH_FCNTL_TOLVI_PS_WORD_A = 7,
  SH_FCNTL_TOLVI_PS_WORD_B = 8,
  SH_FCNTL_TOLVI_PS_WORD_C = 9,
  SH_FCNTL_TOLVI_INPUT_BITS = 10,
  SH_FCNTL_TOLVI_BYTE_WORDS = 11,              // low bytes of byte_words[0..3]
  SH_FCNTL_TOLVI_FRAG_POS_MASK = 12,
  SH_FCNTL_TOLVI_FRAG_POS_REGISTER_XY = 13,
  SH_FCNTL_TOLVI_FRAG_POS_REGISTER_ZW = 14,
  SH_FCNTL_TOLVI_FRONT_FACING_READ = 15,
  SH_FCNTL_TOLVI_FRONT_FACING_REGISTER = 17,
  SH_FCNTL_TOLVI_PS_WORD_E_SET = 21,
  SH_FCNTL_TOLVI_PS_WORD_F_HIGH = 23,          // ps_word_f >> 2
  SH_FCNTL_TOLVI_PS_WORD_F_LOW = 24,           // ps_word_f & 3
  SH_FCNTL_TOLVI_PS_WORD_G_SET = 25,
  SH_FCNTL_TOLVI_PS_WORD_H = 26,
  SH_FCNTL_TOLVI_PS_WORD_G = 27,
  SH_FCNTL_TOLVI_NUM_PS_OUTPUTS = 28,
  SH_FCNTL_TOLVI_OUTPUT_MASK = 29,
  // Eight output entries of three words: a word, a flag byte (in the low byte
  // of the second word, the other three bytes 0) and a word.
  SH_FCNTL_TOLVI_OUTPUT_ENTRIES = 30,
  SH_FCNTL_TOLVI_OUTPUT_ENTRY_WORDS = 3,
  SH_FCNTL_TOLVI_OUTPUT_ENTRY_COUNT = 8,
  SH_FCNTL_TOLVI_HW_WORD3 = 54,
};
struct _sh_fragment_cntl_t {
  uint32_t words[SH_FRAGMENT_CNTL_WORDS];
};

// Statistics block (kind 20; kind 10 leaves it zero): word 0 the version, words
// 1-17 copied from the later generation's statistics record.
enum : uint32_t { SH_STATS_WORDS = 18, SH_STATS_VERSION = 3 };
enum sh_stats_word_t : uint32_t { SH_STATS_WORD_VERSION = 0 };
struct _sh_stats_t {
  uint32_t words[SH_STATS_WORDS];
};

// Transform-feedback constant metadata of one program: ten words, all -1 before
// the scan.
enum : uint32_t { SH_TF_METADATA_WORDS = 10 };
enum sh_tf_metadata_word_t : uint32_t {
  SH_TF_META_KIND31_REGISTER = 0,    // internal float constant of kind 31
  SH_TF_META_KIND31_COMPONENT = 1,
  SH_TF_META_KIND30_REGISTERS = 2,   // words 2-5, indexed by the element's word 24
  SH_TF_META_KIND30_COMPONENTS = 6,  // words 6-9
};
struct _sh_tf_constant_metadata_t {
  int32_t words[SH_TF_METADATA_WORDS];
};

// One entry of a program's constant table. Fields not set for an entry's kind
// are 0.
enum sh_constant_datatype_t : uint32_t {
  SH_CONSTANT_FLOAT = 0,
  SH_CONSTANT_INTEGER = 1,
  SH_CONSTANT_BOOLEAN = 2,
  SH_CONSTANT_FLOAT_FLAGGED = 3,  // float literal flagged by the back end, chips other than 50
};
enum sh_constant_addressing_t : uint32_t {
  SH_CONSTANT_LITERAL = 0,   // literal and internal constants on chip 50 (1 elsewhere)
  SH_CONSTANT_ABSOLUTE = 1,  // the stage's absolute constants
};
enum sh_constant_name_t : uint32_t {
  SH_CONSTANT_NAME_VALUE = 0,
  SH_CONSTANT_NAME_VIEWPORT_BIAS = 1,
  SH_CONSTANT_NAME_MEMORY_EXPORT = 2,
  SH_CONSTANT_NAME_LOOP_BOUND_255 = 3,
  SH_CONSTANT_NAME_LOOP_BOUND_65535 = 4,
  SH_CONSTANT_NAME_INTERNAL_29 = 5,  // no value
  SH_CONSTANT_NAME_INTERNAL_37 = 6,
  SH_CONSTANT_NAME_OTHER_INTERNAL_INT = 0x7FFFFFFF,
};
struct _sh_constant_info_t {
  uint32_t data_type;     // sh_constant_datatype_t
  uint32_t addressing;    // sh_constant_addressing_t
  uint32_t name;          // sh_constant_name_t
  uint32_t reg;           // constant register
  uint32_t aux_a;         // element word at byte 24 (name 6: word at byte 28)
  uint32_t aux_b;         // element word at byte 20
  uint32_t component;     // 0-3
  uint32_t values[4];     // x, y, z, w
};

// Word indices of `_linker_data2_t::program_words`.
enum sh_program_word_t : uint32_t {
  // Kind 10; words 3-6 are 0.
  SH_PROGWORD_ZENTHO_WINDOW_COORD_VARYING = 0,
  SH_PROGWORD_ZENTHO_BINNING = 1,
  SH_PROGWORD_ZENTHO_PROGRAM_FLAGS = 2,
  // Kind 20.
  SH_PROGWORD_TOLVI_VS_NUM_CONSTANTS = 0,
  SH_PROGWORD_TOLVI_FS_NUM_CONSTANTS = 1,
  SH_PROGWORD_TOLVI_VS_LOW_CONSTANTS = 2,
  SH_PROGWORD_TOLVI_FS_LOW_CONSTANTS = 3,
  SH_PROGWORD_TOLVI_VS_HIGH_CONSTANT_BASE = 4,
  SH_PROGWORD_TOLVI_FS_HIGH_CONSTANT_BASE = 5,
  SH_PROGWORD_TOLVI_PROGRAM_FLAGS = 6,
  SH_PROGRAM_WORDS = 7,
};
// Bits of the program-flags word (either kind); all other bits are 0.
enum : uint32_t {
  SH_PROGRAM_FLAG_POINT_COORD = 1u << 2,   // the fragment program reads the point coordinate
  SH_PROGRAM_FLAG_DERIVATIVES = 1u << 3,   // it uses derivatives
};
// Bits of `_linker_data2_t::fragment_flags`.
enum : uint32_t {
  SH_FRAGMENT_FLAG_KILL = 1u << 0,
  SH_FRAGMENT_FLAG_FOG = 1u << 1,
  SH_FRAGMENT_FLAG_DEPTH = 1u << 2,
};
// `tf_buffer_mode` value of interleaved transform feedback.
enum : uint32_t { SH_TF_INTERLEAVED = 0x8C8C, SH_TF_SEPARATE = 0x8C8D };

struct _linker_data2_t {
  _sh_attribute_info_t* attributes;
  uint32_t num_attributes;
  uint32_t pad12;
  _sh_uniform_info_t* uniforms;
  uint32_t num_uniforms;
  uint32_t pad28;
  _sh_sampler_info_t* samplers;
  _sh_uniform_info_t* sampler_uniforms;
  uint32_t num_samplers;
  uint32_t pad52;
  _sh_varying_info_t* varyings;
  uint32_t num_varyings;
  uint32_t pad68;
  _sh_varying_info_t* varying_elements;       // kind 20 only
  uint32_t num_varying_elements;
  uint32_t pad84;
  _sh_output_info_t* outputs;
  uint32_t num_outputs;
  uint32_t pad100;
  _sh_uniform_buffer_info_t* uniform_buffers;
  uint32_t num_uniform_buffers;
  uint32_t pad116;
  _sh_uniform_info_t** active_uniforms;        // entries point into this record's arrays
  uint32_t num_active_uniforms;
  uint32_t pad132;
  _sh_uniform_buffer_info_t** active_uniform_buffers;  // entries point into uniform_buffers
  uint32_t num_active_uniform_buffers;
  // Bytes 148-151 are an unlisted gap: shading_language sits at 152.
  uint32_t pad148;
  uint32_t shading_language;                   // 0 for 100 (or none), 1 for 300, 2 other
  uint32_t fs_viewport_bias_entry;
  uint8_t fs_viewport_bias_bytes[2];
  uint8_t pad162[2];
  uint32_t uses_depth_range;
  int32_t vs_depth_range_register;
  int32_t fs_depth_range_register;
  int32_t vs_depth_range_near;
  int32_t fs_depth_range_near;
  int32_t vs_depth_range_far;
  int32_t fs_depth_range_far;
  int32_t vs_depth_range_diff;
  int32_t fs_depth_range_diff;
  uint32_t num_vertex_variants;                // at most 5
  uint32_t num_fragment_variants;              // at most 5
  uint32_t num_varying_vectors[SH_MAX_VARIANTS];
  uint32_t pad228;
  _sh_varying_vector_info_t* varying_vectors[SH_MAX_VARIANTS];  // slot 0 only
  uint32_t num_vs_constants[SH_MAX_VARIANTS];
  uint32_t pad292;
  _sh_constant_info_t* vs_constants[SH_MAX_VARIANTS];
  _sh_vertex_cntl_t vertex_cntl[SH_MAX_VARIANTS];
  _sh_code_stream_t vertex_code[SH_MAX_VARIANTS];
  _sh_tf_constant_metadata_t vs_tf_metadata[SH_MAX_VARIANTS];
  uint32_t tf_buffer_size[4];
  char** tf_varying_names;                     // room for 64
  uint32_t* tf_varying_name_lengths;           // room for 64
  uint32_t num_tf_varyings;
  uint32_t tf_buffer_mode;                     // 0 when there are none
  uint32_t num_vertex_patches[SH_MAX_VARIANTS];
  uint32_t pad1036;
  _sh_vertex_patch* vertex_patches[SH_MAX_VARIANTS];  // kind 10 only
  uint32_t num_fs_constants[SH_MAX_VARIANTS];
  uint32_t pad1100;
  _sh_constant_info_t* fs_constants[SH_MAX_VARIANTS];
  _sh_fragment_cntl_t fragment_cntl[SH_MAX_VARIANTS];
  uint32_t fragment_flags[SH_MAX_VARIANTS];
  _sh_code_stream_t fragment_code[SH_MAX_VARIANTS];
  _sh_stats_t vs_stats;
  _sh_stats_t fs_stats;
  uint32_t program_words[SH_PROGRAM_WORDS];    // sh_program_word_t
  uint32_t kind;                               // sh_linker_data_kind_t
  uint32_t vertex_variant_flags[SH_MAX_VARIANTS];
  uint32_t fragment_variant_flags[SH_MAX_VARIANTS];
};

// ---- Layout pins --------------------------------------------------------------

#define VX_LD_PLAIN(T)                                                        \
  static_assert(std::is_standard_layout_v<T> && std::is_trivial_v<T>,         \
                #T " must stay a plain record")
#define VX_LD_AT(T, field, offset) \
  static_assert(offsetof(T, field) == (offset), #T "::" #field " moved")

static_assert(sizeof(void*) == 8, "the linker data assumes 64-bit pointers");

VX_LD_PLAIN(_sh_attribute_variant_t);
static_assert(sizeof(_sh_attribute_variant_t) == 44);
VX_LD_AT(_sh_attribute_variant_t, channel_mask, 0);
VX_LD_AT(_sh_attribute_variant_t, bypass_mask, 4);
VX_LD_AT(_sh_attribute_variant_t, hw_register, 8);
VX_LD_AT(_sh_attribute_variant_t, flag, 24);
VX_LD_AT(_sh_attribute_variant_t, bypass_register, 28);

VX_LD_PLAIN(_sh_attribute_info_t);
static_assert(sizeof(_sh_attribute_info_t) == 248);
VX_LD_AT(_sh_attribute_info_t, name, 0);
VX_LD_AT(_sh_attribute_info_t, type, 8);
VX_LD_AT(_sh_attribute_info_t, hw_register, 12);
VX_LD_AT(_sh_attribute_info_t, il_register, 16);
VX_LD_AT(_sh_attribute_info_t, reserved, 20);
VX_LD_AT(_sh_attribute_info_t, location, 24);
VX_LD_AT(_sh_attribute_info_t, variants, 28);

VX_LD_PLAIN(_sh_uniform_info_t);
static_assert(sizeof(_sh_uniform_info_t) == 80);
VX_LD_AT(_sh_uniform_info_t, name, 0);
VX_LD_AT(_sh_uniform_info_t, type, 8);
VX_LD_AT(_sh_uniform_info_t, is_array, 12);
VX_LD_AT(_sh_uniform_info_t, array_size, 16);
VX_LD_AT(_sh_uniform_info_t, pad20, 20);
VX_LD_AT(_sh_uniform_info_t, array_size_copy, 24);
VX_LD_AT(_sh_uniform_info_t, pad28, 28);
VX_LD_AT(_sh_uniform_info_t, base_name, 32);
VX_LD_AT(_sh_uniform_info_t, vs_register, 40);
VX_LD_AT(_sh_uniform_info_t, vs_component, 44);
VX_LD_AT(_sh_uniform_info_t, fs_register, 48);
VX_LD_AT(_sh_uniform_info_t, fs_component, 52);
VX_LD_AT(_sh_uniform_info_t, reserved, 56);
VX_LD_AT(_sh_uniform_info_t, block_index, 60);
VX_LD_AT(_sh_uniform_info_t, array_stride, 64);
VX_LD_AT(_sh_uniform_info_t, matrix_stride, 68);
VX_LD_AT(_sh_uniform_info_t, is_row_major, 72);
VX_LD_AT(_sh_uniform_info_t, no_prefix, 76);

VX_LD_PLAIN(_sh_sampler_info_t);
static_assert(sizeof(_sh_sampler_info_t) == 48);
VX_LD_AT(_sh_sampler_info_t, name, 0);
VX_LD_AT(_sh_sampler_info_t, type, 8);
VX_LD_AT(_sh_sampler_info_t, is_array, 12);
VX_LD_AT(_sh_sampler_info_t, array_size, 16);
VX_LD_AT(_sh_sampler_info_t, array_size_copy, 20);
VX_LD_AT(_sh_sampler_info_t, base_name, 24);
VX_LD_AT(_sh_sampler_info_t, in_vertex, 32);
VX_LD_AT(_sh_sampler_info_t, in_fragment, 33);
VX_LD_AT(_sh_sampler_info_t, unit, 36);
VX_LD_AT(_sh_sampler_info_t, vs_external_index, 40);
VX_LD_AT(_sh_sampler_info_t, fs_external_index, 42);

VX_LD_PLAIN(_sh_varying_info_t);
static_assert(sizeof(_sh_varying_info_t) == 32);
VX_LD_AT(_sh_varying_info_t, name, 0);
VX_LD_AT(_sh_varying_info_t, type, 8);
VX_LD_AT(_sh_varying_info_t, element_count, 12);
VX_LD_AT(_sh_varying_info_t, is_flat, 16);
VX_LD_AT(_sh_varying_info_t, vs_output_slot, 20);

VX_LD_PLAIN(_sh_output_info_t);
static_assert(sizeof(_sh_output_info_t) == 48);
VX_LD_AT(_sh_output_info_t, name, 0);
VX_LD_AT(_sh_output_info_t, base_name, 8);
VX_LD_AT(_sh_output_info_t, type, 16);
VX_LD_AT(_sh_output_info_t, draw_buffer, 20);
VX_LD_AT(_sh_output_info_t, reserved, 24);
VX_LD_AT(_sh_output_info_t, value_kind, 28);
VX_LD_AT(_sh_output_info_t, is_array, 32);
VX_LD_AT(_sh_output_info_t, array_size, 36);
VX_LD_AT(_sh_output_info_t, flag0, 40);
VX_LD_AT(_sh_output_info_t, flag1, 41);
VX_LD_AT(_sh_output_info_t, layout, 44);

VX_LD_PLAIN(_sh_uniform_buffer_info_t);
static_assert(sizeof(_sh_uniform_buffer_info_t) == 64);
VX_LD_AT(_sh_uniform_buffer_info_t, name, 0);
VX_LD_AT(_sh_uniform_buffer_info_t, instance_name, 8);
VX_LD_AT(_sh_uniform_buffer_info_t, block_words, 16);
VX_LD_AT(_sh_uniform_buffer_info_t, block_word, 32);
VX_LD_AT(_sh_uniform_buffer_info_t, num_members, 36);
VX_LD_AT(_sh_uniform_buffer_info_t, num_active_members, 40);
VX_LD_AT(_sh_uniform_buffer_info_t, flag0, 44);
VX_LD_AT(_sh_uniform_buffer_info_t, flag1, 45);
VX_LD_AT(_sh_uniform_buffer_info_t, members, 48);
VX_LD_AT(_sh_uniform_buffer_info_t, active_members, 56);

VX_LD_PLAIN(_sh_varying_vector_info_t);
static_assert(sizeof(_sh_varying_vector_info_t) == 32);
VX_LD_AT(_sh_varying_vector_info_t, is_bypass, 0);
VX_LD_AT(_sh_varying_vector_info_t, vs_register, 4);
VX_LD_AT(_sh_varying_vector_info_t, mask, 8);
VX_LD_AT(_sh_varying_vector_info_t, unwritten_mask, 12);
VX_LD_AT(_sh_varying_vector_info_t, mode_flag, 16);
VX_LD_AT(_sh_varying_vector_info_t, fs_register, 20);
VX_LD_AT(_sh_varying_vector_info_t, reserved, 24);
VX_LD_AT(_sh_varying_vector_info_t, is_point_coord, 28);

VX_LD_PLAIN(_sh_code_stream_t);
static_assert(sizeof(_sh_code_stream_t) == 16);
VX_LD_AT(_sh_code_stream_t, size, 0);
VX_LD_AT(_sh_code_stream_t, kind, 4);
VX_LD_AT(_sh_code_stream_t, code, 8);

VX_LD_PLAIN(_sh_vertex_patch);
static_assert(sizeof(_sh_vertex_patch) == 28);
VX_LD_AT(_sh_vertex_patch, il_register, 0);
VX_LD_AT(_sh_vertex_patch, patch_word1, 4);
VX_LD_AT(_sh_vertex_patch, patch_word2, 8);
VX_LD_AT(_sh_vertex_patch, swizzle, 12);

VX_LD_PLAIN(_sh_vertex_cntl_t);
static_assert(sizeof(_sh_vertex_cntl_t) == 72);
VX_LD_PLAIN(_sh_fragment_cntl_t);
static_assert(sizeof(_sh_fragment_cntl_t) == 220);
static_assert(SH_FCNTL_TOLVI_OUTPUT_ENTRIES * 4 == 120 && SH_FCNTL_TOLVI_HW_WORD3 * 4 == 216 &&
              SH_FCNTL_TOLVI_OUTPUT_ENTRIES +
                      SH_FCNTL_TOLVI_OUTPUT_ENTRY_WORDS * SH_FCNTL_TOLVI_OUTPUT_ENTRY_COUNT ==
                  SH_FCNTL_TOLVI_HW_WORD3);
VX_LD_PLAIN(_sh_stats_t);
static_assert(sizeof(_sh_stats_t) == 72);
VX_LD_PLAIN(_sh_tf_constant_metadata_t);
static_assert(sizeof(_sh_tf_constant_metadata_t) == 40);

VX_LD_PLAIN(_sh_constant_info_t);
static_assert(sizeof(_sh_constant_info_t) == 44);
VX_LD_AT(_sh_constant_info_t, data_type, 0);
VX_LD_AT(_sh_constant_info_t, addressing, 4);
VX_LD_AT(_sh_constant_info_t, name, 8);
VX_LD_AT(_sh_constant_info_t, reg, 12);
VX_LD_AT(_sh_constant_info_t, aux_a, 16);
VX_LD_AT(_sh_constant_info_t, aux_b, 20);
VX_LD_AT(_sh_constant_info_t, component, 24);
VX_LD_AT(_sh_constant_info_t, values, 28);

VX_LD_PLAIN(_linker_data2_t);
static_assert(sizeof(_linker_data2_t) == 2560);
VX_LD_AT(_linker_data2_t, attributes, 0);
VX_LD_AT(_linker_data2_t, num_attributes, 8);
VX_LD_AT(_linker_data2_t, uniforms, 16);
VX_LD_AT(_linker_data2_t, num_uniforms, 24);
VX_LD_AT(_linker_data2_t, samplers, 32);
VX_LD_AT(_linker_data2_t, sampler_uniforms, 40);
VX_LD_AT(_linker_data2_t, num_samplers, 48);
VX_LD_AT(_linker_data2_t, varyings, 56);
VX_LD_AT(_linker_data2_t, num_varyings, 64);
VX_LD_AT(_linker_data2_t, varying_elements, 72);
VX_LD_AT(_linker_data2_t, num_varying_elements, 80);
VX_LD_AT(_linker_data2_t, outputs, 88);
VX_LD_AT(_linker_data2_t, num_outputs, 96);
VX_LD_AT(_linker_data2_t, uniform_buffers, 104);
VX_LD_AT(_linker_data2_t, num_uniform_buffers, 112);
VX_LD_AT(_linker_data2_t, active_uniforms, 120);
VX_LD_AT(_linker_data2_t, num_active_uniforms, 128);
VX_LD_AT(_linker_data2_t, active_uniform_buffers, 136);
VX_LD_AT(_linker_data2_t, num_active_uniform_buffers, 144);
VX_LD_AT(_linker_data2_t, shading_language, 152);
VX_LD_AT(_linker_data2_t, fs_viewport_bias_entry, 156);
VX_LD_AT(_linker_data2_t, fs_viewport_bias_bytes, 160);
VX_LD_AT(_linker_data2_t, uses_depth_range, 164);
VX_LD_AT(_linker_data2_t, vs_depth_range_register, 168);
VX_LD_AT(_linker_data2_t, fs_depth_range_register, 172);
VX_LD_AT(_linker_data2_t, vs_depth_range_near, 176);
VX_LD_AT(_linker_data2_t, fs_depth_range_near, 180);
VX_LD_AT(_linker_data2_t, vs_depth_range_far, 184);
VX_LD_AT(_linker_data2_t, fs_depth_range_far, 188);
VX_LD_AT(_linker_data2_t, vs_depth_range_diff, 192);
VX_LD_AT(_linker_data2_t, fs_depth_range_diff, 196);
VX_LD_AT(_linker_data2_t, num_vertex_variants, 200);
VX_LD_AT(_linker_data2_t, num_fragment_variants, 204);
VX_LD_AT(_linker_data2_t, num_varying_vectors, 208);
VX_LD_AT(_linker_data2_t, varying_vectors, 232);
VX_LD_AT(_linker_data2_t, num_vs_constants, 272);
VX_LD_AT(_linker_data2_t, vs_constants, 296);
VX_LD_AT(_linker_data2_t, vertex_cntl, 336);
VX_LD_AT(_linker_data2_t, vertex_code, 696);
VX_LD_AT(_linker_data2_t, vs_tf_metadata, 776);
VX_LD_AT(_linker_data2_t, tf_buffer_size, 976);
VX_LD_AT(_linker_data2_t, tf_varying_names, 992);
VX_LD_AT(_linker_data2_t, tf_varying_name_lengths, 1000);
VX_LD_AT(_linker_data2_t, num_tf_varyings, 1008);
VX_LD_AT(_linker_data2_t, tf_buffer_mode, 1012);
VX_LD_AT(_linker_data2_t, num_vertex_patches, 1016);
VX_LD_AT(_linker_data2_t, vertex_patches, 1040);
VX_LD_AT(_linker_data2_t, num_fs_constants, 1080);
VX_LD_AT(_linker_data2_t, fs_constants, 1104);
VX_LD_AT(_linker_data2_t, fragment_cntl, 1144);
VX_LD_AT(_linker_data2_t, fragment_flags, 2244);
VX_LD_AT(_linker_data2_t, fragment_code, 2264);
VX_LD_AT(_linker_data2_t, vs_stats, 2344);
VX_LD_AT(_linker_data2_t, fs_stats, 2416);
VX_LD_AT(_linker_data2_t, program_words, 2488);
VX_LD_AT(_linker_data2_t, kind, 2516);
VX_LD_AT(_linker_data2_t, vertex_variant_flags, 2520);
VX_LD_AT(_linker_data2_t, fragment_variant_flags, 2540);

#undef VX_LD_PLAIN
#undef VX_LD_AT

#endif  // VORNIX_INCLUDE_LINKER_DATA_H
