# shellcheck shell=sh
# Sourced by the floor scripts. floor_cases DIR prints the floors'
# arguments for the three case files a run left in DIR: NAME COUNT STAGED
# for each, the staged bytes being the arc lines, each with its line end.
floor_cases() {
  for f in vok9.in vok10.in vok11.in; do
    count="$(head -n 1 "$1/$f" | tr -d '\r')"
    size="$(wc -c <"$1/$f")"
    printf ' %s %s %s' "$f" "$count" "$((size - ${#count}))"
  done
}
