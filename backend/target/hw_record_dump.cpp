/*
 * Turns a hardware shader record into readable text, sent piece by piece through the caller's
 * print callbacks. The vertex and pixel entry points check their arguments, view the record as
 * their stage's larger layout and print its semantic mappings. Both then run the shared dump of
 * usage masks and constant tables, and finish with the stage's own fields and its absolute
 * constants. Table counts taken from the record are cut to the table's capacity before a loop uses
 * them. In the usage arrays, zero entries after the first are left out to keep the output short.
 */
#include "backend/target/hw_record_dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Indexed by a semantic's Usage value, so the order is the mapping: 2 prints "color". The count 21
// is repeated where both stage dumps look names up, and must change together with this array.
const char* const kHwUsageNames[21] = {
    "position",     "pointsize",    "color",      "backcolor",    "fog",
    "primcoord",    "generic",      "clipdistance", "culldistance", "primitiveid",
    "vertexid",     "instanceid",   "isfrontface",  "lod",          "coloring",
    "node_coloring", "normal",      "rendertarget_array_index", "viewport_array_index",
    "!UNDEFINED!",  "sample_index"};

// Indexed by a constant's type, so a string inserted in the middle renames the types after it.
// DumpConstants also relies on positions: 1 is "float", and 16 to 24 run from "memexp3" to "border
// color w". If SC_NUM_INTRL_CONST_TYPES grows without a new string, the last entry becomes a null
// pointer.
const char* const kIntrlConstTypeNames[SC_NUM_INTRL_CONST_TYPES] = {
    "int",
    "float",
    "bool",
    "src_int",
    "src_float",
    "src_bool",
    "tex_width_inv",
    "tex_height_inv",
    "viewport_scale_width_half",
    "viewport_scale_height_half",
    "viewport_z_far_minus_near",
    "viewport_bias_x",
    "viewport_bias_y",
    "viewport_z_far_plus_near",
    "shadow_fail",
    "vertex fog factor adj",
    "memexp3",
    "memexp2",
    "memexp1",
    "memexp0",
    "vertex freq div",
    "border color x",
    "border color y",
    "border color z",
    "border color w",
    "Rx mem handle",
    "Rx bool set",
    "kernel_size",
    "lod_bias",
    "cb_base_addr",
    "so_base_addr",
    "max_vertex_count",
    "loop_bound255",
    "loop_bound65k",
    "c-c",
    "C-C",
    "CB_int",
    "CB_float",
    "CB_int-literal",
    "CB_int-CB_int",
    "CB_float-CB_float"};

namespace {

// Selector values 0 to 8 in order, so 6 prints '0', 7 prints '1' and 8 prints '_'. The letters x,
// y, z, w must stay first, because DumpDefConstants indexes this string directly with its channel
// number.
constexpr const char kSelectorLetters[] = "xyzwst01_";
// Indexed by the masked default-value bits of a pixel input's flags; with four texts, that mask
// must not let through a value above 3.
constexpr const char* kDefaultValueTexts[4] = {"{0,0,0,0}", "{0,0,0,1}", "{1,1,1,0}", "{1,1,1,1}"};

// The bound of 9 stops before the string's terminating zero, which would otherwise be printed as a
// character and cut the line short.
char SelectorLetter(uint32_t v) { return v < 9 ? kSelectorLetters[v] : '?'; }

// A name from a table, or the value's number when it lies outside.
struct NameOrNumber {
  // Twelve bytes hold the longest 32-bit value, 4294967295, with its terminator.
  char digits[12];
  // Points either into the table or at this object's own digits. A copy would still point at the
  // source's buffer, so use the object where it was built and don't let text outlive it.
  const char* text;
  NameOrNumber(const char* const* table, uint32_t count, uint32_t value) {
    if (value < count) {
      text = table[value];
    } else {
      std::snprintf(digits, sizeof digits, "%u", value);
      text = digits;
    }
  }
};

// Writes no line end; the caller adds it after the last item of the row.
void PrintSwizzle(void* ctx, const PrintCallback* cb, const HwSemantic& s) {
  DumpPrint(ctx, cb, "Swizzle=%c%c%c%c", SelectorLetter(s.Swizzle[0]), SelectorLetter(s.Swizzle[1]),
            SelectorLetter(s.Swizzle[2]), SelectorLetter(s.Swizzle[3]));
}

// A mask of nine words: word 0 always, the others only when not zero.
void PrintMask(void* ctx, const PrintCallback* cb, const char* format, const uint32_t* words,
               int count) {
  for (int w = 0; w < count; ++w) {
    // The format must take four integers in this order: word index, word value, highest bit
    // number, lowest bit number. Word 2 covers bits 64 to 95, so its line ends with "c95 thru c64"
    // for the float constants.
    if (w == 0 || words[w] != 0) DumpPrint(ctx, cb, format, w, words[w], 32 * w + 31, 32 * w);
  }
}

void PrintAbsConstants(void* ctx, const PrintCallback* cb, uint32_t count,
                       const _SC_INTERNAL_CONSTANT* table) {
  DumpPrint(ctx, cb, " \n");
  DumpPrint(ctx, cb, "; Compiler-internal Absolute Constants (AbsConstants )\n");
  // The final 1 makes float rows name the register k instead of c.
  DumpConstants(ctx, cb, std::min<uint32_t>(count, SC_ABS_CONSTANTS), table, 1);
}

}  // namespace

