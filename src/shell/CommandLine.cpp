/*
 * Turns the program's arguments into a CommandLine, or throws a StartupError at the first one it
 * cannot take. The arguments are copied into a vector and joined into the tail, then walked once
 * from left to right; a -d value goes through ParseMapping, which splits it into a
 * DriveMappingSpec. A path is checked here only for being present. The help and version texts at
 * the end do not depend on the parse.
 */
#include "shell/CommandLine.h"

#include <set>
#include <vector>

#include "drive/DosName.h"
#include "drive/DriveMappingSpec.h"
#include "drive/StartupError.h"
#include "dos/DriveTable.h"

namespace {

// A command line that cannot be taken, as standard error tells it.
StartupError BadCommandLine(const std::string& why) { return StartupError(StartupFailure::CommandLine, why); }

// "X:=PATH[,OPTION]..." into a mapping.
DriveMappingSpec ParseMapping(const std::string& text) {
  DriveMappingSpec spec;
  // Every message about this mapping starts with its whole text, so the user can tell which -d is
  // meant.
  const std::string where = "-d " + text + ": ";
  // Upper-casing comes before the range test, so "d:=/tmp" and "D:=/tmp" give the same letter and
  // count as the same drive when ParseCommandLine looks for duplicates.
  const char letter = text.empty() ? '\0' : UpperAscii(text.substr(0, 1))[0];
  // The length test has to come first: it keeps text[1] and text[2] in range. "D:=" passes with
  // exactly three characters and is refused further down for its empty path.
  if (text.size() < 3 || letter < 'A' || letter > 'Z' || text[1] != ':' || text[2] != '=') {
    throw BadCommandLine(where + "expected a drive letter, \":=\" and a path, as in -d D:=/media/usb");
  }
  spec.letter = letter;
  // A path holds no comma: the commas part it from its options.
  std::vector<std::string> pieces;
  const std::string rest = text.substr(3);
  // For "/media/usb,removable" the comma is at 10: the first piece is characters 0 to 9, start
  // becomes 11, and the next find gives npos. The count npos - start is then larger than what is
  // left, and substr cuts it at the end of the text. The piece is stored before the exit test, so
  // there is at least one and front() below is valid.
  for (std::size_t start = 0;;) {
    const std::size_t comma = rest.find(',', start);
    pieces.push_back(rest.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  spec.path = pieces.front();
  if (spec.path.empty()) {
    throw BadCommandLine(where + "no path given");
  }
  // Piece 0 is the path, so options start at 1. They are stored as text, in the order typed. A
  // trailing comma makes an empty last piece, which goes through TakenOption like the others.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (!TakenOption(pieces[i])) {
      throw BadCommandLine(where + "unknown option \"" + pieces[i] +
              "\" (removable, label=, readonly, format=, first=, codepage=)");
    }
    spec.options.push_back(pieces[i]);
  }
  return spec;
}

}  // namespace

bool AsksNoSound(std::string_view text) { return UpperAscii(text).find("NOSOUND") != std::string::npos; }

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  std::vector<std::string> args;
  // argv[0] is left out, so neither the tail nor the parse sees the program's own name.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  for (const std::string& arg : args) line.tail += (line.tail.empty() ? "" : " ") + arg;

  bool printerGiven = false;
  std::set<char> letters;
  // An index is used because value() may move i past an argument it has consumed. The order of the
  // branches matters: NOSOUND is looked for last, so a -d mapping whose path holds that word is
  // still taken as a mapping.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The value of an option: what follows it in the same argument, else the next argument.
    const auto value = [&](const std::string& name, std::size_t attached) {
      // attached is where a value inside the same argument would begin. "-dD:=/x" with 2 gives
      // "D:=/x", while "-d" alone goes on to the next argument. "--printer=" has 10 characters,
      // equal to attached and more than the 9 of the name, so it gives an empty value instead of
      // swallowing the next argument.
      if (arg.size() > attached || (attached > name.size() && arg.size() == attached)) return arg.substr(attached);
      // Moving i keeps the value from being parsed again as an option; arg still refers to the
      // option itself. The next argument is taken whatever it looks like, so "-d --help" hands
      // "--help" to ParseMapping.
      if (i + 1 < args.size()) return args[++i];
      throw BadCommandLine(name + " needs a value (see --help)");
    };

    if (arg == "--help") {
      // Sets a flag and parses on, so a bad argument after --help still throws.
      line.help = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "--dos-limits") {
      line.dosLimits = true;
    } else if (arg == "--no-catalogue") {
      line.catalogue = false;
    } else if (arg == "--verify" || arg == "--no-verify") {
      // The last of the two on the line wins. With neither, verify stays without a value, which is
      // distinct from false.
      line.verify = arg == "--verify";
    } else if (arg == "--printer" || arg.rfind("--printer=", 0) == 0) {
      // For the bare "--printer" the offset equals both the argument's and the name's length, 9,
      // so value() goes to the next argument.
      const std::string destination = value("--printer", arg == "--printer" ? arg.size() : 10);
      // A lone "|" announces a command but names none.
      if (destination.empty() || destination == "|") {
        throw BadCommandLine("--printer needs a file or '|command'");
      }
      if (printerGiven) {
        throw BadCommandLine("--printer given twice");
      }
      printerGiven = true;
      line.printer = destination;
    } else if (arg.rfind("-d", 0) == 0 && arg.rfind("--", 0) != 0) {
      DriveMappingSpec spec = ParseMapping(value("-d", 2));
      // insert reports false in second when the letter is already in the set.
      if (!letters.insert(spec.letter).second) {
        throw BadCommandLine("drive " + std::string(1, spec.letter) + ": given twice");
      }
      // The new letter is already counted here, so exactly MaxDrives drives pass and the next one
      // throws.
      if (letters.size() > static_cast<std::size_t>(DriveTable::MaxDrives)) {
        throw BadCommandLine("at most " + std::to_string(DriveTable::MaxDrives) + " drives");
      }
      line.drives.push_back(std::move(spec));
    } else if (AsksNoSound(arg)) {
      // The start-up looks for it in the whole tail.
    } else {
      throw BadCommandLine("unknown argument \"" + arg + "\" (see --help)");
    }
  }
  return line;
}

