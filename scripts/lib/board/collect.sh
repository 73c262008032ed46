# shellcheck shell=bash
# What the guest left on the job disk, brought to --out.
#
#   board_clear_out        removes every result an earlier run left in --out
#   board_collect_job_disk copies the guest's results to --out, keeping its
#                          work files (the screen, the windows' geometry) in
#                          the work folder
#   board_screenshot       windows.png: the screen cut to the bounding box
#                          of the windows; sets shot (empty without one)
board_clear_out() {
    local f
    for f in $BOARD_OUTPUTS; do rm -f "$out/$f"; done
}

# board_collect_from DIR: the results among DIR's files.
board_collect_from() {
    local f
    for f in "$1"/*; do
        [ -e "$f" ] || continue
        case " $BOARD_GUEST_WORK " in
        *" $(basename "$f") "*) ;;
        *) cp "$f" "$out/" ;;
        esac
    done
}

board_collect_job_disk() {
    debugfs -R "rdump /$BOARD_JOB_OUT $work" "$work/job.img" >/dev/null 2>"$work/debugfs.err" ||
        return 1
    board_collect_from "$work/$BOARD_JOB_OUT"
}

# The bounding box of the windows in xdotool's --shell geometry, as
# WIDTHxHEIGHT+X+Y.
board_windows_box() {
    awk -F = '$1 == "WINDOW" { n++ } { v[$1] = $2 + 0 }
        $1 == "HEIGHT" {
            if (n == 1 || v["X"] < x0) x0 = v["X"]
            if (n == 1 || v["Y"] < y0) y0 = v["Y"]
            if (v["X"] + v["WIDTH"] > x1) x1 = v["X"] + v["WIDTH"]
            if (v["Y"] + $2 > y1) y1 = v["Y"] + $2 }
        END { if (n) printf "%dx%d+%d+%d", x1 - x0, y1 - y0, x0, y0 }' "$1"
}

board_screenshot() {
    local dir=$work/$BOARD_JOB_OUT crop
    shot=
    [ -s "$dir/$BOARD_SCREEN" ] || return 0
    crop=$(board_windows_box "$dir/$BOARD_WINDOWS")
    if convert "xwd:$dir/$BOARD_SCREEN" ${crop:+-crop "$crop"} +repage \
        "$out/$BOARD_SHOT" 2>"$work/convert.err"; then
        shot=$out/$BOARD_SHOT
    fi
}
