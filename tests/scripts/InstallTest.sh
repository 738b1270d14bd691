#!/usr/bin/env bash
# Installs the build as a packager does (a DESTDIR under /usr) and as a user does (a prefix of
# their own) and checks that everything lands where it belongs: the program with its template,
# workgroup file, help and icon in one private folder, a link to the program on the PATH, the
# icon in the icon theme under the program's name, the menu entry, the catalogue file type and
# the manual page. Then, in the user's prefix, it checks what a desktop makes of them:
# desktop-file-validate accepts the menu entry, the manual page renders without warnings, and
# once the caches that packagers build are built there, a *.qvk file has the catalogue type
# (another SQLite file keeps its own), the menu entry is the default program for it, and
# launching the entry on a catalogue whose path has blanks starts the installed program with
# that catalogue open.
set -euo pipefail
cmake=$1
build=$2
icon=$3
type=application/x-zuvrax-catalogue
work=$(cd "$(mktemp -d)" && pwd -P)
program_pid=
cleanup() {
  # The launched program is no child of this script: the desktop's launcher started it.
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAILED: $1"
  failures=$((failures + 1))
}

# Fails the whole test when a tool the checks need is missing (scripts/setup.sh installs them).
for tool in desktop-file-validate update-desktop-database update-mime-database gio groff man lexgrog; do
  command -v "$tool" >/dev/null || {
    echo "FAILED: $tool is missing"
    exit 1
  }
done

install_into() { # root prefix [DESTDIR]
  local log=$work/install.log
  if ! DESTDIR=${3:-} "$cmake" --install "$build" --prefix "$2" >"$log" 2>&1; then
    cat "$log"
    echo "FAILED: cmake --install --prefix $2"
    exit 1
  fi
  check_layout "$1"
}

check_layout() { # root
  local root=$1 file
  for file in zuvrax zuvrax.db zuvrax.mdw zuvrax.chm zuvrax.svg; do
    [ -f "$root/lib/zuvrax/$file" ] || fail "lib/zuvrax/$file is missing under $root"
  done
  [ -x "$root/lib/zuvrax/zuvrax" ] || fail "the program is not executable under $root"
  [ "$(readlink "$root/bin/zuvrax" || true)" = ../lib/zuvrax/zuvrax ] || fail "bin/zuvrax does not link the program under $root"
  for file in "$root/lib/zuvrax/zuvrax.svg" "$root/share/icons/hicolor/scalable/apps/zuvrax.svg"; do
    if [ ! -f "$file" ]; then
      fail "$file is missing"
    elif ! cmp -s "$icon" "$file"; then
      fail "$file is not the program's icon"
    fi
  done
  for file in share/applications/zuvrax.desktop share/mime/packages/zuvrax.xml share/man/man1/zuvrax.1; do
    [ -f "$root/$file" ] || fail "$file is missing under $root"
  done
}

install_into "$work/destdir/usr" /usr "$work/destdir"
prefix=$work/prefix
install_into "$prefix" "$prefix"
if [ "$failures" -ne 0 ]; then
  echo "--- installed"
  (cd "$work" && find destdir prefix | sort)
  exit 1
fi

# The menu entry.
entry=$prefix/share/applications/zuvrax.desktop
desktop-file-validate "$entry" >"$work/validate" 2>&1 || true
if [ -s "$work/validate" ]; then
  cat "$work/validate"
  fail "desktop-file-validate reports on the menu entry"
fi
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec)" = "zuvrax %f" ] || fail "the menu entry does not start 'zuvrax %f' but '$(key Exec)'"
[ "$(key Icon)" = zuvrax ] || fail "the menu entry's icon is '$(key Icon)', not the program's"
[ "$(key 'Name\[de\]')" = "Tolvarent Kerbolith" ] || fail "the menu entry has no German name"
[ -n "$(key 'Comment\[de\]')" ] || fail "the menu entry has no German comment"
case ";$(key MimeType)" in
  *";$type;"*) ;;
  *) fail "the menu entry does not open $type" ;;
esac
grep -q "type=\"$type\"" "$prefix/share/mime/packages/zuvrax.xml" || fail "zuvrax.xml does not define $type"

