# Prints the sorted output of changes.awk as a report, grouped by key and by
# folder. A change found alike in both registry views is shown once; one that
# only a view shows is marked with it, for the trees that the environment
# variable E2E_BOTH_VIEWS names (one a line) and that were read in both views.
#
#   awk -F '\t' -f changes.awk BEFORE AFTER | LC_ALL=C sort -t "$tab" -k1,1 -k2,2 -k3,3 -k4,4 | awk -F '\t' -f report.awk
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
    # The key or folder itself comes first and goes on the group's line.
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
