#!/usr/bin/env bash
# fetch_source (scripts/lib.sh) against a stand-in apt: an index that lists
# some versions and an archive that serves only some of them. No network.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh

temp_dir scratch fetch-source
mkdir "$scratch/bin"
# apt-cache showsrc --only-source <package>: a record per indexed version.
cat >"$scratch/bin/apt-cache" <<'SHIM'
#!/usr/bin/env bash
[ "$1 $2" = "showsrc --only-source" ] || exit 100
for version in $FAKE_INDEX; do printf 'Package: %s\nVersion: %s\n\n' "$3" "$version"; done
SHIM
# apt-get source -qq <package>=<version>: unpacks <package>-<upstream>/ when
# the archive serves that version; otherwise leaves a half-unpacked folder and
# fails as apt does on a 404.
cat >"$scratch/bin/apt-get" <<'SHIM'
#!/usr/bin/env bash
[ "$1 $2" = "source -qq" ] || exit 100
package=${3%%=*} version=${3#*=}
echo "$version" >>"$FAKE_ASKED"
upstream=${version#*:}
folder=$package-${upstream%-*}
mkdir -p "$folder"
for served in $FAKE_SERVED; do
  if [ "$served" = "$version" ]; then
    echo "$version" >"$folder/unpacked-version"
    exit 0
  fi
done
echo "E: Failed to fetch http://archive.invalid/${package}_$upstream.dsc  404  Not Found" >&2
exit 100
SHIM
chmod +x "$scratch/bin/apt-get" "$scratch/bin/apt-cache"
export PATH=$scratch/bin:$PATH FAKE_ASKED=$scratch/asked

failures=0
fail() {
  echo "FAIL [$1]: $2" >&2
  failures=$((failures + 1))
}

# name | wanted | index | served | taken ('' = fails) | asked, in order | stderr holds
cases=(
  "exact version served|1:1.2.13.dfsg-1+deb12u1|1:1.2.13.dfsg-1+deb12u1 1:1.2.13.dfsg-1|1:1.2.13.dfsg-1+deb12u1 1:1.2.13.dfsg-1|1:1.2.13.dfsg-1+deb12u1|1:1.2.13.dfsg-1+deb12u1|"
  "indexed security version not served|1:1.2.13.dfsg-1+deb12u1|1:1.2.13.dfsg-1+deb12u1 1:1.2.13.dfsg-1|1:1.2.13.dfsg-1|1:1.2.13.dfsg-1|1:1.2.13.dfsg-1+deb12u1 1:1.2.13.dfsg-1|fetch: zlib 1:1.2.13.dfsg-1+deb12u1 can't be downloaded; took 1:1.2.13.dfsg-1"
  "exact version no longer indexed|1.4-2|1.4-3 1.4-1|1.4-3 1.4-1|1.4-3|1.4-2 1.4-3|took 1.4-3"
  "others newest first, epoch and tilde counted|2.0-3|1.0-1 2.0-3 2.0-2 1:0.5-1 2.0-2~bpo1|2.0-2~bpo1 1.0-1|2.0-2~bpo1|2.0-3 1:0.5-1 2.0-2 2.0-2~bpo1|took 2.0-2~bpo1"
  "no version served|2.0-3|2.0-3 2.0-2|||2.0-3 2.0-2|fetch: no version of zlib can be downloaded"
)

for row in "${cases[@]}"; do
  IFS='|' read -r name wanted FAKE_INDEX FAKE_SERVED taken asked message <<<"$row"
  export FAKE_INDEX FAKE_SERVED
  work=$scratch/work
  rm -rf "$work" "$FAKE_ASKED"
  mkdir "$work"
  status=0
  printed=$(fetch_source "$work" zlib "$wanted" 2>"$scratch/stderr") || status=$?

  [ "$(tr '\n' ' ' <"$FAKE_ASKED" | sed 's/ $//')" = "$asked" ] ||
    fail "$name" "asked for '$(tr '\n' ' ' <"$FAKE_ASKED")', expected '$asked'"
  unpacked=("$work"/zlib/*/)
  if [ -n "$taken" ]; then
    [ "$status" -eq 0 ] || fail "$name" "failed with status $status"
    [ "$printed" = "$taken" ] || fail "$name" "printed '$printed', expected '$taken'"
    # Exactly one unpacked folder: the version taken, nothing of a refused one.
    if [ ${#unpacked[@]} -ne 1 ] || [ "$(cat "${unpacked[0]}unpacked-version" 2>/dev/null)" != "$taken" ]; then
      fail "$name" "unpacked ${unpacked[*]}, expected only $taken"
    fi
  else
    [ "$status" -ne 0 ] || fail "$name" "succeeded, printing '$printed'"
    [ ! -e "$work/zlib" ] || fail "$name" "left $work/zlib behind"
  fi
  if [ -z "$message" ]; then
    [ ! -s "$scratch/stderr" ] || fail "$name" "printed on standard error: $(cat "$scratch/stderr")"
  elif ! grep -qF -- "$message" "$scratch/stderr"; then
    fail "$name" "standard error lacks '$message': $(cat "$scratch/stderr")"
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "fetch_source: ${#cases[@]} cases passed"
