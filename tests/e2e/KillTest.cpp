// The kill test: the real program is killed with SIGKILL at random moments of
// a Copy or a Move from a host folder onto a FAT image, onto a set of 360K
// diskette images and onto a host folder. After every kill nothing may be
// lost or wrong: every Move source is still there or whole on the target,
// every file under its final name and full size holds the right bytes, no
// file on any target is shorter than its source under its final name (an
// image's entry is written only once its file is whole), and fsck.fat
// finds on an image at most what a kill inside one commit leaves (lost
// clusters, FAT copies not yet equal), which `fsck.fat -a` repairs without
// changing a file. The verify kind moves onto the diskettes with their
// read-back and catalogue: every row that a KORVANE.CAT on a diskette or at
// home calls verified is on its diskette with its size and sum, the
// source's. The resume kind kills such a Move, starts it again and answers
// Y to "Continue the backup stopped on diskette n?", kills the continued run
// too where its seed says so (and continues that), and lets the last run
// finish: then every source is whole on the set and none is left at its
// source, beside the checks of a kill. The branch kind moves a tree of
// folders, the source's root flagged as a branch, onto the diskettes with
// the checks of the verify kind, each file under its folders. The restore
// kind copies such a set (made once, by the program) back into an empty
// folder, the set's root flagged as a branch: the set stays as it was.
//
// A kill's seed fixes the command (odd: Move, even: Copy) and its moment, a
// fraction of an uninterrupted run of that command measured first.
// KORVANE_KILL_RUNS (kills per target kind, default 2), KORVANE_KILL_SEED
// (the first seed, default 1), KORVANE_KILL_JOBS (runs at once, default and
// at most 6), KORVANE_KILL_KINDS (a comma list of image, set, folder,
// verify, resume, branch and restore; default all) and KORVANE_KILL_KEEP=1 (a failing run's files stay in /tmp)
// tune it. By hand: KORVANE_KILL_RUNS=100 ctest --test-dir build -L kill -V
// (or build/tests/e2e/test_kill), which prints the figures of each kind.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "E2eFixture.h"
#include "CatalogueCheck.h"
#include "VtermHarness.h"
#include "drive/DosName.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto Patience = 30s;  // sanitizer builds start slowly, the more so six at once
constexpr auto LongestTransfer = 600s;
constexpr int MostJobs = 6;

int Setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return std::max(1, std::atoi(value));
}

enum class Mode { Copy, Move };
const char* NameOf(Mode mode) { return mode == Mode::Copy ? "Copy" : "Move"; }
Mode ModeOf(std::uint32_t seed) { return seed % 2 == 1 ? Mode::Move : Mode::Copy; }
// Where in the uninterrupted run the kill falls, in [0, 1): the first kill,
// or (later > 0) the kill of a continued run, where one falls.
double FractionOf(std::uint32_t seed, int later = 0) {
  std::mt19937 random(seed);
  random.discard(static_cast<unsigned long long>(later));
  return static_cast<double>(random()) / 4294967296.0;
}
// Whether a continued run is killed as well: one seed in two.
bool KilledAgain(std::uint32_t seed) { return FractionOf(seed, 1) < 0.5; }

enum class Target { Image, Set, Folder };
struct Kind {
  Target target;
  const char* name;
  char letter;
  bool catalogued = false;  // Move only, its catalogues checked
  bool continued = false;   // killed, then continued to its end
  bool branch = false;      // a tree of folders, the root flagged as a branch
  bool restore = false;     // Copy only, off a set of diskettes into the folder
};
const Kind Kinds[] = {{Target::Image, "image", 'X'},
                      {Target::Set, "set", 'A'},
                      {Target::Folder, "folder", 'D'},
                      {Target::Set, "verify", 'A', true},
                      {Target::Set, "resume", 'A', true, true},
                      {Target::Set, "branch", 'A', true, false, true},
                      {Target::Folder, "restore", 'D', false, false, true, true}};

Mode ModeOf(const Kind& kind, std::uint32_t seed) {
  if (kind.restore) return Mode::Copy;
  return kind.catalogued ? Mode::Move : ModeOf(seed);
}
// The commands a kind is run with.
bool RunsAs(const Kind& kind, Mode mode) {
  if (kind.restore) return mode == Mode::Copy;
  return !kind.catalogued || mode == Mode::Move;
}

