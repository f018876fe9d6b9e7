#!/usr/bin/env bash
# The commands that the documents show can be run as written: in the fenced
# blocks of every Markdown file of the repository, a line that begins with a
# script of the repository names one that may be executed, and "bash <file>"
# or "sh <file>" names a file that exists. And the library's diagnostic lines
# that they show ("Tessel64: <code> ...") begin with a code that the library has
# (src/platform/diagnostics.h); the unit tests hold docs/troubleshooting.md's
# tables of codes, steps and errors to the library's lists.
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

codes=" $(sed -n 's/^ *CODE(k[A-Za-z0-9]*, "\([a-z0-9-]*\)").*/\1/p' src/platform/diagnostics.h | tr '\n' ' ')"
lines=0
while IFS=: read -r document number code; do
  lines=$((lines + 1))
  if [[ $codes != *" $code "* ]]; then
    echo "FAIL  $document:$number: a line of the code \"$code\", which the library does not have"
    failures=$((failures + 1))
  fi
done < <(git ls-files '*.md' 2>/dev/null | xargs grep -noE 'Tessel64: [a-z][a-z0-9-]*' | sed 's/Tessel64: //')

echo "$checked commands and $lines diagnostic lines of the documents checked, $failures failed"
((checked > 0 && lines > 0 && failures == 0))
