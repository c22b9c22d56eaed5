#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "transfer/Catalogue.h"
#include "transfer/RunProgress.h"

enum class TransferKind { Copy, Move };

// The answers of the Copy/Move dialogue.
struct TransferSettings {
  TransferKind TransferMode = TransferKind::Copy;
  char TargetLetter = 0;
  std::string TargetDirectory;
  std::string TargetPath;
  bool DisketteTarget = false;
  bool EstimateWanted = false;
};

// A file written onto the medium in the target drive and not yet read back.
struct WrittenFile {
  std::string source, target;  // as the log names them
  std::string sum;             // SHA-256 of the bytes the copy read
  std::size_t row = 0;         // in the FileTable
  std::optional<std::size_t> catalogueRow;
  bool deleteSource = true;  // by a Move, once read back right (not a part of a file)
};

// One Copy or Move from its dialogue to its last file: what it was asked to
// do and how far it has come. It lives as long as the command and no longer,
// so nothing of one run reaches the next.
struct TransferRun {
  TransferSettings Transfer;
  int DisketteNumber = 0;  // the diskette in the target drive, counted from 1
  int AttemptCount = 0;    // files begun so far, the one in hand included
  // A branch taken from every diskette of the source's set in turn, from
  // the one in the drive to the last: the diskette being read.
  bool SourceSet = false;
  int SourceDiskette = 0;
  std::vector<std::string> Patterns;  // as typed: each diskette is searched afresh
  // Onto diskettes: every file written so far, and where; on every diskette
  // and beside the log.
  bool Catalogued = false;
  ::Catalogue Catalogue;
  // The bytes of its rows, all of them and those of the diskette in the
  // drive (RecountCatalogue after rows change other than by being added).
  std::size_t CatalogueRowBytes = 0, DisketteRowBytes = 0;
  // Every file is read back from the medium once written.
  bool Verified = false;
  // Files larger than an empty diskette go in parts.
  bool Split = false;
  std::vector<WrittenFile> Written;
  // The run as a whole, in the work area, and its summary at the end.
  RunProgress Progress;
};
