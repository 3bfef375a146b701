// Text dumps of a hardware shader record: the vertex or pixel stage part
// (semantics and control words), the common head (usage masks, shader type,
// resource maps) and the constant tables, one line per field, every line
// through the client's print callback with an empty prefix text.
//
// The record comes from the client: every count is clamped to the capacity of
// the table it counts (the record's fixed tables, or the client's max* field
// for the tables the client supplies), and a value outside a name table prints
// as its number (usages, source types) or as '?' (selectors, components).
// DumpVSDataZentho and DumpPSDataZentho (declared with the IL-level dumps in
// backend/ir/debug_dump.h) read the stage part, so the record must have the
// full size of its stage layout.
#pragma once

#include "backend/ir/debug_dump.h"
#include "sc_interface.h"

// Names of the IL import usages 0-20, as the dumps print them.
extern const char* const kHwUsageNames[21];
// Names of the internal-constant source types 0-40.
extern const char* const kIntrlConstTypeNames[SC_NUM_INTRL_CONST_TYPES];

void DumpCommonShaderData(void* ctx, const PrintCallback* printCallbacks, const _SC_HWSHADER* record);
// An internal or absolute constant table of count entries.
void DumpConstants(void* ctx, const PrintCallback* printCallbacks, unsigned count,
                   const _SC_INTERNAL_CONSTANT* table, unsigned isAbsolute);
// A DEF table; kind 'c' float, 'i' integer, 'b' boolean (any other kind lists
// no entries).
void DumpDefConstants(void* ctx, const PrintCallback* printCallbacks, unsigned count,
                      const _SC_DEF_CONSTANT* table, char kind);
