# Sourced by the scripts that cross-build for Windows: configures a build
# folder with MinGW-w64 against the Qt and libjpeg-turbo of scripts/deps-windows.
# configure_windows <build folder> [cmake options...]
configure_windows() {
  local build=$1
  shift
  local prefix
  prefix=$(scripts/deps-windows)
  export GLARV_WIN_PREFIX=$prefix
  # A build folder made against another Qt prefix can't be reconfigured: start over.
  if [ -f "$build/CMakeCache.txt" ] && ! grep -q "^Qt6_DIR:PATH=$prefix/" "$build/CMakeCache.txt"; then
    rm -rf "$build"
  fi
  cmake -S . -B "$build" -G Ninja -DGLARV_BENCH=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "$@"
}