// Prints one row per entry in one of three forms, chosen by the entry's type. The caller limits
// count to the table's capacity, since the loop trusts it. With a null table the count line and
// the closing line still appear, without rows.
void DumpConstants(void* ctx, const PrintCallback* cb, unsigned count,
                   const _SC_INTERNAL_CONSTANT* table, unsigned isAbsolute) {
  DumpPrint(ctx, cb, "; Num constants = %d\n", static_cast<int>(count));
  for (unsigned i = 0; i < count && table != nullptr; ++i) {
    const _SC_INTERNAL_CONSTANT& e = table[i];
    const char letter = SelectorLetter(e.component);
    const NameOrNumber type(kIntrlConstTypeNames, SC_NUM_INTRL_CONST_TYPES, e.type);
    const int reg = static_cast<int>(e.reg);
    // These types are printed with an index from desc[1] instead of a value: type 21 with desc[1]
    // equal to 3 reads "border color x[ 3]".
    if (e.type >= 16 && e.type <= 24) {
      DumpPrint(ctx, cb, ";  %2d: k[%2d].%c <-       %s[%2d]\n", static_cast<int>(i), reg, letter,
                type.text, static_cast<int>(e.desc[1]));
    } else if (e.type == 1) {
      float value;
      // Copies the stored bits into a float, where a numeric conversion would change them. Bits
      // 0x3f800000 print as 1.000000000, followed by the same word in hex.
      std::memcpy(&value, &e.value, sizeof value);
      DumpPrint(ctx, cb, ";  %2d: %c[%2d].%c <- %17.9f [ 0x%8x ] <%s>\n", static_cast<int>(i),
                isAbsolute ? 'k' : 'c', reg, letter, static_cast<double>(value), e.value, "float");
    } else {
      // Takes the remaining types, among them 0 ("int") and 2 ("bool"), and a type outside the
      // name table, which shows as its number. The stored value is not printed here.
      DumpPrint(ctx, cb, "  %2d: k[%2d].%c <- %s <Unsupported eSrcType>\n", static_cast<int>(i), reg,
                letter, type.text);
    }
  }
  DumpPrint(ctx, cb, "; \n");
}

// The kind decides how an entry's value words are read: 'c' as four floats, 'i' as three signed
// integers, 'b' as one raw word. With another kind only the count and the closing line are
// printed.
void DumpDefConstants(void* ctx, const PrintCallback* cb, unsigned count,
                      const _SC_DEF_CONSTANT* table, char kind) {
  DumpPrint(ctx, cb, "; Num constants = %d\n", static_cast<int>(count));
  for (unsigned i = 0; i < count && table != nullptr; ++i) {
    const _SC_DEF_CONSTANT& e = table[i];
    const int reg = static_cast<int>(e.reg);
    if (kind == 'c') {
      for (int c = 0; c < 4; ++c) {
        float value;
        std::memcpy(&value, &e.value[c], sizeof value);
        DumpPrint(ctx, cb, ";  %2d: c[%2d].%c <- %17.9f\n", static_cast<int>(i), reg,
                  kSelectorLetters[c], static_cast<double>(value));
      }
    } else if (kind == 'i') {
      // Only x, y and z are shown for a loop constant.
      for (int c = 0; c < 3; ++c) {
        DumpPrint(ctx, cb, ";  %2d: i[%2d].%c <- %d\n", static_cast<int>(i), reg,
                  kSelectorLetters[c], static_cast<int>(e.value[c]));
      }
    } else if (kind == 'b') {
      DumpPrint(ctx, cb, ";  %2d: b[%2d] <- 0x%8x\n", static_cast<int>(i), reg, e.value[0]);
    }
  }
  DumpPrint(ctx, cb, "; \n");
}