# The manual page.
page=$prefix/share/man/man1/zuvrax.1
groff -ww -z -man "$page" >"$work/groff" 2>&1 || fail "groff failed on the manual page"
if [ -s "$work/groff" ]; then
  cat "$work/groff"
  fail "groff warns on the manual page"
fi
if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -P cat -l "$page" >"$work/man" 2>"$work/man.err" ||
  [ -s "$work/man.err" ]; then
  cat "$work/man.err"
  fail "man -l does not render the manual page cleanly"
fi
grep -q "^SYNOPSIS" "$work/man" || fail "the manual page has no synopsis"
lexgrog "$page" >/dev/null 2>&1 || fail "the manual page's NAME line is not one whatis can read"

# A desktop session's view: the user's prefix before the system's folders, a home of its own.
home=$work/home
mkdir -p "$home/data" "$home/config"
desktop=(env -u ZUVRAX_REGISTRY_DIR HOME="$home" XDG_DATA_HOME="$home/data"
  XDG_CONFIG_HOME="$home/config" XDG_DATA_DIRS="$prefix/share:/usr/share" PATH="$prefix/bin:$PATH"
  LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen)

# The caches a packager's post-install step builds, here in the user's prefix.
"${desktop[@]}" update-mime-database "$prefix/share/mime" >"$work/mime.log" 2>&1 || true
"${desktop[@]}" update-desktop-database "$prefix/share/applications" >>"$work/mime.log" 2>&1 || true
if [ -s "$work/mime.log" ]; then
  cat "$work/mime.log"
  fail "building the MIME and desktop caches reported problems"
fi
grep -qx "$type=zuvrax.desktop;" "$prefix/share/applications/mimeinfo.cache" ||
  fail "the desktop database does not list the menu entry for $type"

files=$work/files
mkdir -p "$files"
catalogue="$files/Mein Katalog 2026.qvk"
# Real catalogues and another SQLite file, all copies of the installed template.
cases=(
  "Mein Katalog 2026.qvk|$type"
  "ALT.QVK|$type"
  "andere Datenbank|application/vnd.sqlite3"
)
for c in "${cases[@]}"; do
  name=${c%%|*}
  want=${c#*|}
  cp "$prefix/lib/zuvrax/zuvrax.db" "$files/$name"
  got=$("${desktop[@]}" gio info -a standard::content-type "$files/$name" | sed -n 's/^ *standard::content-type: //p')
  [ "$got" = "$want" ] || fail "'$name' has the type '$got', not '$want'"
done

"${desktop[@]}" gio mime "$type" >"$work/default" 2>&1 || true
grep -q "^Default application for .*: zuvrax.desktop$" "$work/default" || {
  cat "$work/default"
  fail "the menu entry is not the default program for $type"
}

# Opens the catalogue through the menu entry as a file manager does. The program is found by
# its installed path, which only this test's prefix has.
if ! "${desktop[@]}" gio launch "$entry" "$catalogue" >"$work/launch.log" 2>&1; then
  cat "$work/launch.log"
  fail "gio launch failed on the menu entry"
else
  for _ in $(seq 600); do
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/exe" 2>/dev/null)" = "$prefix/lib/zuvrax/zuvrax" ] && program_pid=${p#/proc/}
    done
    [ -n "$program_pid" ] && break
    sleep 0.1
  done
  opened=no
  if [ -z "$program_pid" ]; then
    fail "launching the menu entry did not start the installed program"
  else
    for _ in $(seq 1200); do
      for fd in "/proc/$program_pid/fd"/*; do
        [ "$(readlink "$fd" 2>/dev/null)" = "$catalogue" ] && opened=yes
      done
      [ "$opened" = yes ] || [ ! -d "/proc/$program_pid" ] && break
      sleep 0.1
    done
    [ "$opened" = yes ] || fail "the program launched on '$catalogue' did not open it"
    kill "$program_pid" 2>/dev/null || true
    for _ in $(seq 600); do
      [ -d "/proc/$program_pid" ] && [ "$(sed -n 's/^State:\t\(.\).*/\1/p' "/proc/$program_pid/status" 2>/dev/null)" != Z ] || break
      sleep 0.1
    done
    [ -d "/proc/$program_pid" ] || program_pid=
  fi
  if [ "$opened" != yes ]; then
    echo "--- launch"
    cat "$work/launch.log"
  fi
fi

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "all install checks passed"
