// Plays the player's attack on every campaign map with each design the deployment
// window offers, against both choices of the defender's designs ("Map's units" first),
// headless, through the game's own calls (see AttackDriver.h), and checks that every
// battle past its time limit keeps moving to its end and is decided, and that no
// attacker stands still for long while it has somewhere to go.
//
//   zt_attacksweep [--map NAME|all] [--design NAME|all] [--defender map|all|both]
//                  [--orders on|off|both] [--seeds N] [--first-seed S] [--jobs N]
//                  [--progress-within S] [--stand-still S] [--quiet]
//
// With --orders off the player gives no orders after his drops: every attacker finds
// its own way to an exit, and the stand-still watch sees the battle's own doing before
// and after the time limit alike.
//
// Every battle is played in its own forked process (at most --jobs at once): the battle
// lives in process-wide objects, and a battle forked from the same prepared process
// plays the same whichever worker runs it. Failures print their map, design and seed;
// the summary gives the battles decided, the longest overrun past the time limit and
// the stuck units found. The exit status is 1 when any battle failed.
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AttackDriver.h"
#include "app/Game.h"
#include "engine/D3DEngine.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "game/ConnectLayers.h"
#include "platform/NullDevice.h"
#include "simdata/Scenario.h"

namespace {

struct Options {
  std::string map = "all";
  std::string design = "all";
  std::vector<int> defenders = {attack_driver::kMapUnits, attack_driver::kAllUnits};
  std::vector<bool> orders = {true};
  int seeds = 3;
  uint32_t firstSeed = 1;
  int jobs = 3;
  bool quiet = false;
  attack_driver::Limits limits;
};

struct Case {
  SIM_Scenario* scenario = nullptr;
  std::string design;
  uint32_t seed = 0;
  attack_driver::Plan plan;
};

// What a worker hands back: a line of figures, then the description.
struct Outcome {
  bool played = false;
  bool passed = false;
  bool decided = false;
  bool victory = false;
  float overrunMs = 0.0f;
  float stallMs = 0.0f;
  int stuck = 0;
  std::string text;
};

std::string Encode(const attack_driver::AttackResult& r) {
  char head[128];
  std::snprintf(head, sizeof head, "R %d %d %d %.0f %.0f %zu\n", r.Passed() ? 1 : 0, r.decided ? 1 : 0,
                r.victory ? 1 : 0, static_cast<double>(r.overrunMs), static_cast<double>(r.longestStallMs),
                r.stuck.size());
  return head + r.Describe();
}

Outcome Decode(const std::string& data) {
  Outcome o;
  int passed = 0, decided = 0, victory = 0;
  double overrun = 0.0, stall = 0.0;
  size_t stuck = 0;
  if (std::sscanf(data.c_str(), "R %d %d %d %lf %lf %zu", &passed, &decided, &victory, &overrun, &stall,
                  &stuck) != 6) {
    o.text = "worker died: " + data;
    return o;
  }
  o.played = true;
  o.passed = passed != 0;
  o.decided = decided != 0;
  o.victory = victory != 0;
  o.overrunMs = static_cast<float>(overrun);
  o.stallMs = static_cast<float>(stall);
  o.stuck = static_cast<int>(stuck);
  const size_t eol = data.find('\n');
  o.text = eol == std::string::npos ? "" : data.substr(eol + 1);
  return o;
}

bool ParseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    auto need = [&]() {
      if (!v) std::fprintf(stderr, "%s needs a value\n", a.c_str());
      ++i;
      return v != nullptr;
    };
    if (a == "--quiet") {
      o->quiet = true;
    } else if (a == "--map") {
      if (!need()) return false;
      o->map = v;
    } else if (a == "--design") {
      if (!need()) return false;
      o->design = v;
    } else if (a == "--seeds") {
      if (!need()) return false;
      o->seeds = std::max(1, std::atoi(v));
    } else if (a == "--first-seed") {
      if (!need()) return false;
      o->firstSeed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    } else if (a == "--jobs") {
      if (!need()) return false;
      o->jobs = std::max(1, std::atoi(v));
    } else if (a == "--defender") {
      if (!need()) return false;
      const std::string d = v;
      if (d == "map")
        o->defenders = {attack_driver::kMapUnits};
      else if (d == "all")
        o->defenders = {attack_driver::kAllUnits};
      else if (d == "both")
        o->defenders = {attack_driver::kMapUnits, attack_driver::kAllUnits};
      else {
        std::fprintf(stderr, "--defender takes map, all or both\n");
        return false;
      }
    } else if (a == "--orders") {
      if (!need()) return false;
      const std::string d = v;
      if (d == "on")
        o->orders = {true};
      else if (d == "off")
        o->orders = {false};
      else if (d == "both")
        o->orders = {true, false};
      else {
        std::fprintf(stderr, "--orders takes on, off or both\n");
        return false;
      }
    } else if (a == "--progress-within") {
      if (!need()) return false;
      o->limits.progressWithinMs = 1000.0f * static_cast<float>(std::atof(v));
    } else if (a == "--stand-still") {
      if (!need()) return false;
      o->limits.standStillMs = 1000.0f * static_cast<float>(std::atof(v));
    } else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return false;
    }
  }
  return true;
}

