// A Compiler operation that still stands in for its full behaviour.
#include "backend/ir/compiler.h"
#include "backend/ir/debug_dump.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"

// Stand-in: a named integer is reported from the 32-bit named value that the
// load carries (its index as word 0, its class as word 3, the other words
// "none"), so the entry always gets type 32, zero descriptor words 2 and
// 4-6, and only the fConstantOptimize bit of its index. The full report reads
// the named value's nine-word descriptor, which this IR does not carry yet:
// its words 1, 2, 4, 5 and 6 choose types 33 to 40, and words 1, 5, 6 and 8
// fill the rest of the entry.
int CompilerExternal::ExtNamedIntToDriver(IRInst* load, int component, _SC_HWSHADER* hw) {
  const named_value nv{GetKonst(load, component).value};
  const int32_t words[9] = {nv.Index(), -1, 0, static_cast<int32_t>(nv.Class()), 255, -1, -1, -1, -1};
  return ExtNamedIntToDriverWords(load->operands[0].regNum, words, component, hw);
}
