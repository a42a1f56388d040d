#!/usr/bin/env bash
# The README's commands, exactly as written, on a fresh Debian 12 minbase
# root (debootstrap), as root with the tree under /root and as a plain user
# with the tree in a 0700 home. Every command of the README's sh blocks,
# then of CONTRIBUTING's, runs in the README's order where the one before
# it left the shell (its directory and OLDPWD), as a paste of the blocks
# into one shell at the top of the tree would; one that fails fails the
# check. Around them it also checks that
#   - the test command leaves the root's /tmp as it found it;
#   - after `dpkg -i`, every path the page and --version name is there,
#     `vokgen -h` prints the help and `vokgen --bogus` exits 2, each in an
#     empty directory that stays empty;
#   - `dpkg -r` leaves no /usr/bin/vokgen;
#   - the README's first run wrote nothing into the tree, and `rm -f
#     vok*.in` at its top leaves it buildable;
#   - bench/whole_run_perf.sh runs there, from a path with a space, for one
#     short round.
# The plain root is kept, as debootstrap made it, in a tarball under
# /var/cache/vokgen-ci and unpacked anew for every check: nothing of one
# check reaches the next. Needs root, debootstrap and the network to
# Debian's archive.
# Usage: tests/fresh_root_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
src="$(pwd)"
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root, to make and enter a root"
command -v debootstrap >/dev/null || fail "debootstrap not installed (Debian: debootstrap)"

# The host's own mirror, where its sources name one; else debootstrap's.
mirror="$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)"
cache=/var/cache/vokgen-ci
tarball="$cache/bookworm-minbase.tar"
if [ ! -f "$tarball" ]; then
  mkdir -p "$cache"
  fresh="$(mktemp -d "$cache/debootstrap.XXXXXX")"
  # shellcheck disable=SC2086 # no mirror is no word
  debootstrap --variant=minbase bookworm "$fresh/root" $mirror >"$fresh/log" 2>&1 ||
    { tail -n 20 "$fresh/log"; rm -rf "$fresh"; fail "debootstrap failed"; }
  tar -C "$fresh/root" -cf "$fresh/root.tar" .
  mv "$fresh/root.tar" "$tarball"
  rm -rf "$fresh"
fi

