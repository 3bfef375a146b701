// The IL linker: the object behind a linker handle. It links a vertex and a
// fragment stage's translated IL and answers the driver layer's queries about
// the result. The stage index is 0 for the vertex stage and 1 for the
// fragment stage everywhere.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frontend/info_sink.h"
#include "frontend/shader_handles.h"
#include "sh_link_records.h"
#include "translator/il_linker_call_graph.h"
#include "translator/il_linker_constants.h"
#include "translator/il_linker_symbols.h"

class TKyvCompiler;
struct _tf_varyings_t;

class TKyvLinker : public TLinker {
 public:
  TKyvLinker();
  ~TKyvLinker() override;

  bool link(TVector<TCompiler*>& compilers, ShLinkerOptions& options) override;
  // The final IL of a stage; null when it is empty and for any other stage.
  const void* getObjectCode(EShLanguage stage) override;
  // The number of 32-bit tokens of the stage's final IL; 0 for any other stage.
  int getObjectCodeSize(EShLanguage stage) override;
  // Name queries find the first record of that name; -1 when none matches.
  int GetUniformOffset(const char* name, EShLanguage stage) override;
  int GetUniformType(const char* name, EShLanguage stage) override;
  // Attributes belong to the vertex stage: any other stage answers -1.
  int GetAttributeOffset(const char* name, EShLanguage stage) override;
  int GetAttributeType(const char* name, EShLanguage stage) override;
  int GetVaryingOffset(const char* name, EShLanguage stage) override;
  int GetVaryingType(const char* name, EShLanguage stage) override;
  int GetUniformStoreSize(EShLanguage stage) override;
  // The list queries answer the record count and the first record (null for
  // an empty list), valid until the next link or the linker's destruction.
  void GetUniformBufferList(int& count, ShUniformBufferInfo** list) override;
  void GetUniformList(int& count, ShUniformInfo** list) override;
  void GetAttributeList(int& count, ShAttributeInfo** list) override;
  void GetVaryingList(int& count, ShVaryingInfo** list) override;
  // The element counts of all varyings added up.
  void GetVaryingSizeInElements(int& count) override;
  void GetSamplerList(int& count, ShSamplerInfo** list) override;
  void GetVsOutputList(int& count, ShOutputInfo** list) override;
  void GetFsOutputList(int& count, ShOutputInfo** list) override;
  virtual bool isHalti() const { return false; }

  // Writes the declarations and prologues of both stages; the pointers address
  // two consecutive vectors or maps, vertex stage first.
  virtual void AddRegisterDeclarations(std::vector<uint32_t>* prologues, std::vector<uint32_t>* declarations,
                                       SymbolMapByName& attributes, SymbolMapByName* varyings, bool usesFragCoord,
                                       Symbol* killSymbol, Symbol* frontFacingSymbol, TKyvCompiler* translator);
  // Appends the final IL of one stage (shader type 0 vertex, 1 fragment) to
  // the output vector; answers 0, or non-zero when a function's code names
  // something the link has not given a register (the link then fails).
  virtual int generateFinalCode(std::vector<uint32_t>& output, std::vector<KyvFunction*>& functions,
                                int globalFunctionCount, std::vector<int32_t>& tempBase,
                                std::vector<int32_t>& constBase, std::vector<int32_t>& loopBase, int shaderType,
                                std::vector<uint32_t>& declarations, std::vector<uint32_t>& prologue,
                                SymbolMapByName& samplers, bool fragmentOutputWritten, SymbolMapByName& outputs,
                                SymbolMapByName& globals, SymbolMapById& temps, SymbolMapById& constArrays,
                                Symbol* killSymbol);

  // Uniform matching and the record lists.
  // Every uniform both stages use must be declared alike: one message per
  // failed check, checking goes on; arrays end with the union of the used
  // elements of both stages.
  bool CheckUniformMatch(SymbolMapByName& vertexUniforms, SymbolMapByName& fragmentUniforms);
  void CreateAttributeList(SymbolMapByName& attributes);
  // One record per uniform, array element and non-sampler structure member.
  void CreateUniformList(SymbolMapByName& vertexUniforms, SymbolMapByName& fragmentUniforms);
  // One record per sampler or sampler array element, with its plane
  // assignment: the name's position in each stage's external list.
  void CreateSamplerList(SymbolMapByName& vertexSamplers, SymbolMapByName& fragmentSamplers,
                         const std::vector<std::string>& vertexExternal,
                         const std::vector<std::string>& fragmentExternal);
  // Vertex output rows and fragment colour outputs with their draw buffers;
  // false, with a message, when the draw buffers do not fit.
  bool CreateOutputList(SymbolMapByName& vertexOutputs, SymbolMapByName& fragmentOutputs);

