/*
 * Asks for a drive, checks that it is ready, gathers its figures and shows them as a table until a
 * key is pressed. Three queries fill the local variables, and the table is printed only after the
 * last of them has returned. Each query has an error trap of its own, so the trap deals with one
 * query at a time.
 */
#include "commands/DriveInfo.h"

#include <array>
#include <cstdint>
#include <string>

#include "console/KeyReader.h"
#include "drives/DriveServices.h"
#include "console/Pause.h"
#include "selection/DriveLetterPrompt.h"
#include "shell/ErrorTrap.h"
#include "shell/ModeScope.h"
#include "shell/NumberText.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

constexpr int FirstRow = 7, LabelColumn = 22, ValueColumn = 39;
constexpr int LabelForeground = 0, ValueForeground = 14, WorkBackground = 2;

constexpr std::array<const char*, 8> Labels{
    "           Type:", " Total Clusters:", "Sectors/Cluster:", "   Bytes/Sector:",
    "  Free Clusters:", "    Total Bytes:", "     Bytes Used:", "     Bytes Free:",
};

}  // namespace

void DriveInfo(ProgramState& state) {
  Console& console = state.Console;
  AskDriveLetter(state);
  ClearWorkArea(state);

  {
    // The retry offer holds for the ready check alone: the scope ends with this block, before the
    // queries start.
    ModeScope retry(state, {.OfferRetry = true});
    CheckDriveReady(state);
  }

  std::string drive = state.Command.CurrentDrive;
  std::string description;
  int type = 0;
  int totalClusters = 0, sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0;
  std::int64_t totalBytes = 0, freeBytes = 0, usedBytes = 0;
  Trapped(state, [&] { DriveType(state.Dos, drive, description, type); });
  Trapped(state, [&] {
    DiskFigures(state.Dos, drive, totalClusters, sectorsPerCluster, bytesPerSector, freeClusters);
  });
  Trapped(state, [&] { DiskTotals(state.Dos, drive, totalBytes, freeBytes, usedBytes); });

  for (int i = 0; i < static_cast<int>(Labels.size()); ++i) {
    PrintAt(console, FirstRow + i, LabelColumn, LabelForeground, WorkBackground, Labels[i]);
  }
  // The order must follow Labels from its second entry on, since the type is text and printed
  // separately: figures[0] belongs to Labels[1] on row 8, figures[6] to Labels[7] on row 14. Used
  // comes before free here, the reverse of the DiskTotals arguments.
  const std::array<long long, 7> figures{totalClusters, sectorsPerCluster, bytesPerSector,
                                         freeClusters,  totalBytes,        usedBytes,
                                         freeBytes};
  PrintAt(console, FirstRow, ValueColumn, ValueForeground, WorkBackground, description);
  for (int i = 0; i < static_cast<int>(figures.size()); ++i) {
    PrintAt(console, FirstRow + 1 + i, ValueColumn, ValueForeground, WorkBackground,
            NumberText(figures[i]));
  }

  ShowStatus(state, "Press any key when ready ...");
  ReadKeyCode(console);
  ClearWorkArea(state);
}