// The source folder: mixed sizes, each file's bytes its own, the same in
// every run. A set of 360K diskettes gets fewer files, none too big for a
// diskette and never more than a root directory holds on one.
using Tree = std::map<std::string, std::string>;
Tree MakeSources(int count) {
  Tree files;
  std::mt19937 random(20261224);
  const char* extensions[] = {"DAT", "TXT", "BIN"};
  for (int n = 1; n <= count; ++n) {
    const std::uint32_t sizeClass = random() % 10;
    const std::size_t size = sizeClass < 6   ? 1 + random() % 8000
                             : sizeClass < 9 ? 10000 + random() % 50000
                                             : 100000 + random() % 150000;
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(random());
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.%s", n, extensions[n % 3]);
    files[name] = std::move(content);
  }
  return files;
}

// The same files in the root and in folders two deep: "SUB1/DEEP/F004.BIN".
Tree InFolders(const Tree& files) {
  const char* folders[] = {"", "SUB1/", "SUB2/", "SUB1/DEEP/"};
  Tree tree;
  std::size_t n = 0;
  for (const auto& [name, content] : files) tree[folders[n++ % 4] + name] = content;
  return tree;
}

const Tree& SourcesOf(const Kind& kind) {
  static const Tree few = MakeSources(120), many = MakeSources(300), tree = InFolders(few);
  if (kind.branch) return tree;
  return kind.target == Target::Set ? few : many;
}

std::string ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Exit status of a shell command, its stdout and stderr in `output`.
int Run(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What fsck.fat -n says of an image, sorted into the kinds a kill inside
// one commit may leave and everything else.
struct Residue {
  bool lostClusters = false;
  bool fatsDiffer = false;
  std::vector<std::string> other;
  bool Any() const { return lostClusters || fatsDiffer || !other.empty(); }
};

Residue FsckResidue(const fs::path& image) {
  std::string output;
  const int status = Run("fsck.fat -n " + Quoted(image), output);
  Residue residue;
  if (status == 0) return residue;
  static const std::regex summary(R"(^.*: \d+ files, \d+/\d+ clusters$)");
  static const std::regex lost(R"(^Reclaimed \d+ unused clusters? \(\d+ bytes\)\.$)");
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line == "Leaving filesystem unchanged." ||
        line == "  Using first FAT." || std::regex_match(line, summary)) {
      continue;
    }
    if (line == "FATs differ but appear to be intact.") {
      residue.fatsDiffer = true;
    } else if (std::regex_match(line, lost)) {
      residue.lostClusters = true;
    } else {
      residue.other.push_back(line);
    }
  }
  if (!residue.Any()) residue.other.push_back("exit status " + std::to_string(status) + " with nothing named");
  return residue;
}

// What fsck.fat -a makes of lost clusters: new files of its own.
bool Salvaged(const std::string& name) {
  static const std::regex salvaged(R"(FSCK\d{4}\.REC)");
  return std::regex_match(name, salvaged);
}

// The figures of one kill, or of many.
struct Figures {
  int kills = 0, landed = 0, lost = 0, damaged = 0, truncated = 0, leftovers = 0;
  int residueImages = 0, lostClusters = 0, fatsDiffer = 0, otherResidue = 0;
  int stillUnclean = 0, changedByRepair = 0, unrepaired = 0;
  int continued = 0, killedContinued = 0;  // runs that asked to continue, and of them killed
  CatalogueFigures catalogue;

  void Add(const Figures& f) {
    catalogue.Add(f.catalogue);
    kills += f.kills, landed += f.landed, lost += f.lost, damaged += f.damaged, truncated += f.truncated;
    leftovers += f.leftovers, residueImages += f.residueImages, lostClusters += f.lostClusters;
    fatsDiffer += f.fatsDiffer, otherResidue += f.otherResidue, stillUnclean += f.stillUnclean;
    changedByRepair += f.changedByRepair, unrepaired += f.unrepaired;
    continued += f.continued, killedContinued += f.killedContinued;
  }
};

// The set the restore kind copies back (its images and the catalogue kept
// beside its log), made once.
const fs::path& SetToRestore();

