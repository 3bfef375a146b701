// Bodies of Compiler operations whose behaviour belongs to parts of the back
// end that are not built yet; whoever builds one replaces its body here.
#include "backend/ir/compiler.h"
#include "backend/ir/debug_dump.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"

// The load carries only the class and index of a named integer, not its
// nine-word descriptor yet: they are reported as the descriptor of a plain
// named value (words 0 and 3, the rest "none").
int CompilerExternal::ExtNamedIntToDriver(IRInst* load, int component, _SC_HWSHADER* hw) {
  const named_value nv{GetKonst(load, component).value};
  const int32_t words[9] = {nv.Index(), -1, 0, static_cast<int32_t>(nv.Class()), 255, -1, -1, -1, -1};
  return ExtNamedIntToDriverWords(load->operands[0].regNum, words, component, hw);
}
