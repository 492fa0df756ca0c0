# A report table over three spectrum files: the workbook opens as a zip with its three sheets, each file has its rows
# on every sheet, and a ROI's integral is the sum of the file's own counts.
source "$(dirname "$0")/trial.sh"

export VELTRA_SIM=none
data=$HOME_DIR/Veltra/DATA
mkdir -p "$data"
copy_spectra "$data" first second third
start_program
start_up

menu f r
await_window "Select spectrum files for making report" 20
type_to "$WIN" '"first.spe" "second.spe" "third.spe"'
keys Return
await_window "Save report as" 60
type_to "$WIN" "trialreport"
keys Return
book=$data/trialreport.xlsx
await_file "$book" 60
await_closed "Save report as" 20
sleep_while_running 1
quit_program

unzip -tq "$book" >/dev/null || fail "the workbook is no sound zip file"
sheets=$(unzip -p "$book" xl/workbook.xml | grep -o '<sheet ' | wc -l)
[ "$sheets" = 3 ] || fail "the workbook holds $sheets sheets, not 3"
# Each file gives at least one row on each sheet: its name in column A, below the headers.
for n in 1 2 3; do
    sheet_cells "$book" $n >"$WORK/cells$n"
    for f in first second third; do
        awk -F'\t' -v name="$f.spe" '$1 ~ /^A[0-9]+$/ && $1 != "A1" && $2 == name { found = 1 }
                                    END { exit !found }' "$WORK/cells$n" ||
            fail "sheet $n of the workbook has no row of $f.spe"
    done
done
# The integral of first.spe's MCS ROI 10-20 (sheet 1, column E) is the sum of the file's own counts there.
row=$(awk -F'\t' '$1 ~ /^A[0-9]+$/ && $2 == "first.spe" { r[substr($1, 2)] = 1 }
                  $1 ~ /^C[0-9]+$/ && $2 == 10 { c[substr($1, 2)] = 1 }
                  END { for (k in r) if (k in c) print k }' "$WORK/cells1")
[ -n "$row" ] || fail "sheet 1 has no row of first.spe's ROI beginning at channel 10"
end=$(awk -F'\t' -v ref="D$row" '$1 == ref { print $2 }' "$WORK/cells1")
[ "$end" = 20 ] || fail "first.spe's ROI beginning at 10 ends at \"$end\" on sheet 1, not 20"
integral=$(awk -F'\t' -v ref="E$row" '$1 == ref { print $2 }' "$WORK/cells1")
sum=$(block_counts "$data/first.spe" '$DATA:' | awk 'NR >= 11 && NR <= 21 { s += $1 } END { printf "%.0f", s }')
[ -n "$integral" ] && awk -v a="$integral" -v b="$sum" 'BEGIN { exit !(a == b) }' ||
    fail "first.spe's ROI 10-20 has the integral \"$integral\" on sheet 1; its counts sum to $sum"
pass
