#!/usr/bin/env bash
# Builds the image codecs the framework's Windows build links (libjpeg, libpng) as static
# MinGW-w64 libraries from Debian's own source packages; zlib comes from libz-mingw-w64-dev.
#
#   bash scripts/windows/build-codecs.sh [DEPS_DIR]     (default: build-win-deps)
#
# The result is DEPS_DIR/prefix/{include,lib}. The sources are fetched with a private apt
# configuration under DEPS_DIR/apt that adds deb-src entries for the system's Debian archives;
# the system's own apt sources and lists are left as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deps=$(realpath -m "${1:-$root/build-win-deps}")
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
triple=x86_64-w64-mingw32
prefix="$deps/prefix"
jobs=${BRAKKOR_JOBS:-$(nproc)}

mkdir -p "$deps/apt/sources.list.d" "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial" \
         "$deps/src" "$prefix"

# Private apt: same Debian hosts and suites as the system's binary sources, as deb-src.
apt_opts=(
  -o "Dir::Etc::SourceList=$deps/apt/sources.list"
  -o "Dir::Etc::SourceParts=$deps/apt/sources.list.d"
  -o "Dir::State::Lists=$deps/apt/lists"
  -o "Dir::Cache=$deps/apt/cache"
  -o "APT::Sandbox::User=root"
  -o "Acquire::Languages=none"
)
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed=""
[ -f "$keyring" ] && signed="[signed-by=$keyring] "
apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(ORIGIN)' 'Identifier: Packages' |
  awk -v s="$signed" '$4 == "Debian" { print "deb-src " s $1 " " $2 " " $3 }' | sort -u \
  > "$deps/apt/sources.list.new"
if [ ! -s "$deps/apt/sources.list.new" ]; then
  echo "build-codecs: no Debian archive among the system's apt sources" >&2
  exit 1
fi
if ! cmp -s "$deps/apt/sources.list.new" "$deps/apt/sources.list" ||
   [ -z "$(ls "$deps/apt/lists" | grep -i sources || true)" ]; then
  mv "$deps/apt/sources.list.new" "$deps/apt/sources.list"
  apt-get "${apt_opts[@]}" update -qq
else
  rm -f "$deps/apt/sources.list.new"
fi

