/*
 * Condenses the constant lists of a hardware shader record into one flat table.
 * DetermineConstantsUsed sizes the table for the worst case, one entry per source element, then
 * walks the defined, internal and absolute lists in that order, so later lists can update entries
 * left by earlier ones. Defined constants are appended directly, while internal and absolute ones
 * are first matched against what is already there. The running count n is shared by all these
 * steps and reaches the caller only at the end. On the way the scan also fills the
 * transform-feedback metadata and the program's viewport bias fields.
 */
#include "driver/used_constants.h"

#include "platform/pvx.h"

namespace {

// Internal-constant types the scan knows by name (the back end's type codes).
enum : uint32_t {
  kTypeInt = 0,
  kTypeFloat = 1,
  kTypeBool = 2,
  kTypeViewportBiasX = 11,
  kTypeViewportBiasY = 12,
  kTypeMemExport3 = 16,
  kTypeMemExport0 = 19,
  kTypeCbBaseAddr = 29,
  kTypeSoBaseAddr = 30,
  kTypeMaxVertexCount = 31,
  kTypeLoopBound255 = 32,
  kTypeLoopBound65k = 33,
  kTypeCbFloat = 37,
};

constexpr uint32_t kTfSlots = 4;  // transform-feedback buffers of the metadata

// Elements a list really holds: its count, never more than its capacity, and
// none without an array.
template <class T>
uint32_t Held(const T* list, uint32_t count, uint32_t capacity) {
  // A count of 12 with capacity 8 yields 8, so both the allocation size and the loops stay inside
  // the source array.
  if (list == nullptr) return 0;
  return count < capacity ? count : capacity;
}

// Does no bounds check: the caller must have reserved room. The returned reference points into the
// table, so writes through it fill the new entry.
_sh_constant_info_t& Append(_sh_constant_info_t* table, uint32_t* count) {
  _sh_constant_info_t& e = table[(*count)++];
  // Clearing matters because callers set only some fields; components never written must read as
  // zero.
  e = _sh_constant_info_t{};
  return e;
}

}  // namespace

// Components of one register arrive as separate elements and are merged here. Float elements for
// register 5 with component 0 value A and component 2 value B end as one entry with values {A, 0,
// B, 0}. The search does not stop at the first hit, so each matching entry is updated.
void SetConstantComponent(_sh_constant_info_t* table, uint32_t* count,
                          const _SC_INTERNAL_CONSTANT& element, uint32_t value, uint32_t dataType,
                          uint32_t addressing, uint32_t name) {
  const uint32_t c = element.component;
  // These two names describe a single component through the element's desc words, so two
  // components of the same register must stay separate entries instead of overwriting each other.
  const bool described = name == SH_CONSTANT_NAME_INTERNAL_29 || name == SH_CONSTANT_NAME_INTERNAL_37;
  bool updated = false;
  for (uint32_t i = 0; i < *count; ++i) {
    _sh_constant_info_t& e = table[i];
    if (e.reg != element.reg || e.addressing != addressing) continue;
    if (described && e.component != c) continue;
    updated = true;
    if (name == SH_CONSTANT_NAME_INTERNAL_37) {
      e.aux_a = element.desc[2];
      e.aux_b = element.desc[0];
      e.values[0] = element.reserved12;
      e.values[1] = element.desc[1];
      e.data_type = dataType;
      e.name = name;
    } else if (name == SH_CONSTANT_NAME_INTERNAL_29) {
      e.values[0] = 0;
      e.values[1] = 0;
      e.aux_a = element.desc[1];
      e.aux_b = element.desc[0];
      e.data_type = dataType;
      e.name = name;
    } else if (dataType == SH_CONSTANT_FLOAT || dataType == SH_CONSTANT_INTEGER) {
      if (c < 4) e.values[c] = value;  // a component past w carries no value
      // The name is left alone here, so a merged entry keeps the name it was first given, while
      // its data type follows the latest element.
      e.data_type = dataType;
    } else if (dataType == SH_CONSTANT_BOOLEAN) {
      e.values[0] = value;
      e.data_type = dataType;
    } else {
      e.data_type = dataType;
    }
  }
  if (updated) return;
  _sh_constant_info_t& e = Append(table, count);
  e.data_type = dataType;
  e.addressing = addressing;
  e.name = name;
  e.reg = element.reg;
  e.aux_a = element.desc[1];
  e.aux_b = element.desc[0];
  e.component = c;
  if (name == SH_CONSTANT_NAME_INTERNAL_37) {
    e.values[0] = element.reserved12;
    e.values[1] = element.desc[1];
    // Replaces the desc[1] stored above, which for this name belongs in values[1]. The result
    // matches the update path, so an entry looks the same whether it was appended or updated.
    e.aux_a = element.desc[2];
  } else if (name == SH_CONSTANT_NAME_INTERNAL_29) {
  } else if (dataType == SH_CONSTANT_BOOLEAN) {
    e.values[0] = value;
  } else if ((dataType == SH_CONSTANT_FLOAT || dataType == SH_CONSTANT_INTEGER) && c < 4) {
    e.values[c] = value;
  }
}

