#!/bin/bash
# A Wine environment for testing the Windows build: a fresh prefix on an X
# server of its own (Xvfb), "Microsoft YaHei" mapped to a CJK font the host
# has, and the installer installed silently into it.
#
# Used as a command:
#   wine-env.sh create  STATE          fresh prefix + Xvfb, state kept in STATE/
#   wine-env.sh install STATE SETUP [WINDIR]   silent install (default folder
#                                      "C:\Program Files\塔维莫 工具"); prints it
#   wine-env.sh run     STATE PROGRAM [ARG...]  a Windows program, waited for
#   wine-env.sh destroy STATE          ends Wine and Xvfb, removes the prefix
# or sourced (". wine-env.sh"), then: wine_env_load STATE; wine64 ...
# STATE/env holds the variables (WINEPREFIX, DISPLAY, ...) for other scripts,
# STATE/installdir the installed folder in Unix form, STATE/windir in
# Windows form.

WINE64=${WINE64:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver64

# The program's Chinese texts need a CJK font; Wine reads the host's fonts,
# and the installer's default "Microsoft YaHei" is mapped onto this one.
# (Zen Hei's embedded bitmaps drew some small characters wrong under Wine:
# "一" blank, "夹" as "文"; Micro Hei has outlines only.)
WINE_ENV_FONT=${WINE_ENV_FONT:-WenQuanYi Micro Hei}
WINE_ENV_FONT_FILE=${WINE_ENV_FONT_FILE:-/usr/share/fonts/truetype/wqy/wqy-microhei.ttc}

wine64() { "$WINE64" "$@"; }

wine_env_load() {
  local state=$1
  [ -f "$state/env" ] || {
    echo "wine-env: no environment in $state (run create first)" >&2
    return 1
  }
  set -a
  . "$state/env"
  set +a
}

# Unix path of a Windows path in the loaded prefix.
wine_env_unix_path() { wine64 winepath -u "$1" 2>/dev/null | tr -d '\r'; }
# Windows path of a Unix path.
wine_env_windows_path() { wine64 winepath -w "$1" 2>/dev/null | tr -d '\r'; }

wine_env_create() {
  local state=$1
  wine_env_destroy "$state" 2>/dev/null
  mkdir -p "$state"
  state=$(cd "$state" && pwd)
  # A display number nobody uses: Xvfb picks one and says which.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$state/display.fd" >/dev/null 2>&1 &
  echo $! >"$state/xvfb.pid"
  local i
  for i in $(seq 100); do
    [ -s "$state/display.fd" ] && break
    sleep 0.1
  done
  local display
  display=:$(head -n 1 "$state/display.fd")
  [ "$display" != ":" ] || {
    echo "wine-env: Xvfb did not start" >&2
    return 1
  }
  cat >"$state/env" <<EOF
WINEPREFIX=$state/prefix
WINEDEBUG=-all
WINEDLLOVERRIDES=mscoree,mshtml=
WINEARCH=win64
LC_ALL=C.UTF-8
DISPLAY=$display
EOF
  wine_env_load "$state"
  wine64 wineboot -i >"$state/wineboot.log" 2>&1 || {
    echo "wine-env: wineboot failed (see $state/wineboot.log)" >&2
    return 1
  }
  "$WINESERVER" -w
  wine64 reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Microsoft YaHei" /t REG_SZ \
    /d "$WINE_ENV_FONT" /f >/dev/null 2>&1
  wine64 reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "微软雅黑" /t REG_SZ \
    /d "$WINE_ENV_FONT" /f >/dev/null 2>&1
  # The lists' "Consolas": Windows links it to its Chinese fonts, a Wine
  # prefix does not.
  wine64 reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Consolas" /t REG_SZ \
    /d "$WINE_ENV_FONT Mono" /f >/dev/null 2>&1
  # The host's font through fontconfig is enough; a copy in the prefix also
  # serves a Wine that does not read them.
  if [ -f "$WINE_ENV_FONT_FILE" ]; then
    cp "$WINE_ENV_FONT_FILE" "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  "$WINESERVER" -w
}

wine_env_install() {
  local state=$1 setup=$2 windir=${3:-'C:\Program Files\塔维莫 工具'}
  wine_env_load "$state" || return 1
  # NSIS: /D= comes last and unquoted, blanks and all. Wine quotes an
  # argument with a blank, so the command line is made by cmd, which expands
  # the folder from the environment as it is (a batch file would be read in
  # the OEM code page, the Chinese name not).
  printf '@"%s" /S /D=%%TAVIMO_INSTALL_DIR%%\r\n' "$(wine_env_windows_path "$setup")" >"$state/install.bat"
  TAVIMO_INSTALL_DIR=$windir wine64 cmd /c "$(wine_env_windows_path "$state/install.bat")" || return 1
  "$WINESERVER" -w
  local unixdir
  unixdir=$(wine_env_unix_path "$windir")
  [ -f "$unixdir/bin/tavimo.exe" ] || {
    echo "wine-env: installer did not put bin/tavimo.exe into $unixdir" >&2
    return 1
  }
  printf '%s\n' "$unixdir" >"$state/installdir"
  printf '%s\n' "$windir" >"$state/windir"
  echo "$unixdir"
}

wine_env_destroy() {
  local state=$1
  [ -d "$state" ] || return 0
  if [ -f "$state/env" ]; then
    (wine_env_load "$state" && "$WINESERVER" -k) >/dev/null 2>&1
  fi
  if [ -f "$state/xvfb.pid" ]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null
  fi
  rm -rf "$state"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  cmd=${1:-}
  shift || true
  case $cmd in
    create) wine_env_create "$@" ;;
    install) wine_env_install "$@" ;;
    run)
      state=$1
      shift
      wine_env_load "$state" && wine64 "$@"
      ;;
    destroy) wine_env_destroy "$@" ;;
    *)
      sed -n '2,17p' "$0" >&2
      exit 2
      ;;
  esac
fi
