// Measures the executable against the floor program in one interleaved
// series and prints ratios: instructions of one run (callgrind, which counts
// the same on a busy machine), wall time of loops of runs, and time and peak
// memory as the captured output grows.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "tests/support/process.h"

namespace {

using mvc::testing_support::RunResult;
using mvc::testing_support::Sink;

struct Outcome {
  double seconds;
  long max_rss_kib;
  std::string err;
};

// Runs `argv` with `env`, its output thrown away and its standard error
// kept when asked; gives its wall time and peak resident memory.
Outcome run(const std::vector<std::string>& argv,
            const std::vector<std::string>& env, bool keep_err = false) {
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = mvc::testing_support::run_process(
      argv, env,
      {.out = Sink::kDevNull,
       .err = keep_err ? Sink::kCapture : Sink::kDevNull});
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  return {elapsed.count(), result.max_rss_kib, result.err};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Subject {
  std::string name;
  std::vector<std::string> argv;
};

// Instructions of one run, counted by callgrind; with `functions`, only
// those run inside them and what they call (none of them may call another,
// as each one entered turns the count on or off).
long instructions(const Subject& subject, const std::vector<std::string>& env,
                  const std::vector<std::string>& functions = {}) {
  std::vector<std::string> argv{"valgrind", "--tool=callgrind",
                                "--callgrind-out-file=/dev/null"};
  for (const std::string& function : functions) {
    argv.push_back("--toggle-collect=" + function);
  }
  argv.insert(argv.end(), subject.argv.begin(), subject.argv.end());
  const Outcome outcome = run(argv, env, /*keep_err=*/true);
  const std::string_view label = "Collected : ";
  const std::size_t at = outcome.err.find(label);
  if (at == std::string::npos) {
    (void)std::fprintf(stderr, "bench: no instruction count for %s:\n%s\n",
                       subject.name.c_str(), outcome.err.c_str());
    std::exit(1);
  }
  return std::strtol(outcome.err.c_str() + at + label.size(), nullptr, 10);
}

// Where the instructions of a static position-independent run go: the
// executable relocating itself, the allocator starting up, the program's
// own main and the exit, the rest being the C library's own start-up.
// `release_total` and `floor_total` are their instructions of a whole run.
void print_static_breakdown(const Subject& release, long release_total,
                            const Subject& floor, long floor_total,
                            const std::vector<std::string>& env) {
  struct Part {
    const char* name;
    // The function that the part is, under each name that a release gives
    // it: mimalloc 2 starts up in _mi_process_init, mimalloc 3 in
    // _mi_process_load; each has only one of the two.
    std::vector<std::string> functions;
  };
  const std::array parts{
      Part{"relocating itself", {"_dl_relocate_static_pie"}},
      Part{"the allocator's start-up",
           {"_mi_process_init", "_mi_process_load"}},
      Part{"main", {"main"}},
      Part{"exit: flushing, exit hooks", {"exit"}},
  };
  std::printf(
      "Where the instructions of one static run go (inclusive)\n\n"
      "| part | function | %s | %s |\n|---|---|---|---|\n",
      release.name.c_str(), floor.name.c_str());
  long release_rest = release_total;
  long floor_rest = floor_total;
  for (const Part& part : parts) {
    const long in_release = instructions(release, env, part.functions);
    const long in_floor = instructions(floor, env, part.functions);
    release_rest -= in_release;
    floor_rest -= in_floor;
    std::string functions;
    for (const std::string& function : part.functions) {
      functions += (functions.empty() ? "`" : ", `") + function + "`";
    }
    std::printf("| %s | %s | %ld | %ld |\n", part.name, functions.c_str(),
                in_release, in_floor);
  }
  std::printf("| the rest: the C library's start-up | | %ld | %ld |\n\n",
              release_rest, floor_rest);
}

// The goals that the run states, each checked: an unmet one fails the run
// once every figure is printed. Only exact counts and peak memory are goals;
// wall times vary with the machine's load, so they are figures alone.
struct Goals {
  int unmet = 0;

  const char* check(bool met) {
    unmet += met ? 0 : 1;
    return met ? "yes" : "NO";
  }
};

// A copy of `program` in a folder of its own whose path is as long as every
// other subject's: the C library's start-up allocates by the length of the
// executable's folder, which decides which of the allocator's size classes
// is warm when main starts.
std::string copied_to_a_folder_like_the_others(const std::string& program,
                                               const std::string& work,
                                               std::size_t k) {
  const std::string folder = work + "/subject-" + std::to_string(k % 10);
  std::filesystem::create_directories(folder);
  std::string copy = folder + "/program";
  std::filesystem::copy_file(program, copy,
                             std::filesystem::copy_options::overwrite_existing);
  return copy;
}

// Writes out everything that waits to be written, the build's own files
// included: a machine may hold dirty pages for minutes, and their write-back
// in the middle of a timed series slows the runs that it lands on.
void settle_writes() { ::sync(); }

void write_output_file(const std::string& path, std::size_t size,
                       bool control_units) {
  std::string bytes(size, 'x');
  for (std::size_t i = 0; i < size; ++i) {
    if (control_units) {
      bytes[i] = '\x01';
    } else if (i % 80 == 79) {
      bytes[i] = '\n';
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<long>(size));
  settle_writes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    (void)std::fprintf(stderr,
                       "usage: harness PROGRAM STATIC_PROGRAM|- FLOOR "
                       "STATIC_FLOOR STATIC_MIMALLOC_FLOOR|- MOON_DIR WORK_DIR "
                       "ROUNDS\n");
    return 2;
  }
  const std::string work = argv[7];
  // Every subject runs from a folder of the same length (see above).
  const auto place = [&work](const char* program, std::size_t k) {
    return std::string(program) == "-"
               ? std::string("-")
               : copied_to_a_folder_like_the_others(program, work, k);
  };
  const std::string program = place(argv[1], 0);
  const std::string static_program = place(argv[2], 1);
  const std::string floor = place(argv[3], 2);
  const std::string static_floor = place(argv[4], 3);
  const std::string mimalloc_floor = place(argv[5], 4);
  const std::string moon_dir = argv[6];
  const int rounds = std::stoi(argv[8]);
  settle_writes();
  // Every subject runs with this environment alone, as under env -i.
  const std::vector<std::string> env{"PATH=" + moon_dir};
  const bool with_static = static_program != "-" && mimalloc_floor != "-";
  std::vector<Subject> subjects{
      {"moon-version-check", {program}},
      {"floor", {floor}},
      {"floor, static", {static_floor}},
      {"sh -c alone", {"/bin/sh", "-c", "moon --version 2>/dev/null"}},
  };
  const std::size_t kDynamic = 0;
  const std::size_t kFloor = 1;
  const std::size_t kStaticFloor = 2;
  const std::size_t kShell = 3;
  const std::size_t kStatic = subjects.size();
  const std::size_t kMimallocFloor = kStatic + 1;
  if (with_static) {
    subjects.push_back({"moon-version-check, static", {static_program}});
    subjects.push_back(
        {"floor, static, with the release's mimalloc", {mimalloc_floor}});
  } else {
    std::printf(
        "The static executable is not built here: its rows are left out.\n\n");
  }

  std::printf(
      "One run, against the floor program, its static builds and the shell "
      "alone (%d rounds of 100 runs)\n\n",
      rounds);
  std::vector<long> counts;
  counts.reserve(subjects.size());
  for (const Subject& subject : subjects) {
    counts.push_back(instructions(subject, env));
  }
  std::vector<std::vector<double>> loops(subjects.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < subjects.size(); ++k) {
      // A different subject goes first in each round.
      const std::size_t s =
          (k + static_cast<std::size_t>(round)) % subjects.size();
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 100; ++i) {
        (void)run(subjects[s].argv, env);
      }
      const std::chrono::duration<double> elapsed =
          std::chrono::steady_clock::now() - start;
      loops[s].push_back(elapsed.count());
    }
  }
  const auto instruction_ratio = [&counts](std::size_t s, std::size_t to) {
    return static_cast<double>(counts[s]) / static_cast<double>(counts[to]);
  };
  const auto wall_ratio = [&loops](std::size_t s, std::size_t to) {
    return median(loops[s]) / median(loops[to]);
  };
  std::printf(
      "| subject | instructions | vs floor | vs static floor | vs sh | 100 "
      "runs | vs floor | vs static floor | vs sh |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const std::size_t s :
       {kDynamic, kStatic, kFloor, kStaticFloor, kMimallocFloor, kShell}) {
    if (s >= subjects.size()) {
      continue;
    }
    std::printf(
        "| %s | %ld | %.3f | %.3f | %.3f | %.1f ms | %.3f | %.3f | %.3f |\n",
        subjects[s].name.c_str(), counts[s], instruction_ratio(s, kFloor),
        instruction_ratio(s, kStaticFloor), instruction_ratio(s, kShell),
        median(loops[s]) * 1000, wall_ratio(s, kFloor),
        wall_ratio(s, kStaticFloor), wall_ratio(s, kShell));
  }
  Goals goals;
  std::printf("\ngoal: dynamic instructions <= 1.20x floor: %s\n",
              goals.check(instruction_ratio(kDynamic, kFloor) <= 1.20));
  if (with_static) {
    // Against the floor with the same mimalloc, the static release costs
    // what the program itself does: the C library's and the allocator's
    // start-up, which differ from release to release, are in both.
    const double vs_mimalloc_floor = instruction_ratio(kStatic, kMimallocFloor);
    std::printf(
        "goal: static instructions <= 0.55x floor: %s; <= 1.25x the static "
        "floor with the release's mimalloc (%.3f): %s\n\n",
        goals.check(instruction_ratio(kStatic, kFloor) <= 0.55),
        vs_mimalloc_floor, goals.check(vs_mimalloc_floor <= 1.25));
    print_static_breakdown(subjects[kStatic], counts[kStatic],
                           subjects[kMimallocFloor], counts[kMimallocFloor],
                           env);
  } else {
    std::printf("\n");
  }

