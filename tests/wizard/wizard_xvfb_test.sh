#!/usr/bin/env bash
# The real orvexa_setup under an X server (Xvfb), clicked and typed at with
# xdotool as a user would: the exit codes, Escape on each layer, cancelling
# an installation, failures that name the folder and the system's reason, a
# temporary folder far smaller than the package, the Chinese message boxes
# and folder dialog; screenshots of each at 100, 150 and 200 % (Xft.dpi 96,
# 144, 192). The cases that need a file system of their own (read-only, full,
# a small TMPDIR) mount a tmpfs in a private mount namespace and run only as
# root; the others run as anyone.
#   wizard_xvfb_test.sh ORVEXA_SETUP ORVEXA_PACK SCREENSHOT_FOLDER
set -uo pipefail
setup=$1
pack=$2
shots=$3
for tool in Xvfb xdotool xrdb import; do
  command -v "$tool" >/dev/null || { echo "wizard_xvfb_test: $tool not found; run scripts/setup" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  for pid in $(jobs -p); do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$shots"
mkdir -p "$shots"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
root=0
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then root=1; fi

# The product: a main program, the uninstaller, icons and 40 MB that do not
# compress.
product=$work/product
mkdir -p "$product/数据"
printf '#!/bin/sh\necho started > orvexa_started.txt\n' > "$product/orvexa.exe"
printf '#!/bin/sh\n' > "$product/UnInstall.exe"
chmod +x "$product/orvexa.exe" "$product/UnInstall.exe"
echo icon > "$product/install.ico"
echo icon > "$product/unInstall.ico"
for i in 1 2 3 4; do head -c 10M /dev/urandom > "$product/数据/part$i.bin"; done
cat > "$work/config.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Config><AppChineseName>Orvexa股票</AppChineseName><AppName>orvexa.exe</AppName>
<SetupName>orvexa_setup.exe</SetupName><Version>1.0.0</Version><Publisher>Orvexa</Publisher>
<InstallIcon>install.ico</InstallIcon><UnInstallIcon>unInstall.ico</UnInstallIcon></Config>
XML
package=$work/orvexa_setup
"$pack" --quiet --image "$setup" --folder "$product" --config "$work/config.xml" --output "$package" ||
  { echo "cannot pack the product" >&2; exit 1; }
# The bare program carries no package: a damaged one, as far as it can tell.
damaged=$setup

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset -ac >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR WAYLAND_DISPLAY
if command -v xcompmgr >/dev/null; then xcompmgr >/dev/null 2>&1 & fi

title="Orvexa股票安装向导"
num=1   # the scale as num/den
den=1
percent=100
wid=""
pid=""
home=""

wait_until() {  # seconds command...: polls for the state itself
  local limit=$(( $(date +%s) + $1 )); shift
  until "$@"; do
    [ "$(date +%s)" -lt "$limit" ] || return 1
    sleep 0.05
  done
}
new_home() {  # name: a home of its own; a wizard left from a failed case goes
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null; fi
  pid=""
  home=$work/home-$percent-$1
  rm -rf "$home"
  mkdir -p "$home/Desktop" "$home/tmp"
}
# Starts the wizard with arguments in the current home; waits for its window.
start() {  # program args...
  local program=$1; shift
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" TMPDIR="${tmpdir:-$home/tmp}" \
    ${as_user:+setpriv --reuid=$as_user --regid=65534 --clear-groups} \
    "$program" --log "$home/setup.log" "$@" > "$home/stdout.txt" 2>&1 &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^$title\$" 2>/dev/null)
  wid=${wid%%$'\n'*}
  [ -n "$wid" ] || { fail "$percent% no wizard window"; return 1; }
  wait_until 5 window_is_stable
  xdotool windowfocus --sync "$wid" 2>/dev/null
}
window_is_stable() {  # mapped and sized
  eval "$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null)" && [ "${WIDTH:-0}" -ge $((600 * num / den)) ]
}
height_is() {  # logical height
  eval "$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null)" || return 1
  [ "$HEIGHT" -eq $(( $1 * num / den )) ]
}
click() {  # x y in the window at 100 %
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --sync $((X + $1 * num / den)) $((Y + $2 * num / den)) click 1
}
key() { xdotool key --clearmodifiers "$@"; }
focus() { xdotool windowfocus --sync "$1" 2>/dev/null; sleep 0.2; }
shot() {  # name [window]
  local w=${2:-$wid}
  eval "$(xdotool getwindowgeometry --shell "$w")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/$percent/$1.png" 2>/dev/null
}
ended() { ! kill -0 "$pid" 2>/dev/null; }
expect_exit() {  # code what: waits for the wizard to end
  local rc=timeout
  if wait_until 60 ended; then
    wait "$pid"; rc=$?
  else
    kill "$pid"
  fi
  [ "$rc" = "$1" ] && ok "$percent% $2: exit $rc" || fail "$percent% $2: exit $rc, expected $1"
}
box() {  # title: waits for a message box or dialog of that title, prints its id
  local ids
  ids=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null)
  printf '%s\n' "${ids%%$'\n'*}"
}
log_has() {  # text what
  grep -qF -- "$1" "$home/setup.log" && ok "$percent% $2" ||
    { fail "$percent% $2: the log lacks '$1'"; tail -5 "$home/setup.log"; }
}
is_file() { [ -f "$1" ]; }