  // Literal-constant packing of a stage, once all its functions are patched:
  // marks the read components, packs them and points every read at its new
  // register and component, rewriting the stage's one contiguous block of
  // definitions in place. A stage that packs no smaller is left untouched.
  static void CollapseInlineConstants(std::vector<uint32_t>& stream, SymbolMapById& constArrays,
                                      std::vector<ConstDecl>& decls, std::vector<ConstUse>& uses);
  // Sets the used bytes of the definitions. The constant arrays are keyed by
  // the stage's number of their first register, the number the definitions
  // carry; an array covers the definitions numbered from its key on, as many
  // as it has registers. A read through the address register into an array
  // keeps every definition of the array whole, so that the array stays one
  // element per register in a row.
  static void MarkUsedInlineConstants(std::vector<uint32_t>& stream, SymbolMapById& constArrays,
                                      std::vector<ConstDecl>& decls, std::vector<ConstUse>& uses);
  // Fills the empty output with the packed definitions: used loop constants
  // renumbered from 0, then float and then half definitions numbered on from
  // the lowest float or half number, whole ones first, the rest packed four
  // components to a register. With `wholeNumbers`, it receives for each
  // definition the number its whole copy got, or -1.
  static void PackInlineConstants(std::vector<ConstDecl>& out, const std::vector<ConstDecl>& decls,
                                  std::vector<int64_t>* wholeNumbers = nullptr);

  // The end-of-main block: each output's value moved from its global
  // shadow into the output registers, then the discard test and the dummy
  // outputs a stage needs when it writes no colour or no position.
  static void AppendILFooter(std::vector<uint32_t>& output, SymbolMapByName& outputs, SymbolMapByName& globals,
                             SymbolMapById& temps, int shaderType, Symbol* killSymbol, bool fragmentOutputWritten,
                             bool scalarKill, bool writesPosition);
  static void WriteDummyFragmentOutput(std::vector<uint32_t>& tokens);
  static void WriteDummyVertexPositionOutput(std::vector<uint32_t>& tokens);

  // Code patching. Appends the function's tokens (its code or literal
  // definitions), renumbered, to the stage's output; a function with
  // sampler parameters is emitted only inlined at its call sites. Answers 0,
  // or non-zero after an "Error: " line when a register, call site or
  // binding the code names has no linked counterpart.
  int PatchCode(std::vector<KyvFunction*>& functions, const std::vector<uint32_t>& source,
                std::vector<int32_t>& tempBase, std::vector<int32_t>& constBase, std::vector<int32_t>& loopBase,
                std::vector<uint32_t>& output, int index, int globalFunctionCount, SymbolMapByName& samplers,
                std::vector<ConstDecl>& decls, std::vector<ConstUse>& uses, int shaderType, bool inlined);
  // The declarations of the stage's indexable temporaries; in the fragment
  // stage also the moves filling those that hold varyings.
  static void SetupIndexableTempsIL(std::vector<uint32_t>& output, SymbolMapById& temps, bool es300, bool fragment);
  // Appends "Error: ", the message and a line feed to the info log.
  void ErrorToInfoLog(const char* message);
  // Appends a message that concerns one stage alone (0 vertex, 1 fragment:
  // a limit of that stage) to the info log.
  void AppendStageError(int stage, const char* message);
  // The stage that every message of the last link's info log concerns (0
  // vertex, 1 fragment), or -1 when one of them concerns the pair, both
  // stages or neither: the driver layer fails only that stage of a link that
  // failed.
  int FailedStage();

  // The stage assembly both languages share; halti patches with the ES 3.00
  // patcher.
  int AssembleStage(bool halti, std::vector<uint32_t>& output, std::vector<KyvFunction*>& functions,
                    int globalFunctionCount, std::vector<int32_t>& tempBase, std::vector<int32_t>& constBase,
                    std::vector<int32_t>& loopBase, int shaderType, std::vector<uint32_t>& declarations,
                    std::vector<uint32_t>& prologue, SymbolMapByName& samplers, bool fragmentOutputWritten,
                    SymbolMapByName& outputs, SymbolMapByName& globals, SymbolMapById& temps,
                    SymbolMapById& constArrays, Symbol* killSymbol);

  // Returns the linker to its empty state: the final IL, the store sizes, the
  // call graphs and every record list. Options, flags and the info sink stay.
  void clear();