// One run's drives in a fresh directory: the sources on C:, the home folder
// H: (which gets the error log) and the target.
class RunFolder {
 public:
  explicit RunFolder(const Kind& kind) : kind_(kind), sources_(SourcesOf(kind)) {
    char pattern[] = "/tmp/korvane-kill-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    for (const char* sub : {"c", "h"}) fs::create_directories(dir_ / sub);
    for (const auto& [name, content] : sources_) {
      fs::create_directories((dir_ / "c" / name).parent_path());
      std::ofstream(dir_ / "c" / name, std::ios::binary) << content;
    }
    switch (kind_.target) {
      case Target::Image: MakeImage(dir_ / "x.img", 32768, ""); break;  // FAT16, a fixed disk
      case Target::Set: fs::create_directories(dir_ / "a"); break;
      case Target::Folder: fs::create_directories(dir_ / "d"); break;
    }
    if (kind_.restore) {
      fs::copy(SetToRestore(), dir_ / "s", fs::copy_options::recursive);
      fs::copy_file(dir_ / "s" / "KORVANE.CAT", dir_ / "h" / "KORVANE.CAT");
      fs::remove(dir_ / "s" / "KORVANE.CAT");
    }
  }
  ~RunFolder() {
    if (!keep_) fs::remove_all(dir_);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  void Keep() { keep_ = true; }
  bool Catalogued() const { return kind_.catalogued; }
  const Tree& Sources() const { return sources_; }
  const fs::path& Dir() const { return dir_; }
  fs::path ErrorsPath() const { return dir_ / "stderr.txt"; }

  std::vector<std::string> Args() const {
    std::string target = std::string(1, kind_.letter) + ":=";
    switch (kind_.target) {
      case Target::Image: target += (dir_ / "x.img").string(); break;
      case Target::Set: target += (dir_ / "a" / "disk##.img").string() + ",format=360K"; break;
      case Target::Folder: target += (dir_ / "d").string(); break;
    }
    std::vector<std::string> args = {"NOSOUND", "-d", "H:=" + (dir_ / "h").string(), "-d", "C:=" + (dir_ / "c").string(),
                                     "-d", target};
    if (kind_.restore) args.insert(args.end(), {"-d", "S:=" + (dir_ / "s" / "disk##.img").string()});
    return args;
  }

  // A restore never writes to the set it reads.
  void CheckSetUnchanged(std::vector<std::string>& faults) const {
    if (!kind_.restore) return;
    for (const auto& entry : fs::directory_iterator(SetToRestore())) {
      const fs::path here = dir_ / "s" / entry.path().filename();
      if (entry.path().filename() != "KORVANE.CAT" && ReadHostFile(here) != ReadHostFile(entry.path()))
        faults.push_back(here.filename().string() + " of the set restored from was changed");
    }
  }

  // The target's media: each image, or the folder, with the files on it.
  struct Medium {
    std::string name;
    fs::path image;  // empty for the folder
    std::map<std::string, ImageFile> files;
  };
  std::vector<Medium> Media(std::vector<std::string>& faults, int& leftovers) const {
    std::vector<Medium> media;
    if (kind_.target == Target::Folder) {
      Medium folder{"the target folder", {}, {}};
      for (const auto& entry : fs::recursive_directory_iterator(dir_ / "d")) {
        if (entry.is_directory()) continue;
        const std::string name = UpperAscii(fs::relative(entry.path(), dir_ / "d").string());
        if (sources_.count(name) == 0) ++leftovers;
        if (!entry.is_regular_file()) continue;
        ImageFile& file = folder.files[name];
        file.content = ReadHostFile(entry.path());
        file.size = file.content.size();
      }
      media.push_back(std::move(folder));
      return media;
    }
    std::vector<fs::path> images;
    if (kind_.target == Target::Image) {
      images.push_back(dir_ / "x.img");
    } else {
      static const std::regex member(R"(disk\d\d\.img)");
      for (const auto& entry : fs::directory_iterator(dir_ / "a")) {
        if (std::regex_match(entry.path().filename().string(), member)) {
          images.push_back(entry.path());
        } else {
          ++leftovers;
        }
      }
      std::sort(images.begin(), images.end());
    }
    for (const fs::path& image : images) {
      Medium medium{image.filename().string(), image, {}};
      if (!ReadImageTree(image, medium.files)) faults.push_back("mtools cannot list " + medium.name);
      media.push_back(std::move(medium));
    }
    return media;
  }

  std::optional<std::string> SourceNow(const std::string& name) const {
    const fs::path path = dir_ / "c" / name;
    if (!fs::exists(path)) return std::nullopt;
    return ReadHostFile(path);
  }

 private:
  const Kind& kind_;
  const Tree& sources_;
  fs::path dir_;
  bool keep_ = false;
};

std::string Status(const VtermHarness& h) { return h.Text(23, 16, 59); }

// Back at the menu: the status line and the target line blank.
bool AtMenu(const VtermHarness& h) {
  const auto blank = [](const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; };
  return blank(Status(h)) && blank(h.Text(19, 16, 59));
}

bool AsksForDiskette(const std::string& status) { return status.find("is full. Insert diskette") != std::string::npos; }

// Answers the dialogue up to "Ok to begin? [y/n]" and says yes; false when
// a prompt did not come.
bool Begin(VtermHarness& h, const Kind& kind, Mode mode) {
  struct Step {
    int row, col;
    std::string prompt, keys;
  };
  std::vector<Step> steps = {{7, 8, " Copy       ", mode == Mode::Copy ? "\r" : "\x1b[B\r"},
                             {23, 16, "Use substitution list [y/n]?", "n"},
                             {9, 22, "Please select drive letter or [Q]uit>", kind.restore ? "s" : "c"},
                             {23, 16, "Enter file specification:", "*.*\r"},
                             {23, 16, "Exclude files with:", "\r"},
                             {23, 16, "Target Drive:", std::string(1, kind.letter)},
                             {23, 16, "Target directory (RETURN if Root)", "\r"}};
  if (kind.target == Target::Set) steps.push_back({23, 16, "Calculate number of diskettes for copy? [y/n]", "n"});
  steps.push_back({23, 16, "Ok to begin? [y/n]", "y"});
  for (const Step& step : steps) {
    const auto shown = [&] { return h.Text(step.row, step.col, static_cast<int>(step.prompt.size())) == step.prompt; };
    if (!h.WaitFor(shown, Patience)) return false;
    h.Send(step.keys);
    // A source of folders is picked from its tree: its root as a branch.
    if (kind.branch && step.prompt.starts_with("Please select drive") && !FlagBranch(h, "\\", Patience)) return false;
  }
  return true;
}

// How far the transfer got.
struct Progress {
  std::optional<Clock::time_point> begun;  // the first progress line
  std::optional<Clock::time_point> ended;  // back at the menu after that
};

// Follows the transfer, answering each diskette prompt with a key, until it
// is back at the menu or `stopAfter` has passed since its first progress
// line. (The yes that starts it waits behind the question's beep.)
void Follow(VtermHarness& h, std::chrono::milliseconds stopAfter, Progress& progress) {
  const auto giveUp = Clock::now() + LongestTransfer;
  const auto deadline = [&] { return progress.begun ? std::min(*progress.begun + stopAfter, giveUp) : giveUp; };
  std::string answered;
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline()) return;
    const auto look = [&] {
      const std::string status = Status(h);
      if (!progress.begun && (status.find("in progress.") != std::string::npos || AsksForDiskette(status))) {
        progress.begun = Clock::now();
        return true;  // the deadline has moved
      }
      return (progress.begun && AtMenu(h)) || (AsksForDiskette(status) && status != answered) ||
             Clock::now() >= deadline();
    };
    if (!h.WaitFor(look, std::chrono::ceil<std::chrono::milliseconds>(deadline() - now)) && h.WaitExit(0ms)) return;
    if (progress.begun && AtMenu(h)) {
      progress.ended = Clock::now();
      return;
    }
    const std::string status = Status(h);
    if (AsksForDiskette(status) && status != answered) {
      h.Send(" ");
      answered = status;
    }
  }
}