  // What one more captured byte costs, counted exactly: a run with 1 MiB
  // of output less the run with the banner alone.
  const std::size_t kMiB = std::size_t{1024} * 1024;
  const std::string file = work + "/output";
  const auto per_byte = [&](std::size_t s, bool control_units) {
    write_output_file(file, kMiB, control_units);
    std::vector<std::string> output_env = env;
    output_env.push_back("BENCH_MOON_OUTPUT=" + file);
    return static_cast<double>(instructions(subjects[s], output_env) -
                               counts[s]) /
           static_cast<double>(kMiB);
  };
  std::printf(
      "Instructions per captured byte (1 MiB of output)\n\n"
      "| subject | ASCII lines | control characters |\n|---|---|---|\n");
  double static_ascii = 0;
  double static_control = 0;
  for (const std::size_t s : {kDynamic, kStatic, kFloor, kMimallocFloor}) {
    if (s >= subjects.size()) {
      continue;
    }
    const double ascii = per_byte(s, false);
    const double control = per_byte(s, true);
    if (s == kStatic) {
      static_ascii = ascii;
      static_control = control;
    }
    std::printf("| %s | %.1f | %.1f |\n", subjects[s].name.c_str(), ascii,
                control);
  }
  if (with_static) {
    std::printf(
        "\ngoal: static release <= 50 per byte of ASCII lines: %s; <= 220 "
        "per control character: %s\n",
        goals.check(static_ascii <= 50), goals.check(static_control <= 220));
  }
  std::printf("\n");

