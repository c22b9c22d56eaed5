/*
 * Builds the main menu as a value of ten texts, each paired with the function that carries it out,
 * except that Exit has an empty command.
 */
#pragma once
#include "commands/DirList.h"
#include "commands/DirTree.h"
#include "commands/DriveInfo.h"
#include "commands/Locate.h"
#include "commands/Stamp.h"
#include "commands/ViewFile.h"
#include "commands/VolumeId.h"
#include "shell/MenuTable.h"
#include "transfer/TransferSetup.h"

// Each item's text beside the command it runs, in menu order.
inline MenuTable MainMenuTable() {
  // Each text is padded to 12 characters; a new one needs the same width.
  return {{
      {" Copy       ", Copy},
      {" Move       ", Move},
      {" Dir List   ", DirList},
      {" Dir Tree   ", DirTree},
      {" Stamp      ", Stamp},
      {" Locate     ", Locate},
      {" View File  ", ViewFile},
      {" Drive Info ", DriveInfo},
      {" Volume ID  ", VolumeId},
      {" Exit       ", {}},
  }};
}
