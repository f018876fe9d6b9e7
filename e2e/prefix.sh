#!/usr/bin/env bash
# Wine prefixes for the end-to-end scenarios: made, filled and removed.
#
# As a command:
#   prefix.sh make-template DIR   boot a fresh 64-bit prefix in DIR, to be copied per scenario
#   prefix.sh remove-all WORK     stop and remove every prefix below WORK, then WORK itself
# Sourced, it gives the scenario runner and the demo the functions below. They
# act on the prefix in $WINEPREFIX.
#
# Prefixes are made, copied and removed by cmake/wine-prefix.sh, which touches
# only folders it made; only the wineserver of such a prefix is ever stopped.

E2E_PREFIX_SCRIPT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../cmake" && pwd)/wine-prefix.sh
E2E_CLASS_MEDIA='{4d36e96c-e325-11ce-bfc1-08002be10318}'

# Exports the environment for Wine calls on one prefix. Mono and Gecko stay
# off: nothing here needs them, and their installers would ask for a download.
# Wine's menu builder stays off too: for every shortcut saved it would write a
# launcher into the Linux user's menus and desktop, outside the prefix.
wine_env() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
}

# Boots a fresh prefix in a folder that does not exist yet (about 6 s), and
# waits for its wineserver to end: only then is the registry written out.
# What wineboot printed is shown only when the boot fails.
prefix_boot() {
  local output status=0
  output=$(sh "$E2E_PREFIX_SCRIPT" create "$1" 2>&1) || status=$?
  if ((status)); then
    printf 'prefix_boot: making the prefix %s failed (exit %s):\n%s\n' "$1" "$status" "$output" >&2
    return "$status"
  fi
  (wine_env "$1" && wineserver -w)
}

# Makes a prefix, in a folder that does not exist yet, as a copy of a booted
# one (about 1.5 s).
prefix_copy() {
  sh "$E2E_PREFIX_SCRIPT" copy "$1" "$2" >/dev/null
}

# Stops the wineserver of one prefix, and with it every program of the prefix.
prefix_stop() {
  [[ -d $1/drive_c ]] || return 0
  (wine_env "$1" && { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; true; })
}

# Stops the prefix's wineserver and removes the prefix with its server folder
# (and that folder's parent once no copy of the prefix uses it any more).
prefix_remove() {
  [[ -d $1 ]] || return 0
  sh "$E2E_PREFIX_SCRIPT" remove "$1" >/dev/null
}

# The Linux path of a path on the prefix's drive C:. Components that exist are
# matched without regard to case, as Windows would.
unix_path() {
  local win=$1 path=$WINEPREFIX/drive_c component entry match
  if [[ ! $win =~ ^[Cc]:(\\.*)?$ ]]; then
    echo "unix_path: not a path on C: '$win'" >&2
    return 1
  fi
  local -a components
  # shellcheck disable=SC1003,SC2141  # the separator is the backslash itself
  IFS='\' read -ra components <<<"${win:2}"
  for component in "${components[@]}"; do
    [[ -z $component ]] && continue
    match=$component
    if [[ -d $path ]]; then
      shopt -s nocasematch
      for entry in "$path"/*; do
        if [[ ${entry##*/} == "$component" ]]; then
          match=${entry##*/}
          break
        fi
      done
      shopt -u nocasematch
    fi
    path+=/$match
  done
  printf '%s\n' "$path"
}

# --- Registry, written as one REGEDIT4 file and imported with one Wine call.
# The import runs the 64-bit regedit, so HKLM\SOFTWARE is the 64-bit view and
# the 32-bit view is written by naming SOFTWARE\Wow6432Node; SYSTEM is shared.
# (Debian's "wine" runs the 32-bit regedit whatever path it is given; its
# 64-bit loader is not on the PATH.)
E2E_WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)

E2E_REG_PENDING=

