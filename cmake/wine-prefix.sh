#!/bin/sh
# Fresh 64-bit Wine prefixes for the tests.
#   wine-prefix.sh create DIR     boot a new prefix in DIR (an old one made here is replaced)
#   wine-prefix.sh copy FROM DIR  copy the prefix FROM into DIR once FROM's wineserver has
#                                 exited (about 1.5 s against 6 s for a boot)
#   wine-prefix.sh remove DIR     stop DIR's wineserver and delete DIR with its server folder
# Only folders that this script made are replaced or deleted: each carries a marker file.
set -eu

usage() {
    echo "usage: $0 create DIR | copy FROM DIR | remove DIR" >&2
    exit 2
}

marker=.tessel-wine-prefix

absolute() {
    case $1 in
        /*) echo "$1" ;;
        *) echo "$(pwd)/$1" ;;
    esac
}

# Debian's Wine keeps a prefix's server socket below a folder that it makes with mkdtemp in
# $TMPDIR (wine-XXXXXX) and names in the prefix's "wineserver" file; copies of a prefix share
# that folder, each with a server-DEV-INODE folder of its own. This prints the prefix's own.
server_dir() {
    name=$(cat "$1/wineserver" 2>/dev/null) || return 1
    case $name in
        wine-*[!A-Za-z0-9-]* | wine-) return 1 ;;
        wine-*) ;;
        *) return 1 ;;
    esac
    printf '%s/%s/server-%s-%x\n' "${TMPDIR:-/tmp}" "$name" "$(stat -c %D "$1")" "$(stat -c %i "$1")"
}

remove() {
    dir=$1
    [ -e "$dir" ] || return 0
    if [ ! -f "$dir/$marker" ]; then
        echo "$0: $dir was not made by this script; not touching it" >&2
        exit 1
    fi
    # Without the "wineserver" file no program of the prefix ever ran, so no server runs;
    # and a wineserver started now would make a fresh wine-XXXXXX folder that nothing removes.
    if server=$(server_dir "$dir"); then
        WINEPREFIX=$dir wineserver -k 2>/dev/null || true
        WINEPREFIX=$dir wineserver -w 2>/dev/null || true
    fi
    rm -rf "$dir"
    # The socket folder goes with the prefix, and the shared wine-XXXXXX folder with the last copy.
    if [ -n "${server-}" ]; then
        rm -rf "$server"
        rmdir "$(dirname "$server")" 2>/dev/null || true
    fi
    server=
}

start_fresh() {
    remove "$1"
    mkdir -p "$1"
    touch "$1/$marker"
}

[ $# -ge 2 ] || usage
action=$1
case $action in
    create)
        [ $# -eq 2 ] || usage
        dir=$(absolute "$2")
        start_fresh "$dir"
        echo "booting a 64-bit Wine prefix in $dir"
        # No .NET or HTML runtime is needed; this also keeps wineboot from offering downloads.
        # Through a file, as in wine-run.sh: the wineserver outlives wineboot.
        log=$(mktemp)
        trap 'rm -f "$log"' EXIT
        status=0
        WINEPREFIX=$dir WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i \
            >"$log" 2>&1 </dev/null || status=$?
        cat "$log"
        exit "$status"
        ;;
    copy)
        [ $# -eq 3 ] || usage
        from=$(absolute "$2")
        dir=$(absolute "$3")
        if [ ! -f "$from/$marker" ]; then
            echo "$0: no prefix made by this script at $from" >&2
            exit 1
        fi
        # The registry files are written out only when the prefix's wineserver exits,
        # so FROM is best a template that no test runs programs in.
        WINEPREFIX=$from wineserver -w 2>/dev/null || true
        if [ ! -f "$from/system.reg" ]; then
            echo "$0: the prefix at $from has no registry" >&2
            exit 1
        fi
        remove "$dir"
        echo "copying the Wine prefix $from to $dir"
        cp -a "$from" "$dir"
        ;;
    remove)
        [ $# -eq 2 ] || usage
        dir=$(absolute "$2")
        echo "removing the Wine prefix $dir"
        remove "$dir"
        ;;
    *) usage ;;
esac