// Reads only the part common to both stages and does not test r, so callers check for null first,
// as both stage dumps do.
void DumpCommonShaderData(void* ctx, const PrintCallback* cb, const _SC_HWSHADER* r) {
  DumpPrint(ctx, cb, "; \n");
  DumpPrint(ctx, cb, "; HWSHADERCOMMON data\n");
  DumpPrint(ctx, cb, "; uSizeInBytes                    = %u Bytes\n", r->uSizeInBytes);
  DumpPrint(ctx, cb, "; u32PvtDataSizeInBytes           = %u Bytes\n", r->u32PvtDataSizeInBytes);
  // Nine words cover bits 0 to 287.
  PrintMask(ctx, cb, "; fConstantUsage[%d]               = 0x%08X    (usage of c%d thru c%d)\n",
            r->fConstantUsage, 9);
  PrintMask(ctx, cb, "; bConstantUsage[%d]               = 0x%08X    (usage of b%d thru b%d)\n",
            r->bConstantUsage, 9);
  PrintMask(ctx, cb, "; iConstantUsage[%d]               = 0x%08X    (usage of i%d thru i%d)\n",
            r->iConstantUsage, 9);
  PrintMask(ctx, cb,
            "; fConstantOptimize[%d]            = 0x%08X    (specialiation for c%d thru c%d)\n",
            r->fConstantOptimize, 9);
  DumpPrint(ctx, cb, "; uShaderType                     = %u \n", r->uShaderType);
  DumpPrint(ctx, cb, "; eInstSet                        = %u \n", r->eInstSet);
  PrintMask(ctx, cb, "; texResourceUsage[%d]             = 0x%08X    (usage of t%d thru t%d)\n",
            r->texResourceUsage, 4);
  for (int w = 0; w < 4; ++w) {
    // Same rule as PrintMask, written out because this format takes only the index and the value.
    if (w == 0 || r->fetch4ResourceUsage[w] != 0) {
      DumpPrint(ctx, cb, "; fetch4ResourceUsage[%d]          = 0x%08X\n", w, r->fetch4ResourceUsage[w]);
    }
  }
  DumpPrint(ctx, cb, "; texSamplerUsage                 = 0x%08X    (usage of s31 thru s0)\n",
            r->texSamplerUsage);
  DumpPrint(ctx, cb, "; constBufUsage                   = 0x%08X    (usage of cb31 thru cb0)\n",
            r->constBufUsage);
  // The first index is the sampler and the second the word of its resource mask. Sampler 3
  // fetching resource 37 sets bit 5 of word 1, printed as [3][1] = 0x00000020.
  for (int s = 0; s < 32; ++s) {
    for (int w = 0; w < 4; ++w) {
      uint32_t v = r->samplerResourceMapping[s][w];
      if ((s == 0 && w == 0) || v != 0) {
        DumpPrint(ctx, cb, "; samplerResourceMapping[%d][%d]    = 0x%08X\n", s, w, v);
      }
    }
  }
  DumpPrint(ctx, cb, "; NumConstOpportunities           = %u \n", r->NumConstOpportunities);
  for (int w = 0; w < 4; ++w) {
    if (w == 0 || r->ResourcesAffectAlphaOutput[w] != 0) {
      DumpPrint(ctx, cb, "; ResourcesAffectAlphaOutput[%d]   = 0x%08X\n", w,
                r->ResourcesAffectAlphaOutput[w]);
    }
  }
  // These are counts, not masks, though shown in hex: 16 fetches print as 0x00000010.
  for (int t = 0; t < 128; ++t) {
    uint32_t v = r->numFetchesPerTexResource[t];
    if (t == 0 || v != 0) DumpPrint(ctx, cb, "; numFetchesPerTexResource[%d]     = 0x%08X\n", t, v);
  }
  // The channel comes first, then the word of the resource mask: channel 3 reached by resource 64
  // gives [3][2] = 0x00000001.
  for (int c = 0; c < 4; ++c) {
    for (int w = 0; w < 4; ++w) {
      uint32_t v = r->dstChannelUsesPerResource[c][w];
      if ((c == 0 && w == 0) || v != 0) {
        DumpPrint(ctx, cb, "; dstChannelUsesPerResource[%d][%d] = 0x%08X\n", c, w, v);
      }
    }
  }
  DumpPrint(ctx, cb, "; \n");
  DumpPrint(ctx, cb, "; SC_SHADERDEP data\n");
  // A null table drops its whole section, heading included; a table that exists but is empty still
  // prints "Num constants = 0". The minimum keeps the walk inside the table when the recorded
  // number is larger: 12 recorded with room for 8 prints 8 rows.
  if (r->IntrlFConstants != nullptr) {
    DumpPrint(ctx, cb, "; Compiler-internal Float Constants (IntrlFConstants )\n");
    DumpConstants(ctx, cb, std::min(r->numIntrlFConstants, r->maxIntrlFConstants),
                  r->IntrlFConstants, 0);
  }
  if (r->IntrlIConstants != nullptr) {
    DumpPrint(ctx, cb, "; Compiler-internal Loop Constants (IntrlIConstants )\n");
    DumpConstants(ctx, cb, std::min(r->numIntrlIConstants, r->maxIntrlIConstants),
                  r->IntrlIConstants, 0);
  }
  if (r->IntrlBConstants != nullptr) {
    DumpPrint(ctx, cb, "; Compiler-internal Bool Constants (IntrlBConstants )\n");
    DumpConstants(ctx, cb, std::min(r->numIntrlBConstants, r->maxIntrlBConstants),
                  r->IntrlBConstants, 0);
  }
  // The kind passed has to match the table, as it alone selects how the value words are
  // interpreted.
  if (r->DefFConstants != nullptr) {
    DumpPrint(ctx, cb, "; Compiler-Detected float DEF Constants (DefFConstants )\n");
    DumpDefConstants(ctx, cb, std::min(r->numDefFConstants, r->maxDefFConstants), r->DefFConstants,
                     'c');
  }
  if (r->DefIConstants != nullptr) {
    DumpPrint(ctx, cb, "; Compiler-Detected loop DEF Constants (DefIConstants )\n");
    DumpDefConstants(ctx, cb, std::min(r->numDefIConstants, r->maxDefIConstants), r->DefIConstants,
                     'i');
  }
  if (r->DefBConstants != nullptr) {
    DumpPrint(ctx, cb, "; Compiler-Detected bool DEF Constants (DefBConstants )\n");
    DumpDefConstants(ctx, cb, std::min(r->numDefBConstants, r->maxDefBConstants), r->DefBConstants,
                     'b');
  }
  DumpPrint(ctx, cb, "; \n");
}

