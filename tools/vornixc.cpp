// vornixc: compiles GLSL ES shaders and prints what the library makes of them.
//
//   vornixc VERT FRAG [--target-selector N]
//   vornixc [--version 100|300] [--stage vertex|fragment] [--tree | --il-tokens] FILE
//   vornixc [--stage vertex|fragment] FILE.il
//   vornixc --help | -h
//
// --help (or -h) prints the usage on standard output and exits 0.
// With two files the pair goes through the client entry table as a GL ES
// driver drives it: compile, link, linker data and program binary
// (tools/pipeline_mode.h); N is the target's profile selector (default 0).
//
// With one file it is compiled through the front-end interface, as the driver
// layer does, and the info log printed.
//
// A file named *.il is an IL stream: it is compiled through the IL-level
// interface on the Zentho target and its IL, machine code and counts printed
// (tools/il_file_mode.h).
//
// --il-tokens compiles with code generation through the stage's translator
// and, after the info log, prints each translated function in order as three
// lines: "function <mangled name>", then "literals" and "code", each followed
// by the function's tokens as " 0x%08x".
//
// The stage comes from the suffix .vert or .frag, the version from the
// driver layer's pre-scan of the text (300 for a leading "#version 300 es",
// else 100), unless the options force them.
// Standard output receives exactly the info log. Exit status: 0 when the
// compile succeeded, 1 when it failed, 2 for bad arguments or a file that is
// not a readable regular file of at most kMaxSourceBytes.
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/intermediate.h"
#include "frontend/shader_handles.h"
#include "platform/debug_files.h"
#include "platform/pvx.h"
#include "sh_interface.h"
#include "driver/version_prescan.h"
#include "tools/driver_defaults.h"
#include "tools/il_file_mode.h"
#include "tools/pipeline_mode.h"
#include "translator/kyv_compiler.h"

namespace {

constexpr size_t kMaxSourceBytes = 1 << 20;

// The command forms, each with what it does: `--help` prints them one to a
// line, a refused command line names them on one line.
struct Form {
  const char* arguments;
  const char* what;
};
constexpr Form kForms[] = {
    {"VERT FRAG [--target-selector N]", "compile and link a shader pair through the client entry table"},
    {"[--version 100|300] [--stage vertex|fragment] [--tree | --il-tokens] FILE",
     "compile one shader through the front-end interface"},
    {"[--stage vertex|fragment] FILE.il", "compile an IL stream through the IL-level interface"},
    {"--help | -h", "print this usage"},
};

std::string OneLineUsage() {
  std::string text = "usage:";
  for (const Form& f : kForms) text += std::string(&f == kForms ? " vornixc " : " | vornixc ") + f.arguments;
  return text;
}

const std::string kUsage = OneLineUsage();

int PrintHelp() {
  for (const Form& f : kForms) {
    std::printf("%s vornixc %s\n         %s\n", &f == kForms ? "usage:" : "      ", f.arguments, f.what);
  }
  return 0;
}

// A compiler whose translation is the tree dump: the listing goes to the debug
// text, which the info log shows after the messages.
class TreeDumpCompiler : public TCompiler {
 public:
  explicit TreeDumpCompiler(EShLanguage language) : TCompiler(language, ownSink) {}
  bool compile(TIntermNode* root) override {
    TIntermediate(ownSink).outputTree(root);
    setValid(true);
    return true;
  }

