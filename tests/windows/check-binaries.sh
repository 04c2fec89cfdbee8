#!/usr/bin/env bash
# Checks the Windows files as built, without running them: 64-bit PE, only Windows' own DLLs
# imported (the compiler's runtimes and the codecs are linked in), no build time stamp, the
# version resource, and the VST3 module's exports.
#
#   check-binaries.sh BUILD_DIR VERSION_INFO_TOOL
set -uo pipefail
build=$1 version_info=$2
art="$build/shells/Brakkor_artefacts/Release"
module="$art/VST3/Brakkor.vst3/Contents/x86_64-win/Brakkor.vst3"
exe="$art/Standalone/Brakkor.exe"
render="$build/tools/brakkor-render/brakkor-render.exe"
objdump=x86_64-w64-mingw32-objdump

# DLLs every Windows x86-64 installation has in its system folder.
system_dlls=" advapi32 comctl32 comdlg32 crypt32 d2d1 d3d11 dwmapi dwrite dxgi gdi32 imm32 kernel32 "
system_dlls+="msvcrt ole32 oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi user32 uxtheme version "
system_dlls+="winhttp wininet winmm ws2_32 wsock32 "

failed=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failed=1; }

check_file() {
  local file=$1 label=$2
  if [ ! -f "$file" ]; then fail "$label: missing ($file)"; return; fi

  local headers
  headers=$($objdump -f -p "$file")
  grep -q 'file format pei-x86-64' <<<"$headers" && ok "$label: PE32+ for x86-64" ||
    fail "$label: not a 64-bit PE file"

  local dll foreign=()
  while read -r dll; do
    dll=$(echo "${dll%.dll}" | tr 'A-Z' 'a-z')
    [[ "$system_dlls" == *" $dll "* ]] || foreign+=("$dll")
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
  [ ${#foreign[@]} -eq 0 ] && ok "$label: imports only Windows' own DLLs" ||
    fail "$label: imports ${foreign[*]}"

  grep -q '^Time/Date.*1970$' <<<"$headers" && ok "$label: no time stamp in the PE header" ||
    fail "$label: PE header carries a build time ($(grep '^Time/Date' <<<"$headers"))"
}

check_version() {
  local file=$1 label=$2 info
  info=$(wrestool -x --raw --type=16 "$file" 2>/dev/null > "$tmp/ver.bin" && "$version_info" "$tmp/ver.bin")
  local want
  for want in "CompanyName=Tandrel Audio" "FileDescription=Brakkor" "ProductName=Brakkor" \
              "FileVersion=1.0.0" "ProductVersion=1.0.0" "FileVersion#=1.0.0.0"; do
    grep -qxF "$want" <<<"$info" || { fail "$label: version resource lacks $want"; return; }
  done
  ok "$label: version resource Tandrel Audio / Brakkor / 1.0.0"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

check_file "$module" "Brakkor.vst3"
check_file "$exe" "Brakkor.exe"
[ -f "$render" ] && check_file "$render" "brakkor-render.exe"
check_version "$module" "Brakkor.vst3"
check_version "$exe" "Brakkor.exe"

exports=$($objdump -p "$module" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')
[ "$exports" = "ExitDll GetPluginFactory InitDll " ] && ok "Brakkor.vst3: exports exactly $exports" ||
  fail "Brakkor.vst3: exports '$exports', expected ExitDll GetPluginFactory InitDll"

[ -f "$art/VST3/Brakkor.vst3/Contents/x86_64-win/Brakkor.vst3" ] && ok "bundle layout Brakkor.vst3/Contents/x86_64-win/Brakkor.vst3"

exit $failed
