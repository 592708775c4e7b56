# Sourced by the scripts in scripts/ and bench/, from the project's top folder:
# what several of them need. Each function takes what it works on as
# arguments.

# Compile jobs (and Linux test programs) at once: JOBS, or one per core.
# cmake --build and ctest read these.
JOBS=${JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$JOBS CTEST_PARALLEL_LEVEL=$JOBS

# use_compiler_cache: compiles through ccache (after scripts/deps installed
# it) with its cache in ~/.cache/glarv/ccache, so that an unchanged source
# compiled with the same flags is compiled once: by the next run, in a fresh
# clone, and by both the tests' and the release's build of the same
# configuration. Build folders configured without it keep compiling directly.
# The debug information of an object taken from the cache names the folders
# of the build that compiled it.
use_compiler_cache() {
  command -v ccache >/dev/null || return 0
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/glarv/ccache}
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
  # The compiler's own dependency list instead of a second preprocessor run:
  # a source not in the cache costs hardly more than compiling it directly.
  export CCACHE_DEPEND=true
  # The compiler known by its contents, not its file's time: the same g++
  # installed later (a throwaway root, a new machine) finds the same objects.
  export CCACHE_COMPILERCHECK=content
}

# as_root <command...>: runs the command as root, through sudo when not root.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

# at_exit <command...>: runs the command when the script ends, however it
# ends (an error, Ctrl+C, a kill); the last one added runs first.
_glarv_at_exit=()
at_exit() {
  local command
  printf -v command '%q ' "$@"
  _glarv_at_exit=("$command" "${_glarv_at_exit[@]}")
  trap _glarv_run_at_exit EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
_glarv_run_at_exit() {
  local command
  set +e
  for command in "${_glarv_at_exit[@]}"; do
    eval "$command"
  done
  _glarv_at_exit=()
}

# temp_dir <variable> <name> [parent]: makes a private folder
# <parent>/<name>.XXXXXX (parent: $TMPDIR or /tmp), stores its path in the
# variable, and removes it when the script ends.
temp_dir() {
  local -n _glarv_temp_dir=$1
  _glarv_temp_dir=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/$2.XXXXXX")
  at_exit rm -rf -- "$_glarv_temp_dir"
}

# stop_process <pid>: ends the process if it still runs, and its children
# (a function run in the background, as_root say, is a shell that waits for
# the command it started).
stop_process() {
  pkill -P "$1" 2>/dev/null || true
  kill "$1" 2>/dev/null || true
}

# start_xvfb: starts Xvfb on a free display, exports DISPLAY, and stops it when
# the script ends. Any local user may connect (programs run as nobody, or in a
# chroot); it listens on no network.
start_xvfb() {
  local fd display
  # Xvfb writes the display's number to this pipe once it accepts clients.
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp -ac >/dev/null 2>&1 &
  at_exit stop_process $!
  if ! read -r -t 30 display <&"$fd"; then
    exec {fd}>&-
    echo "Xvfb did not start within 30 s" >&2
    return 1
  fi
  exec {fd}>&-
  export DISPLAY=:$display
}

# wait_for_window <title pattern> <seconds>: prints the first shown window
# whose title matches, once there is one; fails after that many seconds.
# Polls: `xdotool search --sync` dies when a window it is looking at goes away
# mid-search, as Wine's start-up windows do.
wait_for_window() {
  local pattern=$1 deadline=$((SECONDS + $2)) window
  while :; do
    window=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1) || true
    if [ -n "$window" ]; then
      echo "$window"
      return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.5
  done
}

# close_through_file_menu <window> <pid>: File > Close in that window, by the
# keyboard mnemonics, then waits up to 30 s for the program (a child of this
# shell) to end. Returns the program's exit status.
close_through_file_menu() {
  local window=$1 pid=$2 deadline=$((SECONDS + 30))
  timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --clearmodifiers alt+f
  sleep 1
  xdotool key --clearmodifiers c
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "the program still runs 30 s after File > Close" >&2
      return 124
    fi
    sleep 0.2
  done
  wait "$pid"
}

# ---------------------------------------------------------------------------
# Windows: the cross build and Wine
# ---------------------------------------------------------------------------

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# use_windows_deps: builds (once; then cached) the static Qt and libjpeg-turbo
# for MinGW-w64 and exports GLARV_WIN_PREFIX, where the Windows presets find them.
use_windows_deps() {
  GLARV_WIN_PREFIX=$(scripts/deps-windows)
  export GLARV_WIN_PREFIX
}

# configure_windows <preset> <build folder>: configures the Windows preset
# (after use_windows_deps) into that folder.
configure_windows() {
  local preset=$1 build=$2
  # A build folder made against another Qt prefix can't be reconfigured: start over.
  if [ -f "$build/CMakeCache.txt" ] && ! grep -q "^Qt6_DIR:PATH=$GLARV_WIN_PREFIX/" "$build/CMakeCache.txt"; then
    rm -rf "$build"
  fi
  cmake --preset "$preset" -B "$build"
}

# start_wine [runner...]: starts Wine's server and services in $WINEPREFIX
# (after start_xvfb: Wine's desktop needs a display, also for programs on Qt's
# offscreen platform), through the runner when one is given (setpriv ... env
# HOME=..., say). Ends them when the script ends.
# Wine names Unix files in the locale's character set and takes its ANSI code
# page from the locale's language: our tests and checks expect UTF-8 names and
# code page 1252, which C.UTF-8 gives (a minimal Debian root sets no locale,
# and then no name beyond ASCII can be made). A command may still name
# another locale for itself.
start_wine() {
  export LANG=C.UTF-8
  unset LC_ALL LC_CTYPE
  at_exit stop_wine "$WINEPREFIX" "$@"
  "$@" "$wineserver" -p
  "$@" "$wine" wineboot --init >/dev/null 2>&1
}

