#!/usr/bin/env bash
# Set-up, build of every deliverable, and the demo clip rendered through every factory preset.
set -euo pipefail
cd "$(dirname "$0")/.."
# The framework stamps its compile time into the files (__DATE__, __TIME__): dated to the last
# commit, the same commit builds the same bytes, as scripts/package.sh packs them.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1704067200)}
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"

artefacts="$PWD/build/shells/Brakkor_artefacts/Release"
render="$PWD/build/tools/brakkor-render/brakkor-render"
clip="$PWD/build/demo/demo-di.wav"
demo="$PWD/out/demo"

# One file per preset, named by index and name: "3-the-brakkor.wav".
rm -rf "$demo"
mkdir -p "$demo"
cp "$clip" "$demo/dry-di.wav"
while read -r index name; do
    slug=$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]' | tr -cs 'a-z0-9' '-' | sed 's/^-*//; s/-*$//')
    "$render" --preset "$index" "$clip" "$demo/$index-$slug.wav"
    echo "rendered preset $index ($name): $demo/$index-$slug.wav"
done < <("$render" --list-presets)

cat <<INFO

Demo renders:       $demo (the dry clip is dry-di.wav)
Standalone program: $artefacts/Standalone/Brakkor
VST3 bundle:        $artefacts/VST3/Brakkor.vst3
LV2 bundle:         $artefacts/LV2/Brakkor.lv2
Offline renderer:   $render (--help for its options)

To install the plug-ins for your user (Brakkor.vst3 into ~/.vst3, Brakkor.lv2 into ~/.lv2,
where VST3 and LV2 hosts look), run:
  bash scripts/install-user.sh            (bash scripts/install-user.sh --uninstall removes them)

Release packages (the Linux archive, the Windows installer, SHA256SUMS) go into dist/ with:
  bash scripts/package.sh
INFO
