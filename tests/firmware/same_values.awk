# Compares two files of "value1 = V value2 = V" lines, value1 as text,
# value2 within tol (0: as text too).
#   awk -v tol=T -v mode=all -f same_values.awk WANT GOT
#       GOT has the lines of WANT, in order, each equal
#   awk -v tol=T -v mode=subsequence -f same_values.awk WANT GOT
#       every line of GOT equals a line of WANT, each later than the one
#       before (lines of WANT may be left out)
# Exits 1 with the first line that does not match.
function same(a, b, fa, fb) {
    split(a, fa, " ")
    split(b, fb, " ")
    if (fa[1] != "value1" || fb[1] != "value1" || fa[3] != fb[3])
        return 0
    if (tol == 0)
        return fa[6] == fb[6]
    d = fa[6] - fb[6]
    return (d < 0 ? -d : d) <= tol
}
FNR == NR { want[++n] = $0; next }
{
    if (mode == "all") {
        if (FNR > n || !same(want[FNR], $0)) {
            printf "line %d: \"%s\", want \"%s\"\n", FNR, $0, want[FNR]
            bad = 1
            exit 1
        }
    } else {
        while (++at <= n && !same(want[at], $0))
            ;
        if (at > n) {
            printf "line %d: \"%s\" is no later reply of the reference\n", FNR, $0
            bad = 1
            exit 1
        }
    }
    got = FNR
}
END {
    if (bad)
        exit 1
    if (mode == "all" && got != n) {
        printf "%d lines, want %d\n", got, n
        exit 1
    }
}
