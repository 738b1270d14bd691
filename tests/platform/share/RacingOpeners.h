#pragma once

// Openers that race for one catalogue's lock file, each a process of its own as on separate
// computers or in separate program instances: all start together, each reports whether it got
// the lock file, and a winner holds it until the round ends, so that two winners are seen.

#include <QByteArray>
#include <QList>
#include <QString>

namespace sharetest {

struct RaceOutcome {
  int number = 0;  // 0 for the one that got the lock file, else the error it raised (-2: none made)
  QString description;
};

// One round: an opener per path in `catalogues` (the one catalogue as each opener reaches it)
// tries to take its lock file at the same moment.
QList<RaceOutcome> raceForLockFile(const QList<QString>& catalogues);

// How many rounds a racing test runs: ZX_LOCK_RACE_ROUNDS when set (to hunt a rare race by
// hand), else `moderate`.
int raceRounds(int moderate);

}  // namespace sharetest