struct RunResult {
  const Kind* kind = nullptr;
  std::uint32_t seed = 0;  // 0 for an uninterrupted run
  Mode mode = Mode::Copy;
  double fraction = 0;
  long delayMs = 0, fullMs = 0;
  long killedAgainMs = -1;  // the continued run's kill, where there was one
  Figures figures;
  std::vector<std::string> faults;
  std::vector<std::string> residues;  // each image's, as fsck.fat -n names it
  std::string screen;
  fs::path kept;
};

// Everything the test checks on the drives once the program is gone.
// whole: the run went to its end (after kills where killed: the residue of
// a kill inside a commit may stay).
void Inspect(const RunFolder& run, Mode mode, bool whole, RunResult& result, bool killed = false) {
  Figures& f = result.figures;
  std::vector<std::string>& faults = result.faults;
  const std::vector<RunFolder::Medium> media = run.Media(faults, f.leftovers);
  run.CheckSetUnchanged(faults);
  if (whole && f.leftovers > 0) faults.push_back(std::to_string(f.leftovers) + " temporary files left on the target");

  // Files under their final names: whole ones right, none cut short.
  for (const RunFolder::Medium& medium : media) {
    for (const auto& [name, file] : medium.files) {
      const auto source = run.Sources().find(name);
      if (source == run.Sources().end()) continue;
      const std::size_t size = source->second.size();
      if (file.size > size || (file.size == size && file.content != source->second)) {
        ++f.damaged;
        faults.push_back(name + " on " + medium.name + " is damaged: " + std::to_string(file.size) + " bytes" +
                         (file.size == size ? " (its full size), not its source's bytes"
                                            : ", more than the " + std::to_string(size) + " of its source"));
      } else if (file.size < size) {
        ++f.truncated;
        faults.push_back(name + " on " + medium.name + " is truncated: " + std::to_string(file.size) + " of " +
                         std::to_string(size) + " bytes");
      }
    }
  }

  // Every source where it was, or (Move) whole on the target; an
  // uninterrupted run has them all on the target, a Move none at the source.
  for (const auto& [name, content] : run.Sources()) {
    const bool atSource = run.SourceNow(name) == content;
    bool onTarget = false;
    for (const RunFolder::Medium& medium : media) {
      const auto file = medium.files.find(name);
      onTarget = onTarget || (file != medium.files.end() && file->second.size == content.size() &&
                              file->second.content == content);
    }
    const bool kept = mode == Mode::Copy ? atSource : atSource || onTarget;
    if (!kept) {
      ++f.lost;
      faults.push_back("source " + name + " (" + std::to_string(content.size()) + " bytes) lost: " +
                       (run.SourceNow(name) ? "changed at its source" : "gone from its source") +
                       (mode == Mode::Move ? " and not whole on the target" : ""));
    }
    if (whole && !onTarget) faults.push_back("after an uninterrupted run " + name + " is not whole on the target");
    if (whole && mode == Mode::Move && run.SourceNow(name)) {
      faults.push_back("after an uninterrupted Move " + name + " is still at its source");
    }
  }

  if (run.Catalogued()) {
    const DisketteFiles diskette = [&](int number) -> const std::map<std::string, ImageFile>* {
      char name[16];
      std::snprintf(name, sizeof name, "disk%02d.img", number);
      for (const RunFolder::Medium& medium : media)
        if (medium.name == name) return &medium.files;
      return nullptr;
    };
    for (const RunFolder::Medium& medium : media) {
      const auto catalogue = medium.files.find("KORVANE.CAT");
      if (catalogue != medium.files.end())
        CheckCatalogue("KORVANE.CAT on " + medium.name, catalogue->second.content, diskette, run.Sources(),
                       f.catalogue, faults);
    }
    const fs::path home = run.Dir() / "h" / "KORVANE.CAT";
    if (fs::exists(home)) {
      CheckCatalogue("the home KORVANE.CAT", ReadHostFile(home), diskette, run.Sources(), f.catalogue, faults);
    } else if (whole) {
      faults.push_back("after an uninterrupted run there is no KORVANE.CAT at home");
    }
    if (whole && f.catalogue.verifiedRows == 0) faults.push_back("after an uninterrupted run no row is verified");
  }

  // Images: at most a commit's residue, repaired without changing a file.
  for (const RunFolder::Medium& medium : media) {
    if (medium.image.empty()) continue;
    const Residue residue = FsckResidue(medium.image);
    if (!residue.Any()) continue;
    ++f.residueImages;
    f.lostClusters += residue.lostClusters;
    f.fatsDiffer += residue.fatsDiffer;
    std::string named = residue.lostClusters ? " lost clusters;" : "";
    if (residue.fatsDiffer) named += " FATs differ;";
    if (!residue.other.empty()) {
      ++f.otherResidue;
      for (const std::string& line : residue.other) named += " \"" + line + "\";";
    }
    if ((whole && !killed) || !residue.other.empty()) faults.push_back("fsck.fat -n on " + medium.name + ":" + named);
    result.residues.push_back(medium.name + ":" + named);

    const fs::path copy = run.Dir() / ("repaired-" + medium.name);
    fs::copy_file(medium.image, copy, fs::copy_options::overwrite_existing);
    std::string output;
    Run("fsck.fat -a " + Quoted(copy), output);
    bool unclean = !ImageIsClean(copy), changed = false;
    std::map<std::string, ImageFile> after;
    if (!ReadImageTree(copy, after)) {
      changed = true;
      faults.push_back("mtools cannot list " + medium.name + " after fsck.fat -a");
    }
    for (const auto& [name, file] : after) {
      const auto before = medium.files.find(name);
      if (before == medium.files.end() && Salvaged(name)) continue;
      if (before == medium.files.end() || before->second.listing != file.listing ||
          before->second.content != file.content) {
        changed = true;
        faults.push_back("fsck.fat -a on " + medium.name + " changed " + name + ": " + file.listing);
      }
    }
    for (const auto& [name, file] : medium.files) {
      if (after.count(name) == 0) {
        changed = true;
        faults.push_back("fsck.fat -a on " + medium.name + " removed " + name + ": " + file.listing);
      }
    }
    if (unclean) faults.push_back("fsck.fat -n still finds faults in " + medium.name + " after fsck.fat -a");
    f.stillUnclean += unclean;
    f.changedByRepair += changed;
    f.unrepaired += unclean || changed;
    fs::remove(copy);
  }
}

