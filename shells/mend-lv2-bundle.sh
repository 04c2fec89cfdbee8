#!/usr/bin/env bash
# Mends the LV2 description the framework generates, in place, after every build of the bundle:
#   mend-lv2-bundle.sh BUNDLE_DIR
# - Audio ports lose lv2:connectionOptional: the framework's wrapper reads every audio port it is
#   given, so a host that left one unconnected would crash it.
# - The ports of the input group named "Sidechain" are marked lv2:isSideChain, and every port
#   group gets an rdfs:label beside its lv2:name: hosts read those two to route a sidechain.
# - Empty author IRIs (foaf:homepage <>, foaf:mbox <>) are left out; <> would name the file itself.
set -euo pipefail
ttl="$1/dsp.ttl"
[ -f "$ttl" ] || { echo "mend-lv2-bundle: no $ttl" >&2; exit 1; }

awk '
    # First pass: find the sidechain input group, and what an earlier run already added.
    NR == FNR {
        if ($0 ~ /^[^[:space:]@]/) subject = $1
        else if ($0 ~ /a pg:InputGroup/) inputGroup[subject] = 1
        else if ($0 ~ /lv2:name "Sidechain"/ && (subject in inputGroup)) sidechain = subject
        else if ($0 ~ /rdfs:label/) labelled[subject] = 1
        else if ($0 ~ /lv2:isSideChain/) marked = 1
        next
    }
    /^[^[:space:]@]/ { subject = $1 }
    /^[[:space:]]*lv2:portProperty lv2:connectionOptional ;$/ { next }
    /^[[:space:]]*foaf:(homepage|mbox) <> ;$/ { next }
    { print }
    /^[[:space:]]*a pg:(Input|Output)Group ;$/ && !(subject in labelled) { group = subject }
    /^[[:space:]]*lv2:name "[^"]*" ;$/ && subject == group && group != "" {
        label = $0
        sub(/lv2:name/, "rdfs:label", label)
        print label
        group = ""
    }
    sidechain != "" && !marked && $0 ~ "^[[:space:]]*pg:group " sidechain " ;$" {
        indent = $0
        sub(/[^[:space:]].*$/, "", indent)
        print indent "lv2:portProperty lv2:isSideChain ;"
    }
' "$ttl" "$ttl" > "$ttl.mended"

grep -q "lv2:isSideChain" "$ttl.mended" || { rm -f "$ttl.mended"; echo "mend-lv2-bundle: no sidechain group in $ttl" >&2; exit 1; }
mv "$ttl.mended" "$ttl"
