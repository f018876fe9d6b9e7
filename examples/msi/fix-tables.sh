#!/usr/bin/env bash
# Corrects, in place, what wixl 0.101 writes wrongly into the package's tables:
#
#   fix-tables.sh PACKAGE.msi
#
# - Execute="rollback" comes out as an immediate action: the rollback action
#   lacks msidbCustomActionTypeInScript|Rollback (0x500).
# - An action without Impersonate="no" gets msidbCustomActionTypeNoImpersonate
#   (0x800) all the same: set-property (51) and immediate actions carry a flag
#   that belongs to deferred ones only.
# - Before= places an action anywhere before its anchor, from the start of
#   the sequence on, and not the same place from one build to the next (its
#   fixes take any value, marked "*"); After= of CostFinalize puts the action
#   at the end of the sequence; and RemoveExistingProducts goes after
#   InstallFinalize although the old product must go before the new one's
#   files come (WiX's afterInstallValidate; wixl ignores Schedule=).
#
# Each fix names the value wixl writes and the right one. A value that is
# neither stops the build: wixl has changed, and the fix must be looked at
# again (examples/msi/README.md). A value that is right already is reported
# and left alone, so that a fix that wixl has made unneeded is seen.
set -euo pipefail

msi=${1:?usage: $0 PACKAGE.msi}

# table|action|column|wixl's value|the right value
FIXES='
CustomAction|QevCheckDevice|Type|2049|1
CustomAction|QevCheckFolder|Type|2049|1
CustomAction|QevInstallAudioData|Type|2099|51
CustomAction|QevInstallAudioRollbackData|Type|2099|51
CustomAction|QevUnInstallAudioData|Type|2099|51
CustomAction|QevInstallAudioRollback|Type|2113|3393
InstallExecuteSequence|QevCheckDevice|Sequence|*|99
InstallExecuteSequence|QevCheckFolder|Sequence|6602|1001
InstallExecuteSequence|RemoveExistingProducts|Sequence|6601|1401
InstallExecuteSequence|QevUnInstallAudioData|Sequence|*|3498
InstallExecuteSequence|QevUnInstallAudio|Sequence|*|3499
InstallUISequence|QevCheckDevice|Sequence|*|99
InstallUISequence|QevCheckFolder|Sequence|1301|1001
'

# The value of one cell, read through msiinfo's export: a header line of
# column names, two lines of types and keys, then one row per line.
cell() {
  msiinfo export "$msi" "$1" | tr -d '\r' | awk -F '\t' -v row="$2" -v column="$3" '
    NR == 1 { for (i = 1; i <= NF; i++) if ($i == column) at = i; next }
    NR > 3 && $1 == row { print $at; found = 1 }
    END { if (!at || !found) exit 1 }'
}

status=0
while IFS='|' read -r table row column wrong right; do
  [[ -n $table ]] || continue
  found=$(cell "$table" "$row" "$column") || { echo "$msi: no $table row $row with a column $column" >&2; status=1; continue; }
  if [[ $found == "$right" ]]; then
    echo "$table $row $column is $right already: wixl no longer needs this fix"
  elif [[ $found == "$wrong" || $wrong == '*' ]]; then
    msibuild "$msi" -q "UPDATE \`$table\` SET \`$column\` = $right WHERE \`Action\` = '$row'" >/dev/null
  else
    echo "$msi: $table $row $column is $found, neither wixl 0.101's $wrong nor the right $right: look at this fix again" >&2
    status=1
  fi
done <<<"$FIXES"
exit $status
