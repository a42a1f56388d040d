#!/bin/sh
# Installs the suite's own build into a fresh prefix, other than the one
# the tree was configured for: the program goes to bin and its
# page to man1, the digests, the README, the licence and the change log to
# the documents, nothing else is installed, and the installed program
# answers --version and writes the files that the installed SHA256SUMS
# vouches for.
# Usage: tests/install_test.sh SOURCE_DIR BUILD_DIR VERSION
set -eu
source=$1 build=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Installed under a prefix of its own, as `cmake --install build --prefix
# DIR` does: the page and --version must name the paths of that prefix,
# not of the one the tree was configured for.
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
[ "$configured" != "$work/prefix" ] || fail "configured for the test's own prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -x "$work/prefix/bin/vokgen" ] || fail "no bin/vokgen"
[ -f "$work/prefix/share/man/man1/vokgen.1" ] || fail "no share/man/man1/vokgen.1"
installed=$(cd "$work/prefix" && find . -type f | sort | tr '\n' ' ')
docs=./share/doc/vokgen
expected="./bin/vokgen $docs/CHANGELOG.md $docs/LICENSE $docs/README.md $docs/SHA256SUMS ./share/man/man1/vokgen.1 "
[ "$installed" = "$expected" ] || fail "installed: $installed"
for f in SHA256SUMS README.md LICENSE CHANGELOG.md; do
  cmp -s "$source/$f" "$work/prefix/$docs/$f" || fail "installed $f differs"
done

[ "$("$work/prefix/bin/vokgen" --version | head -n 1)" = "vokgen $version" ] || fail "--version"
mkdir "$work/run"
(cd "$work/run" && "$work/prefix/bin/vokgen") || fail "installed vokgen exited $?"
(cd "$work/run" && sha256sum -c --quiet "$work/prefix/share/doc/vokgen/SHA256SUMS") ||
  fail "files differ from SHA256SUMS"
sh "$source/tests/installed_paths.sh" "$work/prefix/share/man/man1/vokgen.1" \
  "$work/prefix/bin/vokgen" "$work/prefix" || exit 1

# The installed page's examples, run as they are written, with the
# installed program on the PATH: the first, from its commands, prints what
# the page shows; the lock's runs; the reading loop keeps the last arc.
page="$work/prefix/share/man/man1/vokgen.1"
roff_text() { sed -e 's/\\e/\\/g' -e 's/\\&//g'; }
awk '/^\.Sh EXAMPLES/ { on = 1; next } /^\.Sh / { on = 0 }
  on && /^\.Bd -literal/ { block++; inside = 1; next } on && /^\.Ed/ { inside = 0; next }
  on && inside { print block "\t" $0 }' "$page" | roff_text >"$work/examples"
blocks=$(cut -f1 "$work/examples" | sort -u | tr '\n' ' ')
[ "$blocks" = "1 2 " ] || fail "the page's examples are not the two blocks this test runs: $blocks"
commands=$(sed -n 's/^1\t\$ //p' "$work/examples")
shown=$(sed -n '/^1\t[^$]/s/^1\t//p' "$work/examples")
mkdir "$work/example"
said=$(cd "$work/example" && PATH="$work/prefix/bin:$PATH" sh -euc "$commands" 2>&1) ||
  fail "the page's first example failed: $said"
[ "$said" = "$shown" ] || fail "the page's first example printed: $said"
flocked=$(awk '/^\.Sh EXAMPLES/ { on = 1 } /^\.Sh DIAGNOSTICS/ { on = 0 }
  on && /^\.Dl / { sub(/^\.Dl /, ""); print }' "$page" | roff_text)
[ "$flocked" = "flock . vokgen" ] || fail "the page's lock example is: $flocked"
if command -v flock >/dev/null; then
  mkdir "$work/flocked"
  (cd "$work/flocked" && PATH="$work/prefix/bin:$PATH" sh -euc "$flocked" &&
    sha256sum -c --quiet "$work/prefix/share/doc/vokgen/SHA256SUMS") ||
    fail "the page's lock example failed"
fi
loop=$(sed -n 's/^2\t\$ //p; s/^2\t    /    /p' "$work/examples" | sed 's/\.\.\.;/echo "$from $to";/')
last=$(cd "$work/example/data" && sh -euc "$loop" | tail -n 1)
[ "$last" = "$(tail -n 1 "$work/example/data/vok9.in")" ] ||
  fail "the page's reading loop ends with '$last'"
echo "install: vokgen, its page and its documents; the installed program writes the recorded files; the page's examples run as written"