work="$(mktemp -d)"
root="$work/root"
cleanup() {
  # Everything mounted below the root, deepest first, then the root.
  for _ in 1 2 3; do
    findmnt -rn -o TARGET | grep -F "$root/" | sort -r | xargs -r -n 1 umount -l 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$root"
tar -C "$root" -xf "$tarball"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Tests write below TMPDIR, the root's own /tmp.
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

# The committed tree, in a directory with a space in its name.
tree_root="/root/judge data/vokgen"
mkdir -p "$root$tree_root"
git -c safe.directory="$src" archive HEAD | tar -C "$root$tree_root" -xf -

# The README's sh blocks, then the maintainers' ones in CONTRIBUTING (the
# arm64 package, the Windows zip), a command a line (a line ending in "\"
# goes on).
mapfile -t commands < <(awk '
  /^```sh$/ { inside = 1; next }
  /^```/ { inside = 0; next }
  inside && /\\$/ { sub(/\\$/, ""); pending = pending $0; next }
  inside { print pending $0; pending = "" }' README.md CONTRIBUTING.md)
[ "${#commands[@]}" -ge 10 ] || fail "the README has only ${#commands[@]} commands"

# Runs LINE as USER (root or a plain user) in the root where the line
# before it left the shell (at first the top of TREE): as the blocks pasted
# in order into one shell would run, the working directory and OLDPWD
# carry over from line to line, kept in a file of the user's home.
run_line() {
  local user=$1 tree=$2 line=$3 home=/root
  [ "$user" = root ] || home="/home/$user"
  echo "+ [$user] $line"
  local script='state="$HOME/.vokgen-readme-shell"
    if [ -s "$state" ]; then
      { read -r dir; read -r old; } <"$state"
      cd "$old" 2>/dev/null || true
      cd "$dir"
    else
      cd "$0"
    fi
    '"$line"'
    { pwd; printf "%s\n" "${OLDPWD:-$PWD}"; } >"$state"'
  if [ "$user" = root ]; then
    in_root bash -euo pipefail -c "$script" "$tree"
  else
    in_root runuser -u "$user" -- env HOME="$home" bash -euo pipefail -c "$script" "$tree"
  fi
}

tmp_listing() { in_root ls -A /tmp; }

after_install() {
  in_root sh "$tree_root/tests/installed_paths.sh" "$(in_root man -w vokgen)" /usr/bin/vokgen /usr ||
    fail "the installed page or --version names a path the package does not have"
  local status
  in_root sh -c 'd=$(mktemp -d) && cd "$d" && vokgen -h | grep -q "^usage: vokgen" &&
    [ -z "$(ls -A)" ] && rmdir "$d"' || fail "vokgen -h did not answer, or touched a file"
  status=0
  in_root sh -c 'd=$(mktemp -d) && cd "$d" && vokgen --bogus 2>/dev/null; s=$?;
    [ -z "$(ls -A)" ] && rmdir "$d" && exit "$s"' || status=$?
  [ "$status" -eq 2 ] || fail "vokgen --bogus exited $status, or touched a file"
  echo "installed: every path named is there; -h answers and --bogus exits 2, touching nothing"
}

run_as() {
  local user=$1 tree=$2 line before local_before=""
  rm -f "$root/root/.vokgen-readme-shell" "$root/home/$user/.vokgen-readme-shell"
  for line in "${commands[@]}"; do
    # A plain user installs nothing: root has already run those lines.
    if [ "$user" != root ]; then
      case "$line" in
        *"ctest --test-dir build"*) ;;
        *) continue ;;
      esac
    fi
    case "$line" in
      *"ctest --test-dir build"*) before="$(tmp_listing)" ;;
      "cmake --install build --prefix /usr/local") local_before="$(in_root find /usr/local | sort)" ;;
    esac
    run_line "$user" "$tree" "$line" || fail "[$user] the README's command failed: $line"
    case "$line" in
      *"ctest --test-dir build"*)
        [ "$(tmp_listing)" = "$before" ] ||
          fail "[$user] the test command left in /tmp: $(diff <(echo "$before") <(tmp_listing) | tr '\n' ' ')"
        echo "[$user] the test command left /tmp as it found it" ;;
      "dpkg -i "*) after_install ;;
      "cmake --install build --prefix /usr/local") ;;
      "xargs -d "*install_manifest*)
        [ "$(in_root find /usr/local | sort)" = "$local_before" ] ||
          fail "the README's removal line left in /usr/local: $(diff <(echo "$local_before") \
            <(in_root find /usr/local | sort) | tr '\n' ' ')"
        echo "the README's removal line removed what the install made" ;;
      "dpkg -r "*)
        in_root test ! -e /usr/bin/vokgen || fail "dpkg -r left /usr/bin/vokgen" ;;
    esac
  done
}

run_as root "$tree_root"

# What the README's lines left in the tree: builds, and nothing of a run.
left="$(cd "$root$tree_root" && ls -d vok*.in tmp.tmp 2>/dev/null || true)"
[ -z "$left" ] || fail "the README's lines left in the tree: $left"
in_root bash -euo pipefail -c 'cd "$0" && rm -f vok*.in && cmake -S . -B build >/dev/null' \
  "$tree_root" || fail "rm -f vok*.in at the top of the tree left it unbuildable"
echo "the tree holds no file of a run, and rm -f vok*.in leaves it buildable"
in_root apt-get install -y hyperfine time valgrind >/dev/null ||
  fail "could not install what bench/whole_run_perf.sh needs"
in_root env ROUNDS=1 RUNS=3 WARMUP=1 bash -euo pipefail -c \
  'cd "$0" && bash bench/whole_run_perf.sh build' "$tree_root" ||
  fail "bench/whole_run_perf.sh failed from a path with a space"

user=reader
in_root useradd --create-home --shell /bin/bash "$user"
in_root chmod 0700 "/home/$user"
user_tree="/home/$user/src/vokgen"
mkdir -p "$root$user_tree"
git -c safe.directory="$src" archive HEAD | tar -C "$root$user_tree" -xf -
in_root chown -R "$user:$user" "/home/$user/src"
run_as "$user" "$user_tree"

echo "fresh root: the README's ${#commands[@]} commands ran as written, as root and as $user"