  std::printf("Scaling with the captured output (median of %d runs)\n\n",
              rounds);
  std::printf(
      "| subject | output | MiB | time | floor | ratio | peak memory | bytes "
      "per byte | time growth | memory growth |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  bool scaling_met = true;
  const auto scaling = [&](std::size_t s, std::size_t floor_subject) {
    const std::string& subject = subjects[s].argv.front();
    const std::string& floor_program = subjects[floor_subject].argv.front();
    for (const bool control_units : {false, true}) {
      double previous_time = 0;
      double previous_rss = 0;
      std::size_t previous_mib = 0;
      for (const std::size_t mib : {1UL, 4UL, 16UL}) {
        const std::size_t size = mib * kMiB;
        write_output_file(file, size, control_units);
        std::vector<std::string> output_env = env;
        output_env.push_back("BENCH_MOON_OUTPUT=" + file);
        std::vector<double> times;
        std::vector<double> floor_times;
        std::vector<double> rss;
        for (int round = 0; round < rounds; ++round) {
          const Outcome outcome = run({subject}, output_env);
          times.push_back(outcome.seconds);
          rss.push_back(static_cast<double>(outcome.max_rss_kib) * 1024);
          floor_times.push_back(run({floor_program}, output_env).seconds);
        }
        const double time = median(times);
        const double peak = median(rss);
        const double bytes_per_byte = peak / static_cast<double>(size);
        const double ratio = time / median(floor_times);
        std::printf(
            "| %s | %s | %zu | %.1f ms | %.1f ms | %.2f | %.1f MiB | %.2f |",
            subjects[s].name.c_str(),
            control_units ? "control units" : "ASCII lines", mib, time * 1000,
            median(floor_times) * 1000, ratio, peak / 1048576, bytes_per_byte);
        if (previous_mib != 0) {
          const double scale =
              static_cast<double>(mib) / static_cast<double>(previous_mib);
          std::printf(" %.2f (x%.0f) | %.2f (x%.0f) |\n", time / previous_time,
                      scale, peak / previous_rss, scale);
        } else {
          std::printf(" | |\n");
        }
        if (mib == 16 && s == kDynamic) {
          scaling_met =
              scaling_met && bytes_per_byte <= (control_units ? 16 : 8);
        }
        previous_time = time;
        previous_rss = peak;
        previous_mib = mib;
      }
    }
  };
  scaling(kDynamic, kFloor);
  if (with_static) {
    scaling(kStatic, kMimallocFloor);
  }
  std::printf(
      "\ngoal at 16 MiB: memory <= 8 bytes per byte (ASCII), <= 16 (control "
      "units): %s\n",
      goals.check(scaling_met));
  if (goals.unmet != 0) {
    (void)std::fprintf(stderr, "bench: %d of the goals above not met\n",
                       goals.unmet);
    return 1;
  }
  return 0;
}
