// The cost per byte of each step a long capture goes through, against a
// memcpy of the same bytes measured in the same run, so that a slower step
// shows as a larger ratio whatever the machine. Each step that has a fast
// path for a text held one byte a unit runs a second time ("wide") on the
// same units held two bytes each, which it walks one unit at a time: the
// two rows tell what the fast path buys.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "probe/probe.h"
#include "probe/utf8.h"
#include "version_check.h"

namespace {

constexpr std::size_t kBytes = std::size_t{1} << 20;

// Lines of 79 letters, digits and spaces, or every byte a control
// character.
std::string output(bool control_units) {
  std::string bytes(kBytes, 'x');
  for (std::size_t i = 0; i < kBytes; ++i) {
    if (control_units) {
      bytes[i] = '\x01';
    } else if (i % 80 == 79) {
      bytes[i] = '\n';
    } else if (i % 7 == 0) {
      bytes[i] = ' ';
    }
  }
  return bytes;
}

mvc::Text decoded(bool control_units) {
  std::optional<mvc::Text> text =
      mvc::utf8_to_text(output(control_units).c_str());
  if (!text) {
    std::abort();
  }
  return std::move(*text);
}

// The same units with one more, U+0100, at the end: held two bytes a unit.
mvc::Text widened(const mvc::Text& text) {
  mvc::TextBuilder builder(std::int64_t{text.length()} + 1);
  for (std::uint32_t i = 0; i < text.length(); ++i) {
    builder.push(text.at(i));
  }
  builder.push(u'\x100');
  return std::move(builder).finish();
}

mvc::Text no_digit() {
  mvc::TextBuilder builder;
  for (std::size_t i = 0; i < kBytes; ++i) {
    builder.push(u'x');
  }
  return std::move(builder).finish();
}

void memcpy_floor(benchmark::State& state) {
  const std::string from = output(false);
  std::vector<char> to(kBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

void decode_utf8(benchmark::State& state) {
  const std::string bytes = output(false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(mvc::utf8_to_text(bytes.c_str()));
  }
}

// Two-byte sequences, each decoded by a step of its own.
void decode_utf8_latin1(benchmark::State& state) {
  std::string bytes;
  while (bytes.size() < kBytes) {
    bytes += "\xc3\xa9";
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(mvc::utf8_to_text(bytes.c_str()));
  }
}

template <bool Wide>
void encode_utf8(benchmark::State& state) {
  const mvc::Text text = Wide ? widened(decoded(false)) : decoded(false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(mvc::text_to_utf8(text));
  }
}

// No digit at all: the scan reads every unit.
template <bool Wide>
void parse_version(benchmark::State& state) {
  const mvc::Text text = Wide ? widened(no_digit()) : no_digit();
  for (auto _ : state) {
    benchmark::DoNotOptimize(mvc::parse_semver(text));
  }
}

template <bool Wide, bool ControlUnits>
void escape(benchmark::State& state) {
  const mvc::Text text =
      Wide ? widened(decoded(ControlUnits)) : decoded(ControlUnits);
  for (auto _ : state) {
    benchmark::DoNotOptimize(mvc::json_escape(text));
  }
}

template <bool Wide>
void write_line(benchmark::State& state) {
  const mvc::Text text = Wide ? widened(decoded(false)) : decoded(false);
  for (auto _ : state) {
    mvc::println(text);
  }
}

// Each row runs for at least this long. It is set here, not by
// --benchmark_min_time, which Google Benchmark 1.8 and later want with a
// unit ("0.2s", or a warning on every row) and 1.7 refuses with one.
constexpr double kMinSeconds = 0.2;

BENCHMARK(memcpy_floor)->MinTime(kMinSeconds);
BENCHMARK(decode_utf8)->MinTime(kMinSeconds);
BENCHMARK(decode_utf8_latin1)->MinTime(kMinSeconds);
BENCHMARK(encode_utf8<false>)->Name("encode_utf8")->MinTime(kMinSeconds);
BENCHMARK(encode_utf8<true>)->Name("encode_utf8_wide")->MinTime(kMinSeconds);
BENCHMARK(write_line<false>)->Name("write_line")->MinTime(kMinSeconds);
BENCHMARK(write_line<true>)->Name("write_line_wide")->MinTime(kMinSeconds);
BENCHMARK(parse_version<false>)->Name("parse_version")->MinTime(kMinSeconds);
BENCHMARK(parse_version<true>)
    ->Name("parse_version_wide")
    ->MinTime(kMinSeconds);
BENCHMARK(escape<false, false>)->Name("escape_ascii")->MinTime(kMinSeconds);
BENCHMARK(escape<true, false>)->Name("escape_ascii_wide")->MinTime(kMinSeconds);
BENCHMARK(escape<false, true>)
    ->Name("escape_control_units")
    ->MinTime(kMinSeconds);
BENCHMARK(escape<true, true>)
    ->Name("escape_control_units_wide")
    ->MinTime(kMinSeconds);

// Collects each benchmark's time per iteration and prints them as ratios to
// the floor once all have run.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& /*context*/) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
        continue;
      }
      times_[run.run_name.function_name] = run.GetAdjustedRealTime();
      if (std::find(order_.begin(), order_.end(), run.run_name.function_name) ==
          order_.end()) {
        order_.push_back(run.run_name.function_name);
      }
    }
  }

  explicit RatioReporter(int out) : out_(out) {}

  void Finalize() override {
    const double floor = times_.at("memcpy_floor");
    (void)dprintf(out_, "| step (1 MiB) | ns per byte | ratio to memcpy |\n");
    (void)dprintf(out_, "|---|---|---|\n");
    for (const std::string& name : order_) {
      (void)dprintf(out_, "| %s | %.3f | %.1f |\n", name.c_str(),
                    times_.at(name) / static_cast<double>(kBytes),
                    times_.at(name) / floor);
    }
  }

 private:
  int out_;
  std::map<std::string, double> times_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The line writer writes to standard output, which goes to /dev/null here;
  // the table goes where standard output went.
  const int table = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (table < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) {
    std::perror("steps_bench");
    return 1;
  }
  RatioReporter reporter(table);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