// The drive count and the options are written out by hand, while the parser uses
// DriveTable::MaxDrives and TakenOption; a change to either has to be repeated here, and for
// options in ParseMapping's message too.
std::string HelpText() {
  return "Usage: korvane [NOSOUND] [-d X:=PATH[,OPTION]...]... [--printer DEST]\n"
         "               [--dos-limits] [--no-catalogue] [--verify | --no-verify]\n"
         "               [--help] [--version]\n"
         "\n"
         "  NOSOUND            no start-up and exit sweeps\n"
         "  -d X:=DIRECTORY    drive X: is a host directory; options:\n"
         "                       removable    a diskette drive (Copy and Move span onto new media)\n"
         "                       label=NAME   its volume label, up to 11 characters\n"
         "  -d X:=IMAGE        drive X: is a FAT12/FAT16 disk image (.img, .ima, .vfd, .dsk or a file);\n"
         "                     disk##.img is a numbered set of diskettes; options:\n"
         "                       readonly     write-locked\n"
         "                       format=SIZE  blank images for missing ones: 360K, 720K, 1.2M, 1.44M, 2.88M\n"
         "                       label=NAME   the label of blank images\n"
         "                       first=N      a set starts at diskette N (F12/Shift-F12 change it)\n"
         "                       codepage=CP  the code page of short names: 850 (default) or 437\n"
         "  --printer FILE     print-outs are appended to FILE\n"
         "  --printer '|CMD'   each print-out is written to the input of CMD (run by /bin/sh)\n"
         "  --dos-limits       the fixed DOS tables: 50 directories with the root, paths\n"
         "                     of 49 characters, 500 files, 500 patterns, 100 source paths\n"
         "  --no-catalogue     no KORVANE.CAT on the diskettes of a Copy or Move\n"
         "  --verify           read every file back after writing it, onto any target\n"
         "  --no-verify        no read-back (it is done onto diskettes without this)\n"
         "  --help             this text\n"
         "  --version          the version\n"
         "\n"
         "Without -d, drive C: is the current directory. At most 15 drives. Without\n"
         "--dos-limits the tables grow with the drive, up to 1000000 directories, files\n"
         "and patterns; a path is as long as the host allows.\n"
         "Copy and Move write their error log korvane.err in the current directory of the\n"
         "drive current at start. Exit status: 0; 1 when the terminal cannot be used;\n"
         "2 for a bad command line; 3 when memory ran out; 128+N when ended by signal N\n"
         "(SIGTERM, SIGHUP, SIGINT, SIGQUIT).\n"
         "In the directory picker of Copy, Move and Stamp, Space flags a directory\n"
         "(> <) and + (main keyboard or keypad) a branch: the directory with every\n"
         "directory below it (+ +); + or Space on it takes the flag off. A Copy or Move\n"
         "takes the matching files of every directory of a branch and keeps its folders\n"
         "below the target directory.\n"
         "A Copy or Move onto diskettes that stopped part-way (a stop, Q at a prompt, a\n"
         "kill) asks, when made again onto the same set, \"Continue the backup stopped on\n"
         "diskette n? [y/n]\": Y writes only what the set does not hold verified, from\n"
         "diskette n on; N starts afresh. The keys and the rest: man korvane.\n";
}

// KORVANE_VERSION must be a macro giving a quoted string: the two literals are joined at compile
// time.
std::string ProgramVersion() { return "v" KORVANE_VERSION; }
