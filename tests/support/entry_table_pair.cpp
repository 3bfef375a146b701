/*
 * Drives one shader pair through the client entry table: the constructor fills the table, Build
 * compiles and links with it, and the destructor releases the results through it.
 */
#include "tests/support/entry_table_pair.h"

#include <vector>

namespace vxtest {

EntryTablePair::EntryTablePair() { scGetClientAPIFunctions(&api); }

EntryTablePair::~EntryTablePair() {
  // Runs whatever Build reached, so a result that was never made is passed on as the null it was
  // initialised to.
  api.freeILStreams(il[0], il[1]);
  api.freeLinkerData(data);
  api.freeShaderObject(objects[0]);
  api.freeShaderObject(objects[1]);
}

// Call it once per object, since a second call would overwrite the pointers that the destructor
// releases.
bool EntryTablePair::Build(const std::string& vertexSource, const std::string& fragmentSource, std::string& log,
                           std::string& error) {
  const std::string* sources[2] = {&vertexSource, &fragmentSource};
  std::vector<char> text(64 * 1024);
  for (uint32_t stage = 0; stage < 2; ++stage) {
    // The three calls share one buffer; clearing it keeps a call that writes nothing from
    // repeating the previous log.
    text[0] = '\0';
    objects[stage] = api.compileShaderSource(stage, sources[stage]->c_str(),
                                             static_cast<int32_t>(sources[stage]->size()), text.data(),
                                             static_cast<int32_t>(text.size()), &panel, &target);
    // The log is taken before the result is tested, so a failed compile still delivers its
    // messages.
    if (text[0] != '\0') log += std::string(stage == 0 ? "vertex: " : "fragment: ") + text.data() + "\n";
    if (objects[stage] == nullptr) {
      error = std::string(stage == 0 ? "the vertex" : "the fragment") + " shader does not compile";
      return false;
    }
  }
  text[0] = '\0';
  _sh_stats_t stats[2];
  const int32_t linked = api.linkShaders(&data, text.data(), static_cast<int32_t>(text.size()), &stats[0], &stats[1],
                                         &ilCount[0], &il[0], &ilCount[1], &il[1], objects[0], objects[1], &panel,
                                         &target, nullptr, nullptr, nullptr);
  if (text[0] != '\0') log += std::string("link: ") + text.data() + "\n";
  if (linked != 0 || data == nullptr) {
    error = "the pair does not link";
    return false;
  }
  return true;
}

}  // namespace vxtest
