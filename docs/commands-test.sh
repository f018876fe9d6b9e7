#!/usr/bin/env bash
# The commands that the documents show can be run as written: in the fenced
# blocks of every Markdown file of the repository, a line that begins with a
# script of the repository names one that may be executed, and "bash <file>"
# or "sh <file>" names a file that exists.
#
#   commands-test.sh REPOSITORY
set -uo pipefail
root=$1
cd "$root" || exit 1

failures=0 checked=0
while IFS= read -r document; do
  in_block=0 number=0
  while IFS= read -r line; do
    number=$((number + 1))
    if [[ $line =~ ^[[:space:]]*\`\`\` ]]; then
      in_block=$((1 - in_block))
      continue
    fi
    ((in_block)) || continue
    read -r first second _ <<<"$line"
    [[ -n ${first-} ]] || continue
    if [[ $first == bash || $first == sh ]]; then
      [[ ${second-} == */* && ${second-} != -* ]] || continue
      checked=$((checked + 1))
      if [[ ! -f $second ]]; then
        echo "FAIL  $document:$number: $second does not exist"
        failures=$((failures + 1))
      fi
    elif [[ $first == */* && -f $first ]] && head -c 2 "$first" | grep -q '^#!'; then
      checked=$((checked + 1))
      if [[ ! -x $first ]]; then
        echo "FAIL  $document:$number: $first is not executable"
        failures=$((failures + 1))
      fi
    fi
  done <"$document"
done < <(git ls-files '*.md' 2>/dev/null || find . -name '*.md' -not -path './build/*')

echo "$checked commands of the documents checked, $failures failed"
((checked > 0 && failures == 0))
