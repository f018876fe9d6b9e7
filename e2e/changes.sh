#!/usr/bin/env bash
# What changed between two snapshots of snapshot.exe, grouped by key and by
# folder: added (+), removed (-) and changed (~) values and files, and the keys
# and folders that were added or removed.
#
#   changes.sh BEFORE AFTER
#
# Environment, one entry a line, letter case ignored, each naming a tree (the
# key or folder and everything below it):
#   E2E_IGNORE      trees left out of the report (what Wine itself changes)
#   E2E_BOTH_VIEWS  registry trees that the snapshots hold in both views; a
#                   change found alike in both is shown once, one that only a
#                   view shows is marked with it
set -euo pipefail

if (($# != 2)); then
  echo "usage: changes.sh BEFORE AFTER" >&2
  exit 2
fi
for snapshot in "$1" "$2"; do
  [[ -f $snapshot ]] || { echo "changes.sh: no snapshot at $snapshot" >&2; exit 1; }
done

# One line per change, for sorting: <section> <group> <order> <text> <view>;
# section 1 (registry) or 2 (files); group the key or folder a change belongs
# to; order 0 for the key or folder itself and 1 followed by the name for what
# it holds.
list_changes() {
  awk -F '\t' '
BEGIN {
  ignored = 0
  count = split(ENVIRON["E2E_IGNORE"], lines, "\n")
  for (i = 1; i <= count; i++) {
    if (lines[i] != "") ignore[++ignored] = tolower(lines[i])
  }
}

function is_ignored(group,    i, lower) {
  lower = tolower(group)
  for (i = 1; i <= ignored; i++) {
    if (lower == ignore[i] || index(lower, ignore[i] "\\") == 1) return 1
  }
  return 0
}

# Each line gets an identity (what it is about) and its data (what it says).
function record(line, side,    f, id, data) {
  split(line, f, "\t")
  if (f[1] == "value") {
    id = f[1] "\t" f[2] "\t" f[3] "\t" f[4]
    data = f[5]
  } else if (f[1] == "file" || f[1] == "link") {
    id = f[1] "\t" f[2] "\t" f[3]
    data = f[4]
  } else {
    id = line
    data = ""
  }
  if (side == "before") {
    before[id] = data
  } else {
    after[id] = data
  }
}

# The first file is read here, whole; the rules below read the second.
BEGIN {
  while ((getline line < ARGV[1]) > 0) record(line, "before")
  close(ARGV[1])
  ARGV[1] = ""
}

{ record($0, "after") }

function value_text(data) {
  sub(/\|/, " ", data)
  return data
}

function emit(section, group, order, text, view) {
  if (!is_ignored(group)) print section "\t" group "\t" order "\t" text "\t" view
}

function report(id, change, old, new,    f, name, sign) {
  split(id, f, "\t")
  sign = change == "added" ? "+" : change == "removed" ? "-" : "~"
  if (f[1] == "key") {
    emit("1", f[3], "0", "(key " change ")", f[2])
  } else if (f[1] == "link") {
    emit("1", f[3], "0", "(link " change ": " (change == "removed" ? old : new) ")", f[2])
  } else if (f[1] == "value") {
    name = f[4] == "" ? "(default)" : f[4]
    if (change == "changed") {
      emit("1", f[3], "1" name, sign " " name " = " value_text(old) "  ->  " value_text(new), f[2])
    } else {
      emit("1", f[3], "1" name, sign " " name " = " value_text(change == "added" ? new : old), f[2])
    }
  } else if (f[1] == "folder" || f[1] == "junction") {
    emit("2", f[2] "\\" f[3], "0", "(" f[1] " " change ")", "")
  } else if (f[1] == "file") {
    if (change == "changed") {
      emit("2", f[2], "1" f[3], sign " " f[3] "  " old " -> " new " bytes", "")
    } else {
      emit("2", f[2], "1" f[3], sign " " f[3] "  " (change == "added" ? new : old) " bytes", "")
    }
  }
}

END {
  for (id in before) {
    if (!(id in after)) report(id, "removed", before[id], "")
  }
  for (id in after) {
    if (!(id in before)) {
      report(id, "added", "", after[id])
    } else if (before[id] != after[id]) {
      report(id, "changed", before[id], after[id])
    }
  }
}
' "$@"
}

# The sorted changes, printed by section and group.
print_report() {
  awk -F '\t' '
BEGIN {
  count = split(ENVIRON["E2E_BOTH_VIEWS"], lines, "\n")
  for (i = 1; i <= count; i++) {
    if (lines[i] != "") both[++trees] = tolower(lines[i])
  }
  titles["1"] = "Registry"
  titles["2"] = "Files"
}

function in_both_views(group,    i, lower) {
  lower = tolower(group)
  for (i = 1; i <= trees; i++) {
    if (lower == both[i] || index(lower, both[i] "\\") == 1) return 1
  }
  return 0
}

function flush(    tag) {
  if (pending == "") return
  split(pending, f, "\t")
  if (f[1] != section) {
    section = f[1]
    group = ""
    print "    " titles[section] ":"
  }
  tag = ""
  if (views != "" && views != "32,64" && in_both_views(f[2])) tag = "   [" views "-bit view only]"
  shown++
  if (f[2] != group) {
    group = f[2]
    # The key or folder itself comes first and goes on the line of the group.
    if (f[3] == "0") {
      print "      " group "   " f[4] tag
      return
    }
    print "      " group
  }
  print "        " f[4] tag
}

{
  line = $1 "\t" $2 "\t" $3 "\t" $4
  if (line == pending) {
    views = views "," $5
    next
  }
  flush()
  pending = line
  views = $5
}

END {
  flush()
  if (shown == 0) print "    nothing changed"
}
'
}

list_changes "$1" "$2" | LC_ALL=C sort | print_report
