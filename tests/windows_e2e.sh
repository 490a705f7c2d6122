#!/usr/bin/env bash
# The Windows programs end to end under wine, against the Linux tavrel-sim on a pseudo-terminal
# that wine's port registry maps as COM1; every other COM port wine makes is /dev/null here
# (scripts/without-serial-ports.sh runs this), so no test ever opens a real serial port:
#  - tavrel-cli.exe downloads the same records, values and captions as the Linux CLI, with the
#    Windows locale's own time stamps; again under a Korean code page (cp949 captions);
#  - find, on COM1 and on every port wine lists, a refused speed skipped;
#  - a Windows and a Linux collector on one PostgreSQL archive (password over TCP), the status
#    page written from Windows;
#  - the window under Xvfb with the Windows style: a picture of every tab in Korean and in
#    English, the demo's title;
#  - the installer in each of its languages: the Start menu's names in that language; silent
#    install, the installed programs run in the language --lang asks for, the size, the
#    shortcuts and "Open with" registered; silent uninstall leaves nothing.
# Usage: tests/windows_e2e.sh BUILD-WINDOWS-FOLDER VERSION (scripts/windows.sh runs it).
set -euo pipefail
win=$(realpath "$1")
version=$2
linux=$(realpath build)
run="$QT_MINGW_PREFIX/wine-run.sh"
work=$(mktemp -d)
sims=()
cleanup() {
  for p in "${sims[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
passes=0
failures=0
check() {  # check NAME CONDITION-COMMAND...
  local name=$1
  shift
  if "$@"; then
    echo "ok   $name"
    passes=$((passes + 1))
  else
    echo "FAIL $name"
    failures=$((failures + 1))
  fi
}

start_sim() {  # start_sim FILE OPTIONS...: tavrel-sim; its device or address in FILE
  local file=$1
  shift
  "$linux/sim/tavrel-sim" "$@" >"$file" &
  sims+=($!)
  for _ in $(seq 50); do [ -s "$file" ] && break; sleep 0.1; done
}

map_com1() {  # wine's COM1 is the pty, whatever wine would pick by itself
  wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$1" /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wine cmd /c exit >/dev/null 2>&1 || true  # wine makes its COM ports as it starts
}

# Every COM port wine made leads to a pty of ours or to /dev/null, never to a serial device.
no_real_ports() {
  local null link target
  null=$(stat -L -c %t:%T /dev/null)
  for link in "$WINEPREFIX"/dosdevices/com*; do
    [ -e "$link" ] || continue
    target=$(readlink "$link")
    case $target in
      /dev/pts/*) ;;
      *) [ "$(stat -L -c %t:%T "$link")" = "$null" ] || { echo "    $link -> $target"; return 1; } ;;
    esac
  done
}

sim_options=(--channels 1,2 --records 50 --start 2026-03-01T00:00
             --caption "1=유량 m3/h" --caption "2=적산 m3" --caption-code-page CP949)

# The Linux CLI's download of the instrument, the reference.
start_sim "$work/linux.dev" --pty "${sim_options[@]}"
mkdir "$work/linux"
(cd "$work/linux" && LC_ALL=ko_KR.EUC-KR "$linux/cli/tavrel-cli" download \
  --port "$(head -n1 "$work/linux.dev")" --out ref.csv >/dev/null)

# Field 1 is the time stamp; everything else (header, values) must be byte for byte the same.
without_stamps() { cut -d, -f2- "$1"; }

for locale in en_US.UTF-8 ko_KR.UTF-8; do
  start_sim "$work/$locale.dev" --pty "${sim_options[@]}"
  # wine keeps the date and time formats of the locale its server started under for every
  # program that follows: the server started again under this one, whatever the caller's.
  LANG=$locale LC_ALL=$locale map_com1 "$(head -n1 "$work/$locale.dev")"
  mkdir -p "$work/$locale"
  (cd "$work/$locale" && LANG=$locale LC_ALL=$locale "$run" "$win/cli/tavrel-cli.exe" download \
     --out win.csv >out.txt 2>&1) || true
  csv=$work/$locale/win.csv
  check "$locale: tavrel-cli.exe downloaded over COM1" grep -q "Finished. Data in File" "$work/$locale/out.txt"
  check "$locale: CR LF lines, one a record" test "$(grep -c $'\r$' "$csv")" = 51
  check "$locale: captions and values equal the Linux download's" \
    cmp -s <(without_stamps "$work/linux/ref.csv") <(without_stamps "$csv")
  # Midnight is the date alone; a quarter past, the date and the long time.
  stamps=$(sed -n 2,3p "$csv" | cut -d, -f1 | tr -d '\r' | iconv -f "$([ "$locale" = en_US.UTF-8 ] && echo CP1252 || echo CP949)" -t UTF-8 | paste -sd'|')
  if [ "$locale" = en_US.UTF-8 ]; then
    check "$locale: stamps in the user's short date and long time" \
      test "$stamps" = "3/1/2026|3/1/2026 12:15:00 AM"
  else
    # Korean Windows: yyyy-MM-dd, then the morning mark before the time, in cp949.
    # (wine 8's Korean locale: "yyyy. M. d." and "tt h:mm:ss" with AM/PM; a Korean Windows
    # writes 2026-03-01 오전 12:15:00. The tool asks the system either way.)
    check "$locale: stamps in the Korean date and time" \
      test "$stamps" = "2026. 3. 1.|2026. 3. 1. AM 12:15:00"
  fi
done

# The chart of that download, drawn by the Windows plot module (PNG, and PDF: no Qt Svg there).
for out in win.png win.pdf; do
  (cd "$work/en_US.UTF-8" && LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 xvfb-run -a \
     "$run" "$win/cli/tavrel-cli.exe" plot win.csv --out "$out" >"plot-$out.txt" 2>&1) || true
  check "plot: tavrel-cli.exe drew $out" test -s "$work/en_US.UTF-8/$out"
  test -s "$work/en_US.UTF-8/$out" || sed "s/^/    /" "$work/en_US.UTF-8/plot-$out.txt"
done

# Finding the instrument on COM1: its speed and slave ID told, as on Linux.
start_sim "$work/find.dev" --pty --baud 9600 --slave 5 --records 5
map_com1 "$(head -n1 "$work/find.dev")"
found=$(cd "$work" && "$run" "$win/cli/tavrel-cli.exe" find --ports COM1 --bauds 38400,9600 \
          --slaves 1-6 2>/dev/null | tr -d '\r' || true)
check "find: the meter on COM1 at 9600 baud, slave ID 5" \
  grep -q "^Meter on COM1: 9600 baud, slave ID 5, 5 records" <<<"$found"
grep -q "^Meter on COM1: 9600 baud, slave ID 5" <<<"$found" || sed "s/^/    /" <<<"$found"
check "no COM port of wine's reaches a real serial device" no_real_ports
# Every port wine lists, as a technician's plain find would: COM1's meter, nothing real opened.
found=$(cd "$work" && "$run" "$win/cli/tavrel-cli.exe" find --bauds 9600 --slaves 5 2>/dev/null |
          tr -d '\r' || true)
check "find on every port wine lists: the meter on COM1" \
  grep -q "^Meter on COM1 (Serial0): 9600 baud, slave ID 5" <<<"$found"
grep -q "^Meter on COM1 (Serial0): 9600" <<<"$found" || sed "s/^/    /" <<<"$found"
# wine on a pty refuses 14400 baud: that speed is skipped, 9600 still tried on the same port.
start_sim "$work/refused.dev" --pty --baud 9600 --slave 20 --records 5
map_com1 "$(head -n1 "$work/refused.dev")"
found=$(cd "$work" && "$run" "$win/cli/tavrel-cli.exe" find --ports COM1 --bauds 14400,9600 \
          --slaves 20 2>/dev/null | tr -d '\r' || true)
check "find: a refused 14400 skips that speed, the meter at 9600 is found" \
  grep -q "^Meter on COM1: 9600 baud, slave ID 20" <<<"$found"
grep -q "^Meter on COM1: 9600" <<<"$found" || sed "s/^/    /" <<<"$found"

# A serial device server: the same instrument over tcp:// (Windows' QTcpSocket port).
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start_sim "$work/tcp.url" --tcp "$port" "${sim_options[@]}"
mkdir -p "$work/tcp"
(cd "$work/tcp" && "$run" "$win/cli/tavrel-cli.exe" download --port "$(head -n1 "$work/tcp.url")" \
   --out win.csv >out.txt 2>&1) || true
check "tcp://: tavrel-cli.exe downloaded from a device server" grep -q "Finished. Data in File" "$work/tcp/out.txt"
grep -q "Finished. Data in File" "$work/tcp/out.txt" || sed "s/^/    /" "$work/tcp/out.txt"
check "tcp://: captions and values equal the Linux download's" \
  cmp -s <(without_stamps "$work/linux/ref.csv") <(without_stamps "$work/tcp/win.csv")

# The office's PostgreSQL archive from Windows: a throwaway cluster of this test's own (initdb
# and pg_ctl in a temporary folder, as the unprivileged postgres user when run as root) that
# listens on 127.0.0.1 only and wants a password (scram-sha-256) over TCP. A Windows collector
# and a Linux one share four meters and have one of their own each: every meter visited once.
pgbin=/usr/lib/postgresql/$(ls /usr/lib/postgresql 2>/dev/null | sort -V | tail -n1)/bin
pg=$(mktemp -d)
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
pg_stop() { as_pg "$pgbin/pg_ctl" -D "$pg/data" -m immediate stop >/dev/null 2>&1 || true; rm -rf "$pg"; }
trap 'pg_stop; cleanup' EXIT
[ "$(id -u)" = 0 ] && chown postgres "$pg"
pgport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
as_pg sh -c "echo fleet-secret >'$pg/password'"
as_pg "$pgbin/initdb" -D "$pg/data" -U tavrel --pwfile="$pg/password" --auth-host=scram-sha-256 \
  --auth-local=trust -E UTF8 --no-sync >"$work/initdb.log" 2>&1
as_pg "$pgbin/pg_ctl" -D "$pg/data" -w -l "$pg/log" \
  -o "-c listen_addresses=127.0.0.1 -p $pgport -k $pg -c fsync=off" start >/dev/null 2>&1
as_pg "$pgbin/psql" -h "$pg" -p "$pgport" -U tavrel -d postgres -qc 'CREATE DATABASE fleet' >/dev/null
fleet="postgresql://tavrel:fleet-secret@127.0.0.1:$pgport/fleet"
# The Windows side from the folder as it is shipped (plain wine, no SDK on the path): the
# driver plugin finds libpq and OpenSSL beside the program or not at all.
shipped_cli() { wine "$(winepath -w "$win/stage/tavrel-cli.exe")" "$@"; }
mkdir -p "$work/fleet"
: >"$work/fleet/linux.txt"
: >"$work/fleet/windows.txt"
for i in 1 2 3 4; do
  start_sim "$work/fleet/shared$i.url" --tcp "$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')" --records 40
  for side in linux windows; do echo "shared$i $(head -n1 "$work/fleet/shared$i.url")" >>"$work/fleet/$side.txt"; done
done
start_sim "$work/fleet/own-linux.dev" --pty --records 40
echo "own-linux $(head -n1 "$work/fleet/own-linux.dev")" >>"$work/fleet/linux.txt"
start_sim "$work/fleet/own-windows.url" --tcp "$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')" --records 40
echo "own-windows $(head -n1 "$work/fleet/own-windows.url")" >>"$work/fleet/windows.txt"
(cd "$work/fleet" && "$linux/cli/tavrel-cli" collect --meters linux.txt --archive "$fleet" --no-csv \
   --retries 0 --out-dir linux >linux.out 2>&1; echo $? >linux.exit) &
linux_collector=$!
# One visit at a time on the Windows side: with two or more at once against PostgreSQL the
# program, its work done and its summary written, hangs on its way out under wine 8 (in
# libstdc++-6.dll's DLL_PROCESS_DETACH; docs/windows.md). Still both collectors at once.
(cd "$work/fleet" && timeout 120 wine "$(winepath -w "$win/stage/tavrel-cli.exe")" collect \
   --meters windows.txt --parallel 1 --archive "$fleet" --no-csv --retries 0 --out-dir windows \
   >windows.out 2>&1; echo $? >windows.exit) || true
wait "$linux_collector" || true
check "fleet: the Windows collector reached the PostgreSQL archive" test "$(cat "$work/fleet/windows.exit")" = 0
check "fleet: the Linux collector too" test "$(cat "$work/fleet/linux.exit")" = 0
[ "$(cat "$work/fleet/windows.exit")" = 0 ] || sed "s/^/    /" "$work/fleet/windows.out"
visits=$(as_pg "$pgbin/psql" -h "$pg" -p "$pgport" -U tavrel -d fleet -Atc \
  "SELECT m.name || ':' || COUNT(*) || ':' || MIN(v.result) FROM visits v JOIN meters m ON m.id = v.meter_id GROUP BY m.name ORDER BY m.name" | paste -sd' ')
check "fleet: each of the six meters visited once, all collected" \
  test "$visits" = "own-linux:1:ok own-windows:1:ok shared1:1:ok shared2:1:ok shared3:1:ok shared4:1:ok"
[ "$visits" = "own-linux:1:ok own-windows:1:ok shared1:1:ok shared2:1:ok shared3:1:ok shared4:1:ok" ] || echo "    $visits"
(cd "$work/fleet" && shipped_cli status --archive "$fleet" --html status.html \
   >status.out 2>&1) || true
check "fleet: the status page written from Windows, a row a meter" \
  test "$(grep -o '<td class="name w">' "$work/fleet/status.html" 2>/dev/null | wc -l)" = 6
(cd "$work/fleet" && shipped_cli status \
   --archive "postgresql://tavrel:wrong@127.0.0.1:$pgport/fleet" >wrong.out 2>&1) || true
check "fleet: a wrong password is said as such" grep -q "password authentication failed" "$work/fleet/wrong.out"

# The window, under Xvfb with the Windows platform plugin and style, in Korean and in English
# (on a Korean PC: the instrument's captions in cp949 either way). The pictures need the
# window's translation from the build tree: without it the program makes none.
mkdir -p "$win/screenshots"
rm -f "$win"/screenshots/windows-{,en-}{tab,chart}*.png
wineserver -w 2>/dev/null || true
for shots in "ko windows-" "en windows-en-"; do
  read -r language prefix <<<"$shots"
  (cd "$work" && LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8 xvfb-run -a -s '-screen 0 1280x1024x24' \
     "$run" "$win/app/tavrel-screenshots.exe" "$(winepath -w "$win/screenshots")" "$prefix" \
     "$language" >"$work/shots-$language.txt" 2>&1) || true
  for tab in tab0-download tab1-results tab2-settings tab3-front-panel tab4-modem chart; do
    check "window ($language): $tab pictured" test -s "$win/screenshots/$prefix$tab.png"
  done
  test -s "$win/screenshots/${prefix}tab0-download.png" || sed "s/^/    /" "$work/shots-$language.txt"
done

# The folder the installer and the zip are made of: the window's languages and Qt's own words
# for its dialogs beside tavrel.exe.
for qm in tavrel_ko.qm tavrel_en.qm qtbase_ko.qm qtbase_en.qm; do
  check "stage: translations\\$qm beside tavrel.exe" test -s "$win/stage/translations/$qm"
done

# The installer, silently, into a folder of its own. First in Korean, by its /LANG= on an
# English system and by a Korean system's own language, and away again each time; then in
# English (on a Korean system, /LANG=en): the installed programs, then away.
setup=$win/tavrel-$version-win64-setup.exe
target='C:\TAVREL-test'
unix_target=$(winepath -u "$target" 2>/dev/null)
menu=$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\TAVREL' 2>/dev/null)
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TavrelDownloadTool'
# menu_holds WINDOW DEMO UNINSTALL: the Start menu's folder holds these three shortcuts and no
# other, the window's started with --documents, the demo's with --demo.
menu_holds() {
  python3 - "$menu" "$@" <<'PY'
import os, sys
menu, window, demo, uninstall = sys.argv[1:]
have = sorted(os.listdir(menu)) if os.path.isdir(menu) else []
if have != sorted(name + '.lnk' for name in (window, demo, uninstall)):
    print('    the Start menu holds: ' + (' | '.join(have) or 'nothing'))
    sys.exit(1)
def arguments(name): return open(os.path.join(menu, name + '.lnk'), 'rb').read()
ok = '--documents'.encode('utf-16-le') in arguments(window) and \
     '--demo'.encode('utf-16-le') in arguments(demo) and \
     '--demo'.encode('utf-16-le') not in arguments(window)
sys.exit(0 if ok else 1)
PY
}
# The program's name in Add/Remove Programs (exported to a file: reg query prints it in the
# console's code page).
display_name() {
  rm -f "$work/uninstall.reg"
  wine reg export "$uninstall_key" "$(winepath -w "$work/uninstall.reg")" /y >/dev/null 2>&1
  iconv -f UTF-16 -t UTF-8 "$work/uninstall.reg" 2>/dev/null | tr -d '\r' |
    sed -n 's/^"DisplayName"="\(.*\)"$/\1/p'
}
uninstall() {
  wine "$target\\uninstall.exe" /S >/dev/null 2>&1
  for _ in $(seq 60); do [ -e "$unix_target" ] || break; sleep 0.5; done
}
for how in "en_US.UTF-8 /LANG=1042" "ko_KR.UTF-8"; do
  read -r system switch <<<"$how"
  LANG=$system LC_ALL=$system wine "$setup" /S $switch "/D=$target" >/dev/null 2>&1
  check "installer in Korean (${switch:-a $system system}): the Start menu's names in Korean" \
    menu_holds "TAVREL 다운로드 프로그램" "TAVREL 다운로드 프로그램 (데모)" "TAVREL 제거"
  check "installer in Korean (${switch:-a $system system}): Add/Remove Programs names it so" \
    test "$(display_name)" = "TAVREL 다운로드 프로그램"
  uninstall
  check "uninstaller: the Start menu's Korean folder and the programs gone" \
    test ! -e "$menu" -a ! -e "$unix_target"
done
LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8 wine "$setup" /S /LANG=en "/D=$target" >/dev/null 2>&1
check "installer: programs in place" test -f "$unix_target/tavrel-cli.exe" -a -f "$unix_target/tavrel.exe"
check "installer: the window's languages and Qt's in translations\\" \
  sh -c "cd '$unix_target/translations' && test -s tavrel_ko.qm -a -s tavrel_en.qm -a -s qtbase_ko.qm -a -s qtbase_en.qm"
check "installer in English (/LANG=en on a Korean system): the Start menu's names in English" \
  menu_holds "TAVREL Download Program" "TAVREL Download Program (demo)" "Uninstall TAVREL"
check "installer in English: Add/Remove Programs names it so" \
  test "$(display_name)" = "TAVREL Download Program"
check "installer: --version runs from the installed folder" \
  sh -c "wine '$target\\tavrel-cli.exe' --version 2>/dev/null | grep -q 'tavrel-cli $version'"
mkdir -p "$work/demo"
(cd "$work/demo" && wine "$target\\tavrel-cli.exe" download --demo --sim-records 30 --out demo.csv \
   --archive demo.db --meter demo >out.txt 2>&1) || true
check "installer: a demo download" grep -q "Finished. Data in File" "$work/demo/out.txt"
check "installer: into a SQLite archive" grep -q "Archived for demo: 120 new" "$work/demo/out.txt"
# The installed plot module, and the installed window offered for a CSV's "Open with".
(cd "$work/demo" && xvfb-run -a wine "$target\\tavrel-cli.exe" plot demo.csv --out demo.png \
   >plot.txt 2>&1) || true
check "installer: a chart from the installed folder" test -s "$work/demo/demo.png"
check "installer: tavrel.exe in a CSV's Open with" \
  sh -c "wine reg query 'HKLM\\Software\\Classes\\Applications\\tavrel.exe\\shell\\open\\command' 2>/dev/null | grep -qi tavrel.exe"
check "installer: in Add/Remove Programs with its version" \
  sh -c "wine reg query '$uninstall_key' /v DisplayVersion 2>/dev/null | grep -q '$version'"
# EstimatedSize is in KB: within 1 % of what was installed.
estimated=$(printf '%d' "$(wine reg query "$uninstall_key" /v EstimatedSize 2>/dev/null |
                             tr -d '\r' | awk '/EstimatedSize/ {print $3}')" 2>/dev/null || echo 0)
installed=$(du -sk --apparent-size --exclude=uninstall.exe "$unix_target" | cut -f1)
check "installer: Add/Remove Programs knows the size ($estimated KB, $installed KB installed)" \
  test "${estimated:-0}" -gt 0 -a $(( (estimated - installed) * 100 / installed )) -eq 0
check "installer: stripped: no debug information in any program or library" \
  sh -c "! x86_64-w64-mingw32-objdump -h '$unix_target'/*.exe '$unix_target'/*.dll | grep -q ' \.debug_'"
check "installer: \"Open with\" offers the window for CSV files" \
  sh -c "wine reg query 'HKCR\\Applications\\tavrel.exe\\shell\\open\\command' 2>/dev/null |
         grep -qF '\"$target\\tavrel.exe\" --documents \"%1\"' &&
         wine reg query 'HKCR\\.csv\\OpenWithProgids' /v TAVREL.LogData >/dev/null 2>&1"
# Started as the shortcuts start it: settings in the user's Documents\TAVREL, the demo's in its
# own folder; each in the language --lang asks for, from the installed translations (the titles
# as they read: without its translation the window's title stays in the Korean it is written
# in, the demo's mark in English); a picture of the demo in wine's own desktop, which draws
# title bars (a bare X server draws none).
documents=$(winepath -u "$(wine cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')\\Documents")
# wine links the user's Documents to the Linux home folder: a folder of the prefix's own instead,
# so that the test writes nothing there, and wine (whose names ignore letter case) does not take
# the Linux demo's ~/Tavrel for Documents\TAVREL.
if [ -L "$documents" ]; then rm "$documents" && mkdir "$documents"; fi
rm -rf "$documents/TAVREL"
shot=$win/screenshots/windows-demo-title.png
rm -f "$shot"
english_title='"TAVREL Download Program 1.09K"'
korean_demo_title='"TAVREL 다운로드 프로그램 1.09K (데모)"'
# wine draws title bars in its Tahoma, which has no Hangul: linked to NanumGothic, as a Korean
# Windows links its own fonts, so the picture shows the title as it reads.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma \
  /t REG_MULTI_SZ /d 'NanumGothic.ttf,NanumGothic' /f >/dev/null 2>&1
wineserver -w 2>/dev/null || true
xvfb-run -a -s '-screen 0 1024x768x24' sh -c "
  wine '$target\\tavrel.exe' --documents --lang en >/dev/null 2>&1 &
  wine '$target\\tavrel.exe' --demo --lang ko >/dev/null 2>&1 &
  for i in \$(seq 60); do
    LC_ALL=C.UTF-8 xwininfo -root -tree >'$work/windows.txt'
    grep -qF '$english_title' '$work/windows.txt' &&
      grep -qF '$korean_demo_title' '$work/windows.txt' &&
      test -s '$documents/TAVREL/Tavreldwn.ini' -a -s '$documents/TAVREL/Demo/Tavreldwn.ini' &&
      break
    sleep 0.5
  done
  wineserver -k; wineserver -w
  wine explorer /desktop=tavrel,700x520 '$target\\tavrel.exe' --demo --lang ko >/dev/null 2>&1 & sleep 10
  import -window root -crop 700x520+0+0 +repage '$shot'
  wineserver -k; wineserver -w" >/dev/null 2>&1 || true
check "window: --documents keeps its settings in Documents\\TAVREL" \
  test -s "$documents/TAVREL/Tavreldwn.ini"
check "window: the demo keeps its own in Documents\\TAVREL\\Demo" \
  test -s "$documents/TAVREL/Demo/Tavreldwn.ini"
check "window: the installed tavrel.exe --lang en in English ($english_title)" \
  grep -qF "$english_title" "$work/windows.txt"
check "window: the installed demo --lang ko in Korean ($korean_demo_title)" \
  grep -qF "$korean_demo_title" "$work/windows.txt"
check "window: the demo pictured with its title" test -s "$shot"
uninstall
check "uninstaller: nothing left behind, the Start menu's folder gone" \
  test ! -e "$unix_target" -a ! -e "$menu"
check "uninstaller: Add/Remove Programs entry and \"Open with\" gone" \
  sh -c "! wine reg query '$uninstall_key' >/dev/null 2>&1 &&
         ! wine reg query 'HKCR\\Applications\\tavrel.exe' >/dev/null 2>&1 &&
         ! wine reg query 'HKCR\\.csv\\OpenWithProgids' /v TAVREL.LogData >/dev/null 2>&1"

echo "windows: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
