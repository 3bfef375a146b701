// The shape rules the linker's records use: the GL sampler type of a shape,
// the two registers-per-element rules, the components a vertex output row
// writes and the scalar components of a shape.
#pragma once

#include <cstdint>

#include "sh_link_records.h"
#include "translator/symbol.h"

// The GL sampler type of a sampler shape (dimensions 26-53); 0 for any other.
uint32_t SamplerGLType(uint32_t dimension);

// Registers of one element with row-major matrices counted by their rows: the
// rule of whole-uniform, attribute and IL-id counts.
uint32_t LayoutRegistersPerElement(const SymbolType& type);
// Registers of one element with every matrix counted by its columns and every
// sampler as 1: the rule of per-element uniform records.
uint32_t ColumnRegistersPerElement(const SymbolType& type);

// The components a vertex output row of the shape writes when it starts at
// the register field.
uint32_t OutputWriteMask(uint32_t dimension, uint32_t field);

// Scalar components of one element (a structure or block: its stored
// register count), times the array size.
int64_t ComponentCount(const SymbolType& type);