VtermHarness::Options OptionsFor(const RunFolder& run) {
  VtermHarness::Options options;
  options.args = run.Args();
  options.workingDirectory = (run.Dir() / "h").string();
  options.stderrPath = run.ErrorsPath().string();
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0"}};
  return options;
}

void Finish(RunFolder& run, RunResult& result) {
  const std::string errors = ReadHostFile(run.ErrorsPath());
  if (!errors.empty()) result.faults.push_back("stderr: " + errors.substr(0, 4000));
  if (!result.faults.empty() && std::getenv("KORVANE_KILL_KEEP") != nullptr) {
    run.Keep();
    result.kept = run.Dir();
  }
}

// A run to its end: how long the transfer takes, and that it does it all.
RunResult Uninterrupted(const Kind& kind, Mode mode) {
  RunResult result;
  result.kind = &kind;
  result.mode = mode;
  RunFolder run(kind);
  {
    VtermHarness h(KORVANE_BINARY, OptionsFor(run));
    const bool begun = Begin(h, kind, mode);
    Progress progress;
    if (begun) Follow(h, std::chrono::duration_cast<std::chrono::milliseconds>(LongestTransfer), progress);
    if (progress.ended) {
      result.fullMs = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(*progress.ended - *progress.begun).count());
    }
    if (!progress.ended) {
      result.faults.push_back(begun ? "the transfer did not come back to the menu" : "a prompt did not come");
      result.screen = h.Dump();
    } else {
      h.Send("\x1b");
      const std::optional<int> status = h.WaitExit(Patience);
      if (status != 0) result.faults.push_back("exit status " + (status ? std::to_string(*status) : "none"));
    }
  }
  Inspect(run, mode, true, result);
  Finish(run, result);
  return result;
}