# stop_wine <prefix> [runner...]: ends Wine in that prefix and removes the
# server's socket folder for it (server-<device>-<inode>, in /tmp/wine-XXXXXX
# or /tmp/.wine-<uid>). The prefix itself stays.
stop_wine() {
  local prefix=$1 server dir
  shift
  server=server-$(stat -c '%d %i' "$prefix" 2>/dev/null | awk '{ printf "%x-%x", $1, $2 }')
  WINEPREFIX=$prefix "$@" "$wineserver" -k 2>/dev/null || true
  WINEPREFIX=$prefix "$@" "$wineserver" -w 2>/dev/null || true
  for dir in /tmp/wine-*/"$server" /tmp/.wine-*/"$server"; do
    [ -e "$dir" ] || continue
    rm -rf "$dir"
    rmdir "$(dirname "$dir")" 2>/dev/null || true
  done
}

# source_versions <package>: every version of that source package that the
# archive's source index lists, newest first (in Debian's version order).
source_versions() {
  local version i sorted=()
  while read -r version; do
    for i in "${!sorted[@]}"; do
      if dpkg --compare-versions "$version" gt "${sorted[i]}"; then
        sorted=("${sorted[@]:0:i}" "$version" "${sorted[@]:i}")
        continue 2
      fi
    done
    sorted+=("$version")
  done < <(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# fetch_source <folder> <package> <version>: downloads and unpacks that source
# package into <folder>/<package>/ and prints the version it took. When that
# version can't be downloaded (a security update replaced it, or the index
# lists files the archive no longer serves), each other version the index lists
# is tried, newest first, and standard error says which one was taken.
# apt's output goes to <folder>/fetch.log.
fetch_source() {
  local folder=$1 package=$2 wanted=$3 version into=$1/$2 log=$1/fetch.log
  for version in "$wanted" $(source_versions "$package" | grep -vxF -- "$wanted"); do
    rm -rf "$into"
    mkdir -p "$into"
    if (cd "$into" && apt-get source -qq "$package=$version") >>"$log" 2>&1; then
      if [ "$version" != "$wanted" ]; then
        echo "fetch: $package $wanted can't be downloaded; took $version" >&2
      fi
      echo "$version"
      return 0
    fi
  done
  rm -rf "$into"
  tail -n 20 "$log" >&2
  echo "fetch: no version of $package can be downloaded" >&2
  return 1
}


# ---------------------------------------------------------------------------
# Throwaway Debian roots: what a fresh machine has
# ---------------------------------------------------------------------------

glarv_cache=${XDG_CACHE_HOME:-$HOME/.cache}/glarv

# base_root: sets base to the smallest Debian root of the release this
# machine runs that apt-get works in (Essential packages and apt), from this
# machine's own APT sources (updates and security included). Made once with
# mmdebstrap (scripts/deps mmdebstrap first) and kept in the cache; each
# check works on a copy (throwaway_root).
base_root() {
  local suite sources
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  base=$glarv_cache/root-$suite-apt
  [ -f "$base/.complete" ] && return 0
  mapfile -t sources < <(apt-get indextargets --format '$(SITE) $(RELEASE) $(COMPONENT) $(TARGET_OF)' 'Identifier: Packages' |
    awk '$4 == "deb" { print "deb " $1 " " $2 " " $3 }' | sort -u)
  [ ${#sources[@]} -gt 0 ] || { echo "no APT source for $suite" >&2; return 1; }
  echo "mmdebstrap $suite into $base (once)"
  as_root rm -rf "$base.new"
  mkdir -p "$glarv_cache"
  as_root mmdebstrap --variant=apt --format=directory "$suite" "$base.new" "${sources[@]}" \
    >"$glarv_cache/mmdebstrap.log" 2>&1 || { tail -n 30 "$glarv_cache/mmdebstrap.log" >&2; return 1; }
  as_root touch "$base.new/.complete"
  as_root mv "$base.new" "$base"
}

# throwaway_root <variable>: a copy of the base root (after base_root) with
# /proc mounted and this machine's resolver, its path stored in the variable;
# unmounted and removed when the script ends.
throwaway_root() {
  local -n _glarv_root=$1
  _glarv_root=$(mktemp -d "$glarv_cache/check-root.XXXXXX")
  at_exit remove_root "$_glarv_root"
  as_root cp -a "$base/." "$_glarv_root/"
  as_root cp /etc/resolv.conf "$_glarv_root/etc/resolv.conf"
  as_root mount -t proc proc "$_glarv_root/proc"
}

# bind_into_root <root> <folder> <path in root>: mounts the folder there
# (remove_root unmounts it before anything is removed).
bind_into_root() {
  as_root mkdir -p "$1$3"
  as_root mount --bind "$2" "$1$3"
}

# remove_root <root>: unmounts whatever is mounted in the root, deepest
# first, and removes the root, unless something is still mounted in it (a
# bound cache folder must never be emptied with it).
remove_root() {
  local root=$1 target
  [ -d "$root" ] || return 0
  findmnt -rn -o TARGET | grep "^$root/" | sort -r | while read -r target; do
    as_root umount "$target" || as_root umount -l "$target"
  done
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "$root still has mounts; left in place" >&2
    return 1
  fi
  as_root rm -rf "$root"
}
