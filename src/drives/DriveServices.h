#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/FileServices.h"

// The current drive, which drives exist, the kind of disk in a drive and its
// cluster and byte figures. A drive text names its drive by its first
// character, either case; where an operation takes the drive text as
// in-and-out, an empty text is first replaced by the current drive ("C:").

// The current drive as letter and colon.
void QueryCurrentDrive(Dos& dos, std::string& drive);

// The drive type 0..6 and its description, chosen by the media byte; any
// other media byte, or a drive that does not exist, leaves both unchanged.
void DriveType(Dos& dos, std::string& drive, std::string& description, int& type);

// Total clusters, sectors per cluster, bytes per sector and free clusters,
// each 0..65535; sectors per cluster -1 (and the others 0) when the drive
// does not exist.
void DiskFigures(Dos& dos, std::string& drive, int& totalClusters, int& sectorsPerCluster,
                 int& bytesPerSector, int& freeClusters);

// Total, free and used bytes, in 64 bits: the products of the disk figures
// where those are exact (a FAT medium), the host file system's own byte
// counts where the figures are capped; used plus free is always total. All 0
// when the drive does not exist.
void DiskTotals(Dos& dos, std::string& drive, std::int64_t& totalBytes, std::int64_t& freeBytes,
                std::int64_t& usedBytes);

// 1 when the drive exists, else 0 (also for an empty text); the current drive stays.
void DriveExists(Dos& dos, std::string_view drive, int& result);

// Appends the letter of every existing drive, A to Z in order.
void ValidDrives(Dos& dos, std::string& list);
