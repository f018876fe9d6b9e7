# The changes between two snapshots of snapshot.exe, one line per change,
# tab-separated, for sorting and then for report.awk:
#   <section> <group> <order> <text> <view>
# section 1 (registry) or 2 (files); group the key or folder a change belongs
# to; order 0 for the key or folder itself and 1 followed by the name for what
# it holds. Groups named in the environment variable E2E_IGNORE (one a line:
# the group and everything below it, letter case ignored) are left out.
#
#   awk -F '\t' -f changes.awk BEFORE AFTER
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
{
  if ($1 == "value") {
    id = $1 "\t" $2 "\t" $3 "\t" $4
    data = $5
  } else if ($1 == "file") {
    id = $1 "\t" $2 "\t" $3
    data = $4
  } else if ($1 == "link") {
    id = $1 "\t" $2 "\t" $3
    data = $4
  } else {
    id = $0
    data = ""
  }
  if (FNR == NR) {
    before[id] = data
  } else {
    after[id] = data
  }
}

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