bool OpenNullDevice() {
  D3DEngine& e = GetRenderDevice();
  e.SetDirect3D(std::make_unique<platform::NullDirect3D>());
  if (!e.InitD3D(1024, 768, true)) return false;
  e.SetFramePacing(false);
  e.SetScreenSize(1024, 768);
  RegisterTextureFolder("data/bitmaps");
  InitGlobalVertexBuffer();
  return true;
}

// A worker's whole answer down its pipe; a short write just ends the answer early.
void WriteAll(int fd, const std::string& out) {
  size_t at = 0;
  while (at < out.size()) {
    const ssize_t n = write(fd, out.data() + at, out.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
}

// What the function returns, worked out in a forked child: the parent stays as it was
// set up, so every battle forked from it starts from the same state, and a failure's
// map, design and seed play the same when run alone.
std::string InChild(const std::function<std::string()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    WriteAll(fds[1], work());
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::string data;
  if (pid > 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(fds[0]);
  return data;
}

struct Worker {
  pid_t pid = -1;
  int fd = -1;
  size_t index = 0;
  std::string data;
};

// Plays the cases in forked workers, at most `jobs` at once; results in case order.
std::vector<Outcome> PlayAll(const std::vector<Case>& cases, const Options& options) {
  std::vector<Outcome> outcomes(cases.size());
  std::vector<Worker> running;
  size_t next = 0, done = 0;
  while (done < cases.size()) {
    while (next < cases.size() && static_cast<int>(running.size()) < options.jobs) {
      int fds[2];
      if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(2);
      }
      std::fflush(nullptr);
      const pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        const Case& c = cases[next];
        const attack_driver::AttackResult r =
            attack_driver::PlayAttack(c.scenario, c.design, c.seed, options.limits, c.plan);
        WriteAll(fds[1], Encode(r));
        close(fds[1]);
        _exit(0);
      }
      close(fds[1]);
      if (pid < 0) {
        std::perror("fork");
        std::exit(2);
      }
      running.push_back(Worker{pid, fds[0], next, {}});
      ++next;
    }
    std::vector<pollfd> polls;
    for (const Worker& w : running) polls.push_back(pollfd{w.fd, POLLIN, 0});
    if (poll(polls.data(), polls.size(), -1) < 0) continue;
    for (size_t i = 0; i < running.size();) {
      Worker& w = running[i];
      if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        ++i;
        continue;
      }
      char buffer[4096];
      const ssize_t n = read(w.fd, buffer, sizeof buffer);
      if (n > 0) {
        w.data.append(buffer, static_cast<size_t>(n));
        ++i;
        continue;
      }
      close(w.fd);
      int status = 0;
      waitpid(w.pid, &status, 0);
      outcomes[w.index] = Decode(w.data);
      const Case& c = cases[w.index];
      if (!outcomes[w.index].played)
        outcomes[w.index].text = c.scenario->name + " | " + c.design + " | " +
                                 attack_driver::DefenderName(c.plan.defender) + " | " +
                                 (c.plan.orders ? "orders" : "no orders") + " | seed " +
                                 std::to_string(c.seed) + ": " + outcomes[w.index].text;
      if (!options.quiet || !outcomes[w.index].passed)
        std::printf("%s%s\n", outcomes[w.index].passed ? "ok   " : "FAIL ", outcomes[w.index].text.c_str());
      std::fflush(stdout);
      ++done;
      polls.erase(polls.begin() + static_cast<long>(i));
      running.erase(running.begin() + static_cast<long>(i));
    }
  }
  return outcomes;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArgs(argc, argv, &options)) return 2;
  char scratch[] = "/tmp/zentrak-attacksweep-XXXXXX";
  if (!mkdtemp(scratch)) return 2;
  setenv("ZENTRAK_USER_DIR", scratch, 1);
  if (chdir(ZENTRAK_BUILD_DIR) != 0) {
    std::fprintf(stderr, "cannot enter %s\n", ZENTRAK_BUILD_DIR);
    return 2;
  }
  GetGame().InitUserFolders();
  ConnectGameLayers();
  if (!OpenNullDevice()) {
    std::fprintf(stderr, "no null render device\n");
    return 2;
  }
  SIM_ScenarioManager& scenarios = SIM_ScenarioManager::Get();
  scenarios.Load();

  std::vector<Case> cases;
  int maps = 0;
  size_t designs = 0;
  for (SIM_Scenario* s : scenarios.Campaign()) {
    if (!s || (options.map != "all" && s->name != options.map)) continue;
    ++maps;
    std::vector<std::string> names;
    const std::string listed = InChild([s] {
      std::string out;
      for (const std::string& n : attack_driver::AttackerDesigns(s)) out += n + "\n";
      return out;
    });
    for (size_t at = 0, eol; (eol = listed.find('\n', at)) != std::string::npos; at = eol + 1)
      names.push_back(listed.substr(at, eol - at));
    if (options.design != "all")
      names.erase(std::remove_if(names.begin(), names.end(),
                                 [&](const std::string& n) { return n != options.design; }),
                  names.end());
    designs = std::max(designs, names.size());
    for (int defender : options.defenders)
      for (bool orders : options.orders)
        for (const std::string& d : names)
          for (int k = 0; k < options.seeds; ++k)
            cases.push_back(Case{s, d, options.firstSeed + static_cast<uint32_t>(k),
                                 attack_driver::Plan{defender, orders}});
  }
  if (cases.empty()) {
    std::fprintf(stderr, "nothing to play (map %s, design %s)\n", options.map.c_str(),
                 options.design.c_str());
    return 2;
  }
  std::printf(
      "%d maps x up to %zu designs x %zu defenders x %zu ways of ordering x %d seeds = %zu battles, %d "
      "workers\n",
      maps, designs, options.defenders.size(), options.orders.size(), options.seeds, cases.size(),
      options.jobs);
  std::fflush(stdout);

  const auto start = std::chrono::steady_clock::now();
  const std::vector<Outcome> outcomes = PlayAll(cases, options);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // One row per map, defender and way of ordering.
  struct Row {
    int battles = 0, played = 0, decided = 0, victories = 0, failed = 0, stuckUnits = 0, stuckBattles = 0;
    float overrun = 0.0f, stall = 0.0f;
  };
  auto clock = [](float ms) {
    const int t = static_cast<int>(ms / 1000.0f);
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", t / 60, t % 60);
    return std::string(text);
  };
  std::vector<std::pair<std::string, Row>> rows;
  Row all;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const Outcome& o = outcomes[i];
    const Case& c = cases[i];
    const std::string key = c.scenario->name + " | " + attack_driver::DefenderName(c.plan.defender) + " | " +
                            (c.plan.orders ? "orders" : "no orders");
    if (rows.empty() || rows.back().first != key) rows.emplace_back(key, Row());
    for (Row* r : {&rows.back().second, &all}) {
      ++r->battles;
      r->played += o.played;
      r->decided += o.decided;
      r->victories += o.victory;
      r->failed += !o.passed;
      r->stuckUnits += o.stuck;
      r->stuckBattles += o.stuck > 0;
      if (o.decided) r->overrun = std::max(r->overrun, o.overrunMs);
      r->stall = std::max(r->stall, o.stallMs);
    }
  }
  std::printf(
      "\n| map | defender | orders | battles | decided | player's victories | undecided | failed | stuck "
      "units "
      "(battles) | longest overrun past the time limit | longest stretch without progress |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const auto& [key, r] : rows)
    std::printf("| %s | %d | %d | %d | %d | %d | %d (%d) | %s | %s |\n", key.c_str(), r.battles, r.decided,
                r.victories, r.played - r.decided, r.failed, r.stuckUnits, r.stuckBattles,
                clock(r.overrun).c_str(), clock(r.stall).c_str());
  std::printf(
      "\n%zu battles (%d played): %d decided, %d failed; longest overrun past the time limit %s; longest "
      "stretch without progress %s; %d stuck units in %d battles; %.0f s\n",
      cases.size(), all.played, all.decided, all.failed, clock(all.overrun).c_str(), clock(all.stall).c_str(),
      all.stuckUnits, all.stuckBattles, wall);
  std::fflush(stdout);
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  // The battle's process-wide objects are left to the system, as the workers leave
  // theirs: their teardown after the device is gone is no part of the sweep.
  std::_Exit(all.failed ? 1 : 0);
}