 private:
  TInfoSink ownSink;
};

void PrintTokens(const char* label, const std::vector<uint32_t>& tokens) {
  std::fputs(label, stdout);
  for (uint32_t t : tokens) std::printf(" 0x%08x", t);
  std::fputs("\n", stdout);
}

// The functions of the translator behind the handle, in translation order.
void PrintFunctions(ShHandle handle) {
  TCompiler* compiler = static_cast<TShHandleBase*>(handle)->getAsCompiler();
  if (compiler == nullptr) return;
  const TKyvCompiler* translator = static_cast<const TKyvCompiler*>(compiler);
  for (const KyvFunction* f : translator->GetFunctions()) {
    std::printf("function %s\n", f->name.c_str());
    PrintTokens("literals", f->literalCode);
    PrintTokens("code", f->code);
  }
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "vornixc: %s\n", message.c_str());
  return 2;
}

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int version = 0;
  int stage = -1;
  bool tree = false;
  bool ilTokens = false;
  std::string path;
  std::string second;
  bool selectorGiven = false;
  uint32_t selector = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return PrintHelp();
    if (arg == "--target-selector") {
      if (i + 1 >= argc) return Fail(arg + " needs a value; " + kUsage);
      const std::string value = argv[++i];
      if (value.empty() || value.size() > 9 ||
          value.find_first_not_of("0123456789") != std::string::npos) {
        return Fail("bad target selector '" + value + "'; " + kUsage);
      }
      selector = static_cast<uint32_t>(std::stoul(value));
      selectorGiven = true;
    } else if (arg == "--version" || arg == "--stage") {
      if (i + 1 >= argc) return Fail(arg + " needs a value; " + kUsage);
      const std::string value = argv[++i];
      if (arg == "--version") {
        if (value == "100") {
          version = 100;
        } else if (value == "300") {
          version = 300;
        } else {
          return Fail("unknown version '" + value + "'; " + kUsage);
        }
      } else if (value == "vertex") {
        stage = EShLangVertex;
      } else if (value == "fragment") {
        stage = EShLangFragment;
      } else {
        return Fail("unknown stage '" + value + "'; " + kUsage);
      }
    } else if (arg == "--tree") {
      tree = true;
    } else if (arg == "--il-tokens") {
      ilTokens = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail("unknown option '" + arg + "'; " + kUsage);
    } else if (path.empty()) {
      path = arg;
    } else if (second.empty()) {
      second = arg;
    } else {
      return Fail(std::string("more than two files; ") + kUsage);
    }
  }
  if (!second.empty()) {
    if (tree || ilTokens || version != 0 || stage >= 0) {
      return Fail(std::string("a shader pair takes only --target-selector; ") + kUsage);
    }
    return RunPipeline(path, second, selector);
  }
  if (selectorGiven) return Fail(std::string("--target-selector needs a shader pair; ") + kUsage);
  if (tree && ilTokens) return Fail(std::string("--tree and --il-tokens exclude each other; ") + kUsage);
  if (path.empty()) return Fail(std::string("no file; ") + kUsage);
  if (EndsWith(path, ".il")) {
    if (tree || ilTokens || version != 0) return Fail(std::string("an IL file takes only --stage; ") + kUsage);
    return CompileILFile(path, stage < 0 ? -1 : stage == EShLangFragment ? 1 : 0);
  }
  if (stage < 0) {
    if (EndsWith(path, ".vert")) {
      stage = EShLangVertex;
    } else if (EndsWith(path, ".frag")) {
      stage = EShLangFragment;
    } else {
      return Fail("cannot tell the stage of '" + path + "' (use .vert, .frag or --stage)");
    }
  }

  size_t size = 0;
  char* text = pvx::ReadRegularFile(path.c_str(), kMaxSourceBytes, &size);
  if (text == nullptr) {
    return Fail("cannot read '" + path + "' (it must be a readable regular file of at most " +
                std::to_string(kMaxSourceBytes) + " bytes)");
  }
  if (version == 0) version = ScanLanguageVersion(text, size, nullptr) == kPrescanEs300 ? 300 : 100;

  ShInitialize();
  // As the driver layer does: the default limits and every extension switch on.
  const ShExtensionSupport extensions = {1, 1, 1, 1, 1, 1, 1};
  ShSetResourceLimits(nullptr, &extensions);

  const EShLanguage language = static_cast<EShLanguage>(stage);
  ShHandle handle = tree ? static_cast<TShHandleBase*>(new TreeDumpCompiler(language))
                         : ShConstructCompiler(language, version == 300 ? 1 : 0);
  ShCompilerOptions options = {};
  options.generateCode = tree || ilTokens ? 1 : 0;
  options.glslVersion = static_cast<uint32_t>(version);
  // The uniform-block size limit in bytes, the default device's target word.
  options.optionWord16 = vornix_defaults::kUniformBlockBytes;
  const char* strings[1] = {text};
  const int compiled = ShCompile(handle, strings, 1, &options);
  const char* log = ShGetInfoLog(handle);
  if (log != nullptr) std::fwrite(log, 1, std::strlen(log), stdout);
  if (ilTokens) PrintFunctions(handle);
  ShDestruct(handle);
  ShFinalize();
  os_free(text);
  return compiled == 1 ? 0 : 1;
}