# Bottom row and buttons at 100 % (window 600 wide; height 400, 472 with the options).
lic="150 373"; custom="547 373"; install="292 310"; finish="292 330"
close_btn="428 330"; back_btn="172 330"; browse="450 358"

for percent in 100 150 200; do
  mkdir -p "$shots/$percent"
  case $percent in 100) num=1 den=1 ;; 150) num=3 den=2 ;; 200) num=2 den=1 ;; esac
  echo "Xft.dpi: $((96 * percent / 100))" | xrdb -nocpp -merge

  # Escape closes the topmost thing: the licence, the options, the wizard (4).
  new_home escape
  start "$package" || continue
  shot 1-welcome
  # Focus frames, from the keyboard only.
  key Tab; sleep 0.2; shot 1b-focus-agreement
  key Tab; sleep 0.2; shot 1c-focus-licence-link
  key shift+Tab shift+Tab; sleep 0.2; shot 1d-focus-install
  click $lic
  sleep 0.3; shot 3-licence
  key Escape
  click $custom        # reaches the options only once the licence is closed
  wait_until 10 height_is 472 && ok "$percent% Escape closed the licence" || fail "$percent% Escape on the licence"
  shot 2-options
  key Escape
  wait_until 10 height_is 400 && ! ended && ok "$percent% Escape closed the options" || fail "$percent% Escape on the options"
  key Escape
  expect_exit 4 "Escape on the welcome page"

  # The folder dialog in Chinese, opening at the current folder.
  new_home dialog
  mkdir -p "$home/apps"
  start "$package" --dir "$home/apps/Orvexa" || continue
  click $custom
  wait_until 10 height_is 472
  click $browse
  dialog=$(box "安装目录")
  if [ -n "$dialog" ]; then
    focus "$dialog"
    sleep 0.3; shot 8-folder-dialog "$dialog"
    key Escape
    ok "$percent% folder dialog"
  else
    fail "$percent% no folder dialog"
  fi
  focus "$wid"
  key Escape; key Escape
  expect_exit 4 "closed after the folder dialog"

  # Cancel during the installation: 是 undoes it (5).
  new_home cancel
  start "$package" || continue
  click $install
  key Escape
  question=$(box "提示")
  if [ -n "$question" ]; then
    focus "$question"
    shot 6-cancel-question "$question"
    key shift+Tab space    # from 否 (the default) to 是
    wait_until 60 grep -q "Install Cancelled" "$home/setup.log"
    sleep 0.3; shot 7-cancelled
    focus "$wid"
    key Escape
    expect_exit 5 "cancelled"
    [ ! -e "$home/Orvexa" ] && [ ! -e "$home/.config/orvexa_setup" ] &&
      [ ! -e "$home/.local/state/orvexa_setup/journal" ] && ok "$percent% cancel changed nothing" ||
      fail "$percent% cancel left something: $(find "$home" -path "$home/tmp" -prune -o -newer "$package" -print)"
  else
    fail "$percent% no cancel question"
  fi

  # A whole installation, then the running-copy question answered 否 (2).
  new_home install
  start "$package" || continue
  click $install
  shot 4-installing
  wait_until 120 is_file "$home/.config/orvexa_setup/Orvexa股票.ini"
  wait_until 30 grep -q "Install Over" "$home/setup.log"
  sleep 0.3; shot 5-finished
  focus "$wid"
  key Escape
  expect_exit 0 "installed"
  # A program running from the installation folder.
  cp "$(command -v sleep)" "$home/Orvexa/行情助手"
  "$home/Orvexa/行情助手" 600 & running=$!
  start "$package" || continue
  click $install
  question=$(box "提示")
  if [ -n "$question" ]; then
    focus "$question"
    shot 9-running-copy-question "$question"
    key Tab space     # from 是 (the default) to 否
    expect_exit 2 "running copy kept"
    kill -0 "$running" 2>/dev/null && ok "$percent% the running copy stays" || fail "$percent% the running copy was ended"
  else
    fail "$percent% no running-copy question"
  fi
  kill "$running" 2>/dev/null; wait "$running" 2>/dev/null

  # A damaged package: said on the welcome page; the failure page; 关闭 (1).
  new_home damaged
  start "$damaged" || continue
  shot 10-damaged-welcome
  click $install
  wait_until 20 grep -q "Install Failed" "$home/setup.log"
  sleep 0.3; shot 11-damaged-failed
  click $close_btn
  expect_exit 1 "damaged package"
  [ ! -e "$home/Orvexa" ] && ok "$percent% damaged package changed nothing" || fail "$percent% damaged package installed something"

  # A folder name of 300 characters: the failure names it and the reason.
  new_home long
  long=$home/$(printf 'x%.0s' $(seq 300))
  start "$package" --dir "$long/Orvexa" || continue
  click $install
  wait_until 30 grep -q "Install Failed" "$home/setup.log"
  sleep 0.3; shot 12-name-too-long
  log_has "（文件名过长）" "name too long named"
  log_has "$long" "name too long: the path"
  # 返回 leads back to the welcome page with the options open.
  click $back_btn
  wait_until 10 height_is 472 && ok "$percent% 返回 opens the options" || fail "$percent% 返回"
  focus "$wid"
  key Escape; key Escape
  expect_exit 1 "failed, then closed"

  if [ "$root" = 1 ]; then
    # A read-only file system, a full one, a small TMPDIR: tmpfs in a private
    # mount namespace; the wizard runs inside it.
    for case_ in readonly full smalltmp; do
      new_home "$case_"
      mnt=$home/mnt
      mkdir -p "$mnt"
      case $case_ in
        readonly) opts=size=64m,ro ;;
        full) opts=size=8m ;;
        smalltmp) opts=size=16m ;;
      esac
      export -f start wait_until window_is_stable fail ok
      target=$mnt/Orvexa
      [ "$case_" = smalltmp ] && target=$home/Orvexa
      unshare -m --propagation private bash -c '
        mount -t tmpfs -o "$1" tmpfs "$2" || exit 99
        export TMPDIR
        [ "$3" = smalltmp ] && TMPDIR=$2
        env HOME="$4" XDG_CONFIG_HOME="$4/.config" XDG_DATA_HOME="$4/.local/share" \
          XDG_CACHE_HOME="$4/.cache" XDG_STATE_HOME="$4/.local/state" TMPDIR="${TMPDIR:-$4/tmp}" \
          "$5" --log "$4/setup.log" --dir "$6" > "$4/stdout.txt" 2>&1
      ' mount "$opts" "$mnt" "$case_" "$home" "$package" "$target" &
      pid=$!
      wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^$title\$" 2>/dev/null)
      wid=${wid%%$'\n'*}
      [ -n "$wid" ] || { fail "$percent% $case_: no window"; kill $pid; continue; }
      sleep 0.3
      click $install
      if [ "$case_" = smalltmp ]; then
        wait_until 120 is_file "$home/.config/orvexa_setup/Orvexa股票.ini"
        wait_until 30 grep -q "Install Over" "$home/setup.log"
        focus "$wid"
        key Escape
        expect_exit 0 "40 MB package with a 16 MB TMPDIR"
        cmp -s "$product/数据/part4.bin" "$home/Orvexa/数据/part4.bin" && ok "$percent% installed in full" || fail "$percent% files differ"
        continue
      fi
      wait_until 60 grep -q "Install Failed" "$home/setup.log"
      sleep 0.3; shot "13-$case_"
      if [ "$case_" = readonly ]; then
        log_has "（只读文件系统）" "read-only named"
        log_has "$mnt/Orvexa" "read-only: the path"
      else
        log_has "磁盘空间不足" "disk full named"
        log_has "可用 " "disk full: the room"
      fi
      click $close_btn
      expect_exit 1 "$case_"
    done

    # Permission denied: the wizard as another user, into root's folder.
    new_home denied
    chmod 755 "$work"
    chown -R nobody "$home"
    mkdir -p "$work/roots"
    chmod 755 "$work/roots"
    as_user=nobody start "$package" --dir "$work/roots/Orvexa" || true
    if [ -n "$wid" ]; then
      click $install
      wait_until 30 grep -q "Install Failed" "$home/setup.log"
      sleep 0.3; shot 14-permission-denied
      log_has "（没有写入权限）" "permission denied named"
      log_has "$work/roots/Orvexa" "permission denied: the path"
      click $close_btn
      expect_exit 1 "permission denied"
    fi
  else
    echo "skip: read-only, full, small TMPDIR and permission cases need root and unshare"
  fi