int DumpVSDataZentho(void* ctx, const _SC_HWSHADER* record, const PrintCallback* cb) {
  // The result is 0 here as well as after a full dump, so it does not tell the caller whether
  // anything was printed. Only the first callback slot is tested.
  if (record == nullptr || cb == nullptr || cb[0] == nullptr) return 0;
  // The record must really have the vertex layout, because the cast checks nothing.
  const auto* vs = reinterpret_cast<const _SC_ZENTHOVSHWSHADER*>(record);
  DumpPrint(ctx, cb, "; ----------------- VS Data ------------------------\n");
  DumpPrint(ctx, cb, "; \n");
  DumpPrint(ctx, cb, "; Input Semantic Mappings from vsInSemantics[]\n");
  const uint32_t inputs = std::min<uint32_t>(vs->numVsInSemantics, SC_VS_IN_SEMANTICS);
  if (inputs == 0) DumpPrint(ctx, cb, ";    No input mappings\n");
  for (uint32_t i = 0; i < inputs; ++i) {
    const HwSemantic& s = vs->vsInSemantics[i];
    DumpPrint(ctx, cb, "; INPUT%d :    ", static_cast<int>(i));
    DumpPrint(ctx, cb, "HwReg=%d  ", s.HwReg);
    // Inputs show Usage as a plain number, while the outputs below look it up in kHwUsageNames.
    DumpPrint(ctx, cb, "Usage=%d  UsageIdx=%u  ", s.Usage, static_cast<unsigned>(s.UsageIdx));
    DumpPrint(ctx, cb, "LogicalReg=V%d  ", s.LogicalReg);
    PrintSwizzle(ctx, cb, s);
    DumpPrint(ctx, cb, "\n");
  }
  DumpPrint(ctx, cb, "; \n");
  DumpPrint(ctx, cb, "; Output Semantic Mappings from vsOutSemantics[]\n");
  const uint32_t outputs = std::min<uint32_t>(vs->numVsOutSemantics, SC_VS_OUT_SEMANTICS);
  if (outputs == 0) DumpPrint(ctx, cb, ";    No output mappings\n");
  for (uint32_t i = 0; i < outputs; ++i) {
    const HwSemantic& s = vs->vsOutSemantics[i];
    const NameOrNumber usage(kHwUsageNames, 21, s.Usage);
    DumpPrint(ctx, cb, "; OUTPUT%d :    ", static_cast<int>(i));
    // For outputs, HwReg is printed under the label SLOT.
    DumpPrint(ctx, cb, "SLOT=%d  ", s.HwReg);
    DumpPrint(ctx, cb, "Usage_UsageIdx=%s_%u  ", usage.text, static_cast<unsigned>(s.UsageIdx));
    PrintSwizzle(ctx, cb, s);
    DumpPrint(ctx, cb, "\n");
  }
  DumpCommonShaderData(ctx, cb, record);
  DumpPrint(ctx, cb, "; SC_ZENTHOVSHWSHADER data\n");
  // The code length comes from the common record; the fields after it belong to the vertex layout.
  DumpPrint(ctx, cb, "; CodeLenInByte                = %u Bytes\n", record->CodeLenInByte);
  DumpPrint(ctx, cb, "; vs_export_count              = %u \n", vs->vs_export_count);
  DumpPrint(ctx, cb, "; num_regs-1                   = %u \n", vs->num_regs_minus_1);
  DumpPrint(ctx, cb, "; first_is_fetch_or_alloc      = %u \n", vs->first_is_fetch_or_alloc);
  DumpPrint(ctx, cb, "; export_mode                  = 0x%08X \n", vs->export_mode);
  DumpPrint(ctx, cb, "; autogen_index                = %u \n", vs->autogen_index);
  PrintAbsConstants(ctx, cb, vs->numAbsConstants, vs->AbsConstants);
  return 0;
}

