/*
 * Hands the menu its commands as a table indexed by position.
 */
#pragma once
#include "commands/DirList.h"
#include "commands/DirTree.h"
#include "commands/DriveInfo.h"
#include "commands/Locate.h"
#include "commands/Stamp.h"
#include "commands/ViewFile.h"
#include "commands/VolumeId.h"
#include "shell/CommandTable.h"
#include "transfer/TransferSetup.h"

// The commands behind menu items 1..9, in menu order.
inline CommandTable MenuCommands() {
  // Entry 0 is item 1, so a swap here changes what a choice runs.
  return {Copy, Move, DirList, DirTree, Stamp, Locate, ViewFile, DriveInfo, VolumeId};
}
