// The cost per byte of each step a long capture goes through, against a
// memcpy of the same bytes measured in the same run, so that a slower step
// shows as a larger ratio whatever the machine.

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

void encode_utf8(benchmark::State& state) {
  const mvc::Text text = decoded(false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(mvc::text_to_utf8(text));
  }
}

void parse_version(benchmark::State& state) {
  // No digit at all: the scan reads every unit.
  mvc::TextBuilder builder;
  for (std::size_t i = 0; i < kBytes; ++i) {
    builder.push(u'x');
  }
  const mvc::Text text = std::move(builder).finish();
  for (auto _ : state) {
    benchmark::DoNotOptimize(mvc::parse_semver(text));
  }
}

void escape_ascii(benchmark::State& state) {
  const mvc::Text text = decoded(false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(mvc::json_escape(text));
  }
}

void escape_control_units(benchmark::State& state) {
  const mvc::Text text = decoded(true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(mvc::json_escape(text));
  }
}

void write_line(benchmark::State& state) {
  const mvc::Text text = decoded(false);
  for (auto _ : state) {
    mvc::println(text);
  }
}

BENCHMARK(memcpy_floor);
BENCHMARK(decode_utf8);
BENCHMARK(encode_utf8);
BENCHMARK(write_line);
BENCHMARK(parse_version);
BENCHMARK(escape_ascii);
BENCHMARK(escape_control_units);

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