# Versions of a source package that the archives offer, newest first.
source_versions() {
  local sorted=() v i
  for v in $(apt-cache "${apt_opts[@]}" showsrc "$1" |
             awk -v p="$1" '/^Package: /{ok=($2==p)} ok && /^Version: /{print $2}' | sort -u); do
    i=0
    while [ $i -lt ${#sorted[@]} ] && dpkg --compare-versions "${sorted[$i]}" gt "$v"; do
      i=$((i + 1))
    done
    sorted=("${sorted[@]:0:$i}" "$v" "${sorted[@]:$i}")
  done
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# Picks the newest version whose files the archive serves (a mirror may lag behind its index),
# unpacks it with Debian's patches applied and prints "VERSION DIR".
fetch_source() {
  local pkg=$1 ver upstream dir tmp
  for ver in $(source_versions "$pkg"); do
    upstream=${ver#*:}; upstream=${upstream%-*}
    dir="$deps/src/$pkg-$upstream-${ver//[:~]/_}"
    if [ -f "$dir/.unpacked" ]; then echo "$ver $dir"; return 0; fi
    tmp="$deps/src/fetch-$pkg"
    rm -rf "$tmp" && mkdir -p "$tmp"
    if (cd "$tmp" && apt-get "${apt_opts[@]}" source -qq "$pkg=$ver" >"$tmp.log" 2>&1); then
      rm -rf "$dir"
      mv "$tmp/$pkg-$upstream" "$dir"
      rm -rf "$tmp"
      touch "$dir/.unpacked"
      echo "$ver $dir"
      return 0
    fi
    echo "build-codecs: $pkg $ver could not be fetched, trying an older one" >&2
  done
  echo "build-codecs: no version of source package $pkg could be fetched" >&2
  return 1
}

jpeg_pkg=libjpeg-turbo
png_pkg=libpng1.6
read -r jpeg_ver jpeg_src < <(fetch_source $jpeg_pkg)
read -r png_ver png_src < <(fetch_source $png_pkg)
[ -n "${jpeg_src:-}" ] && [ -n "${png_src:-}" ] || exit 1
# "dated": built with the packages' release dates (older prefixes carry the day they were built).
stamp="$prefix/.codecs-dated-$jpeg_pkg-$jpeg_ver-$png_pkg-$png_ver"
if [ -f "$stamp" ] && [ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/lib/libpng.a" ]; then
  echo "codecs up to date: $jpeg_pkg $jpeg_ver, $png_pkg $png_ver"
  exit 0
fi
rm -rf "$prefix" && mkdir -p "$prefix"

cflags="-O2 -ffile-prefix-map=$deps=."
common=(
  -G Ninja
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_C_FLAGS_RELEASE="$cflags -DNDEBUG"
  -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
)

# The libraries stamp their build date into the code (libjpeg-turbo's version text): the date of
# the source package's own release, as Debian builds it, so that the bytes depend only on the
# version, not on when or from which commit of ours they were built.
release_time() { dpkg-parsechangelog -l "$1/debian/changelog" -STimestamp; }

# libjpeg-turbo: static only, portable C (no assembler), with the libjpeg 6b interface.
rm -rf "$deps/build-jpeg"
SOURCE_DATE_EPOCH=$(release_time "$jpeg_src") cmake -S "$jpeg_src" -B "$deps/build-jpeg" "${common[@]}" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
  -DWITH_JAVA=OFF -DREQUIRE_SIMD=OFF >"$deps/build-jpeg.log" 2>&1 ||
  { cat "$deps/build-jpeg.log" >&2; exit 1; }
SOURCE_DATE_EPOCH=$(release_time "$jpeg_src") cmake --build "$deps/build-jpeg" --parallel "$jobs" --target jpeg-static >>"$deps/build-jpeg.log" 2>&1 ||
  { tail -50 "$deps/build-jpeg.log" >&2; exit 1; }
mkdir -p "$prefix/include" "$prefix/lib"
cp "$deps/build-jpeg/libjpeg.a" "$prefix/lib/libjpeg.a"
cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$deps/build-jpeg/jconfig.h" \
   "$prefix/include/"
# The framework includes the library with JPEG_INTERNALS defined, which needs the internal header.
cp "$jpeg_src/jpegint.h" "$prefix/include/"
# The Windows jconfig.h leaves out its boolean typedef once windows.h has been read, but the
# framework includes jpeglib.h inside a namespace and needs the type there. Same type as
# rpcndr.h's, so the library's interface does not change.
sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
  "$prefix/include/jconfig.h"
grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h" &&
  ! grep -q '__RPCNDR_H__' "$prefix/include/jconfig.h" || {
  echo "build-codecs: unexpected jconfig.h, boolean typedef not found" >&2; exit 1; }

# libpng: static only, against MinGW zlib.
rm -rf "$deps/build-png"
SOURCE_DATE_EPOCH=$(release_time "$png_src") cmake -S "$png_src" -B "$deps/build-png" "${common[@]}" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF \
  -DZLIB_INCLUDE_DIR=/usr/$triple/include -DZLIB_LIBRARY=/usr/$triple/lib/libz.a \
  >"$deps/build-png.log" 2>&1 || { cat "$deps/build-png.log" >&2; exit 1; }
SOURCE_DATE_EPOCH=$(release_time "$png_src") cmake --build "$deps/build-png" --parallel "$jobs" --target png_static >>"$deps/build-png.log" 2>&1 ||
  { tail -50 "$deps/build-png.log" >&2; exit 1; }
cp "$deps/build-png/libpng16.a" "$prefix/lib/libpng.a"
cp "$png_src/png.h" "$png_src/pngconf.h" "$deps/build-png/pnglibconf.h" "$prefix/include/"

touch "$stamp"
echo "codecs built: $jpeg_pkg $jpeg_ver, $png_pkg $png_ver -> $prefix"