int DumpPSDataZentho(void* ctx, const _SC_HWSHADER* record, const PrintCallback* cb) {
  if (record == nullptr || cb == nullptr || cb[0] == nullptr) return 0;
  // As in the vertex dump, the caller must choose this function by the record's real stage.
  const auto* ps = reinterpret_cast<const _SC_ZENTHOPSHWSHADER*>(record);
  DumpPrint(ctx, cb, "; ----------------- PS Data ------------------------\n");
  DumpPrint(ctx, cb, "; \n");
  DumpPrint(ctx, cb, "; Input Semantic Mappings from psInSemantics[]\n");
  const uint32_t inputs = std::min<uint32_t>(ps->numPsInSemantics, SC_PS_IN_SEMANTICS);
  if (inputs == 0) DumpPrint(ctx, cb, ";    No input mappings\n");
  for (uint32_t i = 0; i < inputs; ++i) {
    const HwSemantic& s = ps->psInSemantics[i];
    const NameOrNumber usage(kHwUsageNames, 21, s.Usage);
    DumpPrint(ctx, cb, "; INPUT%d :    ", static_cast<int>(i));
    DumpPrint(ctx, cb, "Usage_Idx=%s_%u  ", usage.text, static_cast<unsigned>(s.UsageIdx));
    DumpPrint(ctx, cb, "HwReg=%d  ", s.HwReg);
    DumpPrint(ctx, cb, "DefaultVal=");
    // Flag bits with the masked value 1 select "{0,0,0,1}".
    DumpPrint(ctx, cb, "%s", kDefaultValueTexts[s.InputFlags & HW_SEMANTIC_DEFAULT_VAL_MASK]);
    // The test turns the flag into 1 or 0, so the bit's position never shows in the output.
    DumpPrint(ctx, cb, "  FlatShade=%d  ", (s.InputFlags & HW_SEMANTIC_FLAT_SHADE) ? 1 : 0);
    DumpPrint(ctx, cb, "Centroid=%d  ", (s.InputFlags & HW_SEMANTIC_CENTROID) ? 1 : 0);
    PrintSwizzle(ctx, cb, s);
    DumpPrint(ctx, cb, "\n");
  }
  DumpCommonShaderData(ctx, cb, record);
  DumpPrint(ctx, cb, "; SC_ZENTHOPSHWSHADER data\n");
  DumpPrint(ctx, cb, "; CodeLenInByte                = %u Bytes \n", record->CodeLenInByte);
  DumpPrint(ctx, cb, "; num_regs-1                   = %u       \n", ps->num_regs_minus_1);
  DumpPrint(ctx, cb, "; first_is_fetch_or_alloc      = %u       \n", ps->first_is_fetch_or_alloc);
  DumpPrint(ctx, cb, "; parm_gen                     = %u       \n", ps->parm_gen);
  DumpPrint(ctx, cb, "; autogen_index                = %u       \n", ps->autogen_index);
  DumpPrint(ctx, cb, "; export_mode                  = 0x%08X   \n", ps->export_mode);
  DumpPrint(ctx, cb, "; parm_gen_pos                 = %u       \n", ps->parm_gen_pos);
  DumpPrint(ctx, cb, "; screen_xy                    = 0x%08X   \n", ps->screen_xy);
  DumpPrint(ctx, cb, "; alukillInst                  = 0x%08X   \n", ps->alukillInst);
  PrintAbsConstants(ctx, cb, ps->numAbsConstants, ps->AbsConstants);
  return 0;
}