// The branch kind's tree copied by the program onto 360K diskettes, as a user
// backs it up.
const fs::path& SetToRestore() {
  static const Kind backup{Target::Set, "backup", 'A', false, false, true};
  struct Made {
    fs::path dir;
    Made() {
      char pattern[] = "/tmp/korvane-kill-set-XXXXXX";
      if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
      dir = pattern;
      RunFolder run(backup);
      {
        VtermHarness h(KORVANE_BINARY, OptionsFor(run));
        Progress progress;
        if (Begin(h, backup, Mode::Copy)) Follow(h, LongestTransfer, progress);
        if (!progress.ended) throw std::runtime_error("the backup to restore did not finish:\n" + h.Dump());
        h.Send("\x1b");
        h.WaitExit(Patience);
      }
      for (const auto& entry : fs::directory_iterator(run.Dir() / "a"))
        fs::copy_file(entry.path(), dir / entry.path().filename());
      fs::copy_file(run.Dir() / "h" / "KORVANE.CAT", dir / "KORVANE.CAT");
    }
    ~Made() { fs::remove_all(dir); }
  };
  static const Made made;
  return made.dir;
}

// One start of the program on the run's drives: the dialogue, Y where it
// asks to continue a stopped backup, the transfer followed for delayMs from
// its first progress line and then killed, or (delayMs < 0) to its end and
// out through Esc. Faults go into the result; "finished" where it came back
// to the menu.
struct Session {
  bool begun = false, asked = false, killed = false, finished = false;
};
Session RunSession(RunFolder& run, const Kind& kind, Mode mode, long delayMs, RunResult& result) {
  Session session;
  VtermHarness h(KORVANE_BINARY, OptionsFor(run));
  if (!Begin(h, kind, mode)) {
    result.faults.push_back("a prompt did not come");
    result.screen = h.Dump();
    return session;
  }
  session.begun = true;
  if (kind.continued) {
    const auto next = [&] {
      const std::string status = Status(h);
      return status.starts_with("Continue the backup stopped on diskette ") ||
             status.find("in progress.") != std::string::npos || AsksForDiskette(status);
    };
    if (!h.WaitFor(next, Patience)) {
      result.faults.push_back("neither the question to continue nor the transfer came");
      result.screen = h.Dump();
      return session;
    }
    session.asked = Status(h).starts_with("Continue the backup stopped on diskette ");
    if (session.asked) h.Send("y");
  }
  Progress progress;
  const auto toEnd = std::chrono::duration_cast<std::chrono::milliseconds>(LongestTransfer);
  Follow(h, delayMs < 0 ? toEnd : std::chrono::milliseconds(delayMs), progress);
  if (delayMs >= 0 && !(kind.continued && progress.ended)) {
    kill(h.Pid(), SIGKILL);
    session.killed = true;
    result.figures.landed += progress.begun && !progress.ended;
    const std::optional<int> status = h.WaitExit(Patience);
    if (status != 128 + SIGKILL) {
      result.faults.push_back("ended by itself before the kill, exit status " +
                              (status ? std::to_string(*status) : "none"));
      result.screen = h.Dump();
    }
    return session;
  }
  if (!progress.ended) {
    result.faults.push_back("the continued transfer did not come back to the menu");
    result.screen = h.Dump();
    return session;
  }
  session.finished = true;
  h.Send("\x1b");
  const std::optional<int> status = h.WaitExit(Patience);
  if (status != 0) result.faults.push_back("exit status " + (status ? std::to_string(*status) : "none"));
  return session;
}

