// The texture and derivative functions of a stage, built once per stage,
// version and extension switches and shared by every compile that declares
// them. Building the few hundred overloads of ES 3.00 afresh was most of the
// cost of compiling a small shader.
//
// The functions live on pages traded out of the process-wide pool while they
// are built (TPoolAllocator::exchangePagesInUse), so the pool's pops at the
// start and end of each compile leave them alone, while their strings and
// vectors still name the pool: a copy a compile makes of one lands in that
// compile's storage. A compile's level 0 refers to the kept functions
// (TSymbolTableLevel::shareEntries) and holds only what the compile adds to
// it, and its id counter continues from the ids the functions took, so every
// symbol gets the id a fresh declaration would give it. Nothing a compile
// does changes a kept function: the only operation on a level that would
// (relateToOperator) first replaces the shared entries by clones.
#include <new>

#include "frontend/builtins.h"
#include "frontend/extension_support.h"
#include "frontend/pool_alloc.h"
#include "frontend/symbol_table.h"

namespace {

constexpr int kDerivativeExtension = 0;  // GL_OES_standard_derivatives
constexpr int kTexture3DExtension = 1;   // GL_OES_texture_3D

// What the declarations of a stage depend on: the ES 1.00 ones read two
// extension switches (a function of an unsupported extension has no
// operator).
struct ImageKey {
  EShLanguage stage;
  bool es300;
  bool derivatives;
  bool texture3D;
  bool operator==(const ImageKey& o) const {
    return stage == o.stage && es300 == o.es300 && derivatives == o.derivatives && texture3D == o.texture3D;
  }
};

struct Image {
  ImageKey key;
  // Level 0 holds the functions; the id counter the ids they took.
  const TSymbolTable* table;
};

// Two stages, ES 3.00 once each, ES 1.00 per switch setting: at most ten keys.
constexpr int kImageSlots = 10;
Image g_images[kImageSlots];
int g_imageCount = 0;
// The pages of every image, outside the process-wide pool; null until the
// first image.
TPoolAllocator* g_imagePages = nullptr;

ImageKey KeyOf(EShLanguage stage, bool es300) {
  ImageKey key{stage, es300, false, false};
  if (!es300) {
    key.derivatives = stage == EShLangFragment && g_glslExtensionSupport[kDerivativeExtension] != 0;
    key.texture3D = g_glslExtensionSupport[kTexture3DExtension] != 0;
  }
  return key;
}

// Builds the image of key on the kept pages; null when the pages cannot be had
// or a declaration was given up for want of memory (such an image is dropped:
// a later compile tries again).
const TSymbolTable* BuildImage(const ImageKey& key) {
  TPoolAllocator& pool = GetGlobalPoolAllocator();
  if (g_imagePages == nullptr) {
    g_imagePages = new (std::nothrow)
        TPoolAllocator(false, static_cast<int>(pool.getPageBytes()), static_cast<int>(pool.getAlignment()));
    if (g_imagePages == nullptr) return nullptr;
  }
  if (!pool.exchangePagesInUse(*g_imagePages)) return nullptr;
  // A mark of its own, so that an incomplete image goes without the others.
  pool.push();
  void* memory = pool.allocate(sizeof(TSymbolTable));
  TSymbolTable* table = memory != nullptr ? new (memory) TSymbolTable : nullptr;
  if (table != nullptr) {
    table->setIsEs300(key.es300 ? 1 : 0);
    table->push();
    DeclareStageFunctions(*table, key.stage);
    if (table->getDroppedBuiltins() != 0) table = nullptr;
  }
  if (table == nullptr) pool.pop();
  pool.exchangePagesInUse(*g_imagePages);
  return table;
}

}  // namespace

void DeclareStageFunctions(TSymbolTable& table, EShLanguage stage) {
  const bool es300 = table.getIsEs300() != 0;
  if (stage == EShLangVertex) {
    es300 ? InitVertexFunctionsHalti(table) : InitVertexFunctions(table);
  } else if (stage == EShLangFragment) {
    es300 ? InitFragmentFunctionsHalti(table) : InitFragmentFunctions(table);
  }
}

bool ShareKeptStageFunctions(TSymbolTable& table, EShLanguage stage) {
  if (stage != EShLangVertex && stage != EShLangFragment) return false;
  // Only a table as a compile starts it: the kept ids count from 0, and the
  // functions' names must not meet names already there.
  if (table.getLevelCount() != 1 || table.getUniqueId() != 0) return false;
  TSymbolTableLevel* level0 = table.getLevel(0);
  if (level0->sharesEntries() || !level0->entries().empty()) return false;

  const ImageKey key = KeyOf(stage, table.getIsEs300() != 0);
  const TSymbolTable* image = nullptr;
  for (int i = 0; i < g_imageCount && image == nullptr; ++i) {
    if (g_images[i].key == key) image = g_images[i].table;
  }
  if (image == nullptr) {
    if (g_imageCount == kImageSlots) return false;
    image = BuildImage(key);
    if (image == nullptr) return false;
    g_images[g_imageCount++] = {key, image};
  }
  level0->shareEntries(image->getLevel(0));
  table.setUniqueId(image->getUniqueId());
  return true;
}

void ReleaseKeptStageFunctions() {
  g_imageCount = 0;
  if (g_imagePages == nullptr) return;
  g_imagePages->popAll();
  delete g_imagePages;
  g_imagePages = nullptr;
}

int KeptStageFunctionSets() { return g_imageCount; }

namespace {

// The sets outlive every compile and every release of the driver's compiler
// state (which lets go of them when its settings change); whatever is still
// kept goes when the library is unloaded.
struct ReleaseAtUnload {
  ~ReleaseAtUnload() { ReleaseKeptStageFunctions(); }
};
ReleaseAtUnload g_releaseAtUnload;

}  // namespace
