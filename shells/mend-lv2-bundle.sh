#!/usr/bin/env bash
# Mends the LV2 description the framework generates, in place, after every build of the bundle:
#   mend-lv2-bundle.sh BUNDLE_DIR
# - Audio ports lose lv2:connectionOptional: the framework's wrapper reads every audio port it is
#   given, so a host that left one unconnected would crash it.
# - The ports of the input group named "Sidechain" are marked lv2:isSideChain, and every port
#   group gets an rdfs:label beside its lv2:name: hosts read those two to route a sidechain.
# - Empty author IRIs (foaf:homepage <>, foaf:mbox <>) are left out; <> would name the file itself.
# - The scale points of switches and choices carry their plain values, evenly over the range
#   (0, 1, 2, 3 for "Pump Rate"), which is what the plug-in reads back when a host picks one.
#   JUCE 7 writes them normalised (0, 0.333, 0.667, 1), so a host offering "1/8" set "1/2".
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
        if (subject ~ /^plug:/ && $1 == "lv2:minimum") minimum[subject] = $2 + 0
        if (subject ~ /^plug:/ && $1 == "lv2:maximum") maximum[subject] = $2 + 0
        if (subject ~ /^plug:/ && $1 == "rdf:value") points[subject]++
        next
    }
    /^[^[:space:]@]/ { subject = $1 }
    /^[[:space:]]*lv2:portProperty lv2:connectionOptional ;$/ { next }
    /^[[:space:]]*foaf:(homepage|mbox) <> ;$/ { next }
    $1 == "rdf:value" && points[subject] > 1 {
        indent = $0
        sub(/[^[:space:]].*$/, "", indent)
        step = (maximum[subject] - minimum[subject]) / (points[subject] - 1)
        printf "%srdf:value %.9g ;\n", indent, minimum[subject] + step * seen[subject]++
        next
    }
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