RunResult Killed(const Kind& kind, std::uint32_t seed, long fullMs) {
  RunResult result;
  result.kind = &kind;
  result.seed = seed;
  result.mode = ModeOf(kind, seed);
  result.fraction = FractionOf(seed);
  result.fullMs = fullMs;
  result.delayMs = static_cast<long>(result.fraction * static_cast<double>(fullMs));
  result.figures.kills = 1;
  RunFolder run(kind);
  Session first = RunSession(run, kind, result.mode, result.delayMs, result);
  if (!kind.continued || !first.killed) {
    Inspect(run, result.mode, false, result);
    Finish(run, result);
    return result;
  }
  // Continued: killed once more where the seed says so (within what is
  // left of the run), and then to its end. Once diskette 1 carries the
  // run's catalogue (its first prompt passed), each start asks to continue.
  const auto mustAsk = [&] {
    std::map<std::string, ImageFile> files;
    const fs::path first = run.Dir() / "a" / "disk01.img";
    if (!fs::exists(first) || !ReadImageRoot(first, files)) return false;
    const auto catalogue = files.find("KORVANE.CAT");
    return catalogue != files.end() && catalogue->second.size > 0;
  };
  const auto asked = [&](const Session& session, bool wanted) {
    result.figures.continued += session.asked;
    if (wanted && session.begun && !session.asked)
      result.faults.push_back("diskette 1 carries the stopped run's catalogue, and continuing it was not asked");
  };
  Session last;
  if (KilledAgain(seed)) {
    const double left = 1.0 - result.fraction;
    const long againMs = static_cast<long>(FractionOf(seed, 2) * left * static_cast<double>(fullMs));
    const bool wanted = mustAsk();
    last = RunSession(run, kind, result.mode, againMs, result);
    asked(last, wanted);
    if (last.killed) {
      ++result.figures.kills;
      result.figures.killedContinued += last.asked;
      result.killedAgainMs = againMs;
    }
  }
  if (result.faults.empty() && !last.finished) {
    const bool wanted = mustAsk();
    last = RunSession(run, kind, result.mode, -1, result);
    asked(last, wanted);
  }
  Inspect(run, result.mode, last.finished, result, true);
  if (!last.finished && result.faults.empty()) result.faults.push_back("the continued run did not finish");
  Finish(run, result);
  return result;
}

// Runs the jobs, `jobs` at once, in the order given; results in that order.
std::vector<RunResult> InParallel(const std::vector<std::function<RunResult()>>& work, int jobs) {
  std::vector<RunResult> results(work.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int j = 0; j < std::min<int>(jobs, static_cast<int>(work.size())); ++j) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < work.size(); i = next++) results[i] = work[i]();
    });
  }
  for (std::thread& worker : workers) worker.join();
  return results;
}

std::string Describe(const RunResult& r) {
  std::ostringstream out;
  out << r.kind->name << " " << NameOf(r.mode);
  if (r.seed == 0) {
    out << ", uninterrupted (" << r.fullMs << " ms)";
  } else {
    out << ", seed " << r.seed << " (KORVANE_KILL_KINDS=" << r.kind->name << " KORVANE_KILL_SEED=" << r.seed
        << " KORVANE_KILL_RUNS=1): killed " << r.delayMs << " ms into a " << r.fullMs << " ms transfer (fraction "
        << r.fraction << ")" << (r.figures.landed ? "" : ", not during the transfer");
    if (r.killedAgainMs >= 0) out << ", continued and killed again " << r.killedAgainMs << " ms in";
    if (r.kind->continued) out << ", continued " << r.figures.continued << " times";
  }
  out << ":\n";
  for (const std::string& fault : r.faults) out << "  " << fault << "\n";
  if (!r.kept.empty()) out << "  files kept in " << r.kept.string() << "\n";
  if (!r.screen.empty()) out << "screen:\n" << r.screen;
  return out.str();
}

std::vector<const Kind*> ChosenKinds() {
  const char* chosen = std::getenv("KORVANE_KILL_KINDS");
  std::vector<const Kind*> kinds;
  for (const Kind& kind : Kinds) {
    const std::string list = "," + std::string(chosen == nullptr ? "" : chosen) + ",";
    if (list == ",," || list.find(std::string(",") + kind.name + ",") != std::string::npos) kinds.push_back(&kind);
  }
  return kinds;
}

