#!/bin/sh
# The manifest and the hook definitions as a loader reads them: found through
# the export directory, read from the bytes of the file, pointers followed
# through the section table and covered by base relocations.
set -eu
vrx=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

pe=$(i686-w64-mingw32-objdump -p "$vrx")
base=$((0x$(echo "$pe" | awk '$1 == "ImageBase" { print $2 }')))

# Sections present in the file: name, size, address, file offset, ro|rw, code|data.
sections=$(i686-w64-mingw32-objdump -h "$vrx" | awk '
    $1 ~ /^[0-9]+$/ && NF == 7 { name = $2; size = $3; vma = $4; off = $6; next }
    name != "" {
        if ($0 ~ /CONTENTS/ && $0 ~ /LOAD/)
            print name, size, vma, off, ($0 ~ /READONLY/ ? "ro" : "rw"), ($0 ~ /CODE/ ? "code" : "data")
        name = ""
    }')
relocs=$(echo "$pe" | sed -n 's/.*\[ *\([0-9a-f]*\)\] HIGHLOW.*/\1/p')

# locate VA: "<file offset> <section> <ro|rw> <code|data>", or fails.
locate() {
    found=$(echo "$sections" | while read -r name size vma off ro kind; do
        start=$((0x$vma))
        if [ "$1" -ge "$start" ] && [ "$1" -lt $((start + 0x$size)) ]; then
            echo "$((0x$off + $1 - start)) $name $ro $kind"
        fi
    done)
    [ -n "$found" ] || fail "address $(printf 0x%x "$1") lies in no section of the file"
    echo "$found"
}
offset_of() { locate "$1" | cut -d' ' -f1; }
where() { locate "$1" | cut -d' ' -f3-; }
word() { od -An -tu4 -j "$(($(offset_of "$1") + 4 * $2))" -N 4 "$vrx" | tr -d ' '; }
text() { tail -c +$(($(offset_of "$1") + 1)) "$vrx" | head -c 256 | tr '\000' '\n' | head -n 1; }
# A pointer word must be relocated when the loader maps the module elsewhere.
pointer() {
    va=$(($1 + 4 * $2))
    echo "$relocs" | grep -qx "$(printf %x $((va - base)))" || fail "no base relocation for the pointer at $(printf 0x%x $va)"
    word "$1" "$2"
}
export_va() {
    ord=$(echo "$pe" | sed -n "s/^[[:space:]]*\[ *\([0-9]*\)\] $1\$/\1/p")
    [ -n "$ord" ] || fail "$1 not exported"
    rva=$(echo "$pe" | sed -n "s/^[[:space:]]*\[ *$ord\] +base\[ *[0-9]*\] \([0-9a-f]*\) Export RVA\$/\1/p")
    echo $((base + 0x$rva))
}
expect() { [ "$2" = "$3" ] || fail "$1: '$2', expected '$3'"; }

[ "$(where "$(export_va Qd_Apply)")" = "ro code" ] || fail "Qd_Apply is not code"

# qd_manifest_data: sixteen words in writable data.
m=$(export_va qd_manifest_data)
expect "manifest section" "$(where "$m")" "rw data"
expect "manifest word 0" "$(word "$m" 0)" 2
name=$(pointer "$m" 1)
expect "manifest name" "$(text "$name")" tarvel_options
expect "manifest word 2 (same text as word 1)" "$(pointer "$m" 2)" "$name"
expect "manifest version" "$(text "$(pointer "$m" 3)")" "$QD_VERSION"
expect "manifest word 4" "$(word "$m" 4)" 80
expect "manifest pattern" "$(text "$(pointer "$m" 5)")" "cc eb fd 90 90 90 90"
expect "manifest word 6" "$(word "$m" 6)" 4096
for i in 7 8 9 10 11 12 13 14; do expect "manifest word $i" "$(word "$m" $i)" 0; done
expect "manifest title" "$(text "$(pointer "$m" 15)")" "Quenmor / tarvel settings menu"
for i in 1 3 5 15; do expect "manifest text $i section" "$(where "$(word "$m" $i)")" "ro data"; done

# qd_def_count and qd_def_table: constants; the table a pointer to four
# constant 32-byte records.
c=$(export_va qd_def_count)
expect "qd_def_count section" "$(where "$c")" "ro data"
expect "qd_def_count" "$(word "$c" 0)" 4
t=$(export_va qd_def_table)
expect "qd_def_table section" "$(where "$t")" "ro data"
defs=$(pointer "$t" 0)
targets=""
i=0
while read -r kind rva expected name; do
    d=$((defs + 32 * i))
    expect "definition $i section" "$(where "$d")" "ro data"
    expect "definition $i kind" "$(word "$d" 0)" "$kind"
    expect "definition $i rva" "$(word "$d" 1)" $((rva))
    expect "definition $i length" "$(word "$d" 2)" 5
    expect "definition $i expected" "$(text "$(pointer "$d" 3)")" "$(echo "$expected" | tr _ " ")"
    target=$(pointer "$d" 4)
    expect "definition $i target section" "$(where "$target")" "ro code"
    targets="$targets$target
"
    expect "definition $i payload" "$(word "$d" 5)" 0
    expect "definition $i reserved" "$(word "$d" 6)" 0
    expect "definition $i name" "$(text "$(pointer "$d" 7)")" "$name"
    i=$((i + 1))
done <<TABLE
2 0x8F725 a1_b4_66_71_00 tarvel-options.entry
1 0x84D25 e8_56_d0_ff_ff tarvel-options.modal
2 0x81C50 51_52_55_89_e5 tarvel-options.slider-input
1 0x9EA5A e8_31_dd_04_00 tarvel-options.slider-mouse
TABLE
[ "$(printf %s "$targets" | sort -u | wc -l)" -eq 4 ] || fail "two definitions lead to the same entry point"
echo "loader data ok"