reg_text() {
  local text=${1//\\/\\\\}
  printf '"%s"' "${text//\"/\\\"}"
}

reg_key() {
  local key=$1
  case $key in
    HKLM\\*) key=HKEY_LOCAL_MACHINE${key#HKLM} ;;
    HKCU\\*) key=HKEY_CURRENT_USER${key#HKCU} ;;
  esac
  E2E_REG_PENDING+=$'\r\n'"[$key]"$'\r\n'
}

reg_sz() { E2E_REG_PENDING+="$(reg_text "$1")=$(reg_text "$2")"$'\r\n'; }

reg_dword() { E2E_REG_PENDING+="$(reg_text "$1")=$(printf 'dword:%08x' "$2")"$'\r\n'; }

# A REG_MULTI_SZ of the strings given (ANSI bytes, as REGEDIT4 writes them).
reg_multi() {
  local name=$1 item hex=
  shift
  for item in "$@"; do
    hex+=$(printf '%s' "$item" | od -An -tx1 -v | tr -s ' \n' ',,')00,
  done
  hex=${hex#,}
  hex=${hex//,,/,}
  E2E_REG_PENDING+="$(reg_text "$name")=hex(7):${hex}00"$'\r\n'
}

# Deletes a key with everything below it at the next import: the line that
# reg_key adds, "[KEY]", written as REGEDIT's "[-KEY]".
reg_delete_key() {
  reg_key "$1"
  local line=${E2E_REG_PENDING##*$'\r\n['}
  E2E_REG_PENDING=${E2E_REG_PENDING%$'\r\n['"$line"}$'\r\n[-'$line
}

# Imports what the reg_* calls collected since the last import.
reg_apply() {
  [[ -n $E2E_REG_PENDING ]] || return 0
  local file
  file=$(unix_path 'C:\e2e')/pending.reg
  printf 'REGEDIT4\r\n%s' "$E2E_REG_PENDING" >"$file"
  E2E_REG_PENDING=
  (cd "$WINEPREFIX/drive_c" && "$E2E_WINE64" regedit /S 'C:\e2e\pending.reg')
  rm -f -- "$file"
}

# --- The machine around the package.

# The codec's HD audio function device, registered the way SetupAPI lists a
# present device: a key below SYSTEM\CurrentControlSet\Enum with "HardwareID",
# "ClassGUID" and "Driver", and its driver key below Control\Class with
# "InfPath". Options:
#   --key NAME        device key below Enum (default: the hardware ID itself, as Windows names it)
#   --instance NAME   instance key (default 4&1f2e3d4c&0&0001)
#   --driver NNNN     instance number of the driver key in the media class (default 0000)
#   --inf NAME        "InfPath" of the driver key (default oem9.inf)
codec_device() {
  local hardware_id=$1 key=$1 instance='4&1f2e3d4c&0&0001' driver=0000 inf=oem9.inf
  shift
  while (($#)); do
    case $1 in
      --key) key=$2 ;;
      --instance) instance=$2 ;;
      --driver) driver=$2 ;;
      --inf) inf=$2 ;;
      *) echo "codec_device: unknown option $1" >&2; return 1 ;;
    esac
    shift 2
  done
  local without_revision=${hardware_id%&REV_*}
  local vendor=${hardware_id%%&DEV_*}
  reg_key "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\$key\\$instance"
  reg_multi HardwareID "$hardware_id" "$without_revision"
  reg_multi CompatibleIDs "$vendor" 'HDAUDIO\FUNC_01'
  reg_sz ClassGUID "$E2E_CLASS_MEDIA"
  reg_sz Class MEDIA
  reg_sz Driver "$E2E_CLASS_MEDIA\\$driver"
  reg_sz DeviceDesc 'High Definition Audio Device'
  reg_sz Mfg QEV
  reg_key "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\$E2E_CLASS_MEDIA\\$driver"
  reg_sz InfPath "$inf"
  reg_sz InfSection QEVHDA
  reg_sz MatchingDeviceId "${without_revision,,}"
  reg_sz DriverDesc 'QEV High Definition Audio'
  reg_sz ProviderName QEV
}

# --- Files of the prefix, and what the fake tools do. The built programs are
# in $E2E_BIN.

declare -A E2E_TOOL_SETTINGS=()

# Places one build of the bus driver (see E2E_BUS_DRIVER_VERSIONS) as the
# installed C:\windows\system32\drivers\hdaudbus.sys (the 64-bit folder).
bus_driver() {
  cp "$E2E_BIN/hdaudbus-$1.sys" "$(unix_path 'C:\windows\system32\drivers')/hdaudbus.sys"
}

# Chooses what a fake tool does: a key of its section in C:\e2e\tools.ini.
tool_setting() {
  E2E_TOOL_SETTINGS["$1|$2"]=$3
  local entry section='' text=''
  while IFS= read -r entry; do
    if [[ ${entry%%|*} != "$section" ]]; then
      section=${entry%%|*}
      text+="[$section]"$'\r\n'
    fi
    text+="${entry#*|}=${E2E_TOOL_SETTINGS[$entry]}"$'\r\n'
  done < <(printf '%s\n' "${!E2E_TOOL_SETTINGS[@]}" | sort)
  printf '%s' "$text" >"$(unix_path 'C:\e2e')/tools.ini"
}

# Writes a file from standard input, with CR-LF line ends.
put_file() {
  local path
  path=$(unix_path "$1")
  mkdir -p "$(dirname "$path")"
  sed 's/$/\r/' >"$path"
}

# Writes a file from standard input as UTF-16 text with a byte order mark, as
# Windows keeps some INF files.
put_utf16_file() {
  local path
  path=$(unix_path "$1")
  mkdir -p "$(dirname "$path")"
  { printf '\xff\xfe'; sed 's/$/\r/' | iconv -f ASCII -t UTF-16LE; } >"$path"
}

# Places one of the built programs (see --bin) at a path of the prefix.
put_program() {
  local path
  path=$(unix_path "$2")
  mkdir -p "$(dirname "$path")"
  cp "$E2E_BIN/$1" "$path"
}

make_folder() { mkdir -p "$(unix_path "$1")"; }

remove_file() { rm -f -- "$(unix_path "$1")"; }

# Makes a file read-only: Wine takes the attribute from the missing write permission.
make_readonly() { chmod a-w "$(unix_path "$1")"; }

# --- The package and the programs, placed in the prefix.

# The programs of the runner itself, in C:\e2e, with an empty log.
stage_runner_programs() {
  local bin=$1 folder
  folder=$(unix_path 'C:\e2e')
  mkdir -p "$folder"
  cp "$bin/host.exe" "$bin/query.exe" "$bin/snapshot.exe" "$folder/"
  : >"$folder/log.txt"
}

# The sample package with the built files where a driver package has them.
stage_package() {
  local source=$1 bin=$2 dll=$3 target
  target=$(unix_path "$4")
  mkdir -p "$target"
  cp -r "$source"/* "$target/"
  local module=$target/QEVHDAud
  mkdir -p "$module/HDBusDrv" "$module/CPLFiles/x64"
  cp "$dll" "$module/Tessel64.dll"
  cp "$bin/PkgStage64.exe" "$module/"
  cp "$bin/Pelmet64.exe" "$module/HDBusDrv/"
  cp "$bin/hdaudbus-6.0.6002.18005.sys" "$module/HDBusDrv/hdaudbus.sys"
  cp "$bin/qevhdcpl.cpl" "$module/CPLFiles/x64/"
  local variant
  for variant in Present Legacy; do
    if [[ -d $module/$variant/HDATarn ]]; then
      cp "$bin/HTarn.exe" "$bin/QEVJDS.exe" "$module/$variant/HDATarn/"
    fi
  done
  cp "$bin/qevaudXP.exe" "$module/Present/HDATarn/"
}

prefix_main() {
  case ${1-} in
    make-template)
      echo "booting the template prefix $2"
      prefix_remove "$2"
      prefix_boot "$2"
      ;;
    remove-all)
      local dir
      for dir in "$2"/*/; do
        if [[ -f $dir/.tessel-wine-prefix ]]; then
          prefix_remove "${dir%/}"
        fi
      done
      rmdir -- "$2" 2>/dev/null || true
      ;;
    *)
      echo "usage: prefix.sh make-template DIR | remove-all WORK" >&2
      return 2
      ;;
  esac
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  prefix_main "$@"
fi
