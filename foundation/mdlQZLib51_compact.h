#pragma once

// Compaction of one closed catalogue file in place.

#include <QString>

#include <functional>

// The steps of a compaction that touch the system. The program uses defaultCompactionSteps();
// tests replace single steps to reach the failure paths.
struct CompactionSteps {
  // Free bytes on the drive (0: unknown, the test is skipped).
  std::function<double(const QString& drive)> freeSpace;
  // Writes the compacted copy of source into the new file target and runs place while nobody
  // else can open source; raises on failure.
  std::function<void(const QString& source, const QString& target, const std::function<void()>& place)> compact;
  // Puts the complete file from in the place of to in one step; raises on failure.
  std::function<void(const QString& from, const QString& to)> replace;
};
CompactionSteps defaultCompactionSteps();

// Compacts the closed database dbPath through a copy named tempName in the same folder, which
// then replaces the original in one atomic rename: the original is never removed before its
// compacted copy is complete. Through a symbolic link the file at the end of the link chain is
// compacted, with the copy beside it, and the link stays. A temporary file that this compaction
// did not make (another one's of the same catalogue) is never removed or moved; a catalogue
// whose drive or share went away meanwhile (its folder no longer on the device it was on) is
// reported unreachable, not lost. Returns "" on success, else the German text to show; never
// raises.
QString CompactDatabaseFile(const QString& dbPath, const QString& tempName);
QString CompactDatabaseFile(const QString& dbPath, const QString& tempName, const CompactionSteps& steps);
