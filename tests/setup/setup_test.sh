#!/usr/bin/env bash
# Runs a copy of scripts/setup as on a fresh machine: stand-ins first on PATH
# answer for dpkg-query, apt-get, npm, node, id and sudo and log how they were
# called, so nothing is installed for real and the real node_modules is never
# touched. Usage: setup_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

eval "$(sed -n '/^packages=(/,/^)/p' "$source_dir/scripts/setup")"
[[ ${#packages[@]} -gt 0 ]] || { echo "FAIL: no package list found in scripts/setup"; exit 1; }

bin=$work/bin
mkdir -p "$bin"
# Each stand-in appends one line to $STANDIN_LOG. STANDIN_INSTALLED=all makes
# dpkg-query report every package installed, =some every other one; STANDIN_FAIL
# names the call that fails ("apt-get update", "apt-get install", "npm ci").
cat >"$bin/dpkg-query" <<'STANDIN'
#!/usr/bin/env bash
echo "dpkg-query $*" >>"$STANDIN_LOG"
case "${STANDIN_INSTALLED:-}" in
    all) for arg; do [[ $arg == -* ]] || echo "$arg installed"; done; exit 0 ;;
    # Every other one installed, the rest known but not installed.
    some) n=0; for arg; do [[ $arg == -* ]] && continue
              (( n++ % 2 )) && echo "$arg not-installed" || echo "$arg installed"; done; exit 1 ;;
esac
for arg; do [[ $arg == -* ]] || echo "dpkg-query: no packages found matching $arg" >&2; done
exit 1
STANDIN
cat >"$bin/apt-get" <<'STANDIN'
#!/usr/bin/env bash
echo "apt-get $*" >>"$STANDIN_LOG"
case "${STANDIN_FAIL:-}" in
    "apt-get update") [[ $1 == update ]] && { echo "E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease" >&2; exit 100; } ;;
    "apt-get install") [[ $1 == install ]] && { echo "E: Unable to locate package libcmark-gfm-extensions-dev" >&2; exit 100; } ;;
esac
echo "Reading package lists... Done"
STANDIN
cat >"$bin/npm" <<'STANDIN'
#!/usr/bin/env bash
echo "npm $* (in $PWD)" >>"$STANDIN_LOG"
[[ ${STANDIN_FAIL:-} != "npm ci" ]] || { echo "npm ERR! code E404" >&2; exit 1; }
STANDIN
cat >"$bin/node" <<'STANDIN'
#!/usr/bin/env bash
echo "node $*" >>"$STANDIN_LOG"
STANDIN
cat >"$bin/id" <<'STANDIN'
#!/usr/bin/env bash
[[ $1 == -u ]] && echo "$STANDIN_UID"
STANDIN
cat >"$bin/sudo" <<'STANDIN'
#!/usr/bin/env bash
echo "sudo $*" >>"$STANDIN_LOG"
exec "$@"
STANDIN
chmod +x "$bin"/*

failed=0
fail() {
    echo "FAIL [$case]: $*"
    failed=1
}

# One case: a fresh copy of the repository's set-up files, run with the stand-ins.
run_case() {
    case=$1 uid=$2 installed=$3 fail_at=$4
    local dir=$work/$case
    mkdir -p "$dir/repo/scripts"
    cp "$source_dir/scripts/setup" "$dir/repo/scripts/setup"
    cp "$source_dir/package.json" "$source_dir/package-lock.json" "$dir/repo/"
    if [[ $installed == all ]]; then
        mkdir -p "$dir/repo/node_modules/@azurity/pure-nerd-font"
        touch "$dir/repo/node_modules/@azurity/pure-nerd-font/PureNerdFont.woff2"
        touch -d '+1 minute' "$dir/repo/node_modules/.package-lock.json"
    fi
    log=$dir/calls
    out=$dir/out
    : >"$log"
    PATH="$bin:$PATH" STANDIN_LOG=$log STANDIN_UID=$uid STANDIN_INSTALLED=$installed STANDIN_FAIL=$fail_at \
        bash "$dir/repo/scripts/setup" >"$out" 2>&1
    status=$?
    repo=$dir/repo
}

calls() { grep -c -- "$1" "$log"; }

# Nothing installed, as root and as a user with sudo: one update, then one
# install of the whole list, then npm ci in the repository.
for row in "root 0" "user 1000"; do
    read -r who uid <<<"$row"
    run_case "fresh-$who" "$uid" none ""
    [[ $status -eq 0 ]] || fail "exit status $status; output:"$'\n'"$(cat "$out")"
    [[ $(calls '^apt-get update') -eq 1 ]] || fail "expected one apt-get update; calls:"$'\n'"$(cat "$log")"
    if [[ $(calls '^apt-get install') -eq 1 ]]; then
        install_line=$(grep '^apt-get install' "$log")
        [[ $(grep '^apt-get' "$log" | head -n 1) == "apt-get update" ]] || fail "install ran before update"
        for p in "${packages[@]}"; do
            [[ " $install_line " == *" $p "* ]] || fail "package $p missing from: $install_line"
        done
    else
        fail "expected one apt-get install; calls:"$'\n'"$(cat "$log")"
    fi
    grep -q "^npm ci .*(in $repo)\$" "$log" || fail "npm ci did not run in the repository; calls:"$'\n'"$(cat "$log")"
    grep -q "^setup: installing ${packages[*]}\$" "$out" || fail "the packages installed are not printed:"$'\n'"$(cat "$out")"
    if [[ $who == root ]]; then
        [[ $(calls '^sudo') -eq 0 ]] || fail "sudo used as root"
    else
        [[ $(calls '^sudo .*apt-get update') -eq 1 && $(calls '^sudo .*apt-get install') -eq 1 ]] ||
            fail "apt-get not run through sudo; calls:"$'\n'"$(cat "$log")"
    fi
done

# A failing step ends the script with one line naming it and its reason.
while IFS='|' read -r step reason; do
    run_case "failing-${step// /-}" 0 none "$step"
    [[ $status -ne 0 ]] || fail "exit status 0 although $step failed"
    named=$(grep -c "^setup: $step failed: .*$reason" "$out")
    [[ $named -eq 1 ]] || fail "expected one line naming '$step' and '$reason'; output:"$'\n'"$(cat "$out")"
    [[ $step == "npm ci" || $(calls '^npm') -eq 0 ]] || fail "npm ran after $step failed"
done <<'ROWS'
apt-get update|E: Failed to fetch
apt-get install|E: Unable to locate package libcmark-gfm-extensions-dev
npm ci|npm ERR! code E404
ROWS

# Some there: exactly the others are installed.
run_case partly 0 some ""
[[ $status -eq 0 ]] || fail "exit status $status; output:"$'\n'"$(cat "$out")"
install_line=$(grep '^apt-get install' "$log" || true)
for i in "${!packages[@]}"; do
    p=${packages[$i]}
    if (( i % 2 )); then
        [[ " $install_line " == *" $p "* ]] || fail "missing package $p not installed: $install_line"
    else
        [[ " $install_line " != *" $p "* ]] || fail "installed package $p installed again: $install_line"
    fi
done

# Everything there: silent, and neither apt-get nor npm runs.
run_case installed 1000 all ""
[[ $status -eq 0 ]] || fail "exit status $status"
[[ ! -s $out ]] || fail "not silent:"$'\n'"$(cat "$out")"
[[ $(calls '^apt-get') -eq 0 && $(calls '^npm') -eq 0 && $(calls '^sudo') -eq 0 ]] ||
    fail "installed something; calls:"$'\n'"$(cat "$log")"

exit $failed