  // Symbol merging and numbering.
  // Attributes are numbered from 1; answers true.
  bool AssignAttributeILIds(SymbolMapByName& attributes);
  // Frees every Symbol of the map; the entries stay, with null pointers.
  static void DestroySymbolMap(SymbolMapByName& map);
  static void DestroySymbolMap(SymbolMapById& map);

  // Varying matching and packing.
  // The transform-feedback request against the vertex stage's outputs.
  bool CheckTransformFeedback(const ShLinkerOptions& linkOptions, SymbolMapByName& vertexOutputs);
  // Matches the varyings of the two stages, packs the survivors and appends a
  // varying record for each.
  bool CheckVaryingMatch(SymbolMapByName& vertexVaryings, SymbolMapByName& fragmentVaryings,
                         SymbolMapByName& vertexDeclaredVaryings, SymbolMapByName& vertexOutputs,
                         const _tf_varyings_t* transformFeedback);
  // Packs the sorted symbols into four-component registers from the base
  // register. Answers the rows used, or -1 when a varying does not fit, -2
  // when something else does not fit, -3 for a shape that cannot be packed,
  // 0 when the list holds a null pointer.
  int PackVariables(std::vector<Symbol*>& sortedSymbols, int baseRegister, int registerLimit, bool noPacking);
  int AssignILIDsToVaryings(SymbolMapByName& map, int registerLimit, bool noPacking);
  int AssignILIDsToUniforms(SymbolMapByName& map, int registerLimit, bool noPacking);

  // The link of both languages: halti runs the ES 3.00 differences (fragment
  // outputs, attribute locations, uniform blocks, no early stop on a failed
  // pair check).
  bool LinkProgram(bool halti, TVector<TCompiler*>& compilers, ShLinkerOptions& linkOptions);

  // Set by the link of an ES 3.00 program whose vertex stage reads gl_VertexID.
  bool usesVertexID = false;
  // The final IL token stream of each stage.
  std::vector<uint32_t> objectCode[2];
  CallGraphAnalyser callGraph[2];
  // The options of the link in progress; valid only while link runs.
  ShLinkerOptions* options = nullptr;
  // Constant store of each stage in four-component registers.
  int32_t uniformStoreSize[2] = {0, 0};
  // Uniform-block constants (ES 3.00). This target reads a constant-buffer
  // operand cb n[e] as float constant e, so every block gets constant
  // registers of its own in each stage that reads it, apart from the
  // uniforms and literal constants, and the element word of each read names
  // that constant. While a stage is assembled the patcher records where each
  // element word lies (its position in the stage's tokens, the block element
  // it reads, the element relative to the block) and which registers the
  // stage's literal definitions hold; `PlaceUniformBlockConstants` then gives
  // each block element its first constant register (`blockConstantBase`, by
  // the element's final constant-buffer number) and moves the words on.
  struct BlockElementRead {
    uint64_t position = 0;
    uint32_t buffer = 0;
  };
  std::vector<BlockElementRead> blockElementReads[2];
  std::vector<uint32_t> definedConstants[2];
  std::map<int32_t, int32_t> blockConstantBase[2];
  // The stage AssembleStage is writing.
  int assemblingStage = 0;
  std::vector<ShUniformInfo> uniformList;
  std::vector<ShVaryingInfo> varyingList;
  std::vector<ShAttributeInfo> attributeList;
  std::vector<ShSamplerInfo> samplerList;
  std::vector<ShOutputInfo> vsOutputList;
  std::vector<ShOutputInfo> fsOutputList;
  std::vector<ShUniformBufferInfo> uniformBufferList;
  // The discard test that ends the fragment stage reads only the x component
  // of the kill register.
  bool scalarKill = false;
  // The vertex stage writes gl_Position (cleared by the link when it does not).
  bool writesPosition = true;
  // The bytes of the last link's info log that AppendStageError wrote, by
  // stage.
  size_t stageErrorBytes[2] = {0, 0};

 private:
  TInfoSink linkerInfoSink;
};

