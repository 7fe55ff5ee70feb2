#!/usr/bin/env bash
# The wizard's form under a real X server at the desktop scale factors 1 and 2
# (Xft.dpi 96 and 192, as a desktop sets them): a screenshot of every state,
# each checked for the window size that scale asks for.
#   xvfb_screenshots.sh ORV_UI_PREVIEW OUTPUT_FOLDER
set -euo pipefail
preview=$1
out=$2
for tool in xvfb-run xrdb identify; do
  command -v "$tool" >/dev/null || { echo "xvfb_screenshots: $tool not found; run scripts/setup" >&2; exit 1; }
done
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR

failures=0
for scale in 1 2; do
  dir=$out/${scale}x
  rm -rf "$dir"
  mkdir -p "$dir"
  # -noreset: the resources stay when xrdb, the first client, disconnects.
  xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp -noreset" bash -c '
    echo "Xft.dpi: $1" | xrdb -nocpp -merge
    comp=""
    if command -v xcompmgr >/dev/null; then xcompmgr & comp=$!; fi
    rc=0
    "$2" "$3" >/dev/null || rc=$?
    [ -n "$comp" ] && kill "$comp"
    exit $rc
  ' screenshots $((96 * scale)) "$preview" "$dir"
  for shot in "$dir"/*.png; do
    case $(basename "$shot" .png) in
      options | options-disabled | licence-options) height=472 ;;
      *) height=400 ;;
    esac
    expected="$((600 * scale))x$((height * scale))"
    actual=$(identify -format '%wx%h' "$shot")
    if [ "$actual" = "$expected" ]; then
      echo "ok: ${scale}x $(basename "$shot"): $actual"
    else
      echo "FAIL: ${scale}x $(basename "$shot"): $actual, expected $expected"
      failures=$((failures + 1))
    fi
  done
  [ "$(ls "$dir" | wc -l)" -ge 8 ] || { echo "FAIL: ${scale}x: states missing in $dir"; failures=$((failures + 1)); }
done
echo "screenshots: $out"
[ "$failures" -eq 0 ]
