// Whole programs through the client entry table, as a GL ES driver builds
// them on a program-cache miss: both stages compiled, the pair linked, every
// result freed, warm and in one process.
//
//   BM_Shipped/<program>      the pairs of shipped_programs.h (both versions)
//   BM_Growth/<series>/<n>    generated pairs that grow with n: n functions
//                             each called once, n nested if/else-if blocks, n
//                             loops, n statements (ES 3.00 fragment stages)
//   BM_TexturedHeap           the example pair examples/textured.*: peak heap
//                             of one compile+link and the heap still held
//                             once every result is freed
//
// Time per program is the benchmark's time column (microseconds). A program
// the library refuses is still timed; its label says "refused". The heap
// figures come from this program's own malloc accounting. The file needs
// nothing of the tree but the entry table and the default device settings,
// so that it also builds against older versions of the library.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "include/sc_client_api.h"
#include "shipped_programs.h"
#include "tools/driver_defaults.h"

// ---- heap accounting: every allocation of the process, its usable size ----

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<int64_t> g_heapInUse{0};
std::atomic<int64_t> g_heapPeak{0};

void Count(void* p) {
  if (p == nullptr) return;
  const int64_t now = g_heapInUse.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed) +
                      static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void Uncount(void* p) {
  if (p != nullptr) g_heapInUse.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  Count(p);
  return p;
}
void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  Count(p);
  return p;
}
void* realloc(void* old, size_t size) {
  const int64_t before = old != nullptr ? static_cast<int64_t>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, size);
  if (p != nullptr || size == 0) {
    g_heapInUse.fetch_sub(before, std::memory_order_relaxed);
    Count(p);
  }
  return p;
}
void free(void* p) {
  Uncount(p);
  __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
  void* p = __libc_memalign(alignment, size);
  Count(p);
  return p;
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace {

// ---- one program through the table ----

struct Entry {
  scClientAPIFunctions api{};
  Entry() { scGetClientAPIFunctions(&api); }
};

const Entry& Table() {
  static const Entry entry;
  return entry;
}

// Compiles both stages, links them and frees everything; true when the pair
// linked.
bool BuildPair(const std::string& vertex, const std::string& fragment, char* log, int32_t logSize) {
  const scClientAPIFunctions& api = Table().api;
  static const _panelSettings_t panel = vornix_defaults::PanelSettings();
  static const _sh_target_settings_t target = vornix_defaults::TargetSettings();
  const std::string* texts[2] = {&vertex, &fragment};
  SCL_Compiled_Program* objects[2] = {};
  for (uint32_t stage = 0; stage < 2; ++stage) {
    objects[stage] = api.compileShaderSource(stage, texts[stage]->c_str(), static_cast<int32_t>(texts[stage]->size()),
                                             log, logSize, &panel, &target);
  }
  bool linked = false;
  if (objects[0] != nullptr && objects[1] != nullptr) {
    _linker_data2_t* data = nullptr;
    uint32_t counts[2] = {};
    uint32_t* il[2] = {};
    _sh_stats_t stats[2];
    linked = api.linkShaders(&data, log, logSize, &stats[0], &stats[1], &counts[0], &il[0], &counts[1], &il[1],
                             objects[0], objects[1], &panel, &target, nullptr, nullptr, nullptr) == 0;
    benchmark::DoNotOptimize(data);
    api.freeILStreams(il[0], il[1]);
    api.freeLinkerData(data);
  }
  api.freeShaderObject(objects[0]);
  api.freeShaderObject(objects[1]);
  return linked;
}

void RunPair(benchmark::State& state, const std::string& name, const std::string& vertex,
             const std::string& fragment) {
  std::vector<char> log(16 * 1024);
  const int32_t size = static_cast<int32_t>(log.size());
  const bool linked = BuildPair(vertex, fragment, log.data(), size);  // warm
  for (auto _ : state) BuildPair(vertex, fragment, log.data(), size);
  if (!linked) {
    state.SetLabel("refused");
    std::fprintf(stderr, "%s refused:\n%s\n", name.c_str(), log.data());
  }
}

// ---- the generated series ----

std::string QuadVertex() {
  return "#version 300 es\nin vec4 a_position;\nout vec2 v_uv;\n"
         "void main() { v_uv = a_position.xy * 0.5 + 0.5; gl_Position = a_position; }\n";
}

std::string FragmentWith(const std::string& decls, const std::string& body) {
  return "#version 300 es\nprecision mediump float;\nuniform vec4 f_k;\nuniform int f_n;\nin vec2 v_uv;\n"
         "out vec4 o_colour;\n" +
         decls + "void main() {\n  vec4 r = vec4(v_uv, f_k.x, 1.0);\n" + body + "  o_colour = r;\n}\n";
}

// n functions, each called once from main.
std::string Functions(int n) {
  std::string decls;
  std::string body;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    decls += "vec4 step" + k + "(vec4 x) { return x * f_k.y + vec4(0." + std::to_string(i % 10 + 1) + ", f_k.z, " +
             k + ".0, 1.0); }\n";
    body += "  r = step" + k + "(r);\n";
  }
  return FragmentWith(decls, body);
}

// n if/else-if blocks, each nested in the one before.
std::string NestedIfs(int n) {
  std::string body;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    body += std::string(static_cast<size_t>(i + 1) * 2, ' ') + "if (r.x > f_k.y + " + k + ".0) { r.y += 0.5;\n";
    body += std::string(static_cast<size_t>(i + 1) * 2, ' ') + "} else if (r.y < f_k.z - " + k +
            ".0) { r.x -= 0.25;\n";
  }
  for (int i = n; i > 0; --i) body += std::string(static_cast<size_t>(i) * 2, ' ') + "}\n";
  return FragmentWith("", body);
}

