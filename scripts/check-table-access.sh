#!/usr/bin/env bash
# Fails (naming file and line) when a window, main-window or widgets source, or a catalogue
# source outside catalogue/tables, reaches the tables itself: record sets, executed or prepared
# SQL, the engine's own connection, an SQL text on a catalogue table. Those go through the
# table routines of catalogue/tables; only the data control (foundation/widgets/RecordBinder.*)
# binds a record set. Usage: check-table-access.sh [source root], by default the repository's.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# What the engine layer (platform/jet) and SQL libraries offer to reach the tables.
pattern='\bOpenRecordset[[:space:]]*\(|\bExecute[[:space:]]*\(|'
pattern+='\b(OpenNativeQuery|NativeQuery|CreateQueryDef|OpenQueryDef|QueryDefs|TableDefs|AttachReadOnly|AttachScope)\b|'
pattern+='\bjet::detail\b|\bsqlite3_[a-z_]+|\bQSql[A-Za-z]*|'
pattern+='#[[:space:]]*include[[:space:]]*[<"](sqlite3\.h|platform/jet/(NativeQuery|Connection|Cursor|AttachScope)\.h)[>"]|'
# An SQL text on one of the catalogue's tables (tblPATHS, tblFILES, ...).
pattern+='\b(SELECT|INSERT|UPDATE|DELETE)\b.*\btbl[A-Za-z_]+'

# The windows, the main window, every layer's widgets folder and the whole catalogue layer.
mapfile -t files < <(find windows mainwindow catalogue $(find platform foundation -type d -name widgets 2>/dev/null) \
  -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)
if [ ${#files[@]} -eq 0 ]; then
  echo "check-table-access: no window or widgets sources below $root" >&2
  exit 2
fi

found=0
for file in "${files[@]}"; do
  case "$file" in foundation/widgets/RecordBinder.* | catalogue/tables/*) continue ;; esac
  # Line comments go before the match; block comment lines start with "*" or "/*".
  hits=$(sed -E -e 's://.*$::' -e 's:^[[:space:]]*(/\*|\*).*$::' "$file" | grep -nE "$pattern" || true)
  [ -z "$hits" ] && continue
  while IFS= read -r hit; do
    echo "$file:${hit%%:*}: reaches the tables itself: ${hit#*:}"
  done <<<"$hits"
  found=1
done
if [ "$found" -ne 0 ]; then
  echo "check-table-access: windows, widgets and the catalogue read and write tables through catalogue/tables" >&2
  exit 1
fi
echo "check-table-access: ${#files[@]} window, widgets and catalogue sources reach no table themselves"