// The ES 3.00 linker.
class TKyvLinkerHalti : public TKyvLinker {
 public:
  TKyvLinkerHalti() = default;
  ~TKyvLinkerHalti() override;
  bool link(TVector<TCompiler*>& compilers, ShLinkerOptions& options) override;
  bool isHalti() const override { return true; }
  int generateFinalCode(std::vector<uint32_t>& output, std::vector<KyvFunction*>& functions, int globalFunctionCount,
                        std::vector<int32_t>& tempBase, std::vector<int32_t>& constBase,
                        std::vector<int32_t>& loopBase, int shaderType, std::vector<uint32_t>& declarations,
                        std::vector<uint32_t>& prologue, SymbolMapByName& samplers, bool fragmentOutputWritten,
                        SymbolMapByName& outputs, SymbolMapByName& globals, SymbolMapById& temps,
                        SymbolMapById& constArrays, Symbol* killSymbol) override;
  // The attributes fit into the vertex attribute slots without overlap:
  // explicit locations first, then the rest in the first free run. Stops at
  // the first failure with its message; assigns nothing.
  bool CheckAttributeList(SymbolMapByName& attributes);
  // The constant-buffer declarations of both stages' uniform blocks, after
  // the sampler declarations; collects each block's member Symbols from the
  // stage's created Symbols. Each pointer addresses two objects, vertex first.
  void AddUniformBufferDeclaration(const SymbolMapByName* uniformBlocks, std::vector<Symbol*>* translatorSymbols,
                                   std::vector<uint32_t>* declarations,
                                   std::map<std::string, std::vector<Symbol*>>* blockMembers);
  // Checks that a block both stages use is declared alike and appends the
  // block records (one per element of a block array) to uniformBufferList;
  // false with one message at the first mismatch or past the block limit.
  bool CreateUniformBufferList(SymbolMapByName& vertexBlocks, SymbolMapByName& fragmentBlocks,
                               std::map<std::string, std::vector<Symbol*>>& vertexBlockMembers,
                               std::map<std::string, std::vector<Symbol*>>& fragmentBlockMembers);
  // Gives every element of the stages' blocks its constant registers: each
  // block in turn (by constant-buffer number) takes the lowest run of
  // registers, from the end of the stage's uniforms, that no literal
  // definition and no block placed before holds; its elements follow each
  // other. Moves each recorded element word on by its block element's first
  // register and raises the stage's constant store to cover the blocks.
  void PlaceUniformBlockConstants(const SymbolMapByName* uniformBlocks, const int32_t* uniformRegisters);
  // The first constant register of the block element with the final
  // constant-buffer number n in the stage; n itself when the link placed no
  // constants for it.
  int32_t BlockRegister(int stage, int32_t n) const;
  // The ES 3.00 patcher: the ES 3.00 opcode classes and register types.
  int PatchCodeHalti(std::vector<KyvFunction*>& functions, const std::vector<uint32_t>& source,
                     std::vector<int32_t>& tempBase, std::vector<int32_t>& constBase, std::vector<int32_t>& loopBase,
                     std::vector<uint32_t>& output, int index, int globalFunctionCount, SymbolMapByName& samplers,
                     std::vector<ConstDecl>& decls, std::vector<ConstUse>& uses, int shaderType, bool inlined);
};

// Gives an ES 1.00 sampler its IL id and appends its declaration tokens, one
// per id; a sampler of several planes or an array sets count to the ids it
// takes (the caller sets count to 1 first). Ids wrap modulo 256.
void AssignSamplerILIDs(Symbol* sampler, int firstId, std::vector<uint32_t>& declarations, int& count);

// Gives an ES 3.00 sampler its IL id and appends two resource-declaration
// tokens per id it takes (its planes times its array size); count is set to
// that number of ids. Ids wrap modulo 256 in the tokens. With
// textureStages (a stage whose lookups are the texld family) each id is
// declared as a texture stage instead, one token each.
void AssignHaltiSamplerILIDs(Symbol& sampler, int firstId, std::vector<uint32_t>& declarations, int& count,
                             bool textureStages = false);
// The active member records of a block (element e of a block array, or -1):
// those a member Symbol of either stage names, in name order.
void buildActiveUniforms(std::vector<ShUniformInfo>& active, std::vector<ShUniformInfo>& members,
                         std::vector<Symbol*> vertexMembers, std::vector<Symbol*> fragmentMembers, int element);
// Enters the member record into the map, under the name the member Symbol
// gives it, when that Symbol names it.
void processActiveUniform(std::map<std::string, ShUniformInfo>& activeMap, const ShUniformInfo& member,
                          Symbol* memberSymbol, int element);

// The symbols of the map to pack, in packing order: heavier shapes first,
// then more elements, then names. Samplers and empty arrays and structures
// are left out.
void CreateSortedSymbols(std::vector<Symbol*>& out, const SymbolMapByName& map);
// The packing order as a qsort comparison: negative when a goes first.
int CompareVariableSize(const Symbol* a, const Symbol* b);