// n loops one after the other, each run a uniform number of times.
std::string Loops(int n) {
  std::string body;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    body += "  for (int i" + k + " = 0; i" + k + " < f_n; ++i" + k + ") { r = r * f_k.w + vec4(0." +
            std::to_string(i % 10) + "); }\n";
  }
  return FragmentWith("", body);
}

// n plain statements.
std::string Statements(int n) {
  std::string body;
  for (int i = 0; i < n; ++i) {
    static const char* const kForms[] = {"  r = r * f_k.y + f_k;\n", "  r.xy = r.yx * f_k.z - r.zw;\n",
                                         "  r = max(r, f_k) - r * 0.5;\n", "  r.z = dot(r, f_k) * 0.25;\n"};
    body += kForms[i % 4];
  }
  return FragmentWith("", body);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The example files, found from this source file's path: the compiler may
// give it relative to the build directory, two levels above the benchmark.
std::string ReadExample(const std::string& file) {
  std::string here = __FILE__;
  const size_t slash = here.rfind('/');
  here.resize(slash == std::string::npos ? 0 : slash + 1);
  std::string text = ReadFile(here + "../examples/" + file);
  if (text.empty() && !here.empty() && here[0] != '/') {
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      std::string dir(exe, static_cast<size_t>(n));
      dir.resize(dir.rfind('/') + 1);
      text = ReadFile(dir + "../" + here + "../examples/" + file);
    }
  }
  return text;
}

void BM_TexturedHeap(benchmark::State& state) {
  const std::string vertex = ReadExample("textured.vert");
  const std::string fragment = ReadExample("textured.frag");
  if (vertex.empty() || fragment.empty()) {
    state.SkipWithError("cannot read examples/textured.vert and .frag");
    return;
  }
  std::vector<char> log(16 * 1024);
  const int32_t size = static_cast<int32_t>(log.size());
  BuildPair(vertex, fragment, log.data(), size);  // warm
  const int64_t before = g_heapInUse.load();
  g_heapPeak.store(before);
  const bool linked = BuildPair(vertex, fragment, log.data(), size);
  const int64_t peak = g_heapPeak.load();
  const int64_t after = g_heapInUse.load();
  for (auto _ : state) BuildPair(vertex, fragment, log.data(), size);
  if (!linked) state.SetLabel("refused");
  state.counters["peak_heap_kib"] = static_cast<double>(peak) / 1024.0;
  state.counters["peak_over_start_kib"] = static_cast<double>(peak - before) / 1024.0;
  state.counters["held_after_kib"] = static_cast<double>(after) / 1024.0;
  // What the library keeps once the client asks it to release the compiler.
  Table().api.releaseCompiler();
  state.counters["held_after_release_kib"] = static_cast<double>(g_heapInUse.load()) / 1024.0;
}
BENCHMARK(BM_TexturedHeap)->Unit(benchmark::kMicrosecond);

const int kRegistered = [] {
  for (const shipped::Pair& p : shipped::Programs()) {
    benchmark::RegisterBenchmark(("BM_Shipped/" + p.name).c_str(),
                                 [p](benchmark::State& state) { RunPair(state, p.name, p.vertex, p.fragment); })
        ->Unit(benchmark::kMicrosecond);
  }
  struct Series {
    const char* name;
    std::string (*make)(int);
  };
  static const Series kSeries[] = {
      {"functions", &Functions}, {"nested_if", &NestedIfs}, {"loops", &Loops}, {"statements", &Statements}};
  for (const Series& s : kSeries) {
    for (int n : {8, 16, 32, 64}) {
      const std::string fragment = s.make(n);
      const std::string name = std::string(s.name) + "/" + std::to_string(n);
      benchmark::RegisterBenchmark(("BM_Growth/" + name).c_str(), [name, fragment](benchmark::State& state) {
        RunPair(state, name, QuadVertex(), fragment);
      })
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return 0;
}();

}  // namespace
