// Placement of uniform-block members in vec4 registers, shared by the
// register count of a block and by its member records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sh_link_records.h"
#include "translator/symbol.h"

// The register a block's later scalars and small vectors may still fill.
struct ILPartial {
  int32_t reg;
  int32_t used;  // components used, 0-4
};

// Places one member element of the type (its shape and matrix layout count):
// writes its register and component into both register and component fields
// of the record and answers the next free register. openRow holds at most one
// entry. Serves every block layout.
int PackStd140UniformBufferMember(ShUniformInfo& record, std::vector<ILPartial>& openRow, int next,
                                  const SymbolType& type);

// The field name of a structure or block member; empty when it has none.
std::string FieldNameOf(const TType* type);
