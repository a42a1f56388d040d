#!/usr/bin/env bash
# A static estimate of the innermost loops of an object file, for a CPU
# that cannot run them: each backward jump inside a function closes a
# loop, and the loop's body (from the jump's target to the jump) is given
# to llvm-mca. Prints, a loop a line, the body's addresses, its
# instructions, llvm-mca's cycles an iteration on CPU, and the function.
# Loops that hold other loops are left out: only the innermost are steady
# enough to model. Not a test: run by hand (see CONTRIBUTING.md,
# Performance).
# Needs objdump and llvm-mca (Debian: binutils, llvm).
# Usage: bench/loop_estimate.sh OBJECT [CPU]     (default: icelake-server)
set -euo pipefail
object="$1"
cpu="${2:-icelake-server}"
for tool in objdump llvm-mca; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: binutils, llvm)"; exit 2; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# One instruction a line: its address in decimal, the function, the text.
objdump -d --no-show-raw-insn -C "$object" | while IFS= read -r line; do
  if [[ $line =~ ^[0-9a-f]+\ \<(.*)\>:$ ]]; then
    name="${BASH_REMATCH[1]}"
  elif [[ $line =~ ^\ *([0-9a-f]+):$'\t'(.*)$ ]]; then
    text="${BASH_REMATCH[2]%%#*}"
    printf '%d\t%s\t%s\n' "$((16#${BASH_REMATCH[1]}))" "$name" "$text"
  fi
done >"$work/listing"
# The loops: the body's first and last address, from each backward jump.
while IFS=$'\t' read -r at name text; do
  if [[ $text =~ ^j[a-z]*\ +([0-9a-f]+)\  ]] && ((16#${BASH_REMATCH[1]} < at)); then
    printf '%d %d\n' "$((16#${BASH_REMATCH[1]}))" "$at"
  fi
done <"$work/listing" | sort -n -u >"$work/loops"
printf '%-8s %-8s %6s %8s  %s\n' from to instr cycles function
while read -r from to; do
  # Innermost only: no other loop lies within this one.
  inner=1
  while read -r other_from other_to; do
    if ((other_from >= from && other_to <= to && (other_from != from || other_to != to))); then
      inner=0
    fi
  done <"$work/loops"
  ((inner)) || continue
  awk -F '\t' -v from="$from" -v to="$to" \
    '$1 >= from && $1 < to && $3 !~ /^j/ { print $3 }' "$work/listing" >"$work/body.s"
  name="$(awk -F '\t' -v at="$from" '$1 == at { print $2 }' "$work/listing")"
  count=$(grep -c . "$work/body.s" || true)
  cycles=$(llvm-mca -mcpu="$cpu" -iterations=500 "$work/body.s" 2>/dev/null |
    awk '/^Total Cycles:/ { printf "%.2f", $3 / 500 }')
  printf '%-8x %-8x %6d %8s  %s\n' "$from" "$to" "$count" "${cycles:-?}" "$name"
done <"$work/loops"