TEST(KillTest, SigkillDuringCopyAndMoveLosesAndDamagesNothing) {
  const int runs = Setting("KORVANE_KILL_RUNS", 2);
  const auto firstSeed = static_cast<std::uint32_t>(Setting("KORVANE_KILL_SEED", 1));
  const int jobs = std::min(Setting("KORVANE_KILL_JOBS", MostJobs), MostJobs);
  const std::vector<const Kind*> kinds = ChosenKinds();
  ASSERT_FALSE(kinds.empty()) << "KORVANE_KILL_KINDS names none of image, set, folder, verify";
  const auto started = Clock::now();

  // How long each transfer takes when nothing stops it, the median of three
  // in a longer run: the kills fall within.
  const int measures = runs >= 10 ? 3 : 1;
  std::vector<std::function<RunResult()>> measuring;
  for (int i = 0; i < measures; ++i) {
    for (const Kind* kind : kinds) {
      for (Mode mode : {Mode::Copy, Mode::Move})
        if (RunsAs(*kind, mode)) measuring.push_back([=] { return Uninterrupted(*kind, mode); });
    }
  }
  std::map<std::pair<const Kind*, Mode>, std::vector<long>> durations;
  for (const RunResult& r : InParallel(measuring, jobs)) {
    durations[{r.kind, r.mode}].push_back(r.fullMs);
    if (!r.faults.empty()) ADD_FAILURE() << Describe(r);
  }
  std::map<std::pair<const Kind*, Mode>, long> fullMs;
  for (auto& [which, ms] : durations) {
    std::sort(ms.begin(), ms.end());
    fullMs[which] = ms[ms.size() / 2];
  }

  std::vector<std::function<RunResult()>> killing;
  for (int i = 0; i < runs; ++i) {
    for (const Kind* kind : kinds) {
      const std::uint32_t seed = firstSeed + static_cast<std::uint32_t>(i);
      const long ms = fullMs[{kind, ModeOf(*kind, seed)}];
      killing.push_back([=] { return Killed(*kind, seed, ms); });
    }
  }
  const std::vector<RunResult> killed = InParallel(killing, jobs);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();

  for (const Kind* kind : kinds) {
    Figures all;
    for (const RunResult& r : killed) {
      if (r.kind != kind) continue;
      all.Add(r.figures);
      if (!r.faults.empty()) ADD_FAILURE() << Describe(r);
    }
    std::cout << "[ kill     ] " << kind->name << ": uninterrupted ";
    if (RunsAs(*kind, Mode::Copy)) std::cout << "Copy " << fullMs[{kind, Mode::Copy}] << " ms" << (RunsAs(*kind, Mode::Move) ? ", " : "; ");
    if (RunsAs(*kind, Mode::Move)) std::cout << "Move " << fullMs[{kind, Mode::Move}] << " ms; ";
    std::cout << all.kills << " kills (seeds " << firstSeed
              << ".." << firstSeed + static_cast<std::uint32_t>(runs) - 1 << "), " << all.landed
              << " during the transfer; sources lost " << all.lost << "; damaged committed files " << all.damaged
              << "; truncated final-name files " << all.truncated;
    if (kind->target != Target::Folder) {
      std::cout << "; images with fsck residue " << all.residueImages << " (lost clusters " << all.lostClusters
                << ", FATs differ " << all.fatsDiffer << ", other " << all.otherResidue
                << "); images fsck -a did not repair cleanly " << all.unrepaired << " (still unclean "
                << all.stillUnclean << ", a file changed " << all.changedByRepair << ")";
    }
    if (kind->catalogued) {
      std::cout << "; catalogues read " << all.catalogue.catalogues << " (not whole " << all.catalogue.unreadable
                << "), rows called verified " << all.catalogue.verifiedRows << ", of them not whole on their diskette "
                << all.catalogue.wrongRows;
    }
    if (kind->continued) {
      std::cout << "; runs that asked to continue and were continued " << all.continued << " (of them killed again "
                << all.killedContinued << ")";
    }
    std::cout << "; temporary files left " << all.leftovers << "\n";
    for (const RunResult& r : killed) {
      if (r.kind != kind || r.residues.empty()) continue;
      std::cout << "[ kill     ] " << kind->name << " seed " << r.seed << " (" << NameOf(r.mode) << ", killed "
                << r.delayMs << " ms in) left fsck residue:";
      for (const std::string& residue : r.residues) std::cout << " " << residue;
      std::cout << "\n";
    }
  }
  std::cout << "[ kill     ] " << killed.size() << " kills in " << seconds << " s with " << jobs << " at once\n";
}

}  // namespace