uint32_t DetermineConstantsUsed(sclState* state, const _SC_HWSHADER* record, sclProgram* program,
                                _sh_constant_info_t** table, uint32_t* count, uint32_t isVertex,
                                _sh_tf_constant_metadata_t* tfMetadata) {
  const bool chip50 = state->chipId == 50;
  const _SC_INTERNAL_CONSTANT* absolute = nullptr;
  uint32_t absoluteCount = 0;
  if (chip50 && isVertex != 0) {
    // The cast relies on isVertex agreeing with the record's real layout; the pixel layout is
    // assumed otherwise.
    const auto* vs = reinterpret_cast<const _SC_ZENTHOVSHWSHADER*>(record);
    absolute = vs->AbsConstants;
    absoluteCount = Held(absolute, vs->numAbsConstants, SC_ABS_CONSTANTS);
  } else if (chip50) {
    const auto* ps = reinterpret_cast<const _SC_ZENTHOPSHWSHADER*>(record);
    absolute = ps->AbsConstants;
    absoluteCount = Held(absolute, ps->numAbsConstants, SC_ABS_CONSTANTS);
  }
  const uint32_t defF = Held(record->DefFConstants, record->numDefFConstants, record->maxDefFConstants);
  const uint32_t defI = Held(record->DefIConstants, record->numDefIConstants, record->maxDefIConstants);
  const uint32_t defB = Held(record->DefBConstants, record->numDefBConstants, record->maxDefBConstants);
  const uint32_t intF =
      Held(record->IntrlFConstants, record->numIntrlFConstants, record->maxIntrlFConstants);
  const uint32_t intI =
      Held(record->IntrlIConstants, record->numIntrlIConstants, record->maxIntrlIConstants);
  const uint32_t intB =
      Held(record->IntrlBConstants, record->numIntrlBConstants, record->maxIntrlBConstants);
  // Starting from size_t keeps the additions out of 32-bit arithmetic where size_t is wider. Each
  // element adds at most one entry, so this sum bounds every later append.
  const size_t sum = size_t{defF} + defI + defB + intF + intI + intB + absoluteCount;

  *count = 0;
  *table = nullptr;
  _sh_constant_info_t* t = nullptr;
  if (sum != 0) {
    t = static_cast<_sh_constant_info_t*>(os_malloc(sum * sizeof(_sh_constant_info_t)));
    // On this exit the table is null and the count 0, and tfMetadata has not been touched.
    if (t == nullptr) return 0;
  }
  *table = t;
  uint32_t n = 0;

  for (uint32_t i = 0; i < defF; ++i) {
    const _SC_DEF_CONSTANT& d = record->DefFConstants[i];
    // A register with the top bit set, such as 0xFFFFFFFF (-1 when signed), gets no entry; its
    // reserved slot simply stays unused at the end.
    if (static_cast<int32_t>(d.reg) < 0) continue;
    _sh_constant_info_t& e = Append(t, &n);
    e.data_type = !chip50 && d.zero != 0 ? SH_CONSTANT_FLOAT_FLAGGED : SH_CONSTANT_FLOAT;
    e.reg = d.reg;
    for (int k = 0; k < 4; ++k) e.values[k] = d.value[k];
  }
  for (uint32_t i = 0; i < defI; ++i) {
    const _SC_DEF_CONSTANT& d = record->DefIConstants[i];
    _sh_constant_info_t& e = Append(t, &n);
    e.data_type = SH_CONSTANT_INTEGER;
    e.reg = d.reg;
    // Integer constants copy three values; the fourth stays zero from Append.
    for (int k = 0; k < 3; ++k) e.values[k] = d.value[k];
  }
  for (uint32_t i = 0; i < defB; ++i) {
    const _SC_DEF_CONSTANT& d = record->DefBConstants[i];
    _sh_constant_info_t& e = Append(t, &n);
    e.data_type = SH_CONSTANT_BOOLEAN;
    e.reg = d.reg;
    e.values[0] = d.value[0];
  }

  // Register 0 and component 0 are valid results, so -1 marks a word for which no constant was
  // found.
  for (int32_t& w : tfMetadata->words) w = -1;

  // Chip 50 has a separate absolute list, so its internal constants are filed as literal. Matching
  // includes the addressing, which keeps register 3 of one kind apart from register 3 of the
  // other.
  const uint32_t a = chip50 ? SH_CONSTANT_LITERAL : SH_CONSTANT_ABSOLUTE;
  for (uint32_t i = 0; i < intF; ++i) {
    const _SC_INTERNAL_CONSTANT& c = record->IntrlFConstants[i];
    switch (c.type) {
      case kTypeFloat:
        SetConstantComponent(t, &n, c, c.value, SH_CONSTANT_FLOAT, a, SH_CONSTANT_NAME_VALUE);
        break;
      case kTypeCbBaseAddr:
        SetConstantComponent(t, &n, c, 0, SH_CONSTANT_FLOAT, a, SH_CONSTANT_NAME_INTERNAL_29);
        break;
      case kTypeSoBaseAddr:
        // The buffer index names one of the four metadata slots; another
        // index has no slot to record.
        if (c.desc[1] < kTfSlots) {
          // For desc[1] = 2, register 7 and component 1, the register word of slot 2 becomes 7 and
          // its component word 1. The constant still gets a table entry below.
          tfMetadata->words[SH_TF_META_KIND30_REGISTERS + c.desc[1]] = static_cast<int32_t>(c.reg);
          tfMetadata->words[SH_TF_META_KIND30_COMPONENTS + c.desc[1]] =
              static_cast<int32_t>(c.component);
        }
        SetConstantComponent(t, &n, c, c.value, SH_CONSTANT_FLOAT, a, SH_CONSTANT_NAME_VALUE);
        break;
      case kTypeMaxVertexCount:
        tfMetadata->words[SH_TF_META_KIND31_REGISTER] = static_cast<int32_t>(c.reg);
        tfMetadata->words[SH_TF_META_KIND31_COMPONENT] = static_cast<int32_t>(c.component);
        SetConstantComponent(t, &n, c, c.value, SH_CONSTANT_FLOAT, a, SH_CONSTANT_NAME_VALUE);
        break;
      case kTypeCbFloat:
        SetConstantComponent(t, &n, c, 0, SH_CONSTANT_FLOAT, a, SH_CONSTANT_NAME_INTERNAL_37);
        break;
      default:
        break;
    }
  }

  // Unlike the float loop, which drops types it does not know, this one enters every element; an
  // unknown type keeps its own value under the general name.
  for (uint32_t i = 0; i < intI; ++i) {
    const _SC_INTERNAL_CONSTANT& c = record->IntrlIConstants[i];
    uint32_t value = c.value;
    uint32_t name = SH_CONSTANT_NAME_OTHER_INTERNAL_INT;
    if (c.type == kTypeLoopBound65k) {
      // The bound comes from the type alone; the element's own value is ignored.
      value = 65535;
      name = SH_CONSTANT_NAME_LOOP_BOUND_65535;
    } else if (c.type == kTypeLoopBound255) {
      value = 255;
      name = SH_CONSTANT_NAME_LOOP_BOUND_255;
    } else if (c.type == kTypeInt) {
      name = SH_CONSTANT_NAME_VALUE;
    }
    SetConstantComponent(t, &n, c, value, SH_CONSTANT_INTEGER, a, name);
  }

  for (uint32_t i = 0; i < intB; ++i) {
    const _SC_INTERNAL_CONSTANT& c = record->IntrlBConstants[i];
    if (c.type != kTypeBool) continue;
    bool matched = false;
    // Matching ignores the component, and a hit turns an existing entry of another type into a
    // boolean, overwriting values[0]. An entry appended below leaves its name at zero.
    for (uint32_t k = 0; k < n; ++k) {
      if (t[k].reg != c.reg || t[k].addressing != a) continue;
      t[k].data_type = SH_CONSTANT_BOOLEAN;
      t[k].values[0] = c.value;
      matched = true;
    }
    if (matched) continue;
    _sh_constant_info_t& e = Append(t, &n);
    e.data_type = SH_CONSTANT_BOOLEAN;
    e.addressing = a;
    e.reg = c.reg;
    e.aux_a = c.desc[1];
    e.aux_b = c.desc[0];
    e.component = c.component;
    e.values[0] = c.value;
  }

  // Runs only for chip 50, since absoluteCount stays 0 otherwise.
  for (uint32_t i = 0; i < absoluteCount; ++i) {
    const _SC_INTERNAL_CONSTANT& c = absolute[i];
    const uint32_t abs = SH_CONSTANT_ABSOLUTE;
    switch (c.type) {
      case kTypeInt:
        SetConstantComponent(t, &n, c, c.value, SH_CONSTANT_INTEGER, abs, SH_CONSTANT_NAME_VALUE);
        break;
      case kTypeFloat:
        SetConstantComponent(t, &n, c, c.value, SH_CONSTANT_FLOAT, abs, SH_CONSTANT_NAME_VALUE);
        break;
      case kTypeBool:
        SetConstantComponent(t, &n, c, c.value, SH_CONSTANT_BOOLEAN, abs, SH_CONSTANT_NAME_VALUE);
        break;
      case kTypeViewportBiasX:
        program->viewportBias[0] = static_cast<uint8_t>(c.namedDesc[0]);
        SetConstantComponent(t, &n, c, c.value, SH_CONSTANT_FLOAT, abs,
                             SH_CONSTANT_NAME_VIEWPORT_BIAS);
        break;
      case kTypeViewportBiasY:
        program->viewportBiasYEntry = static_cast<int32_t>(n);
        program->viewportBias[1] = static_cast<uint8_t>(c.namedDesc[0]);
        SetConstantComponent(t, &n, c, c.value, SH_CONSTANT_FLOAT, abs,
                             SH_CONSTANT_NAME_VIEWPORT_BIAS);
        break;
      default:
        // Accepts the codes 16 to 19 inclusive; any other type not handled above leaves no entry.
        if (c.type >= kTypeMemExport3 && c.type <= kTypeMemExport0)
          SetConstantComponent(t, &n, c, c.value, SH_CONSTANT_FLOAT, abs,
                               SH_CONSTANT_NAME_MEMORY_EXPORT);
        break;
    }
  }

  *count = n;
  return 1;
}