done

# The unattended run ended by SIGTERM while it unpacks: undone, exit 5, no
# journal left.
percent=silent
new_home sigterm
env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" TMPDIR="$home/tmp" \
  "$package" --silent --log "$home/setup.log" > "$home/stdout.txt" 2>&1 &
pid=$!
unpacking() { grep -q "state 解包中" "$home/setup.log" 2>/dev/null; }
if wait_until 60 unpacking; then
  kill -TERM "$pid"
  expect_exit 5 "SIGTERM while unpacking"
  [ ! -e "$home/Orvexa" ] && [ ! -e "$home/.local/state/orvexa_setup/journal" ] &&
    [ ! -e "$home/.config/orvexa_setup" ] && ok "SIGTERM changed nothing" ||
    fail "SIGTERM left something: $(ls -A "$home" "$home/.local/state/orvexa_setup" 2>&1 | tr '\n' ' ')"
  grep -q "outcome: exit 5" "$home/setup.log" && ok "SIGTERM: the log's outcome" || fail "SIGTERM: no outcome line"
else
  fail "the unattended run never started unpacking"
fi

# A display that is set but refuses the installer (no authorisation): the
# installer's own "no display" line and exit 64, not Qt's abort.
if command -v xauth >/dev/null; then
  refused=$work/refused
  mkdir -p "$refused"
  xauth -f "$refused/auth" add :0 . "$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')" 2>/dev/null
  exec 4>"$refused/display"
  Xvfb -displayfd 4 -auth "$refused/auth" -nolisten tcp >/dev/null 2>&1 &
  guarded=$!
  for _ in $(seq 100); do [ -s "$refused/display" ] && break; sleep 0.1; done
  rc=0
  env HOME="$refused" DISPLAY=":$(cat "$refused/display")" XAUTHORITY="$refused/none" \
    "$package" > "$refused/out.txt" 2>&1 || rc=$?
  kill "$guarded" 2>/dev/null
  [ "$rc" = 64 ] && grep -q "No display to open" "$refused/out.txt" &&
    ok "a display that refuses the installer: exit 64 and the installer's own line" ||
    fail "a display that refuses the installer: exit $rc: $(cat "$refused/out.txt")"
fi

echo "screenshots in $shots"
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
